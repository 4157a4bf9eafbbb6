#pragma once
// An index from the text of a set's or a map's string keys to their entries,
// kept beside the ordered tree that holds them: a look-up by a string key is
// a hash and a probe or two instead of a walk down the tree comparing texts
// at every level. The tree alone keeps the order (positions, walks, saved
// records); the index only finds entries. Its owner adds every string key it
// stores, removes every entry it deletes and drops the index where the tree
// is cleared, replaced or loaded.
//
// Open addressing with linear probing over a power-of-two table of {hash,
// entry} slots (hash 0: an empty slot), filled to at most three quarters;
// removal shifts the following slots back, so no slot is ever a tombstone.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The top bit of the hash of a short text (seven bytes or fewer, as most
// keys are): such a hash is its text's own, one to one, so that equal
// hashes of short texts are equal texts and a look-up needs no comparison
// (nor the trip to the entry's key that it takes). A longer text's hash
// has the bit clear.
constexpr uint64_t kShortTextHash = uint64_t{1} << 63;

// A one-to-one mix of the 63 low bits (each step is invertible on them),
// spreading every byte of a short text over the low bits the table's slots
// are taken from.
inline uint64_t MixShortText(uint64_t x) {
  constexpr uint64_t kLow = kShortTextHash - 1;
  x ^= x >> 31;
  x = (x * 0xBF58476D1CE4E5B9ull) & kLow;
  x ^= x >> 29;
  x = (x * 0x94D049BB133111EBull) & kLow;
  x ^= x >> 32;
  return x | kShortTextHash;
}

// HashText of a text of eight bytes or more.
inline uint64_t HashLongText(const unsigned char* p, size_t n) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = 0xCBF29CE484222325ull ^ (static_cast<uint64_t>(n) * kMul);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  if (n != 0) {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(p[i]) << (8 * i);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  }
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  h &= ~kShortTextHash;
  return h != 0 ? h : 1;
}

// The hash of a text, never 0. (In line where it is taken: a short text's
// is a few steps.)
[[gnu::always_inline]] inline uint64_t HashText(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  if (n > 7) [[unlikely]] return HashLongText(p, n);
  // The bytes and the length (plus one, never 0): a different word for
  // every short text.
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(p[i]) << (8 * i);
  return MixShortText(w | (static_cast<uint64_t>(n + 1) << 56));
}

// x == y, short texts (most keys) without a call, from their last bytes:
// keys of one kind mostly share their beginnings ("k1", "k2"; "item_01",
// "item_02"), so different ones part at the first step.
inline bool SameText(const std::string& x, const std::string& y) {
  const size_t n = x.size();
  if (y.size() != n) return false;
  const char* p = x.data();
  const char* q = y.data();
  if (n > 16) return std::memcmp(p, q, n) == 0;
  for (size_t k = n; k > 0; --k) {
    if (p[k - 1] != q[k - 1]) return false;
  }
  return true;
}

// Iterator: the tree's; TextOf(it) the text of its entry's key.
template <typename Iterator, const std::string& (*TextOf)(const Iterator&)>
class TextIndex {
 public:
  // Room for n entries before it grows.
  explicit TextIndex(size_t n) {
    size_t capacity = 8;
    while (capacity * 3 < n * 4) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
  }
  size_t Count() const { return count_; }
  size_t Capacity() const { return slots_.size(); }
  size_t Bytes() const { return slots_.capacity() * sizeof(Slot); }

  // The entry whose key's text is text (hash its HashText), or null.
  const Iterator* Find(const std::string& text, uint64_t hash) const {
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.hash == hash) {
        // A hidden entry's slot is passed over (its entry never read).
        if (hasHidden_ && s.at == hidden_) [[unlikely]] continue;
        // A short text's hash is the text itself.
        if ((hash & kShortTextHash) != 0 || SameText(TextOf(s.at), text)) return &s.at;
      } else if (s.hash == 0) {
        return nullptr;
      }
    }
  }
  // Asks for the slot a text of that hash starts at to be brought into the
  // cache (its look-up or its Add comes a little later: the wait for a
  // large table's slot then overlaps the work between).
  void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_], 1); }
  // Adds an entry whose key's text is not in the index yet.
  void Add(Iterator at, uint64_t hash) {
    if (hasHidden_) {
      // The hidden entry back under a text of the same hash: its slot is
      // right as it stands (a long text's look-up compares the text the
      // entry holds now).
      if (at == hidden_ && hash == hiddenHash_) {
        hasHidden_ = false;
        return;
      }
      Settle();
    }
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    Place(at, hash);
    ++count_;
  }
  // An entry its owner takes out of the tree and keeps, to put back soon
  // (mostly under the same text: an entry erased and its key stored again):
  // its slot (hash its text's) stays where it is, passed over by Find
  // (which never reads the entry, whatever became of it), until the entry
  // comes back under a text of the same hash (Add: nothing more to do) or
  // another entry is added (the slot then removed first: no entry can
  // come under the hidden one's text before, nor under its address). One
  // at a time: another hidden removes the one before.
  void Hide(Iterator at, uint64_t hash) {
    Settle();
    hidden_ = at;
    hiddenHash_ = hash;
    hasHidden_ = true;
  }
  // Removes an entry that is in the index (found by the entry itself, not
  // by its text).
  void Remove(Iterator at, uint64_t hash) {
    size_t i = hash & mask_;
    while (slots_[i].hash != 0 && !(slots_[i].hash == hash && slots_[i].at == at)) i = (i + 1) & mask_;
    if (slots_[i].hash == 0) return;
    --count_;
    // Back-shift: a later slot of the run moves into the hole when its home
    // is not between the hole and itself.
    for (size_t j = (i + 1) & mask_; slots_[j].hash != 0; j = (j + 1) & mask_) {
      const size_t home = slots_[j].hash & mask_;
      if (((j - home) & mask_) >= ((j - i) & mask_)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i].hash = 0;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    Iterator at{};
  };
  // The hidden entry's slot removed.
  void Settle() {
    if (!hasHidden_) return;
    hasHidden_ = false;
    Remove(hidden_, hiddenHash_);
  }
  void Place(Iterator at, uint64_t hash) {
    size_t i = hash & mask_;
    while (slots_[i].hash != 0) i = (i + 1) & mask_;
    slots_[i].hash = hash;
    slots_[i].at = at;
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.hash != 0) Place(s.at, s.hash);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
  // The hidden entry (Hide), while hasHidden_.
  bool hasHidden_ = false;
  Iterator hidden_{};
  uint64_t hiddenHash_ = 0;
};
