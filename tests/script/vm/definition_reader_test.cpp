/*
 * Checks how DefinitionReader turns definition text into typed values and how it reports text it
 * cannot read. ReadValues fills a list of slots in order and, on failure, throws after showing
 * boxes, which the tests read back from the platform layer. The single readers only return false
 * and show nothing. File slots are looked up in a pack that a test writes into its own temporary
 * directory. The base directory, pack index, error flags and recorded boxes are shared by the
 * whole process, so the fixture resets them before each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/File.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "script/vm/DefinitionReader.h"

namespace {

using S = DefinitionSlot;

// The spelling is part of the caption and is compared byte for byte. The bar separates the caption
// from the message.
const char kSintaxBox[] = "Sorvane - Sintax Error|スクリプト解析中に不正な処理を行いました";

class DefinitionReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    // Test name and process id keep the directories of tests running at the same time apart.
    std::string native = std::string(tmp && *tmp ? tmp : "/tmp") + "/defs_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                         std::to_string(::getpid());
    std::string cmd = "rm -rf '" + native + "' && mkdir -p '" + native + "/Sub'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Write joins root_ and the relative name directly, so the separator has to end root_.
    root_ = platform::EnginePathFromNative(native) + "\\";
    SetBaseDirectory(root_);
    ClearPackIndex();
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
  }
  // Packs indexed by this test would otherwise still answer file checks in the next one.
  void TearDown() override { ClearPackIndex(); }

  void Write(const std::string& rel, const std::string& bytes) {
    ASSERT_EQ(platform::WriteFileAtomically(root_ + rel, bytes.data(), bytes.size(), nullptr), 0);
  }
  // The file checks ask the pack layer: "Sub.dat" holding the given names.
  void MakeSubPack(const std::vector<std::string>& names) {
    std::vector<PackInput> files;
    // The content is a single byte because the checks only ask whether the name exists.
    for (const std::string& n : names) files.push_back(PackInput{n, {'x'}, false});
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildPack("Sub.dat", files, bytes));
    Write("Sub.dat", std::string(bytes.begin(), bytes.end()));
  }
  // The caption parts of the boxes shown ("Sorvane - Load Error", ...).
  static std::vector<std::string> Captions() {
    std::vector<std::string> out;
    // Without a bar, find returns npos and substr keeps the whole text.
    for (const std::string& box : platform::RecordedBoxes()) out.push_back(box.substr(0, box.find('|')));
    return out;
  }
  static bool EndsInSintaxBox() {
    auto boxes = platform::RecordedBoxes();
    // rfind from position 0 can only match at the start, so this is a prefix test and the box may
    // go on after the constant.
    return !boxes.empty() && boxes.back().rfind(kSintaxBox, 0) == 0;
  }

  std::string root_;
};

TEST_F(DefinitionReaderTest, ReadsEveryKindOfValueInOneList) {
  // Eleven values for eleven slots. The block comment before a comma and the line comment before
  // the last value must both be skipped like blanks.
  std::string text =
      "true, -12, 1.5, 50%, red, \"名前\", @Fade(time = 300), 7, \"dropped\", #102030 /* c */ , // line\r\n 2.5";
  DefinitionReader r(text);
  bool b = false;
  int32_t i = 0;
  float f = 0, p = 0;
  uint32_t c = 0;
  std::string s;
  CommandValue cmd;
  Variant any;
  float last = 0;
  uint32_t c2 = 0;
  // Catching here lets the failure name the line the reader had reached.
  try {
    r.ReadValues(S::Bool(b), S::Int(i), S::Float(f), S::Percent(p), S::Color(c), S::String(s), S::Command(cmd),
                 S::Any(any), S::Drop(), S::Color(c2), S::Float(last));
  } catch (const CException&) {
    ADD_FAILURE() << "reported at line " << r.GetLine();
  }
  for (const std::string& box : platform::RecordedBoxes()) ADD_FAILURE() << box;
  EXPECT_TRUE(b);
  EXPECT_EQ(i, -12);
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_FLOAT_EQ(p, 50.0f);  // unscaled
  // A named colour and a six-digit one both come out with full alpha, FF, in the top byte.
  EXPECT_EQ(c, 0xFFFF0000u);
  EXPECT_EQ(s, "名前");
  EXPECT_EQ(cmd.Name(), "Fade");
  EXPECT_EQ(cmd.ParamCount(), 1);
  // An Any slot takes its kind from the token, so a bare 7 becomes an Int.
  EXPECT_EQ(any.Kind(), TypeKind::Int);
  EXPECT_EQ(any.IntValue(), 7);
  EXPECT_EQ(c2, 0xFF102030u);
  EXPECT_FLOAT_EQ(last, 2.5f);
  EXPECT_TRUE(r.IsAtEnd());
}

TEST_F(DefinitionReaderTest, OneSlotReadsOneValueAndLeavesTheRestToTheCaller) {
  std::string text = "1, 2";
  DefinitionReader r(text);
  int32_t v = 0;
  r.ReadValues(S::Int(v));
  EXPECT_EQ(v, 1);
  std::string tok;
  // Peek leaves the token in place, so the cursor still stands before ", 2" and Skip is needed to
  // get to the 2. ReadValues takes commas only between its own slots.
  EXPECT_EQ(r.Peek(tok), kTokenSymbol);
  EXPECT_EQ(tok, ",");
  EXPECT_EQ(std::string(r.Scanner().Cursor(), r.Scanner().TextEnd()), ", 2");
  r.Skip();
  EXPECT_EQ(r.ReadToken(tok), kTokenInteger);
  EXPECT_EQ(tok, "2");
  EXPECT_TRUE(r.IsAtEnd());
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(DefinitionReaderTest, SyntaxErrorsEndInTheSintaxBox) {
  struct Case {
    const char* name;
    std::string text;
    int slot;  // 0 int,int; 1 string; 2 float; 3 bool,int
  };
  const std::vector<Case> cases = {
      {"percent for a float", "50%", 2},
      {"int for a float", "3", 2},
      {"int for a string", "3", 1},
      {"missing comma", "1 2", 0},
      {"list ends early", "1,", 0},
      {"unreadable value", "=", 1},
      {"empty text", "", 1},
      {"int for a bool", "1, 2", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Flags and boxes outlive a reader; without the reset, a box from one case could satisfy the
    // check of the next.
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    DefinitionReader r(c.text);
    int32_t a = 0, b = 0;
    std::string s;
    // A value none of the texts contains, so a store before the type check would show.
    float f = -1;
    bool flag = false;
    // Kinds are not converted: 3 is no float and 1 is no bool, so the last case already fails at
    // its first slot. In "1 2" the first int is read and the missing comma fails.
    switch (c.slot) {
      case 0: EXPECT_THROW(r.ReadValues(S::Int(a), S::Int(b)), CException); break;
      case 1: EXPECT_THROW(r.ReadValues(S::String(s)), CException); break;
      case 2: EXPECT_THROW(r.ReadValues(S::Float(f)), CException); break;
      default: EXPECT_THROW(r.ReadValues(S::Bool(flag), S::Int(a)), CException); break;
    }
    EXPECT_TRUE(EndsInSintaxBox());
    if (c.slot == 2) {
      EXPECT_EQ(f, -1);  // nothing stored on a mismatch
    }
  }
}

TEST_F(DefinitionReaderTest, EmptyListIsASintaxError) {
  std::string text = "1";
  DefinitionReader r(text);
  // A call without slots is an error even though the text holds a readable value.
  EXPECT_THROW(r.ReadValues(), CException);
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_TRUE(EndsInSintaxBox());
}

TEST_F(DefinitionReaderTest, FilePaths) {
  MakeSubPack({"Here.txt"});
  {
    // Code 12 with "" gives an empty path and checks nothing.
    std::string text = "\"\", \"Sub/Here.txt\"";
    DefinitionReader r(text);
    // Starts with a stale value to show that an empty name overwrites the path instead of skipping
    // it.
    Path optional("stale"), file;
    r.ReadValues(S::OptionalFile(optional), S::File(file));
    EXPECT_TRUE(optional.Empty());
    // The slash of the script text is stored as a backslash.
    EXPECT_EQ(file.Text(), "Sub\\Here.txt");
    EXPECT_TRUE(platform::RecordedBoxes().empty());
  }
  {
    // Code 11 with "" checks the file: the missing one is a load error.
    std::string text = "\"\"";
    DefinitionReader r(text);
    Path file;
    EXPECT_THROW(r.ReadValues(S::File(file)), CException);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Sorvane - Load Error", "Sorvane - Sintax Error"}));
  }
  // Optional only excuses an empty name: once a name is given, both slots demand that the file
  // exists and fail with the same two boxes.
  for (bool optional : {false, true}) {
    // A missing file: the Load Error box, then the Sintax Error box.
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    std::string text = "\"Sub/Missing.txt\"";
    DefinitionReader r(text);
    Path file;
    EXPECT_THROW(r.ReadValues(optional ? S::OptionalFile(file) : S::File(file)), CException);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Sorvane - Load Error", "Sorvane - Sintax Error"}));
  }
}

TEST_F(DefinitionReaderTest, BasePathIsJoinedBeforeTheCheck) {
  MakeSubPack({"Here.txt"});
  std::string text = "\"Here.txt\", \"\"";
  {
    DefinitionReader r(text);
    EXPECT_EQ(r.BasePath(), "");
    // Has to come before ReadValues, which joins "Sub" and "Here.txt" while it reads and checks
    // the joined name.
    r.SetBasePath("Sub");
    Path file, optional("x");
    r.ReadValues(S::File(file), S::OptionalFile(optional));
    EXPECT_EQ(file.Text(), "Sub\\Here.txt");
    // An empty optional name is not joined, or the result would be "Sub" and not empty.
    EXPECT_TRUE(optional.Empty());
    EXPECT_TRUE(platform::RecordedBoxes().empty());
  }
  {
    // Without the base path the same text names a missing file.
    DefinitionReader r(text);
    Path file;
    EXPECT_THROW(r.ReadValues(S::File(file)), CException);
    EXPECT_EQ(Captions().front(), "Sorvane - Load Error");
  }
}

TEST_F(DefinitionReaderTest, SingleReadersReportNothing) {
  // Each reader uses up one token, whether it fits or not, so every refused call below moves the
  // text on. The 1 is lost to ReadBool, the string to ReadIdentifier and the ";" to AcceptSymbol.
  std::string text = "1 true Name \"str\" ; : 5";
  DefinitionReader r(text);
  bool b = false;
  int32_t i = 0;
  std::string id;
  EXPECT_FALSE(r.ReadBool(b));  // an int is no bool; consumed
  EXPECT_TRUE(r.ReadBool(b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(r.ReadIdentifier(id));
  EXPECT_EQ(id, "Name");
  EXPECT_FALSE(r.ReadIdentifier(id));  // the string is consumed
  EXPECT_FALSE(r.AcceptSymbol(":"));   // ";" consumed
  EXPECT_TRUE(r.AcceptSymbol(":"));
  EXPECT_TRUE(r.ReadInt(i));
  EXPECT_EQ(i, 5);
  EXPECT_TRUE(r.IsAtEnd());
  // At the end of the text the readers go on returning false, still without a box.
  EXPECT_FALSE(r.ReadIdentifier(id));
  EXPECT_FALSE(r.AcceptSymbol(","));
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(DefinitionReaderTest, BufferConstructorHonoursTheLength) {
  const char buf[] = "4, 9";
  // Length 1 covers only the "4"; the reader must stop there and not run on to the terminating
  // zero.
  DefinitionReader r(buf, 1);
  int32_t v = 0;
  r.ReadValues(S::Int(v));
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(r.IsAtEnd());
}

}  // namespace
