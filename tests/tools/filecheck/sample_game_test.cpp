// The sample game as the build leaves it beside the program: its
// "Check.mdx" read and every pack it lists tested with Hashwick's own check,
// as Hashwick copied beside the game would run it.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/filecheck/FileCheck.h"
#include "tools/filecheck/filecheck_support.h"

namespace hashwick {
namespace {

class CountingView : public CheckView {
 public:
  void SetNameText(const std::string& t) override { name = t; }
  void SetMessageText(const std::string&) override {}
  void SetPercentText(const std::string&) override {}
  void SetProgress(int) override {}
  void ShowEntries(const std::vector<CheckEntry>& entries) override {
    names.clear();
    marks.assign(entries.size(), RowMark::kUntested);
    for (const CheckEntry& e : entries) names.push_back(e.name);
  }
  void SetMark(size_t row, RowMark mark) override { marks.at(row) = mark; }

  std::string name;
  std::vector<std::string> names;
  std::vector<RowMark> marks;
};

TEST(SampleGameCheck, EveryPackOfTheGameIsSound) {
  const std::filesystem::path game(SORVANE_GAME_DIR);
  // Every pack; the player's files of UserData (when the game was run
  // there) are not the game's.
  size_t packs = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(game)) {
    const std::string relative = std::filesystem::relative(e.path(), game).string();
    if (e.is_regular_file() && e.path().extension() == ".dat" && relative.rfind("UserData", 0) != 0) ++packs;
  }
  ASSERT_GT(packs, 10u) << "the sample game is not built in " << game;

  FileCheck check(game.string());
  CountingView view;
  check.SetRunning(true);
  int bad = -1;
  EXPECT_EQ(check.RunDiagnosis(bad, view), FileCheck::kAllSound);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(view.names.size(), packs);
  for (size_t i = 0; i < view.marks.size(); ++i) EXPECT_EQ(view.marks[i], RowMark::kSound) << view.names[i];
  EXPECT_EQ(FileCheck::ResultBoxFor(FileCheck::kAllSound, 0).text, "ファイルは全て正常です");
}

}  // namespace
}  // namespace hashwick
