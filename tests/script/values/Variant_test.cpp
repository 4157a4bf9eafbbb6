/*
 * Exercises the script Variant from construction through copying, printing, comparing and
 * assigning, and pins results that callers can observe. Two small builders make typed containers,
 * and most tests then read the outcome back through the printed form, the type or an ordering
 * function. Several tests chain steps on one value, so a later expectation depends on the payload
 * an earlier step left behind. Internal errors are also recorded as message boxes in state held by
 * the platform layer, which has to be cleared before its entries are counted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ValuesTestSupport.h"
#include "core/Error.h"
#include "platform/MessageBox.h"
#include "script/values/CommandValue.h"
#include "script/values/Containers.h"
#include "script/values/Variables.h"

namespace {

// Builds the Variant from its type first, because that is what creates the empty list the items
// are pushed into. The element type is given by the caller, not derived from the items, so a test
// can put ints into a list<variant>.
Variant ListValue(const TypeSpec& element, std::initializer_list<Variant> items) {
  Variant v(ListOf(element));
  for (const Variant& item : items) v.List()->PushBack(item);
  return v;
}

Variant VectorValue(const TypeSpec& element, std::initializer_list<Variant> items) {
  Variant v(VectorOf(element));
  for (const Variant& item : items) v.Vector()->PushBack(item);
  return v;
}

// A Variant built from a type alone must already be usable: containers, commands and instances
// have an empty payload instead of a null pointer. The ASSERT_NE checks stop the test before a
// null payload would be dereferenced.
TEST(Variant, DefaultsFromType) {
  Variant list(ListOf(T(TypeKind::Int)));
  EXPECT_EQ(list.Kind(), TypeKind::List);
  EXPECT_EQ(list.Type(), ListOf(T(TypeKind::Int)));
  ASSERT_NE(list.List(), nullptr);
  EXPECT_EQ(list.List()->Size(), 0);
  EXPECT_EQ(Variant(T(TypeKind::Color)).ColorValue(), 0u);
  Variant variant(T(TypeKind::Variant));
  EXPECT_EQ(variant.Kind(), TypeKind::Variant);
  EXPECT_EQ(variant.GetMethodHost(), nullptr);
  EXPECT_EQ(Variant(T(TypeKind::String)).Text(), "");
  EXPECT_EQ(Variant(T(TypeKind::Float)).NumberValue(), 0.0);
  // The mark is part of the type given to the constructor, so it has to survive into the value's
  // own type along with the class name.
  TypeSpec marked = TypeSpec::UserType("P");
  marked.SetLvalueMark(true);
  Variant user(marked);
  EXPECT_TRUE(user.Type().HasLvalueMark());
  EXPECT_EQ(user.Type().ClassName(), "P");
  ASSERT_NE(user.Instance(), nullptr);
  EXPECT_EQ(user.Instance()->Size(), 0);
  Variant command(T(TypeKind::Command));
  EXPECT_EQ(command.Command()->Name(), "");
  // The cast converts to the base class pointer before comparing, so the check holds even if the
  // base part sits at a different address. It shows that the host is the command payload itself,
  // not a copy.
  EXPECT_EQ(command.GetMethodHost(), static_cast<MethodHost*>(command.Command()));
  EXPECT_EQ(Variant().Kind(), TypeKind::None);
  EXPECT_EQ(MakeVoidValue().Kind(), TypeKind::Void);
}

TEST(Variant, CopiesAreDeep) {
  Variant inner = ListValue(T(TypeKind::Int), {MakeIntValue(1)});
  Variant outer = ListValue(ListOf(T(TypeKind::Int)), {inner});
  Variant copy = outer;
  // At() hands out a const element, hence the cast. The write lands two levels down, so sharing at
  // either level would make outer print list{list{1, 2}} as well.
  const_cast<Variant*>(copy.List()->At(0))->List()->PushBack(MakeIntValue(2));
  EXPECT_EQ(outer.ToString(), "list{list{1}}");
  EXPECT_EQ(copy.ToString(), "list{list{1, 2}}");
  Variant assigned;
  assigned = copy;
  // Different payload pointers with equal contents show that assignment copied the list and did
  // not share it.
  EXPECT_NE(assigned.List(), copy.List());
  EXPECT_TRUE(VariantEquals(assigned, copy));
  assigned = assigned;  // self-assignment keeps the value
  EXPECT_EQ(assigned.ToString(), "list{list{1, 2}}");
}

TEST(Variant, AssigningAValueFromInsideItselfKeepsTheSource) {
  // The source is an element of the target's own payload: it must be taken
  // before that payload is released (under the checkers a use after free
  // fails the run).
  const Variant inner = ListValue(T(TypeKind::Int), {MakeIntValue(1), MakeIntValue(2)});
  // Kept const and separate so that the copy case and the move case both start from an intact
  // nested list.
  const Variant outer = ListValue(ListOf(T(TypeKind::Int)), {inner});
  Variant copied = outer;
  copied = *copied.List()->At(0);
  EXPECT_EQ(copied.ToString(), "list{1, 2}");
  EXPECT_EQ(copied.Type(), ListOf(T(TypeKind::Int)));
  Variant moved = outer;
  // Without the cast, std::move would give a const rvalue, which binds to copy assignment, and the
  // move path would go untested.
  moved = std::move(*const_cast<Variant*>(moved.List()->At(0)));
  EXPECT_EQ(moved.ToString(), "list{1, 2}");
  EXPECT_EQ(moved.Type(), ListOf(T(TypeKind::Int)));
  // A moved-from value is the empty value.
  Variant source = MakeStringValue("text");
  Variant target = MakeIntValue(3);
  target = std::move(source);
  EXPECT_EQ(target.ToString(), "\"text\"");
  EXPECT_EQ(source.Kind(), TypeKind::None);
  EXPECT_EQ(source.Text(), "");
}

TEST(Variant, SettersReleaseTheOldPayload) {
  // Each setter on a value holding a container, command or instance: under
  // the leak checker an unreleased payload fails the run.
  Variant v = ListValue(T(TypeKind::String), {MakeStringValue("abc")});
  v.SetInt(3);
  EXPECT_EQ(v.Type(), T(TypeKind::Int));
  // From here each payload kind is replaced in turn: the command by a number, the instance by a
  // percent, the vector by a string.
  v.SetCommand(CommandValue("Move"));
  v.SetNumber(1.5);
  EXPECT_EQ(v.ToString(), "1.5");
  v.SetInstance("P", VariableTable());
  v.SetPercent(50.0);
  EXPECT_EQ(v.ToString(), "50.0%");
  v = VectorValue(T(TypeKind::Int), {MakeIntValue(1)});
  v.SetString("x");
  EXPECT_EQ(v.Text(), "x");
  // The argument is a complete temporary string before the setter runs, so replacing the old text
  // cannot disturb it: "x" + "x" gives "xx".
  v.SetString(v.Text() + v.Text());
  EXPECT_EQ(v.Text(), "xx");
  // The temporary that owns the source vector lives until the end of the full expression, so the
  // dereferenced pointer stays valid during the call. The resulting type follows the vector passed
  // in, as the next calls show with variant elements.
  v.SetVector(*VectorValue(T(TypeKind::Int), {MakeIntValue(1), MakeIntValue(2)}).Vector());
  EXPECT_EQ(v.Type(), VectorOf(T(TypeKind::Int)));
  v.SetVector(*VectorValue(T(TypeKind::Variant), {MakeIntValue(1), MakeStringValue("a")}).Vector());
  EXPECT_EQ(v.Type(), VectorOf(T(TypeKind::Variant)));
  v.SetVector(ScriptVector());
  EXPECT_EQ(v.Type(), VectorOf(T(TypeKind::Variant)));
  v.SetBool(true);
  v.Release();
  EXPECT_EQ(v.Kind(), TypeKind::None);
}

TEST(Variant, ScalarTextForms) {
  // Positive numbers print up to eight decimals with trailing zeros dropped but one kept, so 0.25
  // stays 0.25 and 1.0 stays 1.0. Negative ones print one decimal, so -0.125 becomes -0.1.
  // Exceptions that keep all eight decimals are 3e8 and 1e-9. Colours hold alpha in the top byte
  // but print it last: 0x80FF0000 gives 255,0,0 and then 128. The smallest int is written as a
  // subtraction because 2147483648 does not fit an int literal.
  struct Case {
    Variant value;
    const char* text;
  } cases[] = {
      {MakeNumberValue(1.0), "1.0"},
      {MakeNumberValue(0.5), "0.5"},
      {MakeNumberValue(0.25), "0.25"},
      {MakeNumberValue(0.125), "0.125"},
      {MakeNumberValue(1.0 / 3.0), "0.33333333"},
      {MakeNumberValue(2.0 / 3.0), "0.66666667"},  // printf rounding of the last digit
      {MakeNumberValue(0.0), "0.0"},
      {MakeNumberValue(-2.5), "-2.5"},
      {MakeNumberValue(-0.125), "-0.1"},
      {MakeNumberValue(-0.15), "-0.1"},   // -0.1499999... rounds down
      {MakeNumberValue(-0.25), "-0.2"},   // exact tie: to even
      {MakeNumberValue(2e8), "200000000.0"},
      {MakeNumberValue(3e8), "300000000.00000000"},
      {MakeNumberValue(1234.5678), "1234.5678"},
      {MakeNumberValue(1e-9), "0.00000000"},
      {MakePercentValue(50.0), "50.0%"},
      {MakePercentValue(12.5), "12.5%"},
      {MakeColorValue(0x80FF0000u), "RGBA(255,0,0,128)"},
      {MakeColorValue(0x01020304u), "RGBA(2,3,4,1)"},
      {MakeBoolValue(true), "true"},
      {MakeBoolValue(false), "false"},
      {MakeIntValue(-2147483647 - 1), "-2147483648"},
      {MakeIntValue(12), "12"},
      {MakeStringValue("ab"), "\"ab\""},
      {MakeStringValue("表示"), "\"表示\""},
      {Variant(), "?"},
      {MakeVoidValue(), "?"},
      {Variant(T(TypeKind::Variant)), "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.ToString(), c.text);
  // NaN and infinities print readably.
  EXPECT_EQ(MakeNumberValue(std::numeric_limits<double>::infinity()).ToString(), "inf");
  EXPECT_EQ(MakeNumberValue(-std::numeric_limits<double>::infinity()).ToString(), "-inf");
  EXPECT_EQ(MakeNumberValue(std::nan("")).ToString(), "nan");
}

TEST(Variant, ContainerTextForms) {
  EXPECT_EQ(ListValue(T(TypeKind::Variant), {MakeIntValue(1), MakeStringValue("ab")}).ToString(),
            "list{1, \"ab\"}");
  EXPECT_EQ(VectorValue(T(TypeKind::Variant), {MakeIntValue(1), MakeStringValue("ab")}).ToString(),
            "vector{1, \"ab\"}");
  Variant map(MapOf(T(TypeKind::String), T(TypeKind::Bool)));
  map.Map()->Insert(MakeStringValue("x"), MakeBoolValue(true));
  EXPECT_EQ(map.ToString(), "map{\"x\"=true}");
  CommandValue move("Move");
  move.AddInt("x", 10);
  EXPECT_EQ(MakeCommandValue(move).ToString(), "@Move(x=10)");
  VariableTable members;
  // Members are set as b, then a, yet print as a, then b, so the output follows the names and not
  // the insertion order. b gets no value and prints the default of its type, false.
  members.Set("b", Variable(T(TypeKind::Bool)));
  members.Set("a", Variable(T(TypeKind::Int), MakeIntValue(1)));
  Variant p;
  p.SetInstance("P", members);
  EXPECT_EQ(p.ToString(), "P{a=1, b=false}");
  EXPECT_EQ(Variant(SetOf(T(TypeKind::Int))).ToString(), "set{}");
  Variant set(SetOf(T(TypeKind::Int)));
  // Inserted as 3, then -1, to show that the set prints in sorted order.
  set.Set()->Insert(MakeIntValue(3));
  set.Set()->Insert(MakeIntValue(-1));
  EXPECT_EQ(set.ToString(), "set{-1, 3}");
}

TEST(Variant, LongStringsAreNeverCut) {
  // The END marker sits after 5000 characters, so a fixed-size buffer anywhere on the way would
  // lose it. The list and the command repeat the check because they embed the text in their own
  // output.
  const std::string longText(5000, 'x');
  Variant s = MakeStringValue(longText + "END");
  EXPECT_EQ(s.ToString(), "\"" + longText + "END\"");
  Variant list = ListValue(T(TypeKind::String), {s});
  EXPECT_EQ(list.ToString(), "list{\"" + longText + "END\"}");
  CommandValue c("Text");
  c.AddString("text", longText + "END");
  EXPECT_EQ(c.ToString(), "@Text(text=\"" + longText + "END\")");
}

// Unlike ToString, a string comes back without added quotes: ab, not "ab". The kinds that ToString
// prints as "?" throw here, so that placeholder cannot end up as real string data.
TEST(Variant, ToStringValue) {
  EXPECT_EQ(MakeStringValue("ab").ToStringValue().Text(), "ab");
  Variant twelve = MakeIntValue(12).ToStringValue();
  EXPECT_EQ(twelve.Type(), T(TypeKind::String));
  EXPECT_EQ(twelve.Text(), "12");
  EXPECT_EQ(ListValue(T(TypeKind::Int), {MakeIntValue(1)}).ToStringValue().Text(), "list{1}");
  EXPECT_THROW(MakeVoidValue().ToStringValue(), CException_Variant);
  EXPECT_THROW(Variant().ToStringValue(), CException_Variant);
  EXPECT_THROW(Variant(T(TypeKind::Variant)).ToStringValue(), CException_Variant);
}

TEST(Variant, OrderAcrossAndWithinKinds) {
  // Kind is compared before value, so int 5 sorts before float 0.0 and true before int -100.
  // Strings and lists compare element by element, and a prefix sorts first. With signed chars,
  // byte 0x81 would be -127 and wrongly land before 0x7f.
  struct Case {
    Variant a, b;
  } before[] = {
      {MakeIntValue(5), MakeNumberValue(0.0)},  // kind order
      {MakeBoolValue(true), MakeIntValue(-100)},
      {MakeStringValue("b"), MakeStringValue("ba")},
      {MakeStringValue("a"), MakeStringValue("b")},
      {MakeStringValue("\x7f"), MakeStringValue("\x81\x40")},  // bytes are unsigned
      {MakeBoolValue(false), MakeBoolValue(true)},
      {MakeColorValue(0x00FFFFFFu), MakeColorValue(0x01000000u)},  // alpha first
      {MakeIntValue(-3), MakeIntValue(2)},
      {ListValue(T(TypeKind::Int), {MakeIntValue(1), MakeIntValue(2)}),
       ListValue(T(TypeKind::Int), {MakeIntValue(1), MakeIntValue(3)})},
      {ListValue(T(TypeKind::Int), {MakeIntValue(1), MakeIntValue(2)}),
       ListValue(T(TypeKind::Int), {MakeIntValue(1), MakeIntValue(2), MakeIntValue(0)})},
      {VectorValue(T(TypeKind::Int), {MakeIntValue(1)}), VectorValue(T(TypeKind::Float), {MakeNumberValue(1.0)})},
      {MakeNumberValue(1e300), MakeNumberValue(std::nan(""))},  // NaN after every number
      {MakeNumberValue(-std::numeric_limits<double>::infinity()), MakeNumberValue(-1e300)},
  };
  // Each pair is checked in both directions, since a broken comparison could report both a < b and
  // b < a, which would corrupt sorted containers.
  for (const Case& c : before) {
    EXPECT_TRUE(VariantLess(c.a, c.b)) << c.a.ToString() << " < " << c.b.ToString();
    EXPECT_FALSE(VariantLess(c.b, c.a)) << c.b.ToString() << " < " << c.a.ToString();
    EXPECT_TRUE(VariantLessOrEqual(c.a, c.b));
    EXPECT_FALSE(VariantLessOrEqual(c.b, c.a));
    EXPECT_TRUE(VariantGreater(c.b, c.a));
  }
  Variant list = ListValue(T(TypeKind::Int), {MakeIntValue(1)});
  EXPECT_FALSE(VariantLess(list, list));
  EXPECT_TRUE(VariantLessOrEqual(list, list));
  EXPECT_FALSE(VariantGreater(list, list));
}

TEST(Variant, Equality) {
  EXPECT_TRUE(VariantEquals(ListValue(T(TypeKind::Int), {MakeIntValue(1), MakeIntValue(2)}),
                            ListValue(T(TypeKind::Int), {MakeIntValue(1), MakeIntValue(2)})));
  EXPECT_FALSE(VariantEquals(VectorValue(T(TypeKind::Int), {MakeIntValue(1)}),
                             VectorValue(T(TypeKind::Float), {MakeNumberValue(1.0)})));
  // No numeric promotion takes place: the kinds differ, so 1 and 1.0 are unequal, which agrees
  // with the ordering by kind.
  EXPECT_FALSE(VariantEquals(MakeIntValue(1), MakeNumberValue(1.0)));
  EXPECT_TRUE(VariantEquals(MakeNumberValue(0.0), MakeNumberValue(-0.0)));
  EXPECT_FALSE(VariantEquals(MakeNumberValue(1.0), MakeNumberValue(1.000000001)));  // exact here
  EXPECT_TRUE(MakeStringValue("ab") == MakeStringValue("ab"));
  EXPECT_TRUE(VariantNotEquals(MakeStringValue("ab"), MakeStringValue("abc")));
  Variant nan = MakeNumberValue(std::nan(""));
  Variant nanCopy = nan;
  // Two separate NaN values are unequal, but a value compared with itself is equal, so object
  // identity counts here. The ordering puts neither NaN before the other, so equality must not be
  // inferred from the absence of less-than.
  EXPECT_FALSE(VariantEquals(nan, nanCopy));
  EXPECT_TRUE(VariantEquals(nan, nan));
  EXPECT_FALSE(VariantLess(nan, nanCopy));
  EXPECT_FALSE(VariantLess(nanCopy, nan));
}

TEST(Variant, NaNKeepsSetsAndMapsOrdered) {
  Variant set(SetOf(T(TypeKind::Float)));
  // Seven inserts leave four elements: 1.0, 2.0, 3.0 and one NaN. The second 1.0 merges, as do the
  // NaNs that differ in sign or payload bits. A plain < would treat NaN as equivalent to any
  // number and break the ordering that sorted storage relies on.
  const double values[] = {3.0, std::nan(""), 1.0, -std::nan(""), 2.0, std::nan("1"), 1.0};
  for (double d : values) set.Set()->Insert(MakeNumberValue(d));
  // All NaNs are one element, placed last.
  EXPECT_EQ(set.Set()->Size(), 4);
  EXPECT_EQ(set.Set()->At(0)->NumberValue(), 1.0);
  EXPECT_EQ(set.Set()->At(2)->NumberValue(), 3.0);
  EXPECT_TRUE(std::isnan(set.Set()->At(3)->NumberValue()));
  // Lookup has to go through the ordering, because VariantEquals reports two separate NaN values
  // as different.
  EXPECT_TRUE(set.Set()->Contains(MakeNumberValue(std::nan(""))));
  Variant map(MapOf(T(TypeKind::Float), T(TypeKind::Int)));
  map.Map()->Insert(MakeNumberValue(std::nan("")), MakeIntValue(1));
  map.Map()->Insert(MakeNumberValue(0.5), MakeIntValue(2));
  map.Map()->Insert(MakeNumberValue(std::nan("")), MakeIntValue(3));
  EXPECT_EQ(map.Map()->Size(), 2);
  // The second NaN key matches the first, so its value 3 replaces 1. Entry 0 is the key 0.5.
  EXPECT_EQ(map.Map()->EntryAt(1)->second.IntValue(), 3);
}

TEST(Variant, FatalOrderAndCopyOfValuelessKinds) {
  // Boxes recorded by earlier tests would otherwise be counted in the size check below.
  platform::ClearRecordedBoxes();
  Variant voidA = MakeVoidValue(), voidB = MakeVoidValue();
  EXPECT_THROW(VariantLess(voidA, voidB), CException_Internal);
  Variant userA(TypeSpec::UserType("P")), userB(TypeSpec::UserType("P"));
  // Instances have a payload but no equality, so comparing two of them is an internal error and
  // not a false result.
  EXPECT_THROW(VariantEquals(userA, userB), CException_Internal);
  Variant target = MakeIntValue(1);
  const Variant empty;
  // Copying from an empty value is fatal, although moving from a value leaves it empty. The source
  // has to be rejected before the target's payload is released, or the target would not keep its
  // 1.
  EXPECT_THROW(target = empty, CException_Internal);
  EXPECT_EQ(target.IntValue(), 1);  // unchanged
  auto boxes = platform::RecordedBoxes();
  // One box for each of the three throws above, in that order. The assertion guards the indexing
  // that follows; the text before '|' is compared as the title.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].substr(0, boxes[0].find('|')), "Sorvane - Internal Error");
  EXPECT_NE(boxes[0].find("内部で不正な処理を行いました"), std::string::npos);
  EXPECT_NE(boxes[2].find("KX05-1.0-20102-"), std::string::npos);
  // Different kinds order by kind code, valueless or not.
  EXPECT_TRUE(VariantLess(MakeIntValue(1), voidA));
}

TEST(Variant, TypedAssignment) {
  // A list of int into a place declared list<variant>: elements copied, the
  // place keeps its declared type.
  TypeSpec declared = ListOf(T(TypeKind::Variant));
  Variant place(declared);
  Variant value = ListValue(T(TypeKind::Int), {MakeIntValue(1), MakeIntValue(2)});
  Variant result = AssignWithDeclaredType(declared, place, value);
  EXPECT_EQ(place.Type(), declared);
  EXPECT_EQ(place.ToString(), "list{1, 2}");
  EXPECT_EQ(result.ToString(), "list{1, 2}");
  // int into a string place throws and leaves the place.
  Variant s = MakeStringValue("keep");
  // Typed assignment does not convert, even though an int has a text form; ToStringValue is the
  // explicit way to get one.
  EXPECT_THROW(AssignWithDeclaredType(T(TypeKind::String), s, MakeIntValue(1)), CException_Variant);
  EXPECT_EQ(s.Text(), "keep");
  // A variant place takes the value whole.
  Variant any = MakeIntValue(0);
  // In contrast to the list<variant> place above, the type here follows the value: the place held
  // an int and ends up as list<int>.
  AssignWithDeclaredType(T(TypeKind::Variant), any, value);
  EXPECT_EQ(any.Type(), ListOf(T(TypeKind::Int)));
  // Scalars and commands copy.
  Variant f = MakeNumberValue(0.0);
  EXPECT_EQ(AssignWithDeclaredType(T(TypeKind::Float), f, MakeNumberValue(2.5)).NumberValue(), 2.5);
  Variant c(T(TypeKind::Command));
  AssignWithDeclaredType(T(TypeKind::Command), c, MakeCommandValue(CommandValue("Go")));
  EXPECT_EQ(c.ToString(), "@Go()");
  // A void declared place has no assignment.
  Variant v = MakeVoidValue();
  EXPECT_THROW(AssignWithDeclaredType(T(TypeKind::Void), v, MakeVoidValue()), CException_Variant);
  // A struct place takes the members of the value.
  VariableTable members;
  members.Set("a", Variable(T(TypeKind::Int), MakeIntValue(7)));
  Variant instance;
  instance.SetInstance("P", members);
  // The place starts as an instance with no members, so the a=7 printed below can only have come
  // from the assigned value.
  Variant structPlace(TypeSpec::UserType("P"));
  AssignWithDeclaredType(TypeSpec::UserType("P"), structPlace, instance);
  EXPECT_EQ(structPlace.ToString(), "P{a=7}");
  // A container place never takes a value of another kind.
  EXPECT_THROW(AssignWithDeclaredType(declared, place, MakeIntValue(1)), CException_Variant);
}

}  // namespace
