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

namespace {

// The table's entry of the name, made on first demand (the entries of an
// unordered map stay where they are).
const std::pair<const std::string, NameId>& Entry(std::string_view name) {
  NoteLookupByText();
  NameTable& t = Table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto it = t.ids.find(name);
  if (it == t.ids.end()) {
    const NameId id = static_cast<NameId>(t.ids.size() + 1);
    it = t.ids.emplace(std::string(name), id).first;
  }
  return *it;
}

}  // namespace

NameId InternName(std::string_view name) { return Entry(name).second; }

NameRef::NameRef(const char* text) {
  const auto& entry = Entry(text);
  text_ = &entry.first;
  id_ = entry.second;
}

int64_t NameLookupsByText() { return g_byText.load(std::memory_order_relaxed); }
