// The check run without the dialog: results, row marks, counts, texts in
// order, abort, and names that try to leave the tool folder.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/filecheck/FileCheck.h"
#include "tools/filecheck/filecheck_support.h"

namespace hashwick {
namespace {

using testing_support::Md5sum;
using testing_support::ScratchTest;
using testing_support::SjisList;
using testing_support::WriteFile;
using testing_support::WriteRandomFile;

// Records what a run shows, as the dialog would.
class RecordingView : public CheckView {
 public:
  void SetNameText(const std::string& t) override { name = t; }
  void SetMessageText(const std::string& t) override {
    message = t;
    messages.push_back(t);
  }
  void SetPercentText(const std::string& t) override {
    percent = t;
    percents.push_back(t);
  }
  void SetProgress(int p) override { progress = p; }
  void ShowEntries(const std::vector<CheckEntry>& entries) override {
    rows.clear();
    for (const CheckEntry& e : entries) rows.push_back({e.name, MarkText(RowMark::kUntested)});
  }
  void SetMark(size_t row, RowMark mark) override { rows.at(row).second = MarkText(mark); }

  std::vector<std::string> Marks() const {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.second);
    return out;
  }

  std::string name, message, percent;
  int progress = -1;
  std::vector<std::string> messages, percents;
  std::vector<std::pair<std::string, std::string>> rows;
};

class FileCheckRun : public ScratchTest {
 protected:
  int Run(int& count) {
    FileCheck check(dir_);
    check.SetRunning(true);
    return check.RunDiagnosis(count, view_);
  }
  void List(std::initializer_list<std::string_view> lines) {
    WriteFile(Path("Check.mdx"), SjisList(lines));
  }
  std::string Entry(const std::string& name, const std::string& digest) {
    return "\"" + name + "\" = \"" + digest + "\"";
  }
  RecordingView view_;
};

TEST_F(FileCheckRun, MissingListReportsCannotOpen) {
  FileCheck check(dir_);
  EXPECT_EQ(check.LoadCheckList(view_), 1);
  EXPECT_TRUE(view_.rows.empty());
  int count = -1;
  EXPECT_EQ(Run(count), FileCheck::kCannotOpen);
  EXPECT_EQ(count, 0);
  const ResultBox box = FileCheck::ResultBoxFor(1, 0);
  EXPECT_EQ(box.caption, "エラー");
  EXPECT_EQ(box.text, "診断ファイル(Check.mdx)が開けません");
  EXPECT_EQ(box.icon, ResultBox::kWarning);
}

TEST_F(FileCheckRun, ReadingFailuresPassThrough) {
  int count = 0;
  WriteFile(Path("Check.mdx"), "md5x");
  EXPECT_EQ(Run(count), FileCheck::kNotCheckList);
  WriteFile(Path("Check.mdx"), "MD5X\r\n[Property]\r\nTitle = Kept\r\nbroken.key = 1\r\n");
  EXPECT_EQ(Run(count), FileCheck::kInvalid);
  EXPECT_EQ(view_.name, "Kept");
  EXPECT_TRUE(view_.rows.empty());
}

TEST_F(FileCheckRun, EmptyListIsAllSound) {
  WriteFile(Path("Check.mdx"), "MD5X");
  int count = -1;
  EXPECT_EQ(Run(count), FileCheck::kAllSound);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(FileCheck::ResultBoxFor(0, 0).text, "ファイルは全て正常です");
  EXPECT_EQ(FileCheck::ResultBoxFor(0, 0).icon, ResultBox::kInformation);
}

TEST_F(FileCheckRun, MarksCountsAndTexts) {
  WriteRandomFile(Path("Data/good.dat"), 5000, 1);
  WriteRandomFile(Path("Data/upper.dat"), 300, 2);
  WriteRandomFile(Path("Data/bad.dat"), 70, 3);
  WriteFile(Path("empty.dat"), "");
  WriteFile(Path("empty2.dat"), "");
  const std::string good = Md5sum(Path("Data/good.dat"));
  std::string upper = Md5sum(Path("Data/upper.dat"));
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  List({"MD5X", "[Property]", "Title = \"テスト\"", "[CheckCode]",
        Entry("Data/good.dat", good),
        Entry("Data/upper.dat", upper),           // upper case: damaged
        Entry("Data/bad.dat", good),              // other content: damaged
        Entry("Data/gone.dat", good),             // missing
        Entry("empty.dat", ""),                   // empty file, empty digest: sound
        Entry("empty2.dat", "d41d8cd98f00b204e9800998ecf8427e"),  // the true MD5 of nothing
        Entry("Data\\\\good.dat", good)});
  int count = -1;
  EXPECT_EQ(Run(count), FileCheck::kSomeBad);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(view_.Marks(), (std::vector<std::string>{"○", "△", "△", "×", "○", "△", "○"}));
  EXPECT_EQ(view_.rows[6].first, "Data\\good.dat");  // shown as written
  EXPECT_EQ(view_.name, "テスト");
  EXPECT_EQ(view_.messages.front(), "診断中(1/7) Data/good.dat");
  EXPECT_EQ(view_.messages.back(), "診断中(7/7) Data\\good.dat");
  // Each file starts at "  0%" and ends at "100%"; the text is empty after.
  ASSERT_GE(view_.percents.size(), 15u);
  EXPECT_EQ(view_.percents.front(), "  0%");
  EXPECT_EQ(view_.percents[view_.percents.size() - 2], "100%");
  EXPECT_EQ(view_.percents.back(), "");
  // Per file: "  0%" first, "100%" last.
  std::vector<std::string> lastOfFile;
  for (size_t i = 1; i < view_.percents.size(); ++i) {
    if (view_.percents[i] == "  0%" || i + 1 == view_.percents.size()) {
      lastOfFile.push_back(view_.percents[i - 1]);
    }
  }
  EXPECT_EQ(lastOfFile, std::vector<std::string>(7, "100%"));
  EXPECT_EQ(view_.progress, 1000);

  const ResultBox box = FileCheck::ResultBoxFor(FileCheck::kSomeBad, 3);
  EXPECT_EQ(box.caption, "診断完了");
  EXPECT_EQ(box.text, "3個のファイルに異常があります");
  EXPECT_EQ(box.icon, ResultBox::kError);
}

TEST_F(FileCheckRun, TwoDamagedAndOneMissingCountThree) {
  WriteFile(Path("a.dat"), "aaa");
  WriteFile(Path("b.dat"), "bbb");
  List({"MD5X", "[CheckCode]", Entry("a.dat", "0"), Entry("b.dat", "1"), Entry("c.dat", "2")});
  int count = 0;
  EXPECT_EQ(Run(count), FileCheck::kSomeBad);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(view_.Marks(), (std::vector<std::string>{"△", "△", "×"}));
}

// A list may not make the tool read files outside its folder, even ones
// whose digest it knows; absolute names inside it are checked, also when
// the folder lies below folders whose names begin with a dot.
TEST_F(FileCheckRun, NamesLeavingTheFolderAreMissing) {
  for (const std::string base : {"", ".cache/.hidden/..x/"}) {
    SCOPED_TRACE(base);
    const std::string game = Path(base + "game");
    std::filesystem::create_directories(game);
    WriteFile(Path(base + "secret.txt"), "secret");
    const std::string digest = Md5sum(Path(base + "secret.txt"));
    WriteFile(game + "/inside.txt", "secret");
    std::filesystem::create_symlink(game, game + "/loop");
    WriteFile(game + "/Check.mdx",
              SjisList({"MD5X", "[CheckCode]", Entry("../secret.txt", digest), Entry(Path(base + "secret.txt"), digest),
                        Entry("sub/..../secret.txt", digest), Entry("x/../inside.txt", digest),
                        Entry(game + "/inside.txt", digest), Entry(game + "/./x/../inside.txt", digest),
                        Entry(game + "/../secret.txt", digest)}));
    FileCheck check(game);
    check.SetRunning(true);
    int count = 0;
    RecordingView view;
    EXPECT_EQ(check.RunDiagnosis(count, view), FileCheck::kSomeBad);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(view.Marks(), (std::vector<std::string>{"×", "×", "×", "○", "○", "○", "×"}));
  }
}

// A link inside the folder is followed only as far as the folder reaches:
// a file or folder link that leads outside reads as missing, while links
// that stay inside (and a tool folder that is itself reached through a
// link) are checked as usual.
TEST_F(FileCheckRun, LinksLeadingOutOfTheFolderAreMissing) {
  std::filesystem::create_directories(Path("real/game/data"));
  std::filesystem::create_directories(Path("outside"));
  WriteFile(Path("outside/secret.txt"), "secret");
  const std::string digest = Md5sum(Path("outside/secret.txt"));
  WriteFile(Path("real/game/data/inside.txt"), "secret");
  std::filesystem::create_symlink(Path("outside/secret.txt"), Path("real/game/file-link.txt"));
  std::filesystem::create_symlink(Path("outside"), Path("real/game/Folder-Link"));
  std::filesystem::create_symlink("../../../outside/secret.txt", Path("real/game/data/relative.txt"));
  std::filesystem::create_symlink("data/inside.txt", Path("real/game/inner-link.txt"));
  std::filesystem::create_symlink(Path("real/game"), Path("game"));  // the tool folder itself via a link
  WriteFile(Path("real/game/Check.mdx"),
            SjisList({"MD5X", "[CheckCode]", Entry("file-link.txt", digest), Entry("folder-link/secret.txt", digest),
                      Entry("data/relative.txt", digest), Entry("inner-link.txt", digest),
                      Entry("data/inside.txt", digest)}));
  FileCheck check(Path("game"));
  check.SetRunning(true);
  int count = 0;
  EXPECT_EQ(check.RunDiagnosis(count, view_), FileCheck::kSomeBad);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(view_.Marks(), (std::vector<std::string>{"×", "×", "×", "○", "○"}));
}

// A game installed below a folder whose name begins with "." (as
// "~/.local/share/..." has, or a copy in ".games/sample"): its list opens and
// its files are checked; a name of the list that begins with "." names that
// folder (".Sub", not "Sub"), and one that leaves the folder through ".."
// still reads as missing.
TEST_F(FileCheckRun, AFolderBelowADotFolder) {
  const std::string game = Path(".games/.sample");
  WriteFile(game + "/data.dat", "abc");
  WriteFile(game + "/.Sub/x.dat", "abc");
  WriteFile(game + "/Sub/x.dat", "abd");
  WriteFile(Path(".games/outside.dat"), "abc");
  WriteFile(game + "/Check.mdx",
            SjisList({"MD5X", "[Property]", "Title = \"Dot\"", "[CheckCode]",
                      Entry("data.dat", "900150983cd24fb0d6963f7d28e17f72"),
                      Entry(".Sub/x.dat", "900150983cd24fb0d6963f7d28e17f72"),
                      Entry("../outside.dat", "900150983cd24fb0d6963f7d28e17f72")}));
  for (const std::string& folder : {game, game + "/"}) {
    SCOPED_TRACE(folder);
    FileCheck check(folder);
    RecordingView view;
    EXPECT_EQ(check.LoadCheckList(view), CheckListParser::kRead);
    EXPECT_EQ(view.name, "Dot");
    check.SetRunning(true);
    int count = -1;
    EXPECT_EQ(check.RunDiagnosis(count, view), FileCheck::kSomeBad);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(view.Marks(), (std::vector<std::string>{"○", "○", "×"}));
  }
}

TEST_F(FileCheckRun, ShiftJisNamesAndLetterCase) {
  WriteFile(Path("データ/ファイル.dat"), "abc");
  WriteFile(Path("Voice/A001.OGG"), "abc");
  List({"MD5X", "[CheckCode]", Entry("データ/ファイル.dat", "900150983cd24fb0d6963f7d28e17f72"),
        Entry("voice/a001.ogg", "900150983cd24fb0d6963f7d28e17f72")});
  int count = 0;
  EXPECT_EQ(Run(count), FileCheck::kAllSound);
  EXPECT_EQ(view_.Marks(), (std::vector<std::string>{"○", "○"}));
  EXPECT_EQ(view_.rows[0].first, "データ/ファイル.dat");
}

// Clearing running during the second file stops the run there: that row
// and the ones after it stay untested.
TEST_F(FileCheckRun, AbortLeavesUntestedRows) {
  WriteFile(Path("a.dat"), "abc");
  WriteRandomFile(Path("big.dat"), 1 << 20, 7);
  WriteFile(Path("c.dat"), "abc");
  List({"MD5X", "[CheckCode]", Entry("a.dat", "900150983cd24fb0d6963f7d28e17f72"),
        Entry("big.dat", "x"), Entry("c.dat", "x")});
  FileCheck check(dir_);
  int calls = 0;
  check.SetProgressHook([&](size_t row, float) {
    if (row == 1 && ++calls == 10) check.SetRunning(false);
  });
  check.SetRunning(true);
  int count = 0;
  EXPECT_EQ(check.RunDiagnosis(count, view_), FileCheck::kAborted);
  EXPECT_EQ(calls, 10);  // the digest stopped at once
  EXPECT_EQ(view_.Marks(), (std::vector<std::string>{"○", "－", "－"}));
  EXPECT_EQ(view_.message, "診断中(2/3) big.dat");
  EXPECT_NE(view_.percent, "100%");
}

TEST_F(FileCheckRun, AbortDuringShortFileStopsAfterIt) {
  WriteFile(Path("a.dat"), "abc");
  WriteFile(Path("b.dat"), "abc");
  List({"MD5X", "[CheckCode]", Entry("a.dat", "x"), Entry("b.dat", "x")});
  FileCheck check(dir_);
  // A file under one block reports only its end; the run sees the flag
  // right after the digest.
  check.SetProgressHook([&](size_t row, float f) {
    if (row == 0) check.SetRunning(false);
  });
  check.SetRunning(true);
  int count = 0;
  EXPECT_EQ(check.RunDiagnosis(count, view_), FileCheck::kAborted);
  EXPECT_EQ(view_.Marks(), (std::vector<std::string>{"－", "－"}));
}

TEST(FileCheckTexts, PercentAndBoxes) {
  EXPECT_EQ(FileCheck::PercentText(0.0f), "  0%");
  EXPECT_EQ(FileCheck::PercentText(0.079f), "  7%");
  EXPECT_EQ(FileCheck::PercentText(0.5f), " 50%");
  EXPECT_EQ(FileCheck::PercentText(1.0f), "100%");
  EXPECT_EQ(FileCheck::ResultBoxFor(2, 0).text, "診断ファイル(Check.mdx)は未知の形式です");
  EXPECT_EQ(FileCheck::ResultBoxFor(3, 0).text, "診断ファイル(Check.mdx)が不正です");
  EXPECT_EQ(FileCheck::ResultBoxFor(3, 0).caption, "エラー");
}

}  // namespace
}  // namespace hashwick
