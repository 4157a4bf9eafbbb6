#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "ValuesTestSupport.h"
#include "core/Error.h"
#include "platform/MessageBox.h"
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

// Every shape a type takes (plain kinds, kinds at the int32 edges and codes
// no table knows, container and user types with element types and class
// names), each with the mark clear and set: what every public member says,
// through copies, moves, assignments, Reset and SwapWith, equality across
// the whole table and the saved record (written by a small model of the
// record rules below, never taken from the type itself).
struct ShapeCase {
  const char* label;
  std::function<TypeSpec()> make;
  int32_t kind;
  bool parts;          // element types or a class name kept
  int subs;            // element types
  const char* name;    // class name
  const char* spelling;
  const char* shape;   // kind and element kinds: equal shapes, equal types
};

// The saved type record by the rules: the kind (4 bytes, little-endian);
// for kinds 101 to 104 and 400 the element count and the element records;
// for 400 the class name and a 0 byte.
struct ModelType {
  int32_t kind;
  std::vector<ModelType> subs;
  std::string name;
};
void PutInt(std::vector<uint8_t>& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}
void PutModelType(std::vector<uint8_t>& out, const ModelType& t) {
  PutInt(out, t.kind);
  const bool counted = (t.kind >= 101 && t.kind <= 104) || t.kind == 400;
  if (!counted) return;
  PutInt(out, static_cast<int32_t>(t.subs.size()));
  for (const ModelType& s : t.subs) PutModelType(out, s);
  if (t.kind == 400) {
    out.insert(out.end(), t.name.begin(), t.name.end());
    out.push_back(0);
  }
}

std::vector<ShapeCase> ShapeCases() {
  auto plain = [](int32_t kind) { return [kind] { return TypeSpec(kind); }; };
  auto withParts = [](int32_t kind, const char* name) {
    return [kind, name] {
      TypeSpec t(kind);
      t.AddSubType(T(TypeKind::Int));
      t.AddSubType(ListOf(TypeSpec::UserType("E")));
      t.SetClassName(name);
      return t;
    };
  };
  return {
      {"none", plain(TypeKind::None), TypeKind::None, false, 0, "", "none", "0"},
      {"bool", plain(TypeKind::Bool), TypeKind::Bool, false, 0, "", "bool", "1"},
      {"int", plain(TypeKind::Int), TypeKind::Int, false, 0, "", "int", "2"},
      {"float", plain(TypeKind::Float), TypeKind::Float, false, 0, "", "float", "3"},
      {"percent", plain(TypeKind::Percent), TypeKind::Percent, false, 0, "", "percent", "4"},
      {"color", plain(TypeKind::Color), TypeKind::Color, false, 0, "", "color", "5"},
      {"string", plain(TypeKind::String), TypeKind::String, false, 0, "", "string", "6"},
      {"command", plain(TypeKind::Command), TypeKind::Command, false, 0, "", "command", "100"},
      {"variant", plain(TypeKind::Variant), TypeKind::Variant, false, 0, "", "variant", "200"},
      {"void", plain(TypeKind::Void), TypeKind::Void, false, 0, "", "void", "300"},
      {"bare vector", plain(TypeKind::Vector), TypeKind::Vector, false, 0, "", "vector<?>", "101"},
      {"nameless user", [] { return TypeSpec::UserType(""); }, TypeKind::User, false, 0, "", "", "400"},
      {"int32 min", plain(INT32_MIN), INT32_MIN, false, 0, "", "?", "min"},
      {"int32 max", plain(INT32_MAX), INT32_MAX, false, 0, "", "?", "max"},
      {"-1", plain(-1), -1, false, 0, "", "?", "-1"},
      {"-2", plain(-2), -2, false, 0, "", "?", "-2"},
      {"7", plain(7), 7, false, 0, "", "?", "7"},
      {"105", plain(105), 105, false, 0, "", "?", "105"},
      {"401", plain(401), 401, false, 0, "", "?", "401"},
      {"1 << 30", plain(1 << 30), 1 << 30, false, 0, "", "?", "2^30"},
      {"vector<int>", [] { return VectorOf(T(TypeKind::Int)); }, TypeKind::Vector, true, 1, "", "vector<int>",
       "101(2)"},
      {"list<string>", [] { return ListOf(T(TypeKind::String)); }, TypeKind::List, true, 1, "", "list<string>",
       "102(6)"},
      {"set<float>", [] { return SetOf(T(TypeKind::Float)); }, TypeKind::Set, true, 1, "", "set<float>", "103(3)"},
      {"map<string,list<P>>", [] { return MapOf(T(TypeKind::String), ListOf(TypeSpec::UserType("P"))); },
       TypeKind::Map, true, 2, "", "map<string,list<P>>", "104(6,102(400))"},
      {"map<int,-1>", [] { return MapOf(T(TypeKind::Int), T(-1)); }, TypeKind::Map, true, 2, "", "map<int,?>",
       "104(2,-1)"},
      {"user Pt", [] { return TypeSpec::UserType("Pt"); }, TypeKind::User, true, 0, "Pt", "Pt", "400"},
      {"user Q", [] { return TypeSpec::UserType("Q"); }, TypeKind::User, true, 0, "Q", "Q", "400"},
      {"user with elements", withParts(TypeKind::User, "W"), TypeKind::User, true, 2, "W", "W", "400(2,102(400))"},
      {"int32 min with parts", withParts(INT32_MIN, "N"), INT32_MIN, true, 2, "N", "?", "min(2,102(400))"},
      {"int32 max with parts", withParts(INT32_MAX, ""), INT32_MAX, true, 2, "", "?", "max(2,102(400))"},
      {"-1 named", [] { TypeSpec t(-1); t.SetClassName("X"); return t; }, -1, true, 0, "X", "?", "-1"},
      {"string named", [] { TypeSpec t(TypeKind::String); t.SetClassName("T"); return t; }, TypeKind::String, true, 0,
       "T", "string", "6"},
  };
}

// The model of a case's saved record (the mark is never saved).
ModelType ModelOf(const TypeSpec& t) {
  ModelType m{t.Kind(), {}, t.ClassNameRef()};
  for (int i = 0; i < t.SubTypeCount(); ++i) m.subs.push_back(ModelOf(t.SubType(i)));
  return m;
}

void ExpectShape(const TypeSpec& t, const ShapeCase& c, bool mark, const std::string& how) {
  SCOPED_TRACE(std::string(c.label) + (mark ? " marked, " : ", ") + how);
  EXPECT_EQ(t.Kind(), c.kind);
  EXPECT_EQ(t.HasLvalueMark(), mark);
  EXPECT_EQ(t.HasParts(), c.parts);
  EXPECT_EQ(t.SubTypeCount(), c.subs);
  EXPECT_EQ(t.ClassNameRef(), c.name);
  EXPECT_EQ(t.ClassName(), c.name);
  EXPECT_EQ(t.ToString(), c.spelling);
  EXPECT_EQ(t.IsPlain(c.kind), c.subs == 0);
  EXPECT_EQ(t.IsNotPlain(c.kind), c.subs != 0);
  EXPECT_EQ(t.IsPlainUnmarked(c.kind), !c.parts && !mark);
  EXPECT_EQ(t.IsInlineKind(c.kind), !c.parts);
  // IsKind is Kind() == kind for every kind code a script knows.
  for (int32_t k : {0, 1, 2, 3, 4, 5, 6, 100, 101, 102, 103, 104, 200, 300, 400, c.kind}) {
    EXPECT_EQ(t.IsKind(k), c.kind == k) << k;
  }
  // A neighbouring kind (and the kind with the mark bits' neighbours) is
  // never this type's.
  const int32_t beside = static_cast<int32_t>(static_cast<uint32_t>(c.kind) + 4u);
  for (int32_t other : {c.kind ^ 1, c.kind ^ 2, c.kind ^ INT32_MIN, beside}) {
    EXPECT_FALSE(t.IsPlain(other)) << other;
    EXPECT_FALSE(t.IsPlainUnmarked(other)) << other;
    EXPECT_FALSE(t.IsKind(other)) << other;
    EXPECT_FALSE(t.IsInlineKind(other)) << other;
  }
}

TEST(TypeSpec, EveryShapeThroughEveryOperation) {
  const std::vector<ShapeCase> cases = ShapeCases();
  for (const ShapeCase& c : cases) {
    for (bool mark : {false, true}) {
      TypeSpec t = c.make();
      t.SetLvalueMark(mark);
      ExpectShape(t, c, mark, "made");
      // The mark goes and comes back without touching the rest.
      t.SetLvalueMark(!mark);
      ExpectShape(t, c, !mark, "mark flipped");
      t.SetLvalueMark(mark);
      ExpectShape(t, c, mark, "mark restored");

      // Copies are deep: changing one leaves the other as it was.
      TypeSpec copy(t);
      ExpectShape(copy, c, mark, "copied");
      copy.SetLvalueMark(!mark);
      copy.AddSubType(T(TypeKind::Color));
      copy.SetClassName("Changed");
      ExpectShape(t, c, mark, "after its copy changed");
      EXPECT_EQ(copy.SubTypeCount(), c.subs + 1);

      // Moves hand the whole type over; the source keeps kind and mark
      // without parts, and takes a new type.
      TypeSpec source(t);
      TypeSpec moved(std::move(source));
      ExpectShape(moved, c, mark, "moved");
      EXPECT_FALSE(source.HasParts());  // NOLINT(bugprone-use-after-move)
      EXPECT_EQ(source.Kind(), c.kind);
      EXPECT_EQ(source.HasLvalueMark(), mark);
      source = T(TypeKind::Float);
      EXPECT_TRUE(source.IsPlainUnmarked(TypeKind::Float));

      // Assignments over targets of every form (plain, marked, parted).
      TypeSpec marked(TypeKind::String);
      marked.SetLvalueMark(true);
      const TypeSpec targets[] = {T(TypeKind::Int), marked, MapOf(T(TypeKind::Int), TypeSpec::UserType("Z")),
                                  TypeSpec::UserType("Y")};
      for (const TypeSpec& target : targets) {
        TypeSpec assigned(target);
        assigned = t;
        ExpectShape(assigned, c, mark, "assigned over " + target.ToString());
        TypeSpec moveAssigned(target);
        TypeSpec from(t);
        moveAssigned = std::move(from);
        ExpectShape(moveAssigned, c, mark, "move-assigned over " + target.ToString());
        // And the other way round: the case's type takes the target's.
        TypeSpec over(t);
        over = target;
        EXPECT_EQ(over.ToString(), target.ToString());
        EXPECT_EQ(over.HasLvalueMark(), target.HasLvalueMark());
        EXPECT_EQ(over.HasParts(), target.HasParts());
      }
      TypeSpec self(t);
      TypeSpec& alias = self;
      self = alias;
      ExpectShape(self, c, mark, "assigned to itself");
      self = std::move(alias);
      ExpectShape(self, c, mark, "moved to itself");

      // A type assigned from one of its own element types becomes that
      // element (copied or moved), whatever the element's own parts.
      for (int i = 0; i < c.subs; ++i) {
        const TypeSpec element = t.SubType(i);
        TypeSpec fromOwn(t);
        fromOwn = fromOwn.SubType(i);
        EXPECT_EQ(fromOwn, element);
        EXPECT_EQ(fromOwn.ToString(), element.ToString());
        EXPECT_EQ(fromOwn.HasParts(), element.HasParts());
        TypeSpec movedOwn(t);
        movedOwn = std::move(const_cast<TypeSpec&>(movedOwn.SubType(i)));
        EXPECT_EQ(movedOwn, element);
        EXPECT_EQ(movedOwn.ToString(), element.ToString());
        TypeSpec added(t);
        added.AddSubType(added.SubType(i));
        EXPECT_EQ(added.SubType(c.subs), element);
      }

      // Reset: a plain "none", as TypeSpec() is.
      TypeSpec reset(t);
      reset.Reset();
      EXPECT_TRUE(reset.IsPlainUnmarked(TypeKind::None));
      EXPECT_FALSE(reset.HasParts());
      EXPECT_EQ(reset.ClassNameRef(), "");
      EXPECT_EQ(reset, TypeSpec());

      // SwapWith: each takes the other's whole type.
      TypeSpec mine(t);
      TypeSpec theirs = TypeSpec::UserType("S");
      theirs.SetLvalueMark(true);
      mine.SwapWith(theirs);
      ExpectShape(theirs, c, mark, "swapped");
      EXPECT_EQ(mine.ClassNameRef(), "S");
      EXPECT_TRUE(mine.HasLvalueMark());
      mine.SwapWith(mine);
      EXPECT_EQ(mine.ClassNameRef(), "S");

      // The saved record is the model's; loading it gives the type back
      // without the mark (and without what the record does not keep: the
      // element types and class name of a kind that has no such fields).
      std::vector<uint8_t> expected;
      PutModelType(expected, ModelOf(t));
      EXPECT_EQ(HexWords(RecordBytes(t)), HexWords(expected)) << c.label;
      ByteStream in(ByteStream::kRead, &expected);
      TypeSpec back = MapOf(T(TypeKind::Int), T(TypeKind::Int));
      back.SetLvalueMark(true);
      back.Serialize(in);
      EXPECT_EQ(in.Position(), expected.size());
      EXPECT_FALSE(back.HasLvalueMark());
      EXPECT_EQ(back.Kind(), c.kind);
      const bool kept = IsContainerKind(c.kind) || c.kind == TypeKind::User;
      if (kept) {
        EXPECT_EQ(back, t);
        EXPECT_EQ(back.ToString(), c.spelling);
        EXPECT_EQ(back.ClassNameRef(), c.kind == TypeKind::User ? c.name : "");
      } else {
        EXPECT_TRUE(back.IsPlainUnmarked(c.kind)) << c.label;
      }
    }
  }
  // Equality across the table: the same kind and element types, whatever
  // the marks and class names.
  for (const ShapeCase& a : cases) {
    for (const ShapeCase& b : cases) {
      for (bool markA : {false, true}) {
        TypeSpec x = a.make();
        TypeSpec y = b.make();
        x.SetLvalueMark(markA);
        y.SetLvalueMark(!markA);
        const bool same = std::string(a.shape) == b.shape;
        EXPECT_EQ(x == y, same) << a.label << " / " << b.label;
        EXPECT_EQ(x != y, !same) << a.label << " / " << b.label;
      }
    }
  }
}

// Values holding types of codes no table knows (a damaged save's) are still
// values that hold nothing, and loading one is the fatal "internal error"
// box, as for any code outside the kind table.
TEST(TypeSpec, UnknownKindsInValuesAndRecords) {
  for (int32_t kind : {INT32_MIN, INT32_MIN + 1, -2, -1, 7, 99, 105, 199, 201, 399, 401, 1 << 30, INT32_MAX}) {
    Variant v{TypeSpec(kind)};
    EXPECT_EQ(v.Kind(), kind);
    EXPECT_EQ(v.RawPayload(), 0u);
    EXPECT_FALSE(v.IsPlainScalarOf(TypeKind::Int));
    Variant moved(std::move(v));
    EXPECT_EQ(moved.Kind(), kind);
    platform::ClearRecordedBoxes();
    std::vector<uint8_t> bytes;
    PutInt(bytes, kind);
    PutInt(bytes, 0);
    EXPECT_THROW(LoadValue(bytes), CException_Internal) << kind;
    const auto boxes = platform::RecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u) << kind;
    EXPECT_EQ(boxes[0], InternalErrorRecord(kSourceVariant, 402)) << kind;
  }
}

}  // namespace
