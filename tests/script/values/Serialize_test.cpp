#include <gtest/gtest.h>

#include <cmath>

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
  set.Set()->Insert(MakeStringValue("b"));
  set.Set()->Insert(MakeStringValue("a"));
  set.Set()->Insert(MakeStringValue(""));

  Variant vec(VectorOf(T(TypeKind::Float)));
  vec.Vector()->PushBack(MakeNumberValue(-0.0));
  vec.Vector()->PushBack(MakeNumberValue(std::nan("")));
  vec.Vector()->PushBack(MakeNumberValue(1e300));

  VariableTable members;
  members.Set("hp", Variable(T(TypeKind::Int), MakeIntValue(3)));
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
  EXPECT_EQ(ValueHex(list), "66000000 01000000 02000000 02000000 02000000 01000000 02000000 02000000");
  EXPECT_EQ(ValueHex(MakeBoolValue(true)), "01000000 01");
  EXPECT_EQ(ValueHex(MakeColorValue(0x80FF0010u)), "05000000 1000ff80");
  EXPECT_EQ(ValueHex(MakeNumberValue(1.0)), "03000000 00000000 0000f03f");
  EXPECT_EQ(ValueHex(MakePercentValue(-2.0)), "04000000 00000000 000000c0");
  EXPECT_EQ(ValueHex(MakeStringValue("ab")), "06000000 616200");
  EXPECT_EQ(ValueHex(Variant()), "00000000");
  CommandValue c("Go");
  c.AddInt("x", 1);
  EXPECT_EQ(ValueHex(MakeCommandValue(c)), HexWords(FromHex("64000000 476f00 01000000 7800 02000000 01000000")));
  Variant map(MapOf(T(TypeKind::Int), T(TypeKind::Bool)));
  map.Map()->Insert(MakeIntValue(2), MakeBoolValue(true));
  map.Map()->Insert(MakeIntValue(1), MakeBoolValue(false));
  EXPECT_EQ(ValueHex(map), HexWords(FromHex("68000000 02000000 02000000 01000000 02000000 "
                                            "02000000 01000000 01000000 00 02000000 02000000 01000000 01")));
  VariableTable hp;
  hp.Set("hp", Variable(T(TypeKind::Int), MakeIntValue(3)));
  Variant p;
  p.SetInstance("P", hp);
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
  EXPECT_EQ(map.ToString(), "map{1=11}");
  // Negative counts: sets and maps load nothing, vectors and lists fail.
  EXPECT_EQ(LoadValue(FromHex("67000000 01000000 02000000 ffffffff")).ToString(), "set{}");
  EXPECT_EQ(LoadValue(FromHex("68000000 02000000 02000000 02000000 feffffff")).ToString(), "map{}");
  EXPECT_THROW(LoadValue(FromHex("65000000 01000000 02000000 ffffffff")), CException_IO);
  EXPECT_THROW(LoadValue(FromHex("66000000 01000000 02000000 ffffffff")), CException_IO);
}

TEST(ValueRecord, TruncatedRecordsThrowReadError) {
  std::vector<uint8_t> bytes = RecordBytes(*std::make_unique<Variant>(RichValue()));
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(LoadValue(part), CException_IO) << cut;
  }
}

TEST(ValueRecord, KeepsWhatWasReadBeforeTheEnd) {
  std::vector<uint8_t> bytes = FromHex("66000000 01000000 02000000 03000000 02000000 01000000 02000000");
  ByteStream in(ByteStream::kRead, &bytes);
  Variant v = MakeStringValue("old");
  EXPECT_THROW(v.Serialize(in), CException_IO);
  EXPECT_EQ(v.Type(), ListOf(T(TypeKind::Int)));
  EXPECT_EQ(v.ToString(), "list{1}");
}

TEST(ValueRecord, ValuelessKindsAreFatal) {
  platform::ClearRecordedBoxes();
  Variant v = MakeVoidValue();
  std::vector<uint8_t> bytes;
  ByteStream out(ByteStream::kWrite, &bytes);
  EXPECT_THROW(v.Serialize(out), CException_Internal);
  EXPECT_THROW(LoadValue(FromHex("c8000000")), CException_Internal);
  EXPECT_THROW(LoadValue(FromHex("07000000 00000000")), CException_Internal);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], InternalErrorRecord(kSourceVariant, 401));
  EXPECT_EQ(boxes[1], InternalErrorRecord(kSourceVariant, 402));
}

TEST(ValueRecord, DeeplyNestedValuesRoundTrip) {
  // Far deeper than any script writes: still saved and loaded whole.
  Variant value(ListOf(T(TypeKind::Int)));
  value.List()->PushBack(MakeIntValue(1));
  for (int i = 0; i < 150; ++i) {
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
  for (int i = 0; i < depth; ++i) hex += "66000000 01000000 ";
  hex += "02000000 01000000";
  for (int i = 0; i < depth; ++i) hex += " 00000000";
  EXPECT_THROW(LoadValue(FromHex(hex)), CException_IO);
}

}  // namespace
