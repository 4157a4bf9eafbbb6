#include <gtest/gtest.h>

#include "ValuesTestSupport.h"
#include "script/values/ScriptType.h"

namespace {

TypeSpec Load(const std::string& hex) {
  std::vector<uint8_t> bytes = FromHex(hex);
  ByteStream in(ByteStream::kRead, &bytes);
  TypeSpec t(TypeKind::Int);
  t.SetLvalueMark(true);
  t.Serialize(in);
  EXPECT_EQ(in.Position(), bytes.size());
  return t;
}

TEST(TypeSpec, EqualityIgnoresMarkAndClassName) {
  EXPECT_EQ(TypeSpec(), Load("00000000"));
  EXPECT_EQ(Load("00000000").SubTypeCount(), 0);
  EXPECT_NE(ListOf(T(TypeKind::Int)), ListOf(T(TypeKind::Float)));
  TypeSpec marked = ListOf(T(TypeKind::Int));
  marked.SetLvalueMark(true);
  EXPECT_EQ(marked, ListOf(T(TypeKind::Int)));
  EXPECT_EQ(TypeSpec::UserType("A"), TypeSpec::UserType("B"));
  EXPECT_FALSE(IsAssignableType(TypeSpec::UserType("A"), TypeSpec::UserType("B")));
  EXPECT_TRUE(IsAssignableType(TypeSpec::UserType("A"), TypeSpec::UserType("A")));
  // A list and a map of the same element count differ by kind.
  EXPECT_NE(ListOf(T(TypeKind::Int)), SetOf(T(TypeKind::Int)));
  EXPECT_TRUE(TypeSpec(TypeKind::Int).IsPlain(TypeKind::Int));
  EXPECT_TRUE(ListOf(T(TypeKind::Int)).IsNotPlain(TypeKind::List));
}

TEST(TypeSpec, CopiesOfElementTypesAndClassNamesAreDeepAndSafeFromAliasing) {
  TypeSpec nested = MapOf(T(TypeKind::String), ListOf(TypeSpec::UserType("P")));
  nested.SetLvalueMark(true);
  TypeSpec copy(nested);
  EXPECT_EQ(copy.ToString(), "map<string,list<P>>");
  EXPECT_TRUE(copy.HasLvalueMark());
  copy.AddSubType(T(TypeKind::Int));  // the original keeps its two
  EXPECT_EQ(nested.SubTypeCount(), 2);
  TypeSpec assigned(TypeKind::Int);
  assigned = nested;
  EXPECT_EQ(assigned.ToString(), "map<string,list<P>>");
  EXPECT_EQ(assigned.SubType(1).SubType(0).ClassNameRef(), "P");
  // Assigning or adding one of a type's own element types.
  assigned = assigned.SubType(1);
  EXPECT_EQ(assigned.ToString(), "list<P>");
  EXPECT_FALSE(assigned.HasLvalueMark());
  assigned.AddSubType(assigned.SubType(0));
  EXPECT_EQ(assigned.SubTypeCount(), 2);
  EXPECT_EQ(assigned.SubType(1).ClassNameRef(), "P");
  // Back to plain: no element types, no class name.
  TypeSpec user = TypeSpec::UserType("Q");
  user.SwapWith(assigned);
  EXPECT_EQ(user.SubTypeCount(), 2);
  EXPECT_EQ(assigned.ClassName(), "Q");
  assigned.Reset();
  EXPECT_TRUE(assigned.IsPlain(TypeKind::None));
  EXPECT_EQ(assigned.ClassNameRef(), "");
  TypeSpec moved(std::move(user));
  EXPECT_EQ(moved.SubTypeCount(), 2);
  assigned.SetClassName("");
  EXPECT_EQ(assigned.ClassNameRef(), "");
  assigned.SetClassName("R");
  EXPECT_EQ(assigned.ClassName(), "R");
  EXPECT_EQ(assigned.SubTypeCount(), 0);
}

TEST(TypeSpec, MovesHandOverElementTypesAndLeaveThemOnce) {
  // Moved types keep kind, mark and parts; the source keeps no parts; a
  // type moved from one of its own element types keeps that element. Run
  // under the address checker, a double free or a leak shows here.
  TypeSpec map = MapOf(T(TypeKind::String), ListOf(TypeSpec::UserType("P")));
  map.SetLvalueMark(true);
  TypeSpec moved(std::move(map));
  EXPECT_EQ(moved.ToString(), "map<string,list<P>>");
  EXPECT_TRUE(moved.HasLvalueMark());
  EXPECT_FALSE(map.HasParts());  // NOLINT(bugprone-use-after-move)
  TypeSpec target = TypeSpec::UserType("Q");
  target = std::move(moved);
  EXPECT_EQ(target.ToString(), "map<string,list<P>>");
  EXPECT_TRUE(target.HasLvalueMark());
  EXPECT_FALSE(moved.HasParts());  // NOLINT(bugprone-use-after-move)
  // From its own element type: list<P> out of the map.
  target = std::move(const_cast<TypeSpec&>(target.SubType(1)));
  EXPECT_EQ(target.ToString(), "list<P>");
  EXPECT_EQ(target.SubType(0).ClassNameRef(), "P");
  TypeSpec& self = target;
  target = std::move(self);
  EXPECT_EQ(target.ToString(), "list<P>");
  // Plain types move as a kind and a mark.
  TypeSpec plain(TypeKind::Float);
  target = std::move(plain);
  EXPECT_TRUE(target.IsPlain(TypeKind::Float));
  EXPECT_FALSE(target.HasLvalueMark());
  std::vector<TypeSpec> many;
  for (int i = 0; i < 40; ++i) many.push_back(i % 2 != 0 ? ListOf(T(TypeKind::Int)) : T(TypeKind::Int));
  EXPECT_EQ(many[39].ToString(), "list<int>");
  EXPECT_EQ(many[38].ToString(), "int");
}

TEST(TypeSpec, Assignability) {
  const TypeSpec variant(TypeKind::Variant);
  struct Case {
    TypeSpec target, source;
    bool expected;
  } cases[] = {
      {variant, T(TypeKind::Void), false},
      {variant, ListOf(T(TypeKind::Int)), true},
      {variant, T(TypeKind::None), true},
      {ListOf(variant), ListOf(T(TypeKind::Int)), true},
      {ListOf(T(TypeKind::Int)), ListOf(variant), false},
      {MapOf(T(TypeKind::String), variant), MapOf(T(TypeKind::String), T(TypeKind::Int)), true},
      {MapOf(T(TypeKind::String), T(TypeKind::Int)), MapOf(T(TypeKind::Int), T(TypeKind::Int)), false},
      {VectorOf(variant), ListOf(T(TypeKind::Int)), false},
      {SetOf(ListOf(variant)), SetOf(ListOf(T(TypeKind::String))), true},
      {T(TypeKind::Int), T(TypeKind::Float), false},
      {T(TypeKind::Float), T(TypeKind::Float), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAssignableType(c.target, c.source), c.expected) << c.target.ToString() << " <- " << c.source.ToString();
  }
}

TEST(TypeSpec, RecordBytes) {
  TypeSpec plainInt(TypeKind::Int);
  EXPECT_EQ(HexWords(RecordBytes(plainInt)), "02000000");
  TypeSpec listOfString = ListOf(T(TypeKind::String));
  EXPECT_EQ(HexWords(RecordBytes(listOfString)), "66000000 01000000 06000000");
  TypeSpec user = TypeSpec::UserType("ab");
  EXPECT_EQ(HexWords(RecordBytes(user)), "90010000 00000000 616200");
  TypeSpec variant(TypeKind::Variant), voidType(TypeKind::Void), command(TypeKind::Command);
  EXPECT_EQ(HexWords(RecordBytes(variant)), "c8000000");
  EXPECT_EQ(HexWords(RecordBytes(voidType)), "2c010000");
  EXPECT_EQ(HexWords(RecordBytes(command)), "64000000");
  TypeSpec nested = ListOf(MapOf(T(TypeKind::String), T(TypeKind::Int)));
  EXPECT_EQ(HexWords(RecordBytes(nested)), "66000000 01000000 68000000 02000000 06000000 02000000");
}

TEST(TypeSpec, LoadRebuildsTypeAndClearsMark) {
  TypeSpec nested = ListOf(MapOf(T(TypeKind::String), TypeSpec::UserType("P")));
  nested.SetLvalueMark(true);
  std::vector<uint8_t> bytes = RecordBytes(nested);
  ByteStream in(ByteStream::kRead, &bytes);
  TypeSpec back;
  back.Serialize(in);
  EXPECT_EQ(back, nested);
  EXPECT_FALSE(back.HasLvalueMark());
  EXPECT_EQ(back.SubType(0).SubType(1).ClassName(), "P");
  EXPECT_TRUE(IsAssignableType(back, nested));
  // A loaded type replaces whatever the object held (mark, class name, subs).
  TypeSpec plain = Load("02000000");
  EXPECT_TRUE(plain.IsPlain(TypeKind::Int));
  EXPECT_FALSE(plain.HasLvalueMark());
}

TEST(TypeSpec, DamagedRecordsFailWithReadError) {
  const char* damaged[] = {
      "66000000",                    // list without its count
      "66000000 ffffffff",           // negative count
      "66000000 ffffff7f 02000000",  // huge count, little data
      "90010000 00000000 6162",      // class name without its 0
      "68000000 02000000 02000000",  // map missing its value type
  };
  for (const char* hex : damaged) {
    std::vector<uint8_t> bytes = FromHex(hex);
    ByteStream in(ByteStream::kRead, &bytes);
    TypeSpec t;
    EXPECT_THROW(t.Serialize(in), CException_IO) << hex;
  }
  // Nesting deeper than any real record is refused before the stack suffers.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "66000000 01000000 ";
  deep += "02000000";
  std::vector<uint8_t> bytes = FromHex(deep);
  ByteStream in(ByteStream::kRead, &bytes);
  TypeSpec t;
  EXPECT_THROW(t.Serialize(in), CException_IO);
  // A sane depth still loads after the failure (the depth count unwound).
  TypeSpec ok = Load("66000000 01000000 66000000 01000000 02000000");
  EXPECT_EQ(ok, ListOf(ListOf(T(TypeKind::Int))));
}

TEST(TypeSpec, ScriptSpelling) {
  EXPECT_EQ(MapOf(T(TypeKind::String), ListOf(TypeSpec::UserType("P"))).ToString(), "map<string,list<P>>");
  EXPECT_EQ(T(TypeKind::Percent).ToString(), "percent");
}

// A type packed in one word gives back the same type: a plain one (its
// kind) and one with element types, a class name or the lvalue mark (held
// whole), through copies, moves and assignments.
TEST(PackedType, GivesBackTheTypeItWasMadeOf) {
  struct PackCase {
    TypeSpec type;
    const char* spelling;
    bool mark;
  };
  TypeSpec marked(TypeKind::Int);
  marked.SetLvalueMark(true);
  const std::vector<PackCase> cases = {
      {T(TypeKind::None), "", false},
      {T(TypeKind::Bool), "bool", false},
      {T(TypeKind::Int), "int", false},
      {T(TypeKind::Float), "float", false},
      {T(TypeKind::Percent), "percent", false},
      {T(TypeKind::Color), "color", false},
      {T(TypeKind::String), "string", false},
      {T(TypeKind::Command), "command", false},
      {T(TypeKind::Variant), "variant", false},
      {T(TypeKind::Void), "void", false},
      {VectorOf(T(TypeKind::Int)), "vector<int>", false},
      {MapOf(T(TypeKind::String), ListOf(TypeSpec::UserType("P"))), "map<string,list<P>>", false},
      {TypeSpec::UserType("Pt"), "Pt", false},
      {marked, "int", true},
  };
  for (const PackCase& c : cases) {
    const PackedType packed(c.type);
    auto check = [&](const PackedType& p, const char* how) {
      const TypeSpec got = p.Get();
      EXPECT_EQ(got.Kind(), c.type.Kind()) << c.spelling << " " << how;
      EXPECT_EQ(p.Kind(), c.type.Kind()) << c.spelling << " " << how;
      EXPECT_EQ(got, c.type) << c.spelling << " " << how;
      if (c.type.Kind() != TypeKind::None) EXPECT_EQ(got.ToString(), c.spelling) << how;
      EXPECT_EQ(got.HasLvalueMark(), c.mark) << c.spelling << " " << how;
      EXPECT_EQ(got.ClassNameRef(), c.type.ClassNameRef()) << c.spelling << " " << how;
      TypeSpec scratch(TypeKind::String);
      const TypeSpec& ref = p.Ref(scratch);
      EXPECT_EQ(ref, c.type) << c.spelling << " " << how;
      EXPECT_EQ(ref.HasLvalueMark(), c.mark) << c.spelling << " " << how;
    };
    check(packed, "made");
    const PackedType copy(packed);
    check(copy, "copied");
    PackedType assigned(T(TypeKind::Float));
    assigned = copy;
    check(assigned, "assigned");
    PackedType moved(std::move(assigned));
    check(moved, "moved");
    PackedType moveAssigned(VectorOf(T(TypeKind::Float)));
    moveAssigned = std::move(moved);
    check(moveAssigned, "move-assigned");
    check(packed, "after the copies");
  }
}

}  // namespace
