#pragma once
// Short lists of names searched from the newest (the variables of running
// code and of the compiler's scopes): each name beside a key of 8 bytes, its
// length and first seven bytes, compared first, so that a name of seven
// bytes or fewer is found by comparing keys alone.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace name_keys {

constexpr size_t kNone = static_cast<size_t>(-1);

// Bytes of a name held in its key.
constexpr size_t kKeyBytes = 7;

// A name's length (up to 255) in the top byte, its first seven bytes below.
inline uint64_t NameKey(const std::string& name) {
  const size_t n = name.size();
  uint64_t bytes = 0;
  if (name.capacity() >= 8 - 1) {
    // The string's buffer holds at least eight bytes (its terminator
    // included): one load, the bytes past the name masked off.
    std::memcpy(&bytes, name.data(), sizeof bytes);
    bytes &= n >= kKeyBytes ? (uint64_t{1} << (8 * kKeyBytes)) - 1 : (uint64_t{1} << (8 * n)) - 1;
  } else {
    std::memcpy(&bytes, name.data(), n < kKeyBytes ? n : kKeyBytes);
  }
  return bytes | (static_cast<uint64_t>(n < 255 ? n : 255) << 56);
}

// The newest of the entries [first, end) with that key, or kNone: for a
// name of at most kKeyBytes bytes, the entry of that name.
inline size_t FindShortName(const uint64_t* keys, size_t first, size_t end, uint64_t key) {
  for (size_t i = end; i > first; --i) {
    if (keys[i - 1] == key) return i - 1;
  }
  return kNone;
}

// The same for a longer name (the keys compared first), kept out of the
// short names' way.
[[gnu::noinline]] inline size_t FindLongName(const uint64_t* keys, const std::vector<std::string>& names,
                                             size_t first, size_t end, const std::string& name, uint64_t key) {
  for (size_t i = end; i > first; --i) {
    if (keys[i - 1] == key && names[i - 1] == name) return i - 1;
  }
  return kNone;
}

// The newest entry of that name in [first, end), or kNone.
inline size_t FindName(const uint64_t* keys, const std::vector<std::string>& names, size_t first, size_t end,
                       const std::string& name) {
  const uint64_t key = NameKey(name);
  return name.size() <= kKeyBytes ? FindShortName(keys, first, end, key)
                                  : FindLongName(keys, names, first, end, name, key);
}

}  // namespace name_keys
