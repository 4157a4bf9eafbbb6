// sorvane-dev pack then cat: the library calls the two commands are made
// of, and the built program itself when it is there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "core/File.h"
#include "core/Md5.h"
#include "core/String.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/CoreTestUtil.h"
#include "platform/TextCodec.h"

namespace {

// The two names differ only in the case of their ASCII letters. Files are written to disk under
// name and then asked for under lookup, so a read succeeds only if the search ignores case.
struct Fixture {
  std::string name;  // CP932
  std::string lookup;  // the same name in other letters' case
  std::string bytes;
};

// Tests call this again for each loop, first to write the files and later to compare, so it must
// return the same bytes every time. The set covers an empty file, a double-byte name, compressible
// text and noise. Adding an entry also changes the count of 4 expected in PackRoundTrip.
std::vector<Fixture> Fixtures() {
  return {
      {"Empty.TXT", "empty.txt", ""},
      {"表示データ.Bin", "表示データ.BIN", coretest::ScriptLikeText(500, 2)},
      {"MixedCase_Script.Txt", "mixedcase_script.txt", coretest::ScriptLikeText(5000, 3)},
      {"Noise.DAT", "NOISE.dat", [] {
         std::string s(5000, '\0');
         // The fixed seed makes the noise repeatable. Unsigned arithmetic wraps at 32 bits, and
         // the top eight bits become the byte: the first step gives 1015568748, whose top byte is
         // 60.
         unsigned x = 1;
         for (char& c : s) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
         return s;
       }()},
  };
}

// The parameter is the compress flag passed to PackFolder. Each value works in its own scratch
// folder, so one run cannot read the other's pack.
class PackRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(PackRoundTrip, EveryFileReadsBackThroughFile) {
  const bool compress = GetParam();
  std::string root = coretest::ScratchFolder(compress ? "roundtrip_lzss" : "roundtrip_stored");
  SetBaseDirectory(root);
  ClearPackIndex();
  platform::MakeDirectory(root + "SVGeneral");
  platform::MakeDirectory(root + "SVGeneral\\Script");
  for (const Fixture& f : Fixtures()) coretest::WriteFixture(root + "SVGeneral\\Script\\" + f.name, f.bytes);
  platform::MakeDirectory(root + "SVGeneral\\Script\\Sub");  // subfolders have their own packs

  std::string error;
  std::vector<std::string> names, skipped;
  ASSERT_TRUE(PackFolder(Path(root + "SVGeneral\\Script"), Path(root + "SVGeneral\\Script.dat"), compress, error,
                         &names, &skipped))
      << error;
  EXPECT_EQ(names.size(), 4u);
  EXPECT_EQ(skipped, std::vector<std::string>{"Sub"});
  // Move the loose files away: only the pack can answer now.
  ASSERT_EQ(std::system(("rm -rf '" + platform::NativePath(root + "SVGeneral\\Script") + "'").c_str()), 0);

  bool anyCompressed = false;
  // This may be null, since no file has been opened through the pack yet. The loop asks again
  // after a successful OpenRead and only then insists on a result. The key is the lower-case path
  // of the pack itself.
  const auto* index = FindPackIndex(ToLowerSjisCopy(root) + "svgeneral\\script.dat");
  for (const Fixture& f : Fixtures()) {
    // Forward slashes, changed case and a path relative to the base directory all have to lead to
    // the same pack entry.
    Path path("svgeneral/SCRIPT/" + f.lookup);
    File file;
    ASSERT_EQ(file.OpenRead(path, false), 0) << f.name;
    // Building the string from pointer and size keeps zero bytes in the comparison; the noise file
    // may contain them.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()), f.bytes) << f.name;
    if (!index) index = FindPackIndex(ToLowerSjisCopy(root) + "svgeneral\\script.dat");
    ASSERT_NE(index, nullptr);
    // Entries are keyed by the MD5 of the lower-case file name alone, without its folder. A
    // missing key makes at() throw, which fails the test.
    const PackEntry& e = index->at(Md5HexOf(ToLowerSjisCopy(f.name)));
    // Different sizes are the sign of a compressed entry. An entry whose two sizes are equal, such
    // as an empty file with 0 and 0, counts as stored even in the compressing run.
    anyCompressed |= e.storedSize != e.unpackedSize;
    if (e.storedSize == e.unpackedSize) {
      // Stored entries can also be streamed, in uneven pieces.
      ASSERT_EQ(file.OpenStream(path, "rb", false), 0);
      std::string streamed;
      char buf[333];
      // ReadStream returns 0 at the end, which stops the loop. For the 5000-byte files, 333 does
      // not divide evenly: fifteen full reads give 4995 bytes and the last one gives 5.
      for (uint32_t n; (n = file.ReadStream(buf, sizeof buf)) > 0;) streamed.append(buf, n);
      EXPECT_EQ(streamed, f.bytes) << f.name;
    }
  }
  // With compression on, one compressed entry is enough, because noise need not shrink. With it
  // off, a single compressed entry fails the test.
  EXPECT_EQ(anyCompressed, compress);
}

INSTANTIATE_TEST_SUITE_P(CompressedAndStored, PackRoundTrip, ::testing::Values(true, false));

// Both names become a.txt in lower case and would share one MD5 key in the index, so the pack can
// hold only one of them. The other must be reported in skipped and not lost silently. The scratch
// folder has to be on a file system that tells case apart.
TEST(PackFolder, NamesThatDifferOnlyInCaseKeepTheFirst) {
  std::string root = coretest::ScratchFolder("dupes");
  platform::MakeDirectory(root + "F");
  // Written under their exact names (the file layer would match a.txt to A.txt).
  std::string folder = platform::NativePath(root + "F");
  for (const char* name : {"A.txt", "a.txt"}) {
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(name, f);
    std::fclose(f);
  }
  std::string error;
  std::vector<std::string> names, skipped;
  ASSERT_TRUE(PackFolder(Path(root + "F"), Path(root + "F.dat"), true, error, &names, &skipped)) << error;
  EXPECT_EQ(names, std::vector<std::string>{"A.txt"});
  EXPECT_EQ(skipped, std::vector<std::string>{"a.txt"});
  // Failures name the paths as the system spells them.
  const std::string native = coretest::ScratchFolderNative("dupes");
  EXPECT_FALSE(PackFolder(Path(root + "Missing"), Path(root + "M.dat"), true, error));
  EXPECT_EQ(error, "cannot read the folder " + native + "/Missing");
  // The folder is asked for as "f" and still found as F, so this call gets past reading and fails
  // on the output, whose parent folder does not exist.
  EXPECT_FALSE(PackFolder(Path(root + "f"), Path(root + "NoFolder\\F.dat"), true, error));
  // Searching backwards from position 0 is a prefix test. The text after the colon is left open.
  EXPECT_EQ(error.rfind("cannot write " + native + "/NoFolder/F.dat: ", 0), 0u) << error;
}

TEST(PackFolder, SoundsStayStoredSoTheyCanBeStreamed) {
  std::string root = coretest::ScratchFolder("streamed");
  platform::MakeDirectory(root + "S");
  // A body that shrinks well makes the stored sounds meaningful: with compress set to true, only
  // the rule for streamed names keeps them uncompressed.
  const std::string body(6000, 'a');  // compresses well
  std::string folder = platform::NativePath(root + "S");
  for (const char* name : {"Bgm01.OGG", "se.wav", "text.txt"}) {
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
  }
  std::string error;
  ASSERT_TRUE(PackFolder(Path(root + "S"), Path(root + "S.dat"), true, error)) << error;
  EXPECT_TRUE(IsStreamedFileName("Bgm01.OGG"));
  EXPECT_FALSE(IsStreamedFileName("text.txt"));
  for (const char* name : {"Bgm01.ogg", "se.wav"}) {
    File file;
    ASSERT_EQ(file.OpenStream(Path(root + "S\\" + name), "rb", false), 0) << name;
    std::string got(body.size(), '\0');
    EXPECT_EQ(file.ReadStream(got.data(), static_cast<uint32_t>(got.size())), body.size());
    EXPECT_EQ(got, body);
  }
  // A text file is still compressed: it cannot be streamed from the pack.
  File text;
  // The loose text.txt is still in the folder, so this failure also depends on the pack entry
  // being used in preference to it.
  EXPECT_NE(text.OpenStream(Path(root + "S\\text.txt"), "rb", false), 0);
}

// The programs themselves: sorvane-dev pack, then sorvane-dev cat.
std::string DevTool() {
  char self[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string dir(self, static_cast<size_t>(n));
  dir = dir.substr(0, dir.rfind('/'));  // .../tests/core
  // The path assumes the build tree's layout: two levels up from tests/core, then down to the
  // tool. An empty result tells the caller to skip the test.
  std::string tool = dir + "/../../src/tools/dev/sorvane-dev";
  return ::access(tool.c_str(), X_OK) == 0 ? tool : std::string();
}

// Returns what the command writes to standard output; error text is included only when the command
// itself redirects it with 2>&1. The status is the raw value from pclose, not an exit code (exit
// code 1 arrives as 256 on Linux), so compare it only with zero. It is -1 if the command could not
// be started.
std::string RunCommand(const std::string& command, int& status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  status = ::pclose(p);
  return out;
}

TEST(DevTool, PackThenCatRoundTrips) {
  std::string tool = DevTool();
  if (tool.empty()) GTEST_SKIP() << "sorvane-dev is not built";
  for (bool store : {false, true}) {
    std::string root = coretest::ScratchFolder(store ? "devtool_store" : "devtool_lzss");
    std::string native = platform::NativePath(root);
    platform::MakeDirectory(root + "Game");
    platform::MakeDirectory(root + "Game\\SVData");
    for (const Fixture& f : Fixtures()) coretest::WriteFixture(root + "Game\\SVData\\" + f.name, f.bytes);
    int status = 0;
    RunCommand("'" + tool + "' pack " + (store ? "--store " : "") + "--quiet '" + native + "Game/SVData' '" + native +
            "Game/SVData.dat'",
        status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(std::system(("rm -rf '" + native + "Game/SVData'").c_str()), 0);
    for (const Fixture& f : Fixtures()) {
      // The command line takes UTF-8, while the fixture names are CP932, so the name is converted
      // first.
      std::string rel = "svdata/" + platform::Cp932ToUtf8(f.lookup);
      std::string out = RunCommand("'" + tool + "' cat '" + native + "Game' '" + rel + "'", status);
      EXPECT_EQ(status, 0) << rel;
      EXPECT_EQ(out, f.bytes) << rel;
      // Only the --store run tries --stream, because compressed entries cannot be streamed.
      if (store) {
        out = RunCommand("'" + tool + "' cat --stream '" + native + "Game' '" + rel + "'", status);
        EXPECT_EQ(status, 0) << rel;
        EXPECT_EQ(out, f.bytes) << rel;
      }
    }
    // Failures name the path as the system spells it.
    std::string err = RunCommand("'" + tool + "' cat '" + native + "Game' svdata/none.txt 2>&1", status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(err, "sorvane-dev cat: cannot read " + native + "Game/svdata/none.txt (code 1003)\n");
    err = RunCommand("'" + tool + "' pack '" + native + "Game/Nope' '" + native + "Game/Nope.dat' 2>&1", status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(err, "sorvane-dev pack: cannot read the folder " + native + "Game/Nope\n");
  }
  int status = 0;
  EXPECT_NE(RunCommand("'" + tool + "' pack --help", status).find("usage: sorvane-dev pack"), std::string::npos);
  EXPECT_NE(RunCommand("'" + tool + "' cat --help", status).find("usage: sorvane-dev cat"), std::string::npos);
}

}  // namespace
