#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ValuesTestSupport.h"
#include "core/ByteStream.h"
#include "core/Error.h"
#include "platform/MessageBox.h"
#include "script/values/Containers.h"
#include "script/values/ValueLimits.h"

namespace {

// Runs value.method(args...) as the method-call expression does.
Variant Call(Variant& value, const std::string& method, std::vector<Variant> args = {}) {
  CallRecord call{method, std::move(args)};
  Variant result;
  value.InvokeMethod(result, call);
  return result;
}

TypeSpec Check(const TypeSpec& container, const std::string& method, std::vector<TypeSpec> args) {
  TypeSpec result;
  switch (container.Kind()) {
    case TypeKind::List: return CheckListMethod(result, method, args, container);
    case TypeKind::Map: return CheckMapMethod(result, method, args, container);
    case TypeKind::Set: return CheckSetMethod(result, method, args, container);
    default: return CheckVectorMethod(result, method, args, container);
  }
}

Variant I(int i) { return MakeIntValue(i); }
Variant S(const char* s) { return MakeStringValue(s); }

TEST(ListMethods, Behaviour) {
  Variant list(ListOf(T(TypeKind::Int)));
  EXPECT_EQ(Call(list, "push_back", {I(1)}).Kind(), TypeKind::Void);
  Call(list, "push_back", {I(2)});
  Call(list, "push_front", {I(0)});
  EXPECT_EQ(list.ToString(), "list{0, 1, 2}");
  EXPECT_EQ(Call(list, "at", {I(1)}).IntValue(), 1);
  EXPECT_EQ(Call(list, "front").IntValue(), 0);
  EXPECT_EQ(Call(list, "back").IntValue(), 2);
  Call(list, "erace", {I(5)});
  Call(list, "erace", {I(-1)});
  EXPECT_EQ(list.ToString(), "list{0, 1, 2}");
  Call(list, "pop_back");
  Call(list, "pop_front");
  EXPECT_EQ(list.ToString(), "list{1}");
  EXPECT_EQ(Call(list, "size").IntValue(), 1);
  Call(list, "clear");
  Call(list, "pop_back");
  Call(list, "pop_front");
  EXPECT_EQ(Call(list, "size").IntValue(), 0);
  // Positions that do not exist give the element type's default and change
  // nothing.
  Variant at = Call(list, "at", {I(3)});
  EXPECT_EQ(at.Type(), T(TypeKind::Int));
  EXPECT_EQ(at.IntValue(), 0);
  EXPECT_EQ(Call(list, "front").Type(), T(TypeKind::Int));
  Variant strings(ListOf(T(TypeKind::String)));
  EXPECT_EQ(Call(strings, "back").Type(), T(TypeKind::String));
  // The result is a copy.
  Variant nested(ListOf(ListOf(T(TypeKind::Int))));
  Call(nested, "push_back", {Variant(ListOf(T(TypeKind::Int)))});
  Variant first = Call(nested, "front");
  first.List()->PushBack(I(1));
  EXPECT_EQ(nested.ToString(), "list{list{}}");
  // Unknown method: the empty value.
  EXPECT_EQ(Call(list, "resize", {I(1)}).Kind(), TypeKind::None);
}

TEST(ListMethods, Checks) {
  const TypeSpec listOfInt = ListOf(T(TypeKind::Int));
  EXPECT_EQ(Check(listOfInt, "push_back", {T(TypeKind::Int)}), T(TypeKind::Void));
  EXPECT_THROW(Check(listOfInt, "push_back", {T(TypeKind::String)}), CException_Operate);
  EXPECT_THROW(Check(listOfInt, "push_back", {}), CException_Operate);
  EXPECT_THROW(Check(listOfInt, "push_back", {T(TypeKind::Int), T(TypeKind::Int)}), CException_Operate);
  const TypeSpec listOfVariant = ListOf(T(TypeKind::Variant));
  EXPECT_EQ(Check(listOfVariant, "push_back", {MapOf(T(TypeKind::Int), T(TypeKind::Int))}), T(TypeKind::Void));
  EXPECT_EQ(Check(listOfInt, "at", {T(TypeKind::Int)}), T(TypeKind::Int));
  EXPECT_THROW(Check(listOfInt, "at", {T(TypeKind::Float)}), CException_Operate);
  EXPECT_EQ(Check(ListOf(T(TypeKind::String)), "front", {}), T(TypeKind::String));
  EXPECT_THROW(Check(listOfInt, "size", {T(TypeKind::Int)}), CException_Operate);
  EXPECT_EQ(Check(listOfInt, "size", {}), T(TypeKind::Int));
  EXPECT_EQ(Check(listOfInt, "nosuch", {}).Kind(), TypeKind::None);
  EXPECT_EQ(Check(VectorOf(T(TypeKind::Int)), "front", {}).Kind(), TypeKind::None);
  // Registry contents, in byte order.
  EXPECT_EQ(ListMethodRegistry().Names(),
            (std::vector<std::string>{"at", "back", "clear", "erace", "front", "pop_back", "pop_front", "push_back",
                                      "push_front", "size"}));
  bool side = true;
  EXPECT_TRUE(ListMethodRegistry().HasSideEffect("push_back", side));
  EXPECT_FALSE(side);
}

TEST(MapMethods, Behaviour) {
  Variant map(MapOf(T(TypeKind::String), T(TypeKind::Int)));
  Call(map, "insert", {S("b"), I(2)});
  Call(map, "insert", {S("a"), I(1)});
  Call(map, "insert", {S("b"), I(3)});
  EXPECT_EQ(Call(map, "size").IntValue(), 2);
  EXPECT_EQ(Call(map, "key", {I(0)}).Text(), "a");
  EXPECT_EQ(Call(map, "value", {I(0)}).IntValue(), 1);
  EXPECT_EQ(Call(map, "value", {I(1)}).IntValue(), 3);
  EXPECT_EQ(Call(map, "at", {S("b")}).IntValue(), 3);
  EXPECT_FALSE(Call(map, "IsExist", {S("c")}).BoolValue());
  EXPECT_TRUE(Call(map, "IsExist", {S("a")}).BoolValue());
  Call(map, "erace", {S("c")});
  EXPECT_EQ(map.ToString(), "map{\"a\"=1, \"b\"=3}");
  Call(map, "erace", {S("a")});
  EXPECT_EQ(map.ToString(), "map{\"b\"=3}");
  // Positions outside: key and value type defaults.
  EXPECT_EQ(Call(map, "key", {I(7)}).Type(), T(TypeKind::String));
  EXPECT_EQ(Call(map, "value", {I(-1)}).Type(), T(TypeKind::Int));
  Call(map, "clear");
  EXPECT_EQ(Call(map, "size").IntValue(), 0);
  // The int 1 and the float 1.0 are different keys.
  Variant any(MapOf(T(TypeKind::Variant), T(TypeKind::Int)));
  Call(any, "insert", {I(1), I(10)});
  Call(any, "insert", {MakeNumberValue(1.0), I(20)});
  EXPECT_EQ(Call(any, "size").IntValue(), 2);
}

TEST(MapMethods, AtOfAMissingKeyIsFatal) {
  platform::ClearRecordedBoxes();
  Variant map(MapOf(T(TypeKind::String), T(TypeKind::Int)));
  EXPECT_THROW(Call(map, "at", {S("none")}), CException_Internal);
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_EQ(platform::RecordedBoxes()[0], InternalErrorRecord(kSourceContainers, 401));
}

TEST(MapMethods, Checks) {
  const TypeSpec map = MapOf(T(TypeKind::String), T(TypeKind::Int));
  EXPECT_EQ(Check(map, "insert", {T(TypeKind::String), T(TypeKind::Int)}), T(TypeKind::Void));
  EXPECT_THROW(Check(map, "insert", {T(TypeKind::Int), T(TypeKind::Int)}), CException_Operate);
  EXPECT_THROW(Check(map, "insert", {T(TypeKind::String)}), CException_Operate);
  EXPECT_EQ(Check(map, "at", {T(TypeKind::String)}), T(TypeKind::Int));
  EXPECT_EQ(Check(map, "key", {T(TypeKind::Int)}), T(TypeKind::String));
  EXPECT_EQ(Check(map, "value", {T(TypeKind::Int)}), T(TypeKind::Int));
  EXPECT_EQ(Check(map, "IsExist", {T(TypeKind::String)}), T(TypeKind::Bool));
  EXPECT_EQ(Check(map, "push_back", {T(TypeKind::String)}).Kind(), TypeKind::None);
}

TEST(SetMethods, Behaviour) {
  Variant set(SetOf(T(TypeKind::Int)));
  Call(set, "insert", {I(3)});
  Call(set, "insert", {I(1)});
  Call(set, "insert", {I(3)});
  EXPECT_EQ(Call(set, "size").IntValue(), 2);
  EXPECT_EQ(Call(set, "at", {I(0)}).IntValue(), 1);
  EXPECT_EQ(Call(set, "at", {I(1)}).IntValue(), 3);
  EXPECT_TRUE(Call(set, "IsExist", {I(3)}).BoolValue());
  Call(set, "erace", {I(0)});
  EXPECT_EQ(set.ToString(), "set{3}");
  Call(set, "erace", {I(4)});
  EXPECT_EQ(set.ToString(), "set{3}");
  EXPECT_EQ(Call(set, "at", {I(9)}).Type(), T(TypeKind::Int));
  Variant strings(SetOf(T(TypeKind::String)));
  Call(strings, "insert", {S("ab")});
  Call(strings, "insert", {S("ab")});
  EXPECT_EQ(Call(strings, "size").IntValue(), 1);
  EXPECT_EQ(Check(SetOf(T(TypeKind::Int)), "insert", {T(TypeKind::Int)}), T(TypeKind::Void));
  EXPECT_THROW(Check(SetOf(T(TypeKind::Int)), "erace", {T(TypeKind::String)}), CException_Operate);
}

TEST(VectorMethods, ResizeFillsWithTheElementDefault) {
  Variant strings(VectorOf(T(TypeKind::String)));
  Call(strings, "resize", {I(3)});
  EXPECT_EQ(strings.ToString(), "vector{\"\", \"\", \"\"}");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(strings.Vector()->At(i)->Type(), T(TypeKind::String));
  Call(strings, "resize", {I(1)});
  EXPECT_EQ(Call(strings, "size").IntValue(), 1);
  Call(strings, "resize", {I(-4)});
  EXPECT_EQ(Call(strings, "size").IntValue(), 0);
  Variant any(VectorOf(T(TypeKind::Variant)));
  Call(any, "resize", {I(2)});
  EXPECT_EQ(any.ToString(), "vector{0, 0}");
  Variant lists(VectorOf(ListOf(T(TypeKind::Int))));
  Call(lists, "resize", {I(1)});
  EXPECT_EQ(lists.Vector()->At(0)->Type(), ListOf(T(TypeKind::Int)));
  Call(lists, "push_back", {Variant(ListOf(T(TypeKind::Int)))});
  EXPECT_EQ(lists.ToString(), "vector{list{}, list{}}");
  Call(lists, "clear");
  EXPECT_EQ(Call(lists, "size").IntValue(), 0);
  EXPECT_EQ(Check(VectorOf(T(TypeKind::Int)), "resize", {T(TypeKind::Int)}), T(TypeKind::Void));
  EXPECT_THROW(Check(VectorOf(T(TypeKind::Int)), "push_back", {T(TypeKind::Float)}), CException_Operate);
}

// ResizePlain against the trees' resize (Resize with the kind's 0): the
// same elements and types after each size in a sweep (up, down, the same,
// to 0 and below), a shrink ending the references into the vector as
// Resize's does, and a size past the element limit refused with nothing
// changed.
TEST(VectorMethods, APlainResizeGivesWhatTheResizeWithTheKindsZeroGives) {
  const Variant zeros[] = {MakeIntValue(0), MakeNumberValue(0.0), MakeBoolValue(false)};
  for (const Variant& zero : zeros) {
    SCOPED_TRACE(zero.ToString());
    ScriptVector plain;
    ScriptVector model;
    for (int n : {3, 5, 5, 17, 2, 0, 4, -2, 9, 8, 1}) {
      if (n > 0 && n < 6) {
        plain.PushBack(I(n));
        model.PushBack(I(n));
      }
      const LifeWatch watch(plain.ElementsToken());
      const int before = plain.Size();
      ASSERT_TRUE(plain.ResizePlain(n, zero.Kind(), zero.RawPayload()));
      model.Resize(n, zero);
      ASSERT_EQ(plain.Size(), model.Size());
      for (int i = 0; i < model.Size(); ++i) {
        EXPECT_EQ(plain.At(i)->Type(), model.At(i)->Type()) << i;
        EXPECT_EQ(plain.At(i)->ToString(), model.At(i)->ToString()) << i;
      }
      EXPECT_EQ(watch.Alive(), plain.Size() >= before) << n;
    }
    const int size = plain.Size();
    EXPECT_FALSE(plain.ResizePlain(static_cast<int>(kMaxScriptElements) + 1, zero.Kind(), zero.RawPayload()));
    EXPECT_EQ(plain.Size(), size);
  }
}

TEST(Containers, NativeOperations) {
  ScriptVector v;
  v.PushBack(I(1));
  v.PushBack(I(2));
  EXPECT_EQ(v.CommonElementType(), T(TypeKind::Int));
  v.PushBack(S("x"));
  EXPECT_EQ(v.CommonElementType(), T(TypeKind::Variant));
  EXPECT_EQ(v.At(3), nullptr);
  EXPECT_EQ(v.At(-1), nullptr);
  v.Resize(5, MakeBoolValue(true));
  EXPECT_EQ(v.At(4)->ToString(), "true");
  v = v;
  EXPECT_EQ(v.Size(), 5);
  ScriptList l;
  l.PushBack(I(1));
  l.PushFront(I(0));
  l.RemoveAt(9);
  l.RemoveAt(0);
  EXPECT_EQ(l.Size(), 1);
  ScriptMap m;
  m[S("k")].SetInt(4);  // a missing key is inserted with the empty value first
  EXPECT_EQ(m.Find(S("k"))->IntValue(), 4);
  ScriptMap copy = m;
  copy[S("k")].SetInt(5);
  EXPECT_EQ(m.Find(S("k"))->IntValue(), 4);
  // A host obtained straight from the value works without element types.
  Variant list(ListOf(T(TypeKind::Int)));
  Variant r;
  list.GetMethodHost()->Invoke(r, CallRecord{"at", {I(0)}});
  EXPECT_EQ(r.Kind(), TypeKind::None);
  list.GetMethodHost()->Invoke(r, CallRecord{"push_back", {I(8)}});
  EXPECT_EQ(list.ToString(), "list{8}");
  // Values without methods.
  Variant number = I(1);
  EXPECT_EQ(number.GetMethodHost(), nullptr);
  number.InvokeMethod(r, CallRecord{"size", {}});
  EXPECT_EQ(r.Kind(), TypeKind::None);
}

}  // namespace

// LastOf (the last entry read from the tree's head) against the step back
// from the end, over sets and maps of script values grown and shrunk by
// generated inserts and erases (ascending, descending and random keys,
// down to one entry and empty, and up again).
TEST(Containers, TheLastEntryOfATreeIsTheOneBeforeItsEnd) {
  uint32_t seed = 777;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>((seed >> 8) % n);
  };
  ScriptSet::Elements set;
  ScriptMap::Entries map;
  int checked = 0;
  for (int step = 0; step < 6000; ++step) {
    const int op = next(8);
    const int32_t k = op < 2 ? step : op < 4 ? -step : next(200) - 100;
    if (op == 7 && !set.empty()) {
      set.erase(next(2) == 0 ? set.begin() : std::prev(set.end()));
      map.erase(next(2) == 0 ? map.begin() : std::prev(map.end()));
    } else if (op == 6) {
      set.erase(MakeIntValue(k));
      map.erase(MakeIntValue(k));
    } else if (step % 1000 == 999) {
      // Down to one entry, then to none.
      while (set.size() > 1) set.erase(set.begin());
      while (map.size() > 1) map.erase(std::prev(map.end()));
      ASSERT_EQ(LastOf(set), set.begin());
      ASSERT_EQ(LastOf(map), map.begin());
      set.clear();
      map.clear();
      continue;
    } else {
      set.insert(MakeIntValue(k));
      map.emplace(MakeIntValue(k), MakeIntValue(step));
    }
    if (set.empty()) continue;
    ASSERT_EQ(LastOf(set), std::prev(set.end())) << "step " << step;
    ASSERT_EQ(LastOf(map), std::prev(map.end())) << "step " << step;
    ++checked;
  }
  EXPECT_GT(checked, 4000);
}

// Reads by position (list and set "at", map "key" and "value") interleaved
// with every change the containers take, in a generated sequence, against
// the same changes on the standard containers: a read after a push,
// insert, erase, pop, copy or assignment finds what the model holds there,
// whether it comes next to the last read, far from it or before it.
TEST(Containers, ReadsByPositionFollowEveryChange) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % n);
  };
  Variant map(MapOf(T(TypeKind::Int), T(TypeKind::Int)));
  Variant list(ListOf(T(TypeKind::Int)));
  Variant set(SetOf(T(TypeKind::Int)));
  std::map<int, int> mapModel;
  std::vector<int> listModel;
  std::set<int> setModel;
  int walk = 0;  // a position walked forward as a program walks one
  for (int step = 0; step < 20000; ++step) {
    const int op = next(16);
    const int k = next(64);
    SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op) + " k " + std::to_string(k));
    switch (op) {
      case 0: Call(map, "insert", {I(k), I(step)}); mapModel[k] = step; break;
      case 1: Call(map, "erace", {I(k)}); mapModel.erase(k); break;
      case 2: Call(list, "push_back", {I(step)}); listModel.push_back(step); break;
      case 3: Call(list, "push_front", {I(step)}); listModel.insert(listModel.begin(), step); break;
      case 4:
        Call(list, "pop_front");
        if (!listModel.empty()) listModel.erase(listModel.begin());
        break;
      case 5:
        Call(list, "pop_back");
        if (!listModel.empty()) listModel.pop_back();
        break;
      case 6:
        Call(list, "erace", {I(k % 8)});
        if (k % 8 < static_cast<int>(listModel.size())) listModel.erase(listModel.begin() + k % 8);
        break;
      case 7: Call(set, "insert", {I(k)}); setModel.insert(k); break;
      case 8: {
        Call(set, "erace", {I(k % 8)});
        if (k % 8 < static_cast<int>(setModel.size())) setModel.erase(std::next(setModel.begin(), k % 8));
        break;
      }
      case 9:
        if (k == 0) {
          // A copy, and an assignment of one: each reads as the model.
          Variant copy(map);
          map = copy;
          Variant listCopy(list);
          list = listCopy;
        }
        break;
      default: {
        // Reads: the walk's next position, or one anywhere.
        const int n = static_cast<int>(mapModel.size());
        const int at = op < 13 ? (n > 0 ? walk++ % n : 0) : k - 2;
        if (at >= 0 && at < n) {
          auto it = std::next(mapModel.begin(), at);
          ASSERT_EQ(Call(map, "key", {I(at)}).IntValue(), it->first);
          ASSERT_EQ(Call(map, "value", {I(at)}).IntValue(), it->second);
        } else {
          // Out of range: the element type's default.
          ASSERT_EQ(Call(map, "value", {I(at)}).IntValue(), 0);
        }
        const int ln = static_cast<int>(listModel.size());
        const int lat = op < 13 ? (ln > 0 ? walk % ln : 0) : k % 16;
        if (lat < ln) {
          ASSERT_EQ(Call(list, "at", {I(lat)}).IntValue(), listModel[static_cast<size_t>(lat)]);
        }
        if (ln > 0) {
          ASSERT_EQ(Call(list, "front").IntValue(), listModel.front());
          ASSERT_EQ(Call(list, "back").IntValue(), listModel.back());
        }
        const int sn = static_cast<int>(setModel.size());
        const int sat = op < 13 ? (sn > 0 ? walk % sn : 0) : k % 16;
        if (sat < sn) ASSERT_EQ(Call(set, "at", {I(sat)}).IntValue(), *std::next(setModel.begin(), sat));
        break;
      }
    }
  }
  // The whole walk in order and back, as a program walks a map.
  const int n = static_cast<int>(mapModel.size());
  ASSERT_GT(n, 10);
  auto it = mapModel.begin();
  for (int i = 0; i < n; ++i, ++it) ASSERT_EQ(Call(map, "value", {I(i)}).IntValue(), it->second);
  for (int i = n - 1; i >= 0; --i) ASSERT_EQ(Call(map, "key", {I(i)}).IntValue(), std::next(mapModel.begin(), i)->first);
}

// ---- Look-ups by key beside the ordered trees ----------------------------------
//
// Sets and maps (with string keys, int keys, and both in one map) driven
// through generated sequences of every change they take (insert, [],
// erase by key and by position, clear, copy, assignment both ways, loading
// a record over them) and every read (find, contains, reads by position),
// at sizes that cross the one where string keys get an index
// (kTextIndexFrom) both ways, checked step by step against std::map and
// std::set. Every few steps every key of the pool is looked up, the
// positions are walked, and the record is compared with the record the
// model's entries make in the model's order (key records and value records
// written one by one), so that the saved bytes stay those of the order.
namespace {

// A key of the model: ints before strings, as the values' kind codes order
// them; strings in byte order, the shorter first (std::string's order).
using ModelKey = std::variant<int, std::string>;

enum class Keys { kText, kInt, kMixed };

struct LookupCase {
  const char* name;
  bool map;      // a map, else a set
  Keys keys;
  int pool;      // distinct keys the sequence uses
  int steps;
  int growPercent;   // inserts among the changes while growing ...
  int shrinkPercent; // ... and while shrinking (the phases alternate)
  uint32_t seed;
};

// The pool's key i: texts of every length (none, short, past 16 bytes),
// with high bytes (a double-byte character), some a prefix of another.
ModelKey PoolKey(Keys keys, int i) {
  const bool text = keys == Keys::kText || (keys == Keys::kMixed && i % 3 != 0);
  if (!text) return (i % 2 == 0 ? 1 : -1) * i * 7919;
  switch (i % 6) {
    case 0: return std::string(static_cast<size_t>(i % 4), 'a');
    case 1: return "k" + std::to_string(i);
    case 2: return "a key longer than sixteen bytes " + std::to_string(i);
    case 3: return "\x82\xa0" + std::to_string(i);
    case 4: return "k" + std::to_string(i / 2) + "z";
    default: return std::string("\xff", 1) + std::to_string(i * 31);
  }
}

Variant KeyValue(const ModelKey& key) {
  if (const int* i = std::get_if<int>(&key)) return MakeIntValue(*i);
  return MakeStringValue(std::get<std::string>(key));
}

std::string Describe(const ModelKey& key) {
  if (const int* i = std::get_if<int>(&key)) return std::to_string(*i);
  return "\"" + std::get<std::string>(key) + "\"";
}

// One container under test with its model (a set's model has value 0).
struct Subject {
  bool map;
  std::unique_ptr<ScriptMap> m;
  std::unique_ptr<ScriptSet> s;
  std::map<ModelKey, int> model;

  explicit Subject(bool isMap) : map(isMap) {
    if (map) {
      m = std::make_unique<ScriptMap>();
    } else {
      s = std::make_unique<ScriptSet>();
    }
  }
  int Size() const { return map ? m->Size() : s->Size(); }
  size_t IndexBytes() const { return map ? m->IndexBytes() : s->IndexBytes(); }
  int inserts = 0;
  void Insert(const ModelKey& key, int value) {
    if (map) {
      // Through Insert, or InsertAt at the place a look-up gave (as the
      // loops' code inserts a key it has just missed), or at another place
      // (the first, the end), also over a key present.
      const int way = inserts++ % 4;
      if (way == 0) {
        m->Insert(KeyValue(key), MakeIntValue(value));
      } else {
        ScriptMap::Entries::const_iterator hint = m->Items().end();
        if (way == 1) m->Locate(KeyValue(key), &hint);
        if (way == 2) hint = m->Items().begin();
        m->InsertAt(hint, KeyValue(key), MakeIntValue(value));
      }
      model[key] = value;
    } else {
      s->Insert(KeyValue(key));
      model.emplace(key, 0);
    }
  }
  void Erase(const ModelKey& key) {
    if (map) {
      m->Erase(KeyValue(key));
    } else {
      s->Erase(KeyValue(key));
    }
    model.erase(key);
  }
  void Clear() {
    if (map) {
      m->Clear();
    } else {
      s->Clear();
    }
    model.clear();
  }
  // A copy made from this one takes its place (this one is destroyed).
  void ReplaceByCopy() {
    if (map) {
      m = std::make_unique<ScriptMap>(*m);
    } else {
      s = std::make_unique<ScriptSet>(*s);
    }
  }
  void AssignFrom(const Subject& other) {
    if (map) {
      *m = *other.m;
    } else {
      *s = *other.s;
    }
    model = other.model;
  }
  std::vector<uint8_t> Record() { return map ? RecordBytes(*m) : RecordBytes(*s); }
  // The record loaded over this container's entries.
  void Load(std::vector<uint8_t> bytes, const std::map<ModelKey, int>& loaded) {
    ByteStream stream(ByteStream::kRead, &bytes);
    if (map) {
      m->Serialize(stream);
    } else {
      s->Serialize(stream);
    }
    model = loaded;
  }
};

// The record of the model's entries, written entry by entry in its order.
std::vector<uint8_t> ModelRecord(const Subject& subject) {
  std::vector<uint8_t> out(4);
  const auto count = static_cast<uint32_t>(subject.model.size());
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(count >> (8 * i));
  for (const auto& [key, value] : subject.model) {
    Variant k = KeyValue(key);
    const std::vector<uint8_t> kb = RecordBytes(k);
    out.insert(out.end(), kb.begin(), kb.end());
    if (subject.map) {
      Variant v = MakeIntValue(value);
      const std::vector<uint8_t> vb = RecordBytes(v);
      out.insert(out.end(), vb.begin(), vb.end());
    }
  }
  return out;
}

// The answer of a look-up of key against the model's.
void ExpectFinds(const Subject& subject, const ModelKey& key) {
  const auto expected = subject.model.find(key);
  const Variant k = KeyValue(key);
  SCOPED_TRACE("key " + Describe(key));
  if (subject.map) {
    const Variant* found = subject.m->Find(k);
    ASSERT_EQ(found != nullptr, expected != subject.model.end());
    ASSERT_EQ(subject.m->Contains(k), expected != subject.model.end());
    if (found != nullptr) {
      ASSERT_EQ(found->IntValue(), expected->second);
    }
    if (const std::string* text = std::get_if<std::string>(&key)) {
      const auto it = subject.m->FindText(*text);
      ASSERT_EQ(it != subject.m->Items().end(), expected != subject.model.end());
      if (found != nullptr) {
        ASSERT_EQ(&it->second, found);
      }
    }
  } else {
    ASSERT_EQ(subject.s->Contains(k), expected != subject.model.end());
  }
}

// Every key of the pool looked up, every position read in order, the
// record compared.
void ExpectAll(Subject& subject, Keys keys, int pool) {
  ASSERT_EQ(subject.Size(), static_cast<int>(subject.model.size()));
  for (int i = 0; i < pool; ++i) ExpectFinds(subject, PoolKey(keys, i));
  int i = 0;
  for (const auto& [key, value] : subject.model) {
    const Variant k = KeyValue(key);
    if (subject.map) {
      const auto it = subject.m->EntryAt(i);
      ASSERT_NE(it, subject.m->Items().end());
      ASSERT_TRUE(it->first == k) << "position " << i;
      ASSERT_EQ(it->second.IntValue(), value);
    } else {
      const Variant* e = subject.s->At(i);
      ASSERT_NE(e, nullptr);
      ASSERT_TRUE(*e == k) << "position " << i;
    }
    ++i;
  }
  ASSERT_EQ(subject.Record(), ModelRecord(subject));
}

// Pools of the cases around the size: keys enough to pass it several times
// over, and never fewer than a few dozen.
constexpr int kAroundPool = std::max(2 * static_cast<int>(kTextIndexFrom) + 4, 36);
constexpr int kMixedPool = std::max(3 * static_cast<int>(kTextIndexFrom), 48);

const LookupCase kLookupCases[] = {
    // name                    map    keys         pool steps grow shrink seed
    {"TextMapAroundTheSize", true, Keys::kText, kAroundPool, 6000, 70, 30, 1},
    {"TextSetAroundTheSize", false, Keys::kText, kAroundPool, 6000, 70, 30, 2},
    {"TextMapGrownAndEmptied", true, Keys::kText, 300, 8000, 85, 10, 3},
    {"TextSetGrownAndEmptied", false, Keys::kText, 300, 8000, 85, 10, 4},
    {"IntMap", true, Keys::kInt, kAroundPool, 4000, 70, 30, 5},
    {"IntSet", false, Keys::kInt, kAroundPool, 4000, 70, 30, 6},
    {"MixedMap", true, Keys::kMixed, kMixedPool, 6000, 70, 30, 7},
    {"MixedSet", false, Keys::kMixed, kMixedPool, 6000, 70, 30, 8},
};

}  // namespace

TEST(Containers, LookupsByKeyFollowEveryChange) {
  for (const LookupCase& c : kLookupCases) {
    SCOPED_TRACE(c.name);
    uint32_t seed = c.seed * 2654435761u + 1;
    auto next = [&seed](int n) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      return static_cast<int>(seed % static_cast<uint32_t>(n));
    };
    Subject subject(c.map);
    Subject other(c.map);  // assigned from and to now and then
    bool growing = true;
    int sizesSeen[3] = {0, 0, 0};  // steps below half the size, below it, at or past it
    int indexed = 0;               // steps that ended with an index
    int lowSteps = 0;              // steps below half the size while shrinking
    for (int step = 0; step < c.steps; ++step) {
      const int size = static_cast<int>(subject.model.size());
      // Phases: grow to past twice the size (or the most the pool gives),
      // then shrink to below half of it.
      const int top = std::min(c.pool * 3 / 4, 4 * static_cast<int>(kTextIndexFrom) + c.pool / 3);
      if (growing && size >= top) growing = false;
      // (Below half the size for a few steps before growing again.)
      if (!growing && size < static_cast<int>(kTextIndexFrom) / 2 && ++lowSteps >= 8) {
        growing = true;
        lowSteps = 0;
      }
      ++sizesSeen[size < static_cast<int>(kTextIndexFrom) / 2 ? 0 : (size < static_cast<int>(kTextIndexFrom) ? 1 : 2)];
      // While shrinking, half the keys are ones the container holds: a key
      // of the pool is mostly missing from a small container, and the walk
      // has to get down to the smallest sizes.
      const ModelKey key = !growing && size > 0 && next(2) == 0 ? std::next(subject.model.begin(), next(size))->first
                                                                : PoolKey(c.keys, next(c.pool));
      const int op = next(100);
      const int insertPercent = growing ? c.growPercent : c.shrinkPercent;
      SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op) + " key " + Describe(key));
      if (op < insertPercent / 2) {
        subject.Insert(key, step);
      } else if (op < insertPercent) {
        if (c.map) {
          // Through [] (the look-up first, then the store).
          (*subject.m)[KeyValue(key)] = MakeIntValue(-step);
          subject.model[key] = -step;
        } else {
          subject.Insert(key, 0);
        }
      } else if (op < 88) {
        if (!c.map && op % 2 == 0 && size > 0) {
          // A set's erase by position.
          const int at = next(size);
          subject.s->RemoveAt(at);
          subject.model.erase(std::next(subject.model.begin(), at));
        } else {
          subject.Erase(key);
        }
      } else if (op < 89 && next(4) == 0) {
        subject.Clear();
      } else if (op < 91) {
        subject.ReplaceByCopy();
      } else if (op < 93) {
        // Assignments: this one from the other (then changed apart), or the
        // other from this one.
        if (next(2) == 0) {
          subject.AssignFrom(other);
        } else {
          other.AssignFrom(subject);
          for (int n = next(6); n > 0; --n) other.Insert(PoolKey(c.keys, next(c.pool)), step);
          if (next(2) == 0) other.Erase(PoolKey(c.keys, next(c.pool)));
        }
      } else if (op < 94) {
        // A record loaded over the entries (its own, or the other's).
        Subject& from = next(2) == 0 ? subject : other;
        const std::map<ModelKey, int> loaded = from.model;
        subject.Load(from.Record(), loaded);
      } else {
        // Reads: a look-up, and a position.
        ExpectFinds(subject, key);
        if (size > 0) {
          const int at = next(size);
          const auto expected = std::next(subject.model.begin(), at);
          const Variant k = KeyValue(expected->first);
          if (c.map) {
            ASSERT_TRUE(subject.m->EntryAt(at)->first == k);
          } else {
            ASSERT_TRUE(*subject.s->At(at) == k);
          }
        }
      }
      ASSERT_EQ(subject.Size(), static_cast<int>(subject.model.size()));
      // The key just changed, looked up again at once.
      ExpectFinds(subject, key);
      if (step % 64 == 63) ExpectAll(subject, c.keys, c.pool);
      indexed += subject.IndexBytes() != 0 ? 1 : 0;
      if (::testing::Test::HasFatalFailure()) return;
    }
    ExpectAll(subject, c.keys, c.pool);
    ExpectAll(other, c.keys, c.pool);
    // The sequence was where it had to be: below half the size, between,
    // and past it, many steps each.
    EXPECT_GT(sizesSeen[0], c.steps / 100);
    EXPECT_GT(sizesSeen[1], c.steps / 100);
    EXPECT_GT(sizesSeen[2], c.steps / 10);
    // String keys were looked up through the index for many steps; int
    // keys never make one (their containers take no more memory).
    if (c.keys == Keys::kInt) {
      EXPECT_EQ(indexed, 0);
    } else {
      EXPECT_GT(indexed, c.steps / 10);
    }
  }
}

namespace {

// A short text's hash stands for the text itself (an index look-up takes
// equal hashes of short texts for equal texts): no two short texts share
// one, their hashes carry the short mark and longer texts' never do; no
// hash is 0 (an empty slot). Every text of up to two bytes (zero bytes
// included) and many random ones of three to seven, and longer ones.
// The index's equality of texts (SameText, also the loops' code's check
// of the entry found last) against std::string's, over generated texts of
// 0 to 20 bytes of few byte values (zero and high bytes among them), so
// that texts of one length differ at every place or nowhere.
TEST(TextIndexHash, SameTextIsEquality) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  static const char kBytes[] = {'\0', 'k', '1', '\x82', '\xff'};
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    std::string text(next() % 21, '\0');
    for (char& c : text) c = kBytes[next() % 3 == 0 ? next() % 5 : 1];
    texts.push_back(text);
  }
  int same = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = i; j < texts.size(); ++j) {
      if (texts[i].size() != texts[j].size()) continue;
      ASSERT_EQ(SameText(texts[i], texts[j]), texts[i] == texts[j]) << i << " " << j;
      same += texts[i] == texts[j] && i != j ? 1 : 0;
    }
  }
  EXPECT_GT(same, 100);
}

TEST(TextIndexHash, ShortTextsHaveHashesOfTheirOwn) {
  std::unordered_map<uint64_t, std::string> seen;
  auto add = [&seen](const std::string& text) {
    const uint64_t h = HashText(text);
    ASSERT_NE(h & kShortTextHash, 0u) << "short text of " << text.size() << " bytes";
    const auto [it, added] = seen.emplace(h, text);
    if (!added) ASSERT_EQ(it->second, text) << "two short texts with one hash";
  };
  add(std::string());
  for (int a = 0; a < 256; ++a) {
    add(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) add(std::string{static_cast<char>(a), static_cast<char>(b)});
  }
  uint64_t seed = 99;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(seed >> 33);
  };
  for (int i = 0; i < 300000; ++i) {
    std::string text(3 + next() % 5, '\0');
    // Few byte values, so that texts differ in few places.
    for (char& c : text) c = static_cast<char>(next() % 4 == 0 ? next() % 256 : "\0k1w"[next() % 4]);
    add(text);
  }
  for (int i = 0; i < 10000; ++i) {
    const std::string text = "k" + std::to_string(1000000 + i);
    const uint64_t h = HashText(text);
    ASSERT_EQ(h & kShortTextHash, 0u) << text;
    ASSERT_NE(h, 0u) << text;
  }
}

}  // namespace
