#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "ValuesTestSupport.h"
#include "core/Error.h"
#include "platform/MessageBox.h"
#include "script/values/Containers.h"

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
