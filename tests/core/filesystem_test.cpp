// The POSIX file layer under the engine's paths.
#include <gtest/gtest.h>

#include "core/CoreTestUtil.h"
#include "platform/FileSystem.h"

namespace {

// The tree is made once in mixed case and then asked for in other cases. Each expected path is the
// spelling on disk, so a resolver that merely swapped the separators would fail.
TEST(FileSystemLayer, ResolvesEachComponentInAnyCase) {
  std::string root = coretest::ScratchFolder("fslayer");
  std::string native = platform::NativePath(root);
  // The cases append their expected part straight to this string, so it has to end in a separator.
  ASSERT_EQ(native.back(), '/');
  ASSERT_TRUE(platform::MakeDirectory(root + "SVGeneral"));
  ASSERT_TRUE(platform::MakeDirectory(root + "SVGeneral\\Script"));
  // The single byte written here is the size checked near the end of the test.
  coretest::WriteFixture(root + "SVGeneral\\Script\\Title.TXT", "t");
  struct Case {
    std::string engine;
    std::string expected;  // below the scratch folder
  } cases[] = {
      {"svgeneral\\script\\title.txt", "SVGeneral/Script/Title.TXT"},
      {"SVGENERAL/SCRIPT/TITLE.TXT", "SVGeneral/Script/Title.TXT"},
      {"svgeneral\\script\\new.txt", "SVGeneral/Script/new.txt"},       // new file in the real folder
      {"svgeneral\\Missing\\Deeper\\x", "SVGeneral/Missing/Deeper/x"},  // the rest kept as given
      {"svgeneral\\script\\", "SVGeneral/Script/"},
      {"svgeneral\\.\\script\\..\\script\\title.txt", "SVGeneral/./Script/../Script/Title.TXT"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::NativePath(root + c.engine), native + c.expected) << c.engine;
  EXPECT_EQ(platform::GetPathKind(root + "svgeneral"), platform::PathKind::Directory);
  EXPECT_EQ(platform::GetPathKind(root + "svgeneral\\script\\TITLE.txt"), platform::PathKind::File);
  EXPECT_EQ(platform::GetPathKind(root + "nothing"), platform::PathKind::Missing);
  uint64_t size = 0;
  EXPECT_TRUE(platform::GetFileSize(root + "svgeneral\\script\\title.txt", size));
  EXPECT_EQ(size, 1u);
  // A directory is found but has no file size, so the call reports failure.
  EXPECT_FALSE(platform::GetFileSize(root + "svgeneral", size));
  // A directory never opens as a file for reading.
  EXPECT_EQ(platform::OpenFile(root + "svgeneral", "rb"), nullptr);
}

TEST(FileSystemLayer, BackslashTrailBytesDrivesAndEncodings) {
  // 表 is 0x95 0x5C: its trail byte must not become a separator.
  EXPECT_EQ(platform::NativePath("\\tmp\\\x95\x5C\\a"), "/tmp/\xE8\xA1\xA8/a");
  EXPECT_EQ(platform::NativePath("C:\\tmp\\x"), "/tmp/x");  // the drive has no meaning here
  // With no separator after the drive, the result is still rooted: "c:" is dropped and "/" put in
  // front.
  EXPECT_EQ(platform::NativePath("c:x"), "/x");
  // The way back turns the three UTF-8 bytes into two, the last of which equals a backslash
  // without being one.
  EXPECT_EQ(platform::EnginePathFromNative("/tmp/\xE8\xA1\xA8"), "\\tmp\\\x95\x5C");
  std::string relative = platform::EnginePathFromNative("some/where");
  EXPECT_EQ(relative[0], '\\');
  // What precedes the given name is not fixed here, so only the leading separator and the last 11
  // characters are compared: 5 for "\some" and 6 for "\where".
  EXPECT_EQ(relative.substr(relative.size() - 11), "\\some\\where");
  EXPECT_EQ(platform::ErrorText(2), "No such file or directory");
  EXPECT_GT(platform::PhysicalMemoryBytes(), 0u);
}

// The entries are created out of order, "b.txt" first and "a" last, so the order checked below
// must come from the listing.
TEST(FileSystemLayer, ListsFoldersSortedWithTheirKinds) {
  std::string root = coretest::ScratchFolder("fslist");
  coretest::WriteFixture(root + "b.txt", "b");
  coretest::WriteFixture(root + "\x95\x5C.txt", "hyo");
  platform::MakeDirectory(root + "a");
  std::vector<platform::DirectoryEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(root, entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a");
  EXPECT_EQ(entries[0].kind, platform::PathKind::Directory);
  EXPECT_EQ(entries[1].name, "b.txt");
  // The lead byte 0x95 sorts after "b" only when bytes compare as unsigned.
  EXPECT_EQ(entries[2].name, "\x95\x5C.txt");
  EXPECT_TRUE(entries[2].nameConverts);
  EXPECT_FALSE(platform::ListDirectory(root + "none", entries));
}

TEST(FileSystemLayer, AtomicWritesKeepPermissionsAndLeaveNoTemporaries) {
  std::string root = coretest::ScratchFolder("fsatomic");
  // Starts at -1 so that the 0 checked below must have been stored by the call.
  int error = -1;
  ASSERT_EQ(platform::WriteFileAtomically(root + "f.bin", "abc", 3, &error), 0);
  EXPECT_EQ(error, 0);
  // Mode 600 is narrower than the usual default for a new file, so a replacement that lost the old
  // permissions would show.
  ASSERT_EQ(std::system(("chmod 600 '" + platform::NativePath(root + "f.bin") + "'").c_str()), 0);
  ASSERT_EQ(platform::WriteFileAtomically(root + "F.BIN", "defg", 4, &error), 0);  // same file, other case
  EXPECT_EQ(coretest::ReadNative(root + "f.bin"), "defg");
  std::FILE* p = ::popen(("stat -c %a '" + platform::NativePath(root + "f.bin") + "'").c_str(), "r");
  char mode[16] = {};
  ASSERT_NE(std::fgets(mode, sizeof mode, p), nullptr);
  ::pclose(p);
  EXPECT_STREQ(mode, "600\n");
  EXPECT_EQ(platform::WriteFileAtomically(root + "missing\\f.bin", "x", 1, &error), 1);
  EXPECT_EQ(error, 2);  // ENOENT
  std::vector<platform::DirectoryEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(root, entries));
  // One entry proves two things: no temporary survived the writes, and "F.BIN" replaced "f.bin"
  // instead of landing beside it.
  EXPECT_EQ(entries.size(), 1u);
}

}  // namespace
