#include "core/PooledName.h"

#include <mutex>
#include <unordered_set>

namespace {

struct Pool {
  std::mutex mutex;
  std::unordered_set<std::string> names;
};

Pool& ThePool() {
  // Never destroyed: names are read by static objects' destructors too.
  static Pool* pool = new Pool;
  return *pool;
}

// The last names this thread pooled, by a hash of their text: compiling
// asks for the same few names over and over, and a hit takes no lock.
constexpr size_t kRecentSlots = 64;

size_t SlotOf(std::string_view text) {
  size_t h = text.size();
  for (const char c : text) h = h * 31 + static_cast<unsigned char>(c);
  return h & (kRecentSlots - 1);
}

}  // namespace

const std::string& PooledName::Empty() {
  static const std::string* empty = new std::string;
  return *empty;
}

const std::string& PooledName::Intern(std::string_view text) {
  thread_local const std::string* recent[kRecentSlots] = {};
  const size_t slot = SlotOf(text);
  if (const std::string* hit = recent[slot]; hit != nullptr && *hit == text) return *hit;
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  const std::string& name = *pool.names.emplace(text).first;
  recent[slot] = &name;
  return name;
}
