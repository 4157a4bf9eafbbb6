// Writes the seed records of the value-record fuzz target: one file per
// record kind, each the selector byte followed by a saved record of nested
// values, so that the replay's mutations reach deep into the readers.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "script/values/CommandValue.h"
#include "script/values/Containers.h"
#include "script/values/Variables.h"

namespace {

// Any record with a Serialize (a Serializable, a value, a type).
template <typename T>
bool WriteSeed(const std::string& path, uint8_t selector, T& record) {
  // The vector starts with the selector and the stream writes after it, so the record begins at
  // byte 1, where the fuzz target starts reading.
  std::vector<uint8_t> bytes{selector};
  ByteStream out(ByteStream::kWrite, &bytes);
  record.Serialize(out);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closes the file even after a short write, and counts a failed flush as an error.
  return std::fclose(f) == 0 && ok;
}

TypeSpec Of(int32_t kind) { return TypeSpec(kind); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_value_seeds <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];

  CommandValue inner("Fade");
  inner.AddInt("time", 500);
  inner.AddValue("alpha", MakePercentValue(50.0));
  CommandValue command("Move");
  // inner has its arguments by now, so the nested command is added complete.
  command.AddCommand("then", inner);
  command.AddString("to", "a/b");
  command.AddBool("wait", true);
  command.AddValue("c", MakeColorValue(0x80FF0000u));

  Variant set(TypeSpec::Container(TypeKind::Set, Of(TypeKind::Float)));
  set.Set()->Insert(MakeNumberValue(1.5));
  // NaN equals nothing, itself included, so this entry tests how the set orders its items; the
  // target compares saved bytes, not values, so a reloaded NaN can still match.
  set.Set()->Insert(MakeNumberValue(std::nan("")));
  Variant vec(TypeSpec::Container(TypeKind::Vector, Of(TypeKind::Variant)));
  vec.Vector()->PushBack(MakeIntValue(1));
  vec.Vector()->PushBack(set);
  VariableTable members;
  members.Set("hp", Variable(Of(TypeKind::Int), MakeIntValue(3)));
  members.Set("items", Variable(TypeSpec::Container(TypeKind::List, Of(TypeKind::String))));
  Variant instance;
  instance.SetInstance("Hero", members);
  Variant map(TypeSpec::MapOf(Of(TypeKind::String), Of(TypeKind::Variant)));
  map.Map()->Insert(MakeStringValue("cmd"), MakeCommandValue(command));
  // Nests a set of numbers in a vector in the map, while the hero entry brings in an instance with
  // its own member table.
  map.Map()->Insert(MakeStringValue("vec"), vec);
  map.Map()->Insert(MakeStringValue("hero"), instance);

  TypeSpec type = TypeSpec::Container(TypeKind::List, TypeSpec::MapOf(Of(TypeKind::String), TypeSpec::UserType("P")));
  // Holds hp and items again beside the map, whose hero entry was built from the same two members.
  VariableTable table = members;
  table.Set("map", Variable(map.Type(), map));
  PersistentVariables saved;
  saved.Set("map", map);
  saved.Set("n", MakeIntValue(-1));

  // The selectors must match the cases in the target's MakeRecord, where 4 falls to the default.
  // The chain stops at the first failure, leaving later seeds unwritten.
  bool ok = WriteSeed(dir + "/seed_value.bin", 0, map) && WriteSeed(dir + "/seed_type.bin", 1, type) &&
            WriteSeed(dir + "/seed_table.bin", 2, table) && WriteSeed(dir + "/seed_command.bin", 3, command) &&
            WriteSeed(dir + "/seed_persistent.bin", 4, saved);
  if (!ok) {
    std::fprintf(stderr, "fuzz_value_seeds: cannot write the seeds into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
