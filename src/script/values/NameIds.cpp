#include "script/values/NameIds.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct NameTable {
  std::mutex lock;
  std::unordered_map<std::string, NameId, TextHash, std::equal_to<>> ids;
};

NameTable& Table() {
  // Never destroyed: numbers are asked for until the process ends.
  static NameTable* table = new NameTable;
  return *table;
}

std::atomic<int64_t> g_byText{0};

}  // namespace

void NoteLookupByText() { g_byText.fetch_add(1, std::memory_order_relaxed); }

NameId InternName(std::string_view name) {
  NoteLookupByText();
  NameTable& t = Table();
  std::lock_guard<std::mutex> hold(t.lock);
  const auto it = t.ids.find(name);
  if (it != t.ids.end()) return it->second;
  const NameId id = static_cast<NameId>(t.ids.size() + 1);
  t.ids.emplace(std::string(name), id);
  return id;
}

int64_t NameLookupsByText() { return g_byText.load(std::memory_order_relaxed); }
