// Tool paths: the program's folder, names made absolute, the rule that keeps
// a list inside the tool folder, letter-case lookup, Shift-JIS conversion.

#include <unistd.h>

#include <filesystem>

#include "tools/filecheck/SjisText.h"
#include "tools/filecheck/ToolPaths.h"
#include "tools/filecheck/filecheck_support.h"

namespace hashwick {
namespace {

using testing_support::ScratchTest;
using testing_support::WriteFile;

TEST(ToolPaths, MakeAbsolute) {
  struct Case {
    const char* name;
    const char* absolute;
  } cases[] = {
      {"Data/a.dat", "/Game/Data/a.dat"},
      {"Data\\a.dat", "/Game/Data/a.dat"},
      {"..\\x.dat", "/x.dat"},
      {"\\x.dat", "/x.dat"},
      {"/x.dat", "/x.dat"},
      {"D:x.dat", "D:/x.dat"},
      {"D:\\x.dat", "D:/x.dat"},
      {"\\\\server\\share\\x", "//server/share/x"},
      {"\\\\server\\share\\..\\..\\x", "//server/share/x"},
      {"", ""},
      {".\\a\\\\b\\", "/Game/a/b/"},
      {"a/../../../../etc/passwd", "/etc/passwd"},
      {".", "/Game"},
      // Only "." and ".." themselves are folded: a component that begins
      // with a dot is a name like any other.
      {".hidden", "/Game/.hidden"},
      {"sub/..x/y", "/Game/sub/..x/y"},
      {"sub/..../y", "/Game/sub/..../y"},
      {"sub/.../../y", "/Game/sub/y"},
      {"/Game/.hidden/./a/../b", "/Game/.hidden/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeAbsolute(c.name, "/Game/"), c.absolute) << c.name;
  // The folder may lack its final separator.
  EXPECT_EQ(MakeAbsolute("a", "/Game"), "/Game/a");
  // The folder's own components stay as written; only the name is folded,
  // and its ".." goes up through the folder.
  const struct {
    const char* name;
    const char* folder;
    const char* absolute;
  } folders[] = {
      {"Check.mdx", "/home/u/.local/share/game/", "/home/u/.local/share/game/Check.mdx"},
      {".a/b", "/x/.games/sample", "/x/.games/sample/.a/b"},
      {"../b", "/x/.games/..sample/", "/x/.games/b"},
      {"../../../../b", "/x/.games/", "/b"},
  };
  for (const auto& c : folders) EXPECT_EQ(MakeAbsolute(c.name, c.folder), c.absolute) << c.folder << c.name;
  EXPECT_TRUE(IsInsideFolder(MakeAbsolute("Data/a.dat", "/x/.games/sample/"), "/x/.games/sample/"));
  EXPECT_FALSE(IsInsideFolder(MakeAbsolute("../a.dat", "/x/.games/sample/"), "/x/.games/sample/"));
}

// Names that leave the folder are refused, and only those: the same list
// against a plain folder and one below folders whose names begin with a dot
// (a game under "~/.local/share", a checkout under "~/.cache").
TEST(ToolPaths, OnlyNamesInsideTheFolder) {
  struct Case {
    const char* name;  // "@" stands for the folder, without its final "/"
    bool inside;
  } cases[] = {
      {"Data/a.dat", true},
      {"a/../b.dat", true},
      {"@/b.dat", true},
      {"@/.hidden/b.dat", true},
      {"@/sub/../b.dat", true},
      {"@/./b.dat", true},
      {".hidden/b.dat", true},
      {"sub/..../..../etc/passwd", true},  // folders named "...."
      {"sub/..x/y", true},
      {"../x.dat", false},
      {"@/../x.dat", false},
      {"@/sub/../../x.dat", false},
      {"@", false},
      {"@/", false},
      {"/etc/passwd", false},
      {"..\\Game2\\a", false},
      {"D:\\Game\\a", false},
      {"\\\\server\\share\\a", false},
      {"", false},
      {".", false},
      {"sub/../..", false},
  };
  for (const std::string folder : {"/Game", "/home/u/.local/share/.game", "/tmp/.cache/x/..y/game"}) {
    for (const Case& c : cases) {
      std::string name = c.name;
      if (name[0] == '@') name = folder + name.substr(1);
      EXPECT_EQ(IsInsideFolder(MakeAbsolute(name, folder + "/"), folder + "/"), c.inside) << folder << " " << name;
    }
  }
  EXPECT_FALSE(IsInsideFolder("/Gamex/a", "/Game/"));
  EXPECT_FALSE(IsInsideFolder("/Game/a", "relative/"));
}

TEST(ToolPaths, ToolFolderEndsWithSeparator) {
  const std::string module = ModuleFolder();
  ASSERT_FALSE(module.empty());
  EXPECT_EQ(module.back(), '/');
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  EXPECT_EQ(module, std::filesystem::path(exe).parent_path().string() + "/");
  EXPECT_EQ(ProgramPath(), exe);

  SetToolFolder("/opt/game");
  EXPECT_EQ(ToolFolder(), "/opt/game/");
  EXPECT_EQ(MakeAbsolute("a.dat"), "/opt/game/a.dat");
  SetToolFolder("/opt/game/");
  EXPECT_EQ(ToolFolder(), "/opt/game/");
}

TEST(ToolPaths, LeadBytes) {
  EXPECT_FALSE(IsLeadByte(0x7F));
  EXPECT_TRUE(IsLeadByte(0x80));
  EXPECT_TRUE(IsLeadByte(0xA0));
  EXPECT_FALSE(IsLeadByte(0xA1));  // half-width katakana stand alone
  EXPECT_FALSE(IsLeadByte(0xDF));
  EXPECT_TRUE(IsLeadByte(0xE0));
  EXPECT_TRUE(IsLeadByte(0xFF));
}

class LetterCase : public ScratchTest {};

TEST_F(LetterCase, FindsFilesWrittenInAnotherCase) {
  WriteFile(Path("Data/Sub/File.DAT"), "x");
  EXPECT_EQ(ResolveLetterCase(Path("data/SUB/file.dat"), dir_), Path("Data/Sub/File.DAT"));
  EXPECT_EQ(ResolveLetterCase(Path("Data/Sub/File.DAT"), dir_), Path("Data/Sub/File.DAT"));
  EXPECT_EQ(ResolveLetterCase(Path("data/missing.dat"), dir_), Path("data/missing.dat"));
  // Above the folder nothing is looked up.
  EXPECT_EQ(ResolveLetterCase("/NoSuchRoot/x", dir_), "/NoSuchRoot/x");
}

TEST(SjisText, ConvertsBothWays) {
  EXPECT_EQ(SjisToUtf8("\x83\x74\x83\x40\x83\x43\x83\x8b"), "ファイル");
  EXPECT_EQ(SjisToUtf8("abc"), "abc");
  EXPECT_EQ(SjisToUtf8(""), "");
  // Half-width katakana and a lone lead byte at the end.
  EXPECT_EQ(SjisToUtf8("\xB1"), "ｱ");
  EXPECT_EQ(SjisToUtf8("a\x83"), "a\xEF\xBF\xBD");
  EXPECT_EQ(SjisToUtf8("\xA0z"), "\xEF\xBF\xBDz");
  EXPECT_EQ(Utf8ToSjis("ソ表"), "\x83\x5c\x95\x5c");
  EXPECT_EQ(Utf8ToSjis("a\xF0\x9F\x98\x80z"), "a?z");
}

}  // namespace
}  // namespace hashwick
