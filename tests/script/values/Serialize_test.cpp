/*
 * Pins down the byte form in which script values are saved and what loading does with good and bad
 * records. RecordBytes and ValueHex turn a value into bytes, and LoadValue turns bytes back into a
 * value. Some tests compare with literal bytes or save, load and save again; others feed in
 * repeated, cut-off, valueless or very deep records and expect a merged value or a given
 * exception. The last test checks both directions against RecordModel, a second writer independent
 * of the engine. Fatal errors also land in a shared list of recorded boxes, which has to be
 * cleared before a test counts them.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "ValuesTestSupport.h"
#include "core/Error.h"
#include "platform/MessageBox.h"
#include "script/values/CommandValue.h"
#include "script/values/Containers.h"
#include "script/values/Variables.h"

namespace {

// One value of every kind, nested: a map from strings to lists of variants
// holding commands with nested commands, sets, vectors and instances.
Variant RichValue() {
  CommandValue inner("Fade");
  inner.AddInt("time", 500);
  inner.AddValue("alpha", MakePercentValue(50.0));
  CommandValue outer("Move");
  outer.AddCommand("then", inner);
  outer.AddString("to", "表示/a");
  outer.AddBool("wait", true);
  outer.AddFloat("x", 1.5f);
  outer.AddValue("x", MakeColorValue(0x80112233u));  // a repeated name stays

  Variant set(SetOf(T(TypeKind::String)));
  // The strings go in as b, a and the empty one, but a set is saved in ascending order, so the
  // empty string comes first in the record.
  set.Set()->Insert(MakeStringValue("b"));
  set.Set()->Insert(MakeStringValue("a"));
  set.Set()->Insert(MakeStringValue(""));

  Variant vec(VectorOf(T(TypeKind::Float)));
  // -0.0 compares equal to 0.0, and NaN is unequal even to itself, so comparing these elements as
  // numbers would prove little. Comparing the record bytes shows whether the exact bits survived.
  vec.Vector()->PushBack(MakeNumberValue(-0.0));
  vec.Vector()->PushBack(MakeNumberValue(std::nan("")));
  vec.Vector()->PushBack(MakeNumberValue(1e300));

  VariableTable members;
  members.Set("hp", Variable(T(TypeKind::Int), MakeIntValue(3)));
  // A member set without a value takes the start value of its type: an empty list for tags, int 0
  // for the variant member any. The record of any therefore pairs one declared kind with a value
  // record of another.
  members.Set("tags", Variable(ListOf(T(TypeKind::String))));
  members.Set("any", Variable(T(TypeKind::Variant)));
  Variant instance;
  instance.SetInstance("Hero", members);

  Variant list(ListOf(T(TypeKind::Variant)));
  list.List()->PushBack(MakeCommandValue(outer));
  list.List()->PushBack(set);
  list.List()->PushBack(vec);
  list.List()->PushBack(instance);
  list.List()->PushBack(MakeBoolValue(false));

  // Key z goes in before a, so finding a at entry 0 after a load shows that the order comes from
  // the keys and not from insertion.
  Variant map(MapOf(T(TypeKind::String), ListOf(T(TypeKind::Variant))));
  (*map.Map())[MakeStringValue("z")] = list;
  (*map.Map())[MakeStringValue("a")] = Variant(ListOf(T(TypeKind::Variant)));
  return map;
}

TEST(ValueRecord, ExactBytes) {
  EXPECT_EQ(ValueHex(MakeIntValue(5)), "02000000 05000000");
  Variant list(ListOf(T(TypeKind::Int)));
  list.List()->PushBack(MakeIntValue(1));
  list.List()->PushBack(MakeIntValue(2));
  // Kind 102 (0x66), one element type, int (2), a count of 2, then each element as a complete
  // value record. The elements repeat their kind although the list's type already names it.
  EXPECT_EQ(ValueHex(list), "66000000 01000000 02000000 02000000 02000000 01000000 02000000 02000000");
  EXPECT_EQ(ValueHex(MakeBoolValue(true)), "01000000 01");
  // The color is written as one little-endian integer, so 0x80FF0010 gives 10 00 ff 80.
  EXPECT_EQ(ValueHex(MakeColorValue(0x80FF0010u)), "05000000 1000ff80");
  EXPECT_EQ(ValueHex(MakeNumberValue(1.0)), "03000000 00000000 0000f03f");
  EXPECT_EQ(ValueHex(MakePercentValue(-2.0)), "04000000 00000000 000000c0");
  EXPECT_EQ(ValueHex(MakeStringValue("ab")), "06000000 616200");
  EXPECT_EQ(ValueHex(Variant()), "00000000");
  CommandValue c("Go");
  c.AddInt("x", 1);
  // Texts such as 476f00 (Go and its 0) take three bytes, which shifts all later words. Passing
  // the expected text through FromHex and HexWords regroups it into the same four-byte words that
  // ValueHex gives.
  EXPECT_EQ(ValueHex(MakeCommandValue(c)), HexWords(FromHex("64000000 476f00 01000000 7800 02000000 01000000")));
  Variant map(MapOf(T(TypeKind::Int), T(TypeKind::Bool)));
  map.Map()->Insert(MakeIntValue(2), MakeBoolValue(true));
  map.Map()->Insert(MakeIntValue(1), MakeBoolValue(false));
  // Kind 104 has two element types, here int and bool, and then the count. Key 2 was inserted
  // first, yet the pair 1, false is written before 2, true.
  EXPECT_EQ(ValueHex(map), HexWords(FromHex("68000000 02000000 02000000 01000000 02000000 "
                                            "02000000 01000000 01000000 00 02000000 02000000 01000000 01")));
  VariableTable hp;
  hp.Set("hp", Variable(T(TypeKind::Int), MakeIntValue(3)));
  Variant p;
  p.SetInstance("P", hp);
  // 0x190 is kind 400 with no element types and the class name P. The member hp has its declared
  // kind 2 and then a value record that starts with its own 2, hence the repeated word.
  EXPECT_EQ(ValueHex(p), HexWords(FromHex("90010000 00000000 5000 01000000 687000 02000000 02000000 03000000")));
}

TEST(ValueRecord, RoundTripIsByteIdentical) {
  Variant rich = RichValue();
  std::vector<uint8_t> first = RecordBytes(rich);
  Variant back = LoadValue(first);
  EXPECT_EQ(RecordBytes(back), first);
  EXPECT_EQ(back.Type(), rich.Type());
  EXPECT_EQ(back.ToString(), rich.ToString());
  // Key order survives: "a" before "z".
  EXPECT_EQ(back.Map()->EntryAt(0)->first.Text(), "a");
  // And the copy of a loaded value serialises the same again.
  Variant copy = back;
  EXPECT_EQ(RecordBytes(copy), first);
}

TEST(ValueRecord, EveryKindRoundTrips) {
  CommandValue c("C");
  c.AddCommand("n", CommandValue("D"));
  Variant instance;
  instance.SetInstance("S", VariableTable());
  Variant values[] = {MakeBoolValue(true),
                      MakeIntValue(-7),
                      MakeNumberValue(0.1),
                      MakePercentValue(150.0),
                      MakeColorValue(0xFFFFFFFFu),
                      MakeStringValue(""),
                      MakeCommandValue(c),
                      Variant(VectorOf(T(TypeKind::Int))),
                      Variant(ListOf(MapOf(T(TypeKind::Int), T(TypeKind::Int)))),
                      Variant(SetOf(T(TypeKind::Command))),
                      Variant(MapOf(T(TypeKind::String), T(TypeKind::Variant))),
                      instance,
                      Variant()};
  for (Variant& v : values) {
    // The mark is set before saving and must be gone after loading. As the types still have to
    // compare equal, this also requires type equality to ignore the mark.
    v.SetLvalueMark(true);
    std::vector<uint8_t> bytes = RecordBytes(v);
    Variant back = LoadValue(bytes);
    EXPECT_EQ(back.Type(), v.Type()) << v.ToString();
    EXPECT_FALSE(back.Type().HasLvalueMark());
    EXPECT_EQ(back.ToString(), v.ToString());
    EXPECT_EQ(RecordBytes(back), bytes);
  }
}

TEST(ValueRecord, LoadMergesSetAndMapDuplicates) {
  // A set record listing 1 twice, and a map record with key 1 twice.
  Variant set = LoadValue(FromHex("67000000 01000000 02000000 03000000 02000000 01000000 02000000 01000000 "
                                  "02000000 02000000"));
  EXPECT_EQ(set.ToString(), "set{1, 2}");
  Variant map = LoadValue(FromHex("68000000 02000000 02000000 02000000 02000000 "
                                  "02000000 01000000 02000000 0a000000 "
                                  "02000000 01000000 02000000 0b000000"));
  // The second record for key 1 replaces the first: 0x0a (10) is read, then 0x0b (11) takes its
  // place.
  EXPECT_EQ(map.ToString(), "map{1=11}");
  // Negative counts: sets and maps load nothing, vectors and lists fail.
  EXPECT_EQ(LoadValue(FromHex("67000000 01000000 02000000 ffffffff")).ToString(), "set{}");
  // The count feffffff is -2. The type record before it is still honoured, so the result is an
  // empty map, not an empty value.
  EXPECT_EQ(LoadValue(FromHex("68000000 02000000 02000000 02000000 feffffff")).ToString(), "map{}");
  EXPECT_THROW(LoadValue(FromHex("65000000 01000000 02000000 ffffffff")), CException_IO);
  EXPECT_THROW(LoadValue(FromHex("66000000 01000000 02000000 ffffffff")), CException_IO);
}

TEST(ValueRecord, TruncatedRecordsThrowReadError) {
  // RecordBytes takes a non-const reference, which a returned temporary cannot bind to.
  // Dereferencing the unique_ptr gives an lvalue that lives until the end of this statement, long
  // enough to be saved.
  std::vector<uint8_t> bytes = RecordBytes(*std::make_unique<Variant>(RichValue()));
  // Each proper prefix is tried, from no bytes at all to one byte short. None may pass as a
  // complete record, because counts come before their elements and texts need their closing 0.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(LoadValue(part), CException_IO) << cut;
  }
}

TEST(ValueRecord, KeepsWhatWasReadBeforeTheEnd) {
  // The record announces three ints but holds the first one whole and just the kind of the second.
  // Reading fails inside the second element, so the list keeps one element.
  std::vector<uint8_t> bytes = FromHex("66000000 01000000 02000000 03000000 02000000 01000000 02000000");
  ByteStream in(ByteStream::kRead, &bytes);
  Variant v = MakeStringValue("old");
  // Serialize is called on v directly because LoadValue would throw without returning anything.
  // The old string is already replaced by the partly read list when the exception arrives.
  EXPECT_THROW(v.Serialize(in), CException_IO);
  EXPECT_EQ(v.Type(), ListOf(T(TypeKind::Int)));
  EXPECT_EQ(v.ToString(), "list{1}");
}

TEST(ValueRecord, ValuelessKindsAreFatal) {
  // Boxes recorded earlier would otherwise be counted too and shift the indices checked below.
  platform::ClearRecordedBoxes();
  Variant v = MakeVoidValue();
  std::vector<uint8_t> bytes;
  ByteStream out(ByteStream::kWrite, &bytes);
  EXPECT_THROW(v.Serialize(out), CException_Internal);
  EXPECT_THROW(LoadValue(FromHex("c8000000")), CException_Internal);
  EXPECT_THROW(LoadValue(FromHex("07000000 00000000")), CException_Internal);
  auto boxes = platform::RecordedBoxes();
  // The assertion ends the test on a wrong count, so the indexing below cannot run past the list.
  // The first box comes from saving the void value, the second from loading kind 200 (0xc8).
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], InternalErrorRecord(kSourceVariant, 401));
  EXPECT_EQ(boxes[1], InternalErrorRecord(kSourceVariant, 402));
}

TEST(ValueRecord, DeeplyNestedValuesRoundTrip) {
  // Far deeper than any script writes: still saved and loaded whole.
  Variant value(ListOf(T(TypeKind::Int)));
  value.List()->PushBack(MakeIntValue(1));
  for (int i = 0; i < 150; ++i) {
    // The element type is the whole type of the list built so far, so the type record grows by 8
    // bytes a pass. Every nested value repeats its own type record, so size grows with the square
    // of the depth: 151 lists around one int make 93024 bytes.
    Variant outer(ListOf(value.Type()));
    outer.List()->PushBack(value);
    value = outer;
  }
  std::vector<uint8_t> bytes = RecordBytes(value);
  Variant back = LoadValue(bytes);
  EXPECT_EQ(RecordBytes(back), bytes);
  EXPECT_TRUE(VariantEquals(back, value));
}

TEST(ValueRecord, DeepNestingIsRefused) {
  // A list of lists of lists... deeper than any saved value could be.
  std::string hex;
  const int depth = 5000;
  // Each pass adds one list kind with one element type. The int after the loop completes the type
  // record, so the bytes do not run out within the type; its nesting of 5000 is what sets it apart
  // from the 151 levels accepted above.
  for (int i = 0; i < depth; ++i) hex += "66000000 01000000 ";
  hex += "02000000 01000000";
  for (int i = 0; i < depth; ++i) hex += " 00000000";
  EXPECT_THROW(LoadValue(FromHex(hex)), CException_IO);
}

// A small writer of value records by the saved-form rules, apart from the
// engine's code: integers little-endian, texts as their bytes and a 0, a
// type as its kind and (for 101 to 104 and 400) its element count, element
// types and (for 400) class name; a value as its type record and then its
// payload by kind; containers as a count and complete value records
// (sets and maps in ascending order); commands as name, count and named
// value records; instances as a count and per member its name, declared
// kind and value record.
class RecordModel {
 public:
  // Shifting an unsigned copy gives the low byte first on any host and is well defined for
  // negative numbers: 0x12345678 becomes 78 56 34 12, and -1 becomes four ff bytes.
  RecordModel& Int(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  RecordModel& Byte(uint8_t b) {
    bytes.push_back(b);
    return *this;
  }
  // The bits are copied unchanged, so the sign of -0.0 and infinities survive. 1.0 is
  // 0x3ff0000000000000 and ends in f0 3f.
  RecordModel& Double(double d) {
    uint64_t u = 0;
    std::memcpy(&u, &d, 8);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    return *this;
  }
  // No length is written, so the closing 0 alone marks the end. A 0 byte inside s would cut the
  // text short for a reader.
  RecordModel& Text(const std::string& s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    return *this;
  }
  // Type records of the shapes used below.
  RecordModel& Plain(int32_t kind) { return Int(kind); }
  // Writes exactly one element type, which suits kinds 101 to 103. A map has two and has to be
  // spelled out with Int and Plain.
  RecordModel& Container(int32_t kind, int32_t element) { return Int(kind).Int(1).Int(element); }
  RecordModel& User(const std::string& name) { return Int(400).Int(0).Text(name); }
  // Whole scalar value records.
  RecordModel& IntValue(int32_t v) { return Plain(2).Int(v); }
  RecordModel& StringValue(const std::string& s) { return Plain(6).Text(s); }
  RecordModel& FloatValue(double d) { return Plain(3).Double(d); }
  // Public so that a finished record can be compared or inserted whole into a larger one, as the
  // nested case does with heroRecord.
  std::vector<uint8_t> bytes;
};

// A round trip alone would miss a mistake that saving and loading share. Here saving must give the
// model's bytes, and loading starts from the model's bytes, so each direction is checked by
// itself.
TEST(ValueRecord, EveryKindMatchesAModelOfTheRecord) {
  struct Case {
    const char* label;
    Variant value;
    std::vector<uint8_t> expected;
  };
  std::vector<Case> cases;
  // The chained model calls return a reference to a temporary that ends with the add statement, so
  // its bytes are copied into the case.
  auto add = [&cases](const char* label, Variant value, const RecordModel& model) {
    cases.push_back({label, std::move(value), model.bytes});
  };
  add("none", Variant(), RecordModel().Plain(0));
  add("bool true", MakeBoolValue(true), RecordModel().Plain(1).Byte(1));
  add("bool false", MakeBoolValue(false), RecordModel().Plain(1).Byte(0));
  for (int32_t i : {0, 1, -1, INT32_MIN, INT32_MAX, 0x12345678}) add("int", MakeIntValue(i), RecordModel().IntValue(i));
  for (double d : {0.0, -0.0, 0.1, -1e300, 5e-324, std::numeric_limits<double>::infinity()}) {
    add("float", MakeNumberValue(d), RecordModel().FloatValue(d));
    add("percent", MakePercentValue(d), RecordModel().Plain(4).Double(d));
  }
  for (uint32_t c : {0u, 0x80FF0010u, 0xFFFFFFFFu}) {
    // The cast may give a negative number, but Int converts it back to unsigned, so all 32 bits of
    // the color are kept.
    add("color", MakeColorValue(c), RecordModel().Plain(5).Int(static_cast<int32_t>(c)));
  }
  const std::string sjis("\x95\x5c\x8e\xa6", 4);  // two CP932 characters, one with a 0x5C byte
  for (const std::string& text : {std::string(), std::string("ab"), sjis, std::string(300, 'x')}) {
    add("string", MakeStringValue(text), RecordModel().StringValue(text));
  }

  CommandValue inner("Fade");
  inner.AddInt("time", -5);
  CommandValue command("Move");
  command.AddCommand("then", inner);
  command.AddString("to", "a");
  command.AddValue("x", MakeColorValue(0x01020304u));
  // A command used as a parameter is a value like any other: after the name then comes a complete
  // record with its own kind 100, name, count and parameters.
  add("command", MakeCommandValue(command),
      RecordModel()
          .Plain(100)
          .Text("Move")
          .Int(3)
          .Text("then")
          .Plain(100)
          .Text("Fade")
          .Int(1)
          .Text("time")
          .IntValue(-5)
          .Text("to")
          .StringValue("a")
          .Text("x")
          .Plain(5)
          .Int(0x01020304));

  Variant vec(VectorOf(T(TypeKind::Int)));
  // The numbers are not in ascending order, so the expected record shows that a vector keeps the
  // order of its elements.
  for (int32_t i : {3, INT32_MIN, 7}) vec.Vector()->PushBack(MakeIntValue(i));
  add("vector<int>", vec,
      RecordModel().Container(101, 2).Int(3).IntValue(3).IntValue(INT32_MIN).IntValue(7));
  add("empty vector<int>", Variant(VectorOf(T(TypeKind::Int))), RecordModel().Container(101, 2).Int(0));

  Variant list(ListOf(T(TypeKind::String)));
  list.List()->PushBack(MakeStringValue("z"));
  list.List()->PushBack(MakeStringValue(sjis));
  add("list<string>", list, RecordModel().Container(102, 6).Int(2).StringValue("z").StringValue(sjis));

  Variant set(SetOf(T(TypeKind::Int)));
  // The second 5 is dropped, leaving a count of 3. Order is by signed value: -1 comes first,
  // although its bytes ff ff ff ff would sort last.
  for (int32_t i : {5, -1, 2, 5}) set.Set()->Insert(MakeIntValue(i));
  add("set<int>", set, RecordModel().Container(103, 2).Int(3).IntValue(-1).IntValue(2).IntValue(5));

  Variant map(MapOf(T(TypeKind::String), T(TypeKind::Float)));
  map.Map()->Insert(MakeStringValue("b"), MakeNumberValue(2.5));
  map.Map()->Insert(MakeStringValue("a"), MakeNumberValue(-1.0));
  add("map<string,float>", map,
      RecordModel()
          .Int(104)
          .Int(2)
          .Plain(6)
          .Plain(3)
          .Int(2)
          .StringValue("a")
          .FloatValue(-1.0)
          .StringValue("b")
          .FloatValue(2.5));

  VariableTable members;
  members.Set("hp", Variable(T(TypeKind::Int), MakeIntValue(-3)));
  members.Set("tags", Variable(ListOf(T(TypeKind::String))));
  Variant hero;
  hero.SetInstance("Hero", members);
  // Each member has its name, the bare declared kind and a full value record. For tags the
  // declared part is just 102; the element type 6 appears only in the value record, which is an
  // empty list.
  const RecordModel heroRecord = RecordModel()
                                     .User("Hero")
                                     .Int(2)
                                     .Text("hp")
                                     .Int(2)
                                     .IntValue(-3)
                                     .Text("tags")
                                     .Int(102)
                                     .Container(102, 6)
                                     .Int(0);
  add("instance", hero, heroRecord);

  // Nested: a list of vectors of instances (element types two deep, a
  // class name inside).
  Variant heroes(VectorOf(TypeSpec::UserType("Hero")));
  heroes.Vector()->PushBack(hero);
  Variant nested(ListOf(heroes.Type()));
  nested.List()->PushBack(heroes);
  RecordModel nestedRecord;
  nestedRecord.Int(102).Int(1).Int(101).Int(1).User("Hero").Int(1);  // list<vector<Hero>>, one element
  // The inner vector writes its full type again although the outer list's type has already named
  // it. The hero record inserted next brings its own type too, so Hero appears three times as a
  // class name.
  nestedRecord.Int(101).Int(1).User("Hero").Int(1);                   // vector<Hero>, one element
  nestedRecord.bytes.insert(nestedRecord.bytes.end(), heroRecord.bytes.begin(), heroRecord.bytes.end());
  add("list<vector<Hero>>", nested, nestedRecord);

  for (Case& c : cases) {
    for (bool mark : {false, true}) {
      // The mark is never saved.
      Variant value = c.value;
      // The mark goes on a copy, so c.value stays unmarked for the comparisons below and for the
      // next pass.
      value.SetLvalueMark(mark);
      EXPECT_EQ(HexWords(RecordBytes(value)), HexWords(c.expected)) << c.label;
      // The model's bytes load into the same value, which writes them again.
      Variant back = LoadValue(c.expected);
      EXPECT_EQ(back.Type(), c.value.Type()) << c.label;
      EXPECT_EQ(back.Type().ToString(), c.value.Type().ToString()) << c.label;
      EXPECT_FALSE(back.Type().HasLvalueMark()) << c.label;
      EXPECT_EQ(back.ToString(), c.value.ToString()) << c.label;
      EXPECT_EQ(HexWords(RecordBytes(back)), HexWords(c.expected)) << c.label;
    }
  }
}

}  // namespace
