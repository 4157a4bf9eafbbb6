/*
 * Tests command values, which are a name with an ordered list of parameters: their text, copies,
 * ordering and saved record, the methods scripts call on them, and BindParams, which stores
 * parameters into C++ variables. Cmd builds the commands and Call runs a script method through
 * Invoke. Failures are judged twice, by the exception type and by the message boxes recorded on
 * the way, so a test that counts boxes has to clear the record first. BindParams is covered in its
 * variable-argument form and in its typed form, which must give the same results.
 */
#include <gtest/gtest.h>

#include "ValuesTestSupport.h"
#include "core/Error.h"
#include "platform/MessageBox.h"
#include "script/values/CommandValue.h"
#include "script/values/Containers.h"

namespace {

// Adds the parameters one by one in the order given. A repeated name is kept as a second
// parameter, which the tests on duplicates rely on.
CommandValue Cmd(const char* name, std::initializer_list<std::pair<const char*, Variant>> params) {
  CommandValue c(name);
  for (const auto& p : params) c.AddValue(p.first, p.second);
  return c;
}

// The command is taken by non-const reference because a method such as Add changes it. The result
// starts as an empty value, and an unknown method leaves the caller with kind None.
Variant Call(CommandValue& c, const std::string& method, std::vector<Variant> args = {}) {
  Variant result;
  c.Invoke(result, CallRecord{method, std::move(args)});
  return result;
}

// Builds the box text expected for a syntax error raised at the given line of the command value
// source. The title is compared letter by letter, so its spelling here has to stay as it is.
std::string SintaxRecord(int line) {
  return FatalBoxRecord("Sintax Error", "スクリプト解析中に不正な処理を行いました", kSourceCommandValue, line);
}

TEST(CommandValue, TextForms) {
  EXPECT_EQ(CommandValue("Fade").ToString(), "@Fade()");
  EXPECT_EQ(CommandValue().ToString(), "@()");
  CommandValue fade("Fade");
  fade.AddInt("time", 500);
  fade.AddValue("alpha", MakePercentValue(50.0));
  EXPECT_EQ(fade.ToString(), "@Fade(time=500, alpha=50.0%)");
  CommandValue outer("Seq");
  // A command inside a command prints in full with its own @ and brackets, strings get quotes, and
  // a percent value keeps one decimal and its sign.
  outer.AddCommand("first", fade);
  outer.AddString("s", "x");
  outer.AddBool("b", false);
  outer.AddFloat("f", 0.1f);  // widened single precision
  // 0.1f widened to double is about 0.1000000015, which shows as 0.10000000 at eight decimals.
  EXPECT_EQ(outer.ToString(), "@Seq(first=@Fade(time=500, alpha=50.0%), s=\"x\", b=false, f=0.10000000)");
}

TEST(CommandValue, ParametersKeepOrderAndDuplicates) {
  CommandValue c("A");
  c.AddInt("x", 1);
  c.AddInt("x", 2);
  ASSERT_EQ(c.ParamCount(), 2);
  // A look-up by name stops at the first match and respects case. The second x, with value 2, is
  // reached only by its position, as ParamValue does below.
  EXPECT_EQ(c.FindParam("x")->Value().IntValue(), 1);
  EXPECT_EQ(c.FindParam("X"), nullptr);
  EXPECT_EQ(Call(c, "Param", {MakeStringValue("x")}).IntValue(), 1);
  EXPECT_EQ(Call(c, "ParamName", {MakeIntValue(1)}).Text(), "x");
  EXPECT_EQ(Call(c, "ParamValue", {MakeIntValue(1)}).IntValue(), 2);
  EXPECT_EQ(Call(c, "Name").Text(), "A");
  // Add appends at the end and returns the void value, which is distinct from the None an unknown
  // method gives.
  EXPECT_EQ(Call(c, "Add", {MakeStringValue("y"), MakeStringValue("v")}).Kind(), TypeKind::Void);
  EXPECT_EQ(c.ToString(), "@A(x=1, x=2, y=\"v\")");
  EXPECT_EQ(Call(c, "Nothing").Kind(), TypeKind::None);
  c = c;  // self-assignment keeps the parameters
  EXPECT_EQ(c.ParamCount(), 3);
  CommandValue copy = c;
  // A copy owns its parameters: writing 9 into the copy must leave the 1 in the original.
  copy.MutableParamAt(0)->MutableValue().SetInt(9);
  EXPECT_EQ(c.ParamAt(0)->Value().IntValue(), 1);
  copy.ClearParams();
  EXPECT_EQ(copy.ToString(), "@A()");
  // A command assigned from a copy of its own parameter.
  CommandValue holder("H");
  holder.AddCommand("inner", CommandValue("I"));
  // The right side is reached through a parameter that this assignment discards, so its content
  // has to be taken over before the old parameters go.
  holder = *holder.ParamAt(0)->Value().Command();
  EXPECT_EQ(holder.ToString(), "@I()");
}

TEST(CommandValue, OrderAndEquality) {
  const CommandValue a1 = Cmd("A", {{"x", MakeIntValue(1)}});
  // Equal to a1 but a separate object, so the checks below show that content is compared and not
  // identity.
  const CommandValue a1b = Cmd("A", {{"x", MakeIntValue(1)}});
  const CommandValue a2 = Cmd("A", {{"x", MakeIntValue(2)}});
  const CommandValue a = Cmd("A", {});
  const CommandValue a5 = Cmd("A", {{"x", MakeIntValue(5)}});
  const CommandValue b = Cmd("B", {});
  EXPECT_TRUE(a1 == a1b);
  EXPECT_TRUE(a1 != a2);
  EXPECT_TRUE(CommandValue::Less(a1, a2));
  // With equal names, a command whose parameters run out first comes first.
  EXPECT_TRUE(CommandValue::Less(a, a1));
  // The command name decides before the parameters do: A with x=5 still comes before B with none.
  EXPECT_TRUE(CommandValue::Less(a5, b));
  EXPECT_FALSE(CommandValue::Less(a1, a1));
  EXPECT_TRUE(CommandValue::LessOrEqual(a1, a1));
  EXPECT_TRUE(CommandValue::LessOrEqual(a1, a1b));
  EXPECT_FALSE(CommandValue::LessOrEqual(a2, a1));
  // Parameter names order before values.
  EXPECT_TRUE(CommandValue::Less(Cmd("A", {{"a", MakeIntValue(9)}}), Cmd("A", {{"b", MakeIntValue(0)}})));
  // Commands as set elements.
  Variant set(SetOf(T(TypeKind::Command)));
  // B goes in first and A(x=1) twice, yet the set prints A before B and holds A once: order and
  // duplicates follow the command comparison.
  set.Set()->Insert(MakeCommandValue(b));
  set.Set()->Insert(MakeCommandValue(a1));
  set.Set()->Insert(MakeCommandValue(a1b));
  EXPECT_EQ(set.ToString(), "set{@A(x=1), @B()}");
}

TEST(CommandValue, RecordRoundTripWithNesting) {
  CommandValue inner = Cmd("In", {{"v", MakeColorValue(0xFF000000u)}});
  CommandValue outer("Out");
  outer.AddCommand("c", inner);
  outer.AddInt("n", -1);
  Variant list(ListOf(T(TypeKind::Command)));
  list.List()->PushBack(MakeCommandValue(inner));
  outer.AddValue("l", list);
  std::vector<uint8_t> bytes = RecordBytes(outer);
  // The record opens with the name and a closing zero byte, then the parameter count in four
  // bytes, low byte first. Here that is "Out" and 3, for c, n and l.
  EXPECT_EQ(HexWords(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)), HexWords(FromHex("4f757400 03000000")));
  ByteStream in(ByteStream::kRead, &bytes);
  CommandValue back("Old");
  // Loading must replace both the name and the parameters; a leftover "stale" would break the
  // equality below.
  back.AddInt("stale", 1);
  back.Serialize(in);
  EXPECT_TRUE(back == outer);
  EXPECT_EQ(back.ToString(), outer.ToString());
  EXPECT_EQ(RecordBytes(back), bytes);
  // A negative count gives no parameters.
  std::vector<uint8_t> neg = FromHex("4100 ffffffff");
  // The bytes are the name A and a count of -1. Read as unsigned, that count would ask for
  // billions of parameters. The parameters from the load before must be gone as well.
  ByteStream negIn(ByteStream::kRead, &neg);
  back.Serialize(negIn);
  EXPECT_EQ(back.ToString(), "@A()");
}

// These checks work on types alone, before a call runs. They give the method's result type, throw
// CException_Operate for a wrong number or type of arguments, and give kind None without throwing
// for an unknown method.
TEST(CommandValue, MethodChecks) {
  TypeSpec r;
  EXPECT_EQ(CheckCommandMethod(r, "Name", {}, nullptr), T(TypeKind::String));
  // The result is Variant because a parameter's type is not known until the command exists.
  EXPECT_EQ(CheckCommandMethod(r, "Param", {T(TypeKind::String)}, nullptr), T(TypeKind::Variant));
  EXPECT_EQ(CheckCommandMethod(r, "ParamValue", {T(TypeKind::Int)}, nullptr), T(TypeKind::Variant));
  EXPECT_EQ(CheckCommandMethod(r, "Add", {T(TypeKind::String), ListOf(T(TypeKind::Int))}, nullptr),
            T(TypeKind::Void));
  EXPECT_THROW(CheckCommandMethod(r, "Param", {T(TypeKind::Int)}, nullptr), CException_Operate);
  EXPECT_THROW(CheckCommandMethod(r, "Name", {T(TypeKind::Int)}, nullptr), CException_Operate);
  EXPECT_THROW(CheckCommandMethod(r, "Add", {T(TypeKind::String)}, nullptr), CException_Operate);
  EXPECT_EQ(CheckCommandMethod(r, "Unknown", {}, nullptr).Kind(), TypeKind::None);
  bool side = false;
  // The return value says whether the method is known; the answer itself goes into the second
  // argument.
  EXPECT_TRUE(CommandMethodRegistry().HasSideEffect("Add", side));
  EXPECT_TRUE(side);
  EXPECT_TRUE(CommandMethodRegistry().HasSideEffect("Name", side));
  EXPECT_FALSE(side);
  // Set to true beforehand so that the check below can show that an unknown name leaves the
  // variable untouched.
  side = true;
  EXPECT_FALSE(CommandMethodRegistry().HasSideEffect("Nothing", side));
  EXPECT_TRUE(side);
}

TEST(CommandValue, MethodErrorsAreFatal) {
  platform::ClearRecordedBoxes();
  CommandValue c = Cmd("A", {{"x", MakeIntValue(1)}});
  // FindParam answers a missing name with null, but the script method Param treats it as fatal.
  EXPECT_THROW(Call(c, "Param", {MakeStringValue("y")}), CException_Internal);
  EXPECT_THROW(Call(c, "ParamValue", {MakeIntValue(-1)}), CException_Internal);
  // With one parameter the only valid index is 0, so 1 tests the first position past the end, as
  // -1 tests the one before the start.
  EXPECT_THROW(Call(c, "ParamValue", {MakeIntValue(1)}), CException_Internal);
  EXPECT_THROW(Call(c, "ParamName", {MakeIntValue(1)}), CException_Internal);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], InternalErrorRecord(kSourceCommandValue, kLineParamMissing));
  EXPECT_EQ(boxes[1], InternalErrorRecord(kSourceCommandValue, kLineParamValueIndex));
  EXPECT_EQ(boxes[3], InternalErrorRecord(kSourceCommandValue, kLineParamNameIndex));
}

TEST(BindParams, StoresByKindCode) {
  CommandValue c = Cmd("Shape", {{"depth", MakeNumberValue(20.5)}});
  int32_t vertex = 32;
  float depth = 50.0f;
  // Entries come in threes: kind code, name, address of the target. The compiler cannot check such
  // arguments, so each address must fit its code and kBindEnd must close the list.
  c.BindParams(kBindInt, "vertex", &vertex, kBindFloat, "depth", &depth, kBindEnd);
  // The command has no "vertex", so the variable keeps the value it had. This is how callers give
  // defaults.
  EXPECT_EQ(vertex, 32);
  EXPECT_EQ(depth, 20.5f);
  CommandValue none("Shape");
  depth = 50.0f;
  none.BindParams(kBindInt, "vertex", &vertex, kBindFloat, "depth", &depth, kBindEnd);
  EXPECT_EQ(depth, 50.0f);

  CommandValue all = Cmd("All", {{"b", MakeBoolValue(true)},
                                 {"p", MakePercentValue(50.0)},
                                 {"c", MakeColorValue(0x80102030u)},
                                 {"s", MakeStringValue("表")},
                                 {"cmd", MakeCommandValue(Cmd("Inner", {{"k", MakeIntValue(1)}}))},
                                 {"any", Variant(ListOf(T(TypeKind::Int)))},
                                 {"empty", Variant()},
                                 {"skip", MakeVoidValue()},
                                 {"other", MakeIntValue(3)}});
  bool b = false;
  float p = 0;
  uint32_t col = 0;
  std::string s;
  CommandValue cmd;
  // The second value starts as the int 4, so that storing an empty value over it can be seen.
  Variant any, empty = MakeIntValue(4);
  int32_t other = 0;
  // Code 42 is no known kind. Its name and address still have to be read past, or kBindEnd would
  // not be found in its place.
  all.BindParams(kBindBool, "b", &b, kBindPercent, "p", &p, kBindColor, "c", &col, kBindString, "s", &s, kBindCommand,
                 "cmd", &cmd, kBindAny, "any", &any, kBindAny, "empty", &empty, 42, "other", &other, kBindEnd);
  EXPECT_TRUE(b);
  EXPECT_EQ(p, 50.0f);  // the percent number, not scaled
  EXPECT_EQ(col, 0x80102030u);
  EXPECT_EQ(s, "表");
  EXPECT_EQ(cmd.ToString(), "@Inner(k=1)");
  EXPECT_EQ(any.Type(), ListOf(T(TypeKind::Int)));
  EXPECT_EQ(empty.Kind(), TypeKind::None);  // an empty value is stored with its type
  EXPECT_EQ(other, 0);                      // unknown code: consumed, nothing stored
}

TEST(BindParams, OrderOfParametersAndEntries) {
  // Each parameter goes to the first entry of its name, in parameter order: a receives 1 and is
  // then overwritten with 2.
  CommandValue twice = Cmd("T", {{"x", MakeIntValue(1)}, {"x", MakeIntValue(2)}});
  int32_t a = 0, b = -1;
  twice.BindParams(kBindInt, "x", &a, kBindEnd);
  EXPECT_EQ(a, 2);  // the later parameter wins
  CommandValue five = Cmd("T", {{"x", MakeIntValue(5)}, {"X", MakeIntValue(6)}});
  a = 0;
  five.BindParams(kBindInt, "x", &a, kBindInt, "x", &b, kBindEnd);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, -1);  // the first entry of a name wins; names are case-sensitive
  // Only the end marker: nothing is stored whatever the command holds.
  five.BindParams(kBindEnd);
  // A parameter no entry names is ignored, whatever its kind.
  CommandValue odd = Cmd("T", {{"list", Variant(ListOf(T(TypeKind::Int)))}});
  odd.BindParams(kBindInt, "x", &a, kBindEnd);
  // Still the 5 from the earlier call, since nothing was stored for the unmatched list.
  EXPECT_EQ(a, 5);
}

// Values are not converted to fit a target: an int is refused for a float, a percent too, and the
// text "@A()" does not become a command.
TEST(BindParams, KindMismatchShowsTwoSyntaxBoxes) {
  struct Case {
    Variant value;
    int kind;
  } cases[] = {
      {MakeIntValue(2), kBindFloat},
      {MakePercentValue(50.0), kBindFloat},
      {MakeNumberValue(1.0), kBindInt},
      {MakeIntValue(1), kBindBool},
      {MakeIntValue(1), kBindColor},
      {MakeIntValue(1), kBindString},
      {MakeStringValue("@A()"), kBindCommand},
      {MakeNumberValue(1.0), kBindPercent},
      {Variant(ListOf(T(TypeKind::Int))), kBindInt},
  };
  for (const Case& c : cases) {
    platform::ClearRecordedBoxes();
    // "first" comes before the parameter that fails, which shows that a failure does not undo what
    // was stored earlier.
    CommandValue cmd = Cmd("M", {{"first", MakeIntValue(7)}, {"x", c.value}});
    int32_t first = 0;
    // Targets big enough for any kind code.
    alignas(16) unsigned char target[sizeof(CommandValue) + sizeof(std::string) + 64] = {};
    std::string str;
    CommandValue cv;
    // Strings and commands need constructed objects as targets; for the other kinds the raw
    // aligned buffer is enough.
    void* where = c.kind == kBindString ? static_cast<void*>(&str)
                                        : (c.kind == kBindCommand ? static_cast<void*>(&cv) : target);
    EXPECT_THROW(cmd.BindParams(kBindInt, "first", &first, c.kind, "x", where, kBindEnd), CException_Internal);
    EXPECT_EQ(first, 7);  // stored before the failure: kept
    auto boxes = platform::RecordedBoxes();
    ASSERT_EQ(boxes.size(), 2u) << c.value.ToString();
    // The reported line is the base plus the kind code, so each kind has its own. The second box
    // comes from passing the error on.
    EXPECT_EQ(boxes[0], SintaxRecord(kLineBindMismatch + c.kind));
    EXPECT_EQ(boxes[1], SintaxRecord(kLineBindRethrow));
  }
}

}  // namespace

namespace {
// Whether Bind<Kind> accepts a target of type T.
template <int Kind, typename T>
constexpr bool kBindAccepts = requires(T& target) { Bind<Kind>("x", target); };
}  // namespace

// The typed entries: a target of another type than the kind code names does
// not compile; the binding itself is the one of the variable-argument form.
TEST(BindParams, TypedEntriesCheckTheTargetType) {
  // Resolved while compiling, so a wrong answer stops the build instead of failing the test. Near
  // matches are refused too: a double for a float, or a signed int for a colour.
  static_assert(kBindAccepts<kBindInt, int32_t>);
  static_assert(!kBindAccepts<kBindInt, float>);
  static_assert(!kBindAccepts<kBindFloat, double>);
  static_assert(!kBindAccepts<kBindPercent, int32_t>);
  static_assert(!kBindAccepts<kBindBool, int32_t>);
  static_assert(!kBindAccepts<kBindColor, int32_t>);
  static_assert(!kBindAccepts<kBindString, const char*>);
  static_assert(!kBindAccepts<kBindCommand, Variant>);
  static_assert(kBindAccepts<kBindAny, Variant>);

  // Combines data from the variable-argument tests above: a missing name, a duplicate parameter
  // and a duplicate entry.
  CommandValue c = Cmd("Shape", {{"depth", MakeNumberValue(20.5)}, {"x", MakeIntValue(1)}, {"x", MakeIntValue(2)}});
  int32_t vertex = 32, x = 0, y = -1;
  float depth = 50.0f;
  // The braced list knows its own length, so this form needs no end marker.
  c.BindParams({Bind<kBindInt>("vertex", vertex), Bind<kBindFloat>("depth", depth), Bind<kBindInt>("x", x),
                Bind<kBindInt>("x", y)});
  EXPECT_EQ(vertex, 32);
  EXPECT_EQ(depth, 20.5f);
  EXPECT_EQ(x, 2);   // the later parameter wins
  EXPECT_EQ(y, -1);  // the first entry of a name wins

  platform::ClearRecordedBoxes();
  CommandValue bad = Cmd("M", {{"x", MakeIntValue(2)}});
  float f = 0;
  // An int offered to a float entry fails as in the other form, with the same two boxes.
  EXPECT_THROW(bad.BindParams({Bind<kBindFloat>("x", f)}), CException_Internal);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], SintaxRecord(static_cast<int>(kLineBindMismatch) + static_cast<int>(kBindFloat)));
  EXPECT_EQ(boxes[1], SintaxRecord(kLineBindRethrow));
}
