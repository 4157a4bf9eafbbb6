#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ValuesTestSupport.h"
#include "core/Error.h"
#include "platform/MessageBox.h"
#include "script/values/Containers.h"
#include "script/values/Expression.h"
#include "script/values/NodePool.h"
#include "script/values/Variables.h"

namespace {

template <typename Record>
Record Reload(Record& record) {
  std::vector<uint8_t> bytes = RecordBytes(record);
  ByteStream in(ByteStream::kRead, &bytes);
  Record back;
  back.Serialize(in);
  EXPECT_EQ(in.Position(), bytes.size());
  return back;
}

TEST(Variable, StartValues) {
  EXPECT_EQ(Variable(T(TypeKind::Variant)).Value().Type(), T(TypeKind::Int));
  EXPECT_EQ(Variable(T(TypeKind::Variant)).Value().IntValue(), 0);
  Variable list(ListOf(T(TypeKind::Int)));
  EXPECT_EQ(list.Value().Type(), ListOf(T(TypeKind::Int)));
  EXPECT_EQ(list.Value().List()->Size(), 0);
  EXPECT_EQ(Variable(T(TypeKind::Color)).Value().ColorValue(), 0u);
  Variable s(TypeSpec::UserType("S"));
  ASSERT_NE(s.Value().Instance(), nullptr);
  EXPECT_EQ(s.Value().Instance()->Size(), 0);
  EXPECT_EQ(Variable(T(TypeKind::Void)).Value().Kind(), TypeKind::None);
}

TEST(Variable, TypedAssign) {
  Variable i(T(TypeKind::Int), MakeIntValue(4));
  EXPECT_FALSE(i.Assign(MakeNumberValue(1.0)));
  EXPECT_EQ(i.Value().IntValue(), 4);
  EXPECT_TRUE(i.Assign(MakeIntValue(9)));
  EXPECT_EQ(i.Value().IntValue(), 9);
  Variable any(T(TypeKind::Variant));
  Variant list(ListOf(T(TypeKind::Int)));
  EXPECT_TRUE(any.Assign(list));
  EXPECT_EQ(any.Value().Type(), ListOf(T(TypeKind::Int)));
  EXPECT_EQ(any.Type(), T(TypeKind::Variant));
  Variable a(T(TypeKind::Int), MakeIntValue(1)), b(T(TypeKind::Int), MakeIntValue(1));
  EXPECT_TRUE(a == b);
  b.Value().SetInt(2);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.TypeEquals(b));
}

TEST(Variable, RecordKeepsKindAndRebuildsContainerTypes) {
  Variable v(T(TypeKind::Int), MakeIntValue(3));
  EXPECT_EQ(HexWords(RecordBytes(v)), "02000000 02000000 03000000");
  // The record of a map<string,int> variable holds only the kind 104 ...
  Variable map(MapOf(T(TypeKind::String), T(TypeKind::Int)));
  map.Value().Map()->Insert(MakeStringValue("k"), MakeIntValue(1));
  std::vector<uint8_t> bytes = RecordBytes(map);
  EXPECT_EQ(HexWords(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4)), "68000000");
  // ... and saving changed nothing.
  EXPECT_EQ(map.Type(), MapOf(T(TypeKind::String), T(TypeKind::Int)));
  // Loading gives back the full declared type, so the variable still takes
  // its own values (a plain map would refuse them).
  Variable back = Reload(map);
  EXPECT_EQ(back.Type(), MapOf(T(TypeKind::String), T(TypeKind::Int)));
  EXPECT_EQ(back.Value().Type(), MapOf(T(TypeKind::String), T(TypeKind::Int)));
  EXPECT_TRUE(back.Assign(map.Value()));
  Variable list(ListOf(T(TypeKind::Int)));
  Variable listBack = Reload(list);
  EXPECT_EQ(listBack.Type(), ListOf(T(TypeKind::Int)));
  Variant other(ListOf(T(TypeKind::Int)));
  other.List()->PushBack(MakeIntValue(5));
  EXPECT_TRUE(listBack.Assign(other));
  Variable user(TypeSpec::UserType("Hero"));
  EXPECT_EQ(Reload(user).Type().ClassName(), "Hero");
  // A variant variable keeps its kind; its value keeps its own type.
  Variable any(T(TypeKind::Variant));
  any.Assign(other);
  Variable anyBack = Reload(any);
  EXPECT_EQ(anyBack.Type(), T(TypeKind::Variant));
  EXPECT_EQ(anyBack.Value().Type(), ListOf(T(TypeKind::Int)));
}

TEST(VariableTable, RecordOrderAndRepeatedNames) {
  VariableTable table;
  table.Set("hp", Variable(T(TypeKind::Int), MakeIntValue(3)));
  EXPECT_EQ(HexWords(RecordBytes(table)), HexWords(FromHex("01000000 687000 02000000 02000000 03000000")));
  VariableTable two;
  two.Set("b", Variable(T(TypeKind::Int), MakeIntValue(2)));
  two.Set("a", Variable(T(TypeKind::Int), MakeIntValue(1)));
  two.Set("ab", Variable(T(TypeKind::Int), MakeIntValue(9)));
  EXPECT_EQ(HexWords(RecordBytes(two)),
            HexWords(FromHex("03000000 6100 02000000 02000000 01000000 616200 02000000 02000000 09000000 "
                             "6200 02000000 02000000 02000000")));
  // A record that repeats a name keeps the later variable.
  std::vector<uint8_t> bytes =
      FromHex("02000000 7800 02000000 02000000 01000000 7800 02000000 02000000 07000000");
  ByteStream in(ByteStream::kRead, &bytes);
  VariableTable loaded;
  loaded.Set("old", Variable(T(TypeKind::Int)));
  loaded.Serialize(in);
  EXPECT_EQ(loaded.Size(), 1);
  EXPECT_EQ(loaded.Find("x")->Value().IntValue(), 7);
  // Round trip of a table with every kind.
  VariableTable rich;
  rich.Set("list", Variable(ListOf(T(TypeKind::String))));
  rich["list"].Value().List()->PushBack(MakeStringValue("s"));
  rich.Set("map", Variable(MapOf(T(TypeKind::Int), T(TypeKind::Variant))));
  rich.Set("hero", Variable(TypeSpec::UserType("Hero")));
  rich.Set("f", Variable(T(TypeKind::Float), MakeNumberValue(0.1)));
  VariableTable richBack = Reload(rich);
  EXPECT_TRUE(richBack.HasSameLayout(rich));
  EXPECT_EQ(RecordBytes(richBack), RecordBytes(rich));
}

TEST(VariableTable, ComparisonsAndChangedValues) {
  VariableTable ref;
  ref.Set("x", Variable(T(TypeKind::Int), MakeIntValue(1)));
  ref.Set("y", Variable(T(TypeKind::String), MakeStringValue("a")));
  VariableTable cur = ref;
  EXPECT_TRUE(ref == cur);
  cur["x"].Value().SetInt(5);
  EXPECT_TRUE(ref.HasSameLayout(cur));
  EXPECT_FALSE(ref == cur);
  PersistentVariables out;
  EXPECT_EQ(ref.CollectChangedValues(out, cur), 0);
  ASSERT_EQ(out.Size(), 1);
  EXPECT_EQ(out.Find("x")->IntValue(), 5);
  // A name that differs at the same position.
  VariableTable renamed;
  renamed.Set("x", Variable(T(TypeKind::Int), MakeIntValue(9)));
  renamed.Set("z", Variable(T(TypeKind::String)));
  EXPECT_EQ(ref.CollectChangedValues(out, renamed), 1);
  EXPECT_EQ(out.Find("x")->IntValue(), 9);  // collected before that position
  VariableTable retyped;
  retyped.Set("x", Variable(T(TypeKind::Float)));
  retyped.Set("y", Variable(T(TypeKind::String)));
  EXPECT_EQ(ref.CollectChangedValues(out, retyped), 2);
  // A shorter current table is never read past its end.
  VariableTable shorter;
  shorter.Set("x", Variable(T(TypeKind::Int), MakeIntValue(1)));
  EXPECT_EQ(ref.CollectChangedValues(out, shorter), 3);
}

TEST(VariableTable, ApplyValuesSkipsWhatDoesNotFit) {
  VariableTable table;
  table.Set("x", Variable(T(TypeKind::Int)));
  table.Set("s", Variable(T(TypeKind::String)));
  table.Set("l", Variable(ListOf(T(TypeKind::Int))));
  PersistentVariables saved;
  saved.Set("x", MakeIntValue(4));
  saved.Set("s", MakeIntValue(5));  // wrong type: skipped
  saved.Set("gone", MakeIntValue(6));
  Variant list(ListOf(T(TypeKind::Int)));
  list.List()->PushBack(MakeIntValue(8));
  saved.Set("l", list);
  // The persistent record goes through a file and back.
  std::vector<uint8_t> bytes = RecordBytes(saved);
  ByteStream in(ByteStream::kRead, &bytes);
  PersistentVariables loaded;
  loaded.Serialize(in);
  table.ApplyValues(loaded);
  EXPECT_EQ(table.Find("x")->Value().IntValue(), 4);
  EXPECT_EQ(table.Find("s")->Value().Text(), "");
  EXPECT_FALSE(table.Contains("gone"));
  EXPECT_EQ(table.Find("l")->Value().ToString(), "list{8}");
}

TEST(VariableTable, LoadedTableTakesValuesAfterRestoringTypes) {
  // Definitions declare list<int>; a record only says "list". After the
  // load the declared types match the definitions again.
  VariableTable defs;
  defs.Set("items", Variable(ListOf(T(TypeKind::Int))));
  defs.Set("n", Variable(T(TypeKind::Int)));
  VariableTable saved = defs;
  VariableTable loaded = Reload(saved);
  EXPECT_TRUE(loaded.HasSameLayout(defs));
  loaded.RestoreDeclaredTypes(defs);
  EXPECT_TRUE(loaded.HasSameLayout(defs));
  // A table whose declared kind changed keeps its own declaration.
  VariableTable other;
  other.Set("items", Variable(T(TypeKind::Int)));
  other.RestoreDeclaredTypes(defs);
  EXPECT_EQ(other.Find("items")->Type(), T(TypeKind::Int));
}

TEST(VariableStore, FramesAndScopes) {
  VariableStore store;
  EXPECT_EQ(store.Find("a"), nullptr);
  store.PushFrame();
  store.Declare("a", Variable(T(TypeKind::Int), MakeIntValue(1)));
  store.PushScope(1);
  store.Declare("a", Variable(T(TypeKind::Int), MakeIntValue(2)));
  EXPECT_EQ(store.Find("a")->Value().IntValue(), 2);
  EXPECT_TRUE(store.IsDeclaredInInnermostScope("a"));
  EXPECT_EQ(store.InnermostScopeSize(), 1);
  store.PopScopes(1);
  EXPECT_EQ(store.Find("a")->Value().IntValue(), 1);
  // A called function sees only its own frame.
  store.PushFrame();
  EXPECT_EQ(store.Find("a"), nullptr);
  store.PopFrame();
  store.PopFrame();
  EXPECT_EQ(store.FrameCount(), 0);
  EXPECT_EQ(store.Find("a"), nullptr);
  EXPECT_FALSE(store.IsDeclaredInInnermostScope("a"));
  EXPECT_EQ(store.InnermostScopeSize(), 0);
}

TEST(VariableStore, DeclaringACopyOrAMovedVariableStoresTheSame) {
  // Both forms of Declare: a new name is added, a name of the innermost
  // scope is replaced, and a variable without a storable value (the empty
  // value of Variable() or of void) is refused like a copy is.
  const auto copied = [](VariableStore& s, const std::string& n, const Variable& v) { s.Declare(n, v); };
  const auto moved = [](VariableStore& s, const std::string& n, const Variable& v) { s.Declare(n, Variable(v)); };
  for (const auto& declare : {std::function<void(VariableStore&, const std::string&, const Variable&)>(copied),
                              std::function<void(VariableStore&, const std::string&, const Variable&)>(moved)}) {
    platform::ClearRecordedBoxes();
    VariableStore store;
    store.PushFrame();
    declare(store, "a", Variable(ListOf(T(TypeKind::Int)), Variant(ListOf(T(TypeKind::Int)))));
    declare(store, "b", Variable(T(TypeKind::Int), MakeIntValue(1)));
    declare(store, "b", Variable(T(TypeKind::Variant), MakeStringValue("s")));
    EXPECT_EQ(store.Find("a")->Type(), ListOf(T(TypeKind::Int)));
    EXPECT_EQ(store.Find("a")->Value().Type(), ListOf(T(TypeKind::Int)));
    EXPECT_EQ(store.Find("b")->Type(), T(TypeKind::Variant));
    EXPECT_EQ(store.Find("b")->Value().ToString(), "\"s\"");
    EXPECT_EQ(store.InnermostScopeSize(), 2);
    EXPECT_THROW(declare(store, "c", Variable()), CException_Internal);
    EXPECT_THROW(declare(store, "b", Variable(T(TypeKind::Void))), CException_Internal);
    EXPECT_EQ(store.Find("c"), nullptr);
    EXPECT_EQ(store.Find("b")->Value().ToString(), "\"s\"");
    const auto boxes = platform::RecordedBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("KX05-1.0-20102-"), std::string::npos);
    EXPECT_EQ(boxes[1], boxes[0]);
  }
}

TEST(VariableStore, NamesOfEveryLengthAndPushesAfterPops) {
  VariableStore store;
  const std::vector<std::string> names = {"a", "b", "ab", "ba", "abc", "_a1", "\x82\xa0", "\x82\xa0\x82\xa2"};
  store.PushFrame();
  store.PushScope(1);
  for (size_t i = 0; i < names.size(); ++i) {
    store.Declare(names[i], Variable(T(TypeKind::Int), MakeIntValue(static_cast<int32_t>(i))));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    ASSERT_NE(store.Find(names[i]), nullptr) << i;
    EXPECT_EQ(store.Find(names[i])->Value().IntValue(), static_cast<int32_t>(i));
  }
  for (const char* absent : {"", "c", "aa", "abcd", "A", "\x82"}) EXPECT_EQ(store.Find(absent), nullptr) << absent;
  // Scopes and frames pushed again start empty, at their own level.
  store.PopScopes(1);
  store.PushScope(2);
  EXPECT_EQ(store.InnermostScopeSize(), 0);
  EXPECT_EQ(store.Find("a"), nullptr);
  store.PushScope(3);
  store.PopScopes(3);
  EXPECT_EQ(store.ScopeCount(), 2);
  store.PopFrame();
  store.PushFrame();
  EXPECT_EQ(store.ScopeCount(), 1);
  EXPECT_EQ(store.InnermostScopeSize(), 0);
  EXPECT_EQ(store.Find("ab"), nullptr);
}

TEST(VariableStore, PopScopesStopsAtALowerLevel) {
  VariableStore store;
  store.PushFrame();
  store.PushScope(1);
  store.PushScope(2);
  store.PushScope(1);
  EXPECT_EQ(store.ScopeCount(), 4);
  store.PopScopes(2);
  EXPECT_EQ(store.ScopeCount(), 4);
  store.PopScopes(1);
  EXPECT_EQ(store.ScopeCount(), 1);
}

TEST(VariableStore, ReuseMarkAndFatalMisuse) {
  platform::ClearRecordedBoxes();
  VariableStore store;
  store.PushFrame();
  store.ReuseNextFramePush();
  store.Declare("p", Variable(T(TypeKind::Int), MakeIntValue(3)));
  store.PushFrame();  // takes over the frame of the bound arguments
  EXPECT_EQ(store.FrameCount(), 1);
  EXPECT_FALSE(store.IsReuseMarked());
  EXPECT_EQ(store.Find("p")->Value().IntValue(), 3);
  store.ReuseNextFramePush();
  EXPECT_THROW(store.ReuseNextFramePush(), CException_Internal);
  store.Clear();
  EXPECT_FALSE(store.IsReuseMarked());
  EXPECT_THROW(store.PopFrame(), CException_Internal);
  EXPECT_THROW(store.PushScope(0), CException_Internal);
  EXPECT_THROW(store.Declare("x", Variable(T(TypeKind::Int))), CException_Internal);
  store.PushFrame();
  store.PopScopes(-1);
  EXPECT_THROW(store.PopScopes(0), CException_Internal);  // a frame without scopes
  store.Declare("ignored", Variable(T(TypeKind::Int)));    // no scope: ignored
  EXPECT_EQ(store.Find("ignored"), nullptr);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0], InternalErrorRecord(kSourceVariables, kLineReuseTwice));
  EXPECT_EQ(boxes[4], InternalErrorRecord(kSourceVariables, kLinePopScopesEmpty));
}

TEST(Variable, VoidVariablesCannotBeStored) {
  platform::ClearRecordedBoxes();
  VariableTable table;
  EXPECT_THROW(table.Set("v", Variable(T(TypeKind::Void))), CException_Internal);
  EXPECT_FALSE(table.Contains("v"));
}

// An instance assigned another of its class keeps its variables where they
// are (code running on it holds them); a pinned instance released by its
// value stays readable until its last pin goes, and then goes with it.
TEST(VariableTable, InstancesKeepTheirVariablesAndPinnedOnesOutliveTheirValue) {
  VariableTable members;
  members.Set("x", Variable(T(TypeKind::Int), MakeIntValue(1)));
  members.Set("y", Variable(T(TypeKind::String), MakeStringValue("a")));
  Variant p;
  p.SetInstance("Pt", members);
  Variable* x = p.Instance()->Find("x");
  LifeWatch watch(p.Instance()->VariablesToken());
  VariableTable other = members;
  other.Find("x")->Value().SetInt(5);
  *p.Instance() = other;
  EXPECT_EQ(p.Instance()->Find("x"), x);  // the same variable, the new value
  EXPECT_EQ(x->Value().IntValue(), 5);
  EXPECT_FALSE(watch.Alive());  // a reference taken before is told

  VariableTable* table = p.Instance();
  table->Pin();
  p.SetInt(0);  // the value lets the instance go while it is pinned
  EXPECT_TRUE(table->IsReleased());
  EXPECT_EQ(table->Find("x")->Value().IntValue(), 5);  // still readable (ASan would say otherwise)
  VariableTable::Unpin(table);                          // and gone now (LeakSanitizer would say otherwise)
}

// A vector's elements token survives growth and dies when an element leaves.
TEST(VariableTable, VectorElementsTokenFollowsRemovals) {
  ScriptVector v;
  v.PushBack(MakeIntValue(1));
  struct Case {
    const char* what;
    std::function<void(ScriptVector&)> change;
    bool alive;
  };
  const Case cases[] = {
      {"push_back", [](ScriptVector& w) { for (int i = 0; i < 100; ++i) w.PushBack(MakeIntValue(i)); }, true},
      {"grow", [](ScriptVector& w) { w.Resize(w.Size() + 5, MakeIntValue(0)); }, true},
      {"shrink", [](ScriptVector& w) { w.Resize(0, MakeIntValue(0)); }, false},
      {"clear", [](ScriptVector& w) { w.Clear(); }, false},
      {"assign", [](ScriptVector& w) { w = ScriptVector(); }, false},
  };
  for (const Case& c : cases) {
    ScriptVector w = v;
    LifeWatch watch(w.ElementsToken());
    c.change(w);
    EXPECT_EQ(watch.Alive(), c.alive) << c.what;
  }
  LifeWatch outlived;
  {
    ScriptVector gone = v;
    outlived.Reset(gone.ElementsToken());
  }
  EXPECT_FALSE(outlived.Alive());
}

// A token lives while it is watched: the owner keeps none once the last
// watch ends, and the token it makes at the next demand is told of later
// removals as the first was (whatever order the watches end in).
TEST(VariableTable, ATokenLivesWhileWatched) {
  for (int order = 0; order < 4; ++order) {
    ScriptVector v;
    v.PushBack(MakeIntValue(1));
    const int64_t start = node_pool::BytesInUse();
    {
      LifeWatch a(v.ElementsToken());
      LifeWatch b(v.ElementsToken());
      if (order & 1) {
        a.Reset(nullptr);
      } else {
        b.Reset(nullptr);
      }
      if (order & 2) v.PushBack(MakeIntValue(2));  // growth: nothing left
      EXPECT_TRUE(a.Alive() || b.Alive()) << order;
    }
    if (node_pool::kPooled) EXPECT_EQ(node_pool::BytesInUse(), start) << order;  // no token kept
    LifeWatch again(v.ElementsToken());
    LifeWatch copy = again;
    EXPECT_TRUE(copy.Alive()) << order;
    v.Clear();
    EXPECT_FALSE(again.Alive()) << order;
    EXPECT_FALSE(copy.Alive()) << order;
    LifeWatch after(v.ElementsToken());
    EXPECT_TRUE(after.Alive()) << order;
  }
}

// A result guarding an element that is found again through the same result:
// its old guard may be the token's last watch, and the new guard is that
// token (AddressSanitizer tells of a token used after it was given back).
TEST(VariableTable, AGuardedReferenceTakenAgainKeepsItsToken) {
  static const TypeSpec kInt(TypeKind::Int);
  ScriptVector v;
  v.PushBack(MakeIntValue(4));
  v.PushBack(MakeIntValue(5));
  EvalResult r;
  for (int i = 0; i < 3; ++i) {
    r.SetGuardedReference(kInt, v.At(i % 2), v.ElementsToken(), &v, i % 2);
    r.Recheck();
    EXPECT_EQ(r.Value().IntValue(), 4 + i % 2);
  }
  v.Resize(1, MakeIntValue(0));
  EXPECT_THROW(r.Recheck(), CException_Operate);
  r.SetGuardedReference(kInt, v.At(0), v.ElementsToken(), &v, 0);
  r.Recheck();
  EXPECT_EQ(r.Value().IntValue(), 4);
}

}  // namespace

// Generated frames, scopes and declarations (names of one to twelve bytes,
// declared again in the same scope and in inner ones, scopes of many
// levels popped together) against a model of nested frames and scopes: every
// name finds the model's newest variable of the current frame, and a
// variable found keeps its address and value while its scope lives (stores
// through pointers taken earlier show through later look-ups), also while
// other scopes come and go and entries of popped scopes are used again.
TEST(VariableStore, LookUpsFollowAModelOfFramesAndScopes) {
  struct ModelScope {
    int level;
    std::vector<std::pair<std::string, Variable*>> vars;  // the store's variable, found at declaration
    std::vector<std::pair<std::string, int>> values;
  };
  std::vector<std::vector<ModelScope>> frames;
  VariableStore store;
  uint32_t seed = 777;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 9) % n);
  };
  const std::vector<std::string> names = {"a", "b", "ab", "k", "idx", "total", "counter", "counters", "x1234567",
                                          "longername12", "q"};
  auto modelFind = [&](const std::string& name) -> std::pair<int, Variable*> {
    if (frames.empty()) return {0, nullptr};
    auto& f = frames.back();
    for (auto s = f.rbegin(); s != f.rend(); ++s) {
      for (size_t i = 0; i < s->vars.size(); ++i) {
        if (s->vars[i].first == name) return {s->values[i].second, s->vars[i].second};
      }
    }
    return {0, nullptr};
  };
  int stamp = 0;
  for (int step = 0; step < 30000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int op = next(20);
    const std::string& name = names[static_cast<size_t>(next(static_cast<uint32_t>(names.size())))];
    if (op == 0 && frames.size() < 6) {
      store.PushFrame();
      frames.push_back({ModelScope{-1, {}, {}}});
    } else if (op == 1 && !frames.empty()) {
      store.PopFrame();
      frames.pop_back();
    } else if (op <= 4 && !frames.empty()) {
      const int level = next(5);
      store.PushScope(level);
      frames.back().push_back(ModelScope{level, {}, {}});
    } else if (op <= 6 && !frames.empty() && !frames.back().empty()) {
      const int level = next(5);
      store.PopScopes(level);
      auto& f = frames.back();
      while (!f.empty() && f.back().level >= level) f.pop_back();
    } else if (op <= 12 && !frames.empty() && !frames.back().empty()) {
      const int value = ++stamp;
      store.Declare(name, Variable(T(TypeKind::Int), MakeIntValue(value)));
      auto& scope = frames.back().back();
      bool replaced = false;
      for (size_t i = 0; i < scope.vars.size(); ++i) {
        if (scope.vars[i].first == name) {
          // Declared again in its scope: the same variable takes the value.
          ASSERT_EQ(store.Find(name), scope.vars[i].second);
          scope.values[i].second = value;
          replaced = true;
        }
      }
      if (!replaced) {
        scope.vars.emplace_back(name, store.Find(name));
        scope.values.emplace_back(name, value);
      }
    } else if (op <= 15 && !frames.empty()) {
      // A store through the pointer the declaration gave.
      auto [value, v] = modelFind(name);
      if (v != nullptr) {
        const int now = ++stamp;
        v->Value().SetInt(now);
        for (auto s = frames.back().rbegin(); s != frames.back().rend(); ++s) {
          bool done = false;
          for (size_t i = 0; i < s->vars.size(); ++i) {
            if (s->vars[i].first == name) {
              s->values[i].second = now;
              done = true;
            }
          }
          if (done) break;
        }
      }
    } else {
      auto [value, v] = modelFind(name);
      Variable* found = store.Find(name);
      ASSERT_EQ(found, v) << name;
      if (found != nullptr) ASSERT_EQ(found->Value().IntValue(), value) << name;
      const bool innermost = !frames.empty() && !frames.back().empty() &&
                             std::any_of(frames.back().back().vars.begin(), frames.back().back().vars.end(),
                                         [&](const auto& e) { return e.first == name; });
      ASSERT_EQ(store.IsDeclaredInInnermostScope(name), innermost);
      ASSERT_EQ(store.InnermostScopeSize(),
                frames.empty() || frames.back().empty() ? 0 : static_cast<int>(frames.back().back().vars.size()));
      ASSERT_EQ(store.FrameCount(), static_cast<int>(frames.size()));
      ASSERT_EQ(store.ScopeCount(), frames.empty() ? 0 : static_cast<int>(frames.back().size()));
    }
  }
  store.Clear();
  EXPECT_EQ(store.FrameCount(), 0);
  EXPECT_EQ(store.Find("a"), nullptr);
}

// A table's look-ups by number agree with its look-ups by text through
// every change a table takes (names added one by one, replaced, erased,
// cleared, loaded from a record, copied, assigned another layout or the
// same one), and a copy's numbers lead to its own variables.
TEST(VariableTable, LookUpsByNumberFollowTheNamesThroughEveryChange) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back((i % 3 == 0 ? "long_member_name_" : "v") + std::to_string(i * 7919 % 97));
  std::vector<NameId> ids;
  for (const std::string& n : names) ids.push_back(InternName(n));
  uint32_t seed = 4242;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<uint32_t>((seed >> 9) % n);
  };
  auto agree = [&](VariableTable& table, const char* what) {
    for (size_t i = 0; i < names.size(); ++i) {
      const Variable* byText = table.Find(names[i]);
      ASSERT_EQ(table.FindNumber(ids[i]), byText) << what << " " << names[i];
      ASSERT_EQ(table.Find(NameRef(names[i], ids[i])), byText) << what << " " << names[i];
    }
  };
  VariableTable table;
  std::vector<std::unique_ptr<VariableTable>> kept;
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const std::string& name = names[next(static_cast<uint32_t>(names.size()))];
    switch (next(10)) {
      case 0:
      case 1:
      case 2: table[name].Set(T(TypeKind::Int), MakeIntValue(step)); break;
      case 3: table.Set(name, Variable(T(TypeKind::Int), MakeIntValue(-step))); break;
      case 4: table.Erase(name); break;
      case 5:
        if (next(8) == 0) table.Clear();
        break;
      case 6: {
        VariableTable back = Reload(table);
        agree(back, "loaded");
        ASSERT_TRUE(back == table);
        break;
      }
      case 7: {
        auto copy = std::make_unique<VariableTable>(table);
        agree(*copy, "copy");
        for (size_t i = 0; i < names.size(); ++i) {
          Variable* mine = copy->FindNumber(ids[i]);
          if (mine != nullptr) ASSERT_NE(mine, table.FindNumber(ids[i]));
        }
        kept.push_back(std::move(copy));
        if (kept.size() > 4) kept.erase(kept.begin());
        break;
      }
      case 8:
        // Another layout (an earlier copy) or the same one.
        if (!kept.empty()) {
          VariableTable& other = *kept[next(static_cast<uint32_t>(kept.size()))];
          table = other;
          agree(table, "assigned");
          agree(other, "source");
        }
        break;
      default: {
        VariableTable same(table);
        table = same;
        break;
      }
    }
    agree(table, "table");
  }
}
