// sorvane-dev userdata, run as a person runs it on files the game wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "core/Path.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/game_base_support.h"
#include "gamedata/settings/KeyMap.h"
#include "script/values/ScriptType.h"
#include "script/values/Variant.h"

namespace {
class UserDataToolTest : public GameBaseTest {
 protected:
  void SetUp() override {
    GameBaseTest::SetUp();
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
  }
  std::string Tool(const std::string& arg) {
    const std::string out = native_ + ".out";
    const std::string cmd = "cd '" + native_ + "' && '" + tool_ + "' userdata " + arg + " > '" + out + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    status_ = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream in(out, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    (void)std::system(("rm -f '" + out + "'").c_str());
    return text;
  }
  std::string tool_;
  int status_ = 0;
};
}  // namespace

TEST_F(UserDataToolTest, PrintsEachKind) {
  KeyMap k;
  k.Codes()[16] = 1;
  ASSERT_EQ(k.Write(Path("SVKeyMap.dat")), 0u);
  std::string out = Tool("SVKeyMap.dat");
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(out.rfind("result 0 read\n", 0), 0u) << out;
  // The tool prints UTF-8 (this file's narrow literals are CP932).
  const std::string none(reinterpret_cast<const char*>(u8"なし"));
  EXPECT_NE(out.find("slot 16 key  27 action 1 " + none + "\n"), std::string::npos) << out;

  ReadMarks m;
  m.Mark({"a.txt", 2, "Main", 3});
  ASSERT_EQ(m.Save(Path("SVPass.dat")), 0u);
  out = Tool(native_ + "/SVPass.dat");  // absolute form
  EXPECT_NE(out.find("a.txt label 2 block Main pages 3\n"), std::string::npos) << out;

  PlayData p(false);
  p.State.SetScript("Scene1");
  ASSERT_EQ(p.Save(Path("SVPL0001.dat")), 0);
  std::string bytes;
  {
    std::ifstream in(native_ + "/SVPL0001.dat", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  out = Tool("SVPL0001.dat");
  EXPECT_NE(out.find("save number -1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("thumbnail 100x75\n"), std::string::npos) << out;
  EXPECT_NE(out.find("scene \"Scene1\""), std::string::npos) << out;
  {
    std::ofstream o(native_ + "/cut.dat", std::ios::binary);
    o << bytes.substr(0, 24);
  }
  out = Tool("cut.dat");
  EXPECT_EQ(status_, 1);
  EXPECT_EQ(out.rfind("result 3 ", 0), 0u) << out;

  out = Tool("nothing.dat");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(out.find("cannot open " + native_ + "/nothing.dat"), std::string::npos) << out;
}

// A share file whose first share variable's value names a type that does
// not exist (the high bit of its type tag flipped): the reader's result is
// "the data ends early" (the file is damaged), never an abort of the tool.
TEST_F(UserDataToolTest, ADamagedValueIsADamagedFile) {
  ShareData s;
  s.ShareVariables.Set("I", Variable(TypeSpec(TypeKind::Int), MakeIntValue(7)));
  ASSERT_EQ(s.Write(Path("SVShare.dat")), 0);
  std::string bytes;
  {
    std::ifstream in(native_ + "/SVShare.dat", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Head 12, length and value 8, then the block: the check constant, the
  // variable count, "I" and its NUL, the declared kind, the value's type
  // tag at block offset 14. Both passes of the scrambler store a plain bit
  // flipped as the same bit flipped.
  bytes[20 + 14] = static_cast<char>(bytes[20 + 14] ^ 0x80);
  {
    std::ofstream o(native_ + "/bad.dat", std::ios::binary);
    o << bytes;
  }
  const std::string out = Tool("bad.dat");
  EXPECT_EQ(status_, 1) << out;
  EXPECT_EQ(out.rfind("result 100 ", 0), 0u) << out;
}
