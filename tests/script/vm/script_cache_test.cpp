#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Pack.h"
#include "core/PackFormat.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptCache.h"

namespace {

const char kInternalBox[] = "Sorvane - Internal Error|内部で不正な処理を行いました";
const char kScript[] = "int $n = 0;\r\nmotion Main() { int $a; }\r\n";

class ScriptCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    std::string native = std::string(tmp && *tmp ? tmp : "/tmp") + "/cache_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                         std::to_string(::getpid());
    std::string cmd = "rm -rf '" + native + "' && mkdir -p '" + native + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    root_ = platform::EnginePathFromNative(native) + "\\";
    SetBaseDirectory(root_);
    ClearPackIndex();
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ProgramRegistry::Instance().Shutdown();
  }
  void TearDown() override {
    try {
      ProgramRegistry::Instance().Shutdown();
    } catch (const CException&) {
    }
    ClearPackIndex();
  }
  // "Dir.dat" holding A.txt with the given source.
  void MakeDirPack(const std::string& source) {
    std::vector<PackInput> files{PackInput{"A.txt", std::vector<uint8_t>(source.begin(), source.end()), false}};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildPack("Dir.dat", files, bytes));
    ASSERT_EQ(platform::WriteFileAtomically(root_ + "Dir.dat", bytes.data(), bytes.size(), nullptr), 0);
    ClearPackIndex();
  }
  static std::string Key(const char* path) { return ProgramRegistry::KeyOf(Path(path)); }

  std::string root_;
};

TEST_F(ScriptCacheTest, TwoSpellingsShareOneProgramCompiledOnce) {
  MakeDirPack(kScript);
  ProgramRegistry& registry = ProgramRegistry::Instance();
  ScriptCache first, second;
  ProgramModule* a = nullptr;
  try {
    a = first.Load(Path("Dir/A.txt"));
  } catch (const CException&) {
    for (const std::string& box : platform::RecordedBoxes()) ADD_FAILURE() << box;
    throw;
  }
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a->Globals().FindMotion("Main"), nullptr);
  EXPECT_EQ(first.Load(Path("Dir/A.txt")), a);  // the cache's own answer: no new reference
  EXPECT_EQ(registry.References(Key("Dir/A.txt")), 1);
  EXPECT_EQ(second.Load(Path("dir/a.txt")), a);
  EXPECT_EQ(registry.References(Key("dir\\a.txt")), 2);
  EXPECT_EQ(registry.Size(), 1u);
  EXPECT_TRUE(first.IsShared(Path("DIR/A.TXT")));

  first.Clear();
  second.Clear();
  EXPECT_EQ(first.Size(), 0u);
  EXPECT_TRUE(registry.Contains(Path("Dir/A.txt")));
  EXPECT_EQ(registry.References(Key("Dir/A.txt")), 0);

  // The file now fails to compile: a third load must not compile it again.
  MakeDirPack("motion Main( {");
  ScriptCache third;
  EXPECT_EQ(third.Load(Path("Dir/A.txt")), a);
  EXPECT_EQ(registry.References(Key("Dir/A.txt")), 1);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(ScriptCacheTest, FindProgramNeverCompiles) {
  MakeDirPack(kScript);
  ScriptCache cache;
  EXPECT_EQ(cache.FindProgram(Path("Dir/A.txt")), nullptr);
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_FALSE(ProgramRegistry::Instance().Contains(Path("Dir/A.txt")));
  ProgramModule* m = cache.Load(Path("Dir/A.txt"));
  EXPECT_EQ(cache.FindProgram(Path("dir/A.TXT")), m);
}

TEST_F(ScriptCacheTest, PutReplacesAndGivesBack) {
  MakeDirPack(kScript);
  ProgramRegistry& registry = ProgramRegistry::Instance();
  ScriptCache cache;
  // An unshared program over an unshared one: the old one is deleted (the
  // sanitizer sees a leak or a double free otherwise).
  auto* m1 = new ProgramModule;
  auto* m2 = new ProgramModule;
  cache.Put(Path("X/B.txt"), m1, false);
  cache.Put(Path("x/b.txt"), m2, false);
  EXPECT_EQ(cache.FindProgram(Path("X/B.txt")), m2);
  EXPECT_FALSE(cache.IsShared(Path("X/B.txt")));
  EXPECT_FALSE(registry.Contains(Path("X/B.txt")));

  // Over a shared one: that one is released, not deleted.
  ProgramModule* shared = cache.Load(Path("Dir/A.txt"));
  EXPECT_EQ(registry.References(Key("Dir/A.txt")), 1);
  cache.Put(Path("Dir/A.txt"), new ProgramModule, false);
  EXPECT_EQ(registry.References(Key("Dir/A.txt")), 0);
  ScriptCache other;
  EXPECT_EQ(other.Load(Path("Dir/A.txt")), shared);

  // A shared Put registers the program with one reference.
  auto* m3 = new ProgramModule;
  cache.Put(Path("Y/C.txt"), m3, true);
  EXPECT_EQ(registry.References(Key("Y/C.txt")), 1);
  ScriptCache third;
  EXPECT_EQ(third.Load(Path("y/c.txt")), m3);
  EXPECT_EQ(registry.References(Key("Y/C.txt")), 2);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(ScriptCacheTest, SecondSharedPutIsAnInternalError) {
  ScriptCache first, second;
  first.Put(Path("Y/C.txt"), new ProgramModule, true);
  EXPECT_THROW(second.Put(Path("y/C.txt"), new ProgramModule, true), CException_Internal);
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_EQ(platform::RecordedBoxes()[0].rfind(kInternalBox, 0), 0u);
  EXPECT_EQ(second.Size(), 0u);
  EXPECT_EQ(ProgramRegistry::Instance().References(Key("Y/C.txt")), 1);
}

TEST_F(ScriptCacheTest, RegistryMisuseIsAnInternalError) {
  ProgramRegistry& registry = ProgramRegistry::Instance();
  EXPECT_THROW(registry.Release("nothing"), CException_Internal);
  registry.Add("k", new ProgramModule);
  registry.Release("k");
  EXPECT_THROW(registry.Release("k"), CException_Internal);
  EXPECT_EQ(registry.References("k"), 0);
  EXPECT_EQ(platform::RecordedBoxes().size(), 2u);
}

TEST_F(ScriptCacheTest, ShutdownFindsCachesNeverCleared) {
  MakeDirPack(kScript);
  ProgramRegistry& registry = ProgramRegistry::Instance();
  {
    ScriptCache cache;
    cache.Load(Path("Dir/A.txt"));
  }  // the destructor gives the program back
  registry.Shutdown();
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  EXPECT_EQ(registry.Size(), 0u);

  {
    ScriptCache leaked;
    leaked.Load(Path("Dir/A.txt"));
    EXPECT_THROW(registry.Shutdown(), CException_Internal);
    ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
    EXPECT_EQ(platform::RecordedBoxes()[0].rfind(kInternalBox, 0), 0u);
    EXPECT_EQ(registry.Size(), 0u);
  }  // giving back to an emptied registry is reported too, never thrown from the destructor
  EXPECT_EQ(platform::RecordedBoxes().size(), 2u);
}

TEST_F(ScriptCacheTest, FailedCompilationKeepsNothing) {
  MakeDirPack("motion Main( {");
  ScriptCache cache;
  EXPECT_THROW(cache.Load(Path("Dir/A.txt")), CException);
  EXPECT_FALSE(platform::RecordedBoxes().empty());
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_FALSE(ProgramRegistry::Instance().Contains(Path("Dir/A.txt")));
  EXPECT_EQ(cache.FindProgram(Path("Dir/A.txt")), nullptr);
}

// A script whose pack record is damaged so that it claims to unpack to
// nothing (stored as it is, or compressed) is a file that cannot be read:
// the compiler's Load Error for it, not an empty program whose missing
// motions end the game later in an Internal Error.
TEST_F(ScriptCacheTest, AnEntryClaimingToUnpackToNothingIsALoadError) {
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "stored");
    std::string source = kScript;
    for (int i = 0; i < 20; ++i) source += "// a comment that repeats, so that the text compresses\r\n";
    std::vector<PackInput> files{PackInput{"A.txt", std::vector<uint8_t>(source.begin(), source.end()), compressed}};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildPack("Dir.dat", files, bytes));
    // The one record follows magic, version, name length, "Dir.dat" and
    // the count; its unpacked size is its seventh word.
    const size_t record = 8 + 4 + 4 + 7 + 4;
    ASSERT_GE(bytes.size(), record + 32);
    DescrambleWords(bytes.data() + record, 32, pack_format::kRecordSeed, pack_format::kMix);
    auto word = [&](size_t at) {
      return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
             uint32_t(bytes[at + 3]) << 24;
    };
    ASSERT_EQ(word(record + 24), source.size());
    ASSERT_EQ(word(record + 20) == word(record + 24), !compressed);
    for (int k = 0; k < 4; ++k) bytes[record + 24 + k] = 0;
    ScrambleWords(bytes.data() + record, 32, pack_format::kRecordSeed, pack_format::kMix);
    ASSERT_EQ(platform::WriteFileAtomically(root_ + "Dir.dat", bytes.data(), bytes.size(), nullptr), 0);
    ClearPackIndex();
    platform::ClearRecordedBoxes();
    ScriptCache cache;
    EXPECT_THROW(cache.Load(Path("Dir/A.txt")), CException);
    const std::vector<std::string> boxes = platform::RecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Sorvane - Load Error|ファイルを開けません\n", 0), 0u) << boxes[0];
    // The file layer's "compressed data damaged" (1000 + 6).
    EXPECT_NE(boxes[0].find("Code: KX05-1.0-20510-198 [000003EE]"), std::string::npos) << boxes[0];
    EXPECT_EQ(cache.Size(), 0u);
  }
}

TEST_F(ScriptCacheTest, LoadEntryServesTheThread) {
  MakeDirPack(kScript);
  ScriptCache cache;
  ScriptFrame frame(Path("Dir/A.txt"), "Main", 0);
  EXPECT_NE(cache.LoadEntry(frame), nullptr);
  frame.pc = 60000;
  EXPECT_EQ(cache.LoadEntry(frame), nullptr);
  EXPECT_EQ(ProgramRegistry::Instance().References(Key("Dir/A.txt")), 1);
  frame.unit = "Missing";
  frame.pc = 0;
  EXPECT_THROW(cache.LoadEntry(frame), CException_Internal);
}

// A host over a script path runs it through its cache; a far call loads
// the other script through the same cache, and both hosts of one script
// share the program. After the hosts are gone the registry shuts down
// cleanly.
TEST_F(ScriptCacheTest, HostsRunScriptsThroughTheirCaches) {
  std::vector<PackInput> files{
      PackInput{"A.txt", {}, false},
      PackInput{"B.txt", {}, false},
  };
  const std::string a = "int $n = 1;\r\nmotion Main() { far_call \"B.txt\", Go(k = 4); operate $n += 10; }\r\n";
  const std::string b = "motion Go(int $k = 0) { operate $n = $n * $k; }\r\n";
  files[0].data.assign(a.begin(), a.end());
  files[1].data.assign(b.begin(), b.end());
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(BuildPack("Dir.dat", files, bytes));
  ASSERT_EQ(platform::WriteFileAtomically(root_ + "Dir.dat", bytes.data(), bytes.size(), nullptr), 0);
  ClearPackIndex();

  ProgramRegistry& registry = ProgramRegistry::Instance();
  {
    HeadlessScriptHost first{Path("Dir/A.txt")};
    HeadlessScriptHost second{Path("dir\\a.TXT")};
    EXPECT_EQ(&first.Program(), &second.Program());
    EXPECT_EQ(registry.References(Key("Dir/A.txt")), 2);
    first.Start(CommandValue("Main"));
    first.Update(17);
    EXPECT_EQ(first.Global("n")->Value().IntValue(), 14);
    EXPECT_EQ(second.Global("n")->Value().IntValue(), 1);  // its own variables
    EXPECT_TRUE(first.Thread().IsHalted());
    EXPECT_EQ(registry.References(Key("Dir/B.txt")), 1);
  }
  EXPECT_EQ(registry.References(Key("Dir/A.txt")), 0);
  EXPECT_EQ(registry.References(Key("Dir/B.txt")), 0);
  registry.Shutdown();
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

// A compiled script run through the host's cache: a motion calling itself
// (each call with its own parameter), a call after it returns, and a far
// call into another script whose motion calls one of its own. $log gets a
// digit per step: 1 entering Down, 2 leaving it, 3 back in Main, 4 at its
// end; B's Go leaves $n = (k * 7) + 100.
TEST_F(ScriptCacheTest, CompiledCallsRecursionAndFarCallsRunInOrder) {
  const std::string a =
      "int $log = 0;\r\nint $n = 0;\r\n"
      "motion Main() { call Down(d = 3); operate $log = $log * 10 + 3; far_call \"B.txt\", Go(k = 2); "
      "operate $log = $log * 10 + 4; }\r\n"
      "motion Down(int $d = 0) { operate $log = $log * 10 + 1; if ($d > 0) { call Down(d = $d - 1); } "
      "operate $log = $log * 10 + 2; }\r\n";
  const std::string b =
      "motion Go(int $k = 0) { operate $n = $k; call Inner(); operate $n += 100; }\r\n"
      "motion Inner() { operate $n *= 7; }\r\n";
  std::vector<PackInput> files{PackInput{"A.txt", std::vector<uint8_t>(a.begin(), a.end()), false},
                               PackInput{"B.txt", std::vector<uint8_t>(b.begin(), b.end()), false}};
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(BuildPack("Dir.dat", files, bytes));
  ASSERT_EQ(platform::WriteFileAtomically(root_ + "Dir.dat", bytes.data(), bytes.size(), nullptr), 0);
  ClearPackIndex();
  {
    HeadlessScriptHost host{Path("Dir/A.txt")};
    for (int run = 0; run < 2; ++run) {
      host.Global("log")->Value().SetInt(0);
      host.Start(CommandValue("Main"));
      host.Update(17);
      for (const std::string& box : platform::RecordedBoxes()) ADD_FAILURE() << box;
      EXPECT_EQ(host.Global("log")->Value().IntValue(), 1111222234) << "run " << run;
      EXPECT_EQ(host.Global("n")->Value().IntValue(), 114) << "run " << run;
      EXPECT_TRUE(host.Thread().IsHalted());
    }
  }
  ProgramRegistry::Instance().Shutdown();
}

}  // namespace
