/*
 * Checks path handling by comparing literal inputs with exact expected strings: absolute,
 * relative, normalized, combined and saved forms, the parts of a path, and the spelling shown to
 * people. Most results depend on the base directory, which is global state, so tests set it before
 * they build a path. CP932 names whose second byte equals a backslash run through the same
 * functions to show that characters are not split. A short group on empty rectangles sits among
 * the path tests.
 */
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "core/Path.h"
#include "core/RectD.h"
#include "core/CoreTestUtil.h"

namespace {

const std::string kHyo = "\x95\x5C";  // 表, trail byte 0x5C

// SetUp runs before each test of this group, so a test may change the base directory midway
// without affecting the next one here.
class PathAlgebra : public ::testing::Test {
 protected:
  void SetUp() override { SetBaseDirectory("C:\\Game\\"); }
};

// Plain names are joined to the base directory, a leading backslash takes only the base's drive,
// and a bare drive gets its root. Server paths keep their two leading separators. An empty path
// stays empty and does not turn into the base directory.
TEST_F(PathAlgebra, AbsoluteForms) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SVGeneral/Script/Title.txt", "C:\\Game\\SVGeneral\\Script\\Title.txt"},
      {"\\Data\\a.png", "C:\\Data\\a.png"},
      {"D:x.png", "D:\\x.png"},
      {"D:", "D:\\"},
      {"D:\\y", "D:\\y"},
      {"\\\\srv\\share\\a", "\\\\srv\\share\\a"},
      {"//srv/share/a", "\\\\srv\\share\\a"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeAbsolutePath(c.in), c.out) << c.in;
    EXPECT_EQ(Path(c.in).String(), c.out) << c.in;
  }
  // A name without a drive reports the drive of the base directory; a server path has none to
  // report.
  EXPECT_EQ(DrivePart("x.png"), "C:");
  EXPECT_EQ(DrivePart("\\\\srv\\x"), "");
}

TEST_F(PathAlgebra, RelativeForms) {
  EXPECT_EQ(Path("C:\\Game\\SVGeneral\\A.PNG").RelativeString(), "svgeneral\\a.png");
  // One step up leaves Game, then the path goes down into other. A path on another drive cannot be
  // reached that way and stays absolute, though in lower case.
  EXPECT_EQ(Path("C:\\Other\\b.png").RelativeString(), "..\\other\\b.png");
  EXPECT_EQ(Path("D:\\b.png").RelativeString(), "d:\\b.png");
  EXPECT_EQ(RelativeToBaseDirectory("c:\\game\\x\\y"), "x\\y");
  // Gamer begins with the same letters as Game but is another folder, so the comparison must go by
  // whole components.
  EXPECT_EQ(RelativeToBaseDirectory("C:\\Gamer\\y"), "..\\gamer\\y");
  SetBaseDirectory("C:\\Game\\Sub\\");
  EXPECT_EQ(RelativeToBaseDirectory("C:\\Game\\x.txt"), "..\\x.txt");
  // The base is two folders deep and only the drive is shared, hence two steps up.
  EXPECT_EQ(RelativeToBaseDirectory("C:\\Other\\x.txt"), "..\\..\\other\\x.txt");
  // Only the server is shared: the absolute form is kept.
  SetBaseDirectory("\\\\srv\\share\\game\\");
  EXPECT_EQ(RelativeToBaseDirectory("\\\\srv\\other\\x"), "\\\\srv\\other\\x");
  EXPECT_EQ(RelativeToBaseDirectory("\\\\srv\\share\\game\\x"), "x");
}

TEST_F(PathAlgebra, NormalizeAndCombine) {
  EXPECT_EQ(NormalizePath("C:\\a\\.\\b\\..\\c\\"), "C:\\a\\c\\");
  // The server and share act as the root, so ".." cannot remove the share. The same holds for a
  // leading backslash and for a drive below, where surplus ".." parts are dropped.
  EXPECT_EQ(NormalizePath("\\\\srv\\share\\..\\x"), "\\\\srv\\share\\x");
  // The first ".." cancels a. The second has nothing left to cancel and must stay, because a
  // relative path may lead above its start.
  EXPECT_EQ(NormalizePath("a\\..\\..\\b"), "..\\b");
  EXPECT_EQ(NormalizePath("a/b//c"), "a\\b\\c");
  EXPECT_EQ(NormalizePath("\\a\\..\\..\\b"), "\\b");
  EXPECT_EQ(NormalizePath("C:..\\x"), "C:\\x");
  EXPECT_EQ(NormalizePath(""), "");
  // The first argument counts as a folder even without a final separator: ".." removes SC, not a
  // file name.
  EXPECT_EQ(CombinePath("SVScript\\SC", "..\\Sub\\x.txt"), "SVScript\\Sub\\x.txt");
  EXPECT_EQ(CombinePath("SVScript\\SC", "C:\\x.txt"), "C:\\x.txt");
  EXPECT_EQ(CombinePath("SVScript\\SC", "\\x.txt"), "\\x.txt");
  EXPECT_EQ(CombinePath("", "a/b"), "a\\b");
  // An empty second part gives an empty result, not the base.
  EXPECT_EQ(CombinePath("base", ""), "");
}

TEST_F(PathAlgebra, PartsAndExtensions) {
  EXPECT_EQ(ExtensionOf("Old.dir\\Image.PNG"), "png");
  EXPECT_EQ(ExtensionOf("Old.dir\\README"), "");
  EXPECT_EQ(StemOf("a\\b.c\\File.tar.gz"), "File.tar");
  // Unlike ExtensionOf, this does not stop at the last separator, so a dot in a folder name cuts
  // off the file name too.
  EXPECT_EQ(StripExtension("a.b\\c"), "a");  // the last dot anywhere
  EXPECT_EQ(DirectoryPart("a/b\\c"), "a/b");
  // Without a separator, DirectoryPart and FileNamePart both return the whole name, so a caller
  // cannot tell from the result that there was no folder.
  EXPECT_EQ(DirectoryPart("name"), "name");
  EXPECT_EQ(FileNamePart("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(FileNamePart("name"), "name");
  Path p("SVGeneral\\Title.TXT");
  EXPECT_EQ(p.Extension(), "txt");
  EXPECT_EQ(p.FileName(), "Title.TXT");
  EXPECT_EQ(p.GetDirectory(), "C:\\Game\\SVGeneral");
  EXPECT_EQ(p.LowerString(), "c:\\game\\svgeneral\\title.txt");
  EXPECT_EQ(p.WideString(), u"C:\\Game\\SVGeneral\\Title.TXT");
}

TEST_F(PathAlgebra, DoubleByteCharactersWithBackslashTrailSurvive) {
  std::string name = "SV" + kHyo + "/" + kHyo + ".PNG";
  Path p(name);
  EXPECT_EQ(p.String(), "C:\\Game\\SV" + kHyo + "\\" + kHyo + ".PNG");
  EXPECT_EQ(p.FileName(), kHyo + ".PNG");
  EXPECT_EQ(p.GetDirectory(), "C:\\Game\\SV" + kHyo);
  EXPECT_EQ(p.RelativeString(), "sv" + kHyo + "\\" + kHyo + ".png");
  // The ".." has to remove the whole two-byte folder name. Treating its second byte as a separator
  // would leave half a character behind.
  EXPECT_EQ(NormalizePath("a\\" + kHyo + "\\..\\b"), "a\\b");
  EXPECT_EQ(StemOf(kHyo + ".txt"), kHyo);
  std::string slashes = kHyo + "/x";
  SlashesToForward(slashes);
  EXPECT_EQ(slashes, kHyo + "/x");
  SlashesToBackward(slashes);
  EXPECT_EQ(slashes, kHyo + "\\x");
  SetBaseDirectory("C:\\" + kHyo);  // ends in 表, not in a separator
  EXPECT_EQ(GetBaseDirectory(), "C:\\" + kHyo + "\\");
}

TEST_F(PathAlgebra, CopiesShareOneBodyAndItsCaches) {
  Path a("SVGeneral\\x.png");
  Path b = a;
  EXPECT_TRUE(a.SharesBodyWith(b));
  const std::string& fromA = a.String();
  // Comparing addresses, not texts, proves that both paths return the same cached string.
  EXPECT_EQ(&fromA, &b.String());  // the cache filled through a serves b
  Path c("other");
  c = a;
  EXPECT_TRUE(c.SharesBodyWith(a));
  // Self-assignment must not release the shared body before taking it again.
  c = c;
  EXPECT_EQ(c.Text(), "SVGeneral\\x.png");
  Path n(static_cast<const char*>(nullptr));
  EXPECT_TRUE(n.Empty());
  EXPECT_EQ(n.String(), "");
}

TEST_F(PathAlgebra, SavedFormIsRelativeLowerCase) {
  Path a("SVGeneral\\Save\\Slot01.DAT");
  ByteStream w(ByteStream::kWrite);
  a.Serialize(w);
  std::string expected = "svgeneral\\save\\slot01.dat";
  // The saved text ends with a zero byte, which is part of the stream.
  EXPECT_EQ(std::string(w.Buffer().begin(), w.Buffer().end()), expected + '\0');
  std::vector<uint8_t> bytes = w.Buffer();
  ByteStream r(ByteStream::kRead, &bytes);
  Path b;
  // keep shares b's body until the read. Serialize must then give b a body of its own, or loading
  // one path would change every copy of it.
  Path keep = b;
  b.Serialize(r);
  EXPECT_FALSE(b.SharesBodyWith(keep));
  EXPECT_EQ(b.String(), "C:\\Game\\" + expected);
}

TEST(BaseDirectory, GetsASeparatorAndDefaultsToTheProgramFolder) {
  SetBaseDirectory("/srv/game");
  EXPECT_EQ(GetBaseDirectory(), "/srv/game\\");
  SetBaseDirectory("C:\\G/");
  // A forward slash at the end already counts as a separator, so nothing is added.
  EXPECT_EQ(GetBaseDirectory(), "C:\\G/");
  std::string program = GetProgramFilePath();
  // The expected text is the name of the test program, so renaming that target breaks this check.
  EXPECT_NE(program.find("core_path_test"), std::string::npos) << program;
  EXPECT_EQ(program[0], '\\');
  EXPECT_EQ(GetProgramDirectory(), DirectoryPart(program) + "\\");
}

TEST(RectD, EmptyRules) {
  RectD r{1, 2, 3, 4};
  EXPECT_FALSE(r.IsEmpty());
  r.SetEmpty();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 0);
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_TRUE((RectD{0, 0, 5, 0}).IsEmpty());
  EXPECT_TRUE((RectD{5, 0, 5, 1}).IsEmpty());
  double nan = std::numeric_limits<double>::quiet_NaN();
  // Ordering comparisons with NaN are false, so a test such as right <= left does not report
  // empty. Rewriting it as !(left < right) would change this result.
  EXPECT_FALSE((RectD{nan, 0, 1, 1}).IsEmpty());
}

}  // namespace

// What a person is shown: the system's spelling of the path, with the
// letter case of the names found on disk; names not on disk as given.
TEST(DisplayPath, TheSystemsSpellingOfThePath) {
  // Both strings name one folder: root is the engine's spelling, used to create files, and native
  // is the system's, used in the expected results.
  const std::string native = coretest::ScratchFolderNative("display_path");
  const std::string root = coretest::ScratchFolder("display_path");
  ASSERT_TRUE(platform::MakeDirectory(root + "UserData"));
  ASSERT_TRUE(platform::MakeDirectory(root + "セーブ"));
  coretest::WriteFixture(root + "UserData\\Config.ini", "x");
  coretest::WriteFixture(root + "セーブ\\Slot01.dat", "x");  // a Japanese folder name
  SetBaseDirectory(root);
  struct Case {
    std::string given, shown;
  };
  const Case cases[] = {
      {"UserData/Config.ini", native + "/UserData/Config.ini"},
      {"userdata\\CONFIG.INI", native + "/UserData/Config.ini"},  // the names on disk
      {"UserData\\Missing\\Share.dat", native + "/UserData/Missing/Share.dat"},
      {"セーブ\\slot01.dat", native + "/セーブ/Slot01.dat"},
  };
  // In the Missing case, the existing UserData part is matched on disk, and the rest is appended
  // unchanged.
  for (const Case& c : cases) EXPECT_EQ(DisplayPath(Path(c.given)), c.shown) << c.given;
  // An absolute engine path: the drive goes, the separators turn.
  EXPECT_EQ(DisplayPath(std::string("C:\\NoSuchGame\\UserData\\Share.dat")), "/NoSuchGame/UserData/Share.dat");
}
