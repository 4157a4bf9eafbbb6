// The limits of one script value: a value that would pass them ends with the
// "Script Error" box of its operation, not with the memory used up; memory
// that runs out inside a script's computation is a "Script Error" too.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "ExprTestSupport.h"
#include "ValuesTestSupport.h"
#include "core/Error.h"
#include "platform/MessageBox.h"
#include "script/values/ValueLimits.h"

namespace {

const char kTooLarge[] = "スクリプト処理中に不正な処理を行いました\n値が大きすぎます";

class ValueLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
  }
  // Runs the expression `times` times in the context; the number of runs
  // before the fatal exception (times when none came).
  int RunUntilFatal(const std::string& text, int times = 1) {
    ScriptEnvironment env(&context_, nullptr);
    Expression e = CompileIn(env, text);
    EXPECT_NE(e.Root(), nullptr) << text << ": " << env.LastError();
    for (int i = 0; i < times; ++i) {
      try {
        Variant out;
        env.Evaluate(out, e);
      } catch (const CException_Internal&) {
        return i;
      }
    }
    return times;
  }
  static void ExpectOneBox(const std::string& message, int fileId, int line) {
    const auto boxes = platform::RecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], FatalBoxRecord("Script Error", message, fileId, line));
  }
  TestContext context_;
};

}  // namespace

TEST_F(ValueLimitsTest, AStringDoubledWithoutEndStopsAtSixteenMebibytes) {
  for (const char* op : {"$s = $s + $s", "$s += $s"}) {
    SCOPED_TRACE(op);
    SetUp();
    context_.Declare("s", MakeStringValue("x"));
    // 1, 2, 4, ... 2^24 bytes are made; 2^25 is refused.
    EXPECT_EQ(RunUntilFatal(op, 40), 24);
    EXPECT_EQ(context_.Value("s").Text().size(), kMaxScriptStringBytes);
    ExpectOneBox(kTooLarge, kSourceVariant, 501);
  }
}

TEST_F(ValueLimitsTest, ReplaceIsRefusedBeforeItBuildsAResultPastTheLimit) {
  context_.Declare("t", MakeStringValue(std::string(1 << 20, 'a')));
  context_.Declare("u", MakeStringValue(std::string(32, 'b')));
  EXPECT_EQ(RunUntilFatal("Replace($t, \"a\", $u)"), 0);
  ExpectOneBox(kTooLarge, kSourceBuiltinFunctions, 501);
  // Shorter replacements and results at the limit pass.
  SetUp();
  context_.Declare("u", MakeStringValue(std::string(16, 'b')));
  EXPECT_EQ(RunUntilFatal("Replace($t, \"a\", $u)"), 1);
  EXPECT_EQ(RunUntilFatal("Replace($t, \"a\", \"\")"), 1);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(ValueLimitsTest, ContainersStopAtTheirElementLimit) {
  const TypeSpec ints = VectorOf(T(TypeKind::Int)), variants = ListOf(T(TypeKind::Variant));
  context_.Declare("c", Variant(ints));
  context_.Declare("d", Variant(variants));
  context_.Declare("e", Variant(MapOf(T(TypeKind::Int), T(TypeKind::Variant))));
  context_.Declare("k", MakeCommandValue(CommandValue("K")));
  for (const char* text : {"$c.resize(2000000000)", "$c.resize(1048577)"}) {
    SCOPED_TRACE(text);
    SetUp();
    EXPECT_EQ(RunUntilFatal(text), 0);
    ExpectOneBox(kTooLarge, kSourceContainers, 411);
  }
  // Up to the limit a vector grows; one more element is refused.
  SetUp();
  EXPECT_EQ(RunUntilFatal("$c.resize(1048576)"), 1);
  EXPECT_EQ(context_.Value("c").Vector()->Size(), 1048576);
  EXPECT_EQ(RunUntilFatal("$c.push_back(1)"), 0);
  ExpectOneBox(kTooLarge, kSourceContainers, 411);
  // A value holding more than the limit is not stored into another one (a
  // list that holds itself again and again doubles what it holds, so it
  // gets there in 20 steps).
  for (const char* text : {"$d.push_back($c)", "$d.push_front($c)", "$e.insert(1, $c)"}) {
    SCOPED_TRACE(text);
    SetUp();
    EXPECT_EQ(RunUntilFatal(text), 0);
    ExpectOneBox(kTooLarge, kSourceContainers, 412);
  }
  SetUp();
  EXPECT_EQ(RunUntilFatal("$k.Add(\"p\", $c)"), 0);
  ExpectOneBox(kTooLarge, kSourceCommandValue, kLineAddTooLarge);
  SetUp();
  EXPECT_EQ(RunUntilFatal("$c.resize(1048575)"), 1);
  EXPECT_EQ(RunUntilFatal("$d.push_back($c)"), 1);  // 1,048,575 elements and their vector
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

namespace {
// A host function whose memory runs out.
class OutOfMemoryResolver : public TestResolver {
 public:
  bool HasFunction(NameRef name) override { return name.Text() == "grow" || TestResolver::HasFunction(name); }
  TypeSpec& CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) override {
    if (name != "grow") return TestResolver::CheckFunction(result, name, argTypes);
    result = TypeSpec(TypeKind::Int);
    return result;
  }
  Variant& CallFunction(Variant& result, const CallRecord& call) override {
    if (call.name == "grow") throw std::bad_alloc();
    return TestResolver::CallFunction(result, call);
  }
};
}  // namespace

TEST_F(ValueLimitsTest, MemoryThatRunsOutInAScriptIsAScriptError) {
  OutOfMemoryResolver resolver;
  ScriptEnvironment env(&context_, &resolver);
  Expression e = CompileIn(env, "1 + grow()");
  ASSERT_NE(e.Root(), nullptr) << env.LastError();
  Variant out;
  EXPECT_THROW(env.Evaluate(out, e), CException_Internal);
  ExpectOneBox("スクリプト処理中に不正な処理を行いました\nメモリが足りません", kSourceScriptEnvironment, 501);
}
