#include "script/values/Expression.h"

#include <cstring>
#include <utility>

#include "core/Error.h"
#include "script/values/Containers.h"
#include "script/values/Operators.h"
#include "script/values/ScalarCode.h"
#include "script/values/ScriptEnvironment.h"

ExprHandle::ExprHandle(ExprNode* root, ExprNodeMemory* memory)
    : root_(root), link_(reinterpret_cast<uintptr_t>(memory)) {
  static_assert(alignof(ExprNodeMemory) >= 2 && alignof(Shared) >= 2, "the low bit of the link tells them apart");
  if (memory != nullptr) memory->AddShare();
}

ExprHandle::ExprHandle(const ExprHandle& other) : root_(other.root_) {
  Shared* shared = other.SharedBlock();
  ++shared->count;
  link_ = reinterpret_cast<uintptr_t>(shared) | 1;
}

ExprHandle::ExprHandle(ExprHandle&& other) noexcept : root_(other.root_), link_(other.link_) {
  other.root_ = nullptr;
  other.link_ = 0;
}

ExprHandle& ExprHandle::operator=(const ExprHandle& other) {
  if (this == &other) return *this;
  // Take the other's share first, so that assigning between two handles of
  // one tree never lets the count reach 0 on the way.
  Shared* shared = other.SharedBlock();
  ++shared->count;
  Release();
  root_ = other.root_;
  link_ = reinterpret_cast<uintptr_t>(shared) | 1;
  return *this;
}

ExprHandle& ExprHandle::operator=(ExprHandle&& other) noexcept {
  if (this != &other) SwapTrees(other);
  return *this;
}

ExprHandle::Shared* ExprHandle::SharedBlock() const {
  if (!HasShared()) {
    auto* shared = new Shared;
    shared->memory = reinterpret_cast<ExprNodeMemory*>(link_);
    link_ = reinterpret_cast<uintptr_t>(shared) | 1;
  }
  return SharedPart();
}

namespace {
// A tree with fewer operators is walked about as fast as its code runs.
constexpr int kFlatCodeOperators = 3;
}  // namespace

ScalarCode* ExprHandle::MakeFlatCode(ScriptEnvironment& env) const {
  // Without a variable generation nothing found may be kept.
  if (env.VariableGeneration() == 0) return nullptr;
  Shared* shared = SharedBlock();
  if (shared->tried) return nullptr;
  // A tree evaluated once (most are) is not worth the work.
  if (++shared->uses < 2) return nullptr;
  shared->tried = true;
  auto* code = new ScalarCode;
  if (code->AddValue(root_, env) < 0 || code->OperatorCount() < kFlatCodeOperators) {
    delete code;
    return nullptr;
  }
  shared->code = code;
  return code;
}

void ExprHandle::Release() {
  Shared* shared = HasShared() ? SharedPart() : nullptr;
  if (shared == nullptr || --shared->count == 0) {
    ExprNodeMemory* memory = Memory();
    if (shared != nullptr) delete shared->code;
    delete shared;
    ExprNodeDeleter()(root_);
    if (memory != nullptr) memory->DropShare();
  }
  root_ = nullptr;
  link_ = 0;
}

// ---- ExprNodeMemory ---------------------------------------------------------

struct ExprNodeMemory::Piece {
  Piece* next;
};

// Open addressing over the keys' hashes: the table is asked for every leaf
// of every tree, and holds a few dozen keys.
struct ExprNodeMemory::LeafTable {
  struct Slot {
    uint64_t hash = 0;
    ExprNode* node = nullptr;
    std::string key;
  };
  std::vector<Slot> slots = std::vector<Slot>(16);
  size_t used = 0;

  // The commonest leaves, without a key string: a variable whose name has
  // at most eight bytes (tag 0x100 plus the length, the bytes in word) and a
  // plain int or float (tag 0x200 plus the kind, the value's bits in word).
  // Other names are kept under the string key "$" and the name (in
  // longKey, whose storage is reused).
  struct WordSlot {
    uint64_t word = 0;
    uint32_t tag = 0;
    ExprNode* node = nullptr;
  };
  std::vector<WordSlot> wordSlots = std::vector<WordSlot>(32);
  size_t wordMask = 31;  // wordSlots.size() - 1
  size_t wordsUsed = 0;
  std::string longKey;

  // The high bits of one multiplication, over the word with its high half
  // folded onto the low one (a float's exponent and first bits are there)
  // and the tag added.
  static uint64_t WordHash(uint64_t word, uint32_t tag) {
    return (((word ^ (word >> 32)) + tag) * 0x9e3779b97f4a7c15ull) >> 40;
  }
  // The slot of the key, or the empty one where it would go.
  WordSlot& FindWord(uint64_t word, uint32_t tag) {
    const size_t mask = wordMask;
    for (size_t i = WordHash(word, tag) & mask;; i = (i + 1) & mask) {
      WordSlot& slot = wordSlots[i];
      if (slot.node == nullptr || (slot.word == word && slot.tag == tag)) return slot;
    }
  }
  void AddWord(uint64_t word, uint32_t tag, ExprNode* node) {
    if (2 * (wordsUsed + 1) > wordSlots.size()) {
      std::vector<WordSlot> old(2 * wordSlots.size());
      old.swap(wordSlots);
      wordMask = wordSlots.size() - 1;
      for (const WordSlot& s : old) {
        if (s.node != nullptr) FindWord(s.word, s.tag) = s;
      }
    }
    WordSlot& slot = FindWord(word, tag);
    slot.word = word;
    slot.tag = tag;
    slot.node = node;
    ++wordsUsed;
  }
  // A name of at most eight bytes as its word and tag; false for a longer
  // (or empty) one.
  static bool NameWord(std::string_view name, uint64_t& word, uint32_t& tag) {
    const size_t n = name.size();
    if (n == 0 || n > 8) return false;
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    word = w;
    tag = 0x100u | static_cast<uint32_t>(n);
    return true;
  }
  const std::string& LongKey(std::string_view name) {
    longKey.assign(1, '$');
    longKey += name;
    return longKey;
  }

  // Keys are short ("$" and a name, "#" a kind and a number's bytes): taken
  // eight bytes at a time, the last word read from the key's end (and
  // overlapping the one before) rather than byte by byte.
  static uint64_t Word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static uint32_t Half(const char* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static uint64_t Mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 29);
  }
  static uint64_t Hash(const std::string& key) {
    const char* p = key.data();
    const size_t n = key.size();
    uint64_t h = 0xcbf29ce484222325ull ^ n;
    if (n >= 8) {
      size_t i = 0;
      for (; i + 8 < n; i += 8) h = Mix(h, Word(p + i));
      h = Mix(h, Word(p + n - 8));
    } else if (n >= 4) {
      h = Mix(h, (static_cast<uint64_t>(Half(p)) << 32) | Half(p + n - 4));
    } else {
      uint64_t w = 0;
      for (size_t i = 0; i < n; ++i) w = (w << 8) | static_cast<unsigned char>(p[i]);
      h = Mix(h, w);
    }
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
  }
  // Keys are a few bytes: compared here rather than through a call.
  // Eight bytes at a time as Hash reads them (keys of four to seven bytes as
  // two overlapping halves).
  static bool SameKey(const std::string& a, const std::string& b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8) {
      for (size_t i = 0; i + 8 < n; i += 8) {
        if (Word(p + i) != Word(q + i)) return false;
      }
      return Word(p + n - 8) == Word(q + n - 8);
    }
    if (n >= 4) return Half(p) == Half(q) && Half(p + n - 4) == Half(q + n - 4);
    for (size_t i = 0; i < n; ++i) {
      if (p[i] != q[i]) return false;
    }
    return true;
  }
  // The slot of the key, or the empty one where it would go.
  Slot& Find(const std::string& key, uint64_t hash) {
    const size_t mask = slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots[i];
      if (slot.node == nullptr || (slot.hash == hash && SameKey(slot.key, key))) return slot;
    }
  }
  void Add(const std::string& key, uint64_t hash, ExprNode* node) {
    if (2 * (used + 1) > slots.size()) {
      std::vector<Slot> old(2 * slots.size());
      old.swap(slots);
      for (Slot& s : old) {
        if (s.node != nullptr) Find(s.key, s.hash) = std::move(s);
      }
    }
    Slot& slot = Find(key, hash);
    slot.hash = hash;
    slot.node = node;
    slot.key = key;
    ++used;
  }
};

ExprNodeMemory::~ExprNodeMemory() {
  delete leafTable_;
  for (ExprNode* leaf : sharedLeaves_) leaf->~ExprNode();
  while (pieces_ != nullptr) {
    Piece* next = pieces_->next;
    ::operator delete(static_cast<void*>(pieces_));
    pieces_ = next;
  }
}

void* ExprNodeMemory::Take(size_t size) {
  size = (size + kAlignment - 1) / kAlignment * kAlignment;
  if (static_cast<size_t>(end_ - free_) < size) {
    const size_t bytes = size > kPieceBytes ? size : kPieceBytes;
    char* memory = static_cast<char*>(::operator new(kPieceHeader + bytes));
    pieces_ = new (memory) Piece{pieces_};
    free_ = memory + kPieceHeader;
    end_ = free_ + bytes;
    ++pieceCount_;
  }
  void* place = free_;
  free_ += size;
  return place;
}

ExprNode* ExprNodeMemory::SharedLeaf(const std::string& key) const {
  if (leafTable_ == nullptr) return nullptr;
  return leafTable_->Find(key, LeafTable::Hash(key)).node;
}

void ExprNodeMemory::ShareLeaf(const std::string& key, ExprNode* node) {
  if (leafTable_ == nullptr) leafTable_ = new LeafTable;
  const uint64_t hash = LeafTable::Hash(key);
  if (leafTable_->Find(key, hash).node != nullptr) return;
  sharedLeaves_.push_back(node);
  node->sharedLeaf_ = true;
  leafTable_->Add(key, hash, node);
}

ExprNode* ExprNodeMemory::SharedVariable(std::string_view name) const {
  if (leafTable_ == nullptr) return nullptr;
  uint64_t word;
  uint32_t tag;
  if (LeafTable::NameWord(name, word, tag)) return leafTable_->FindWord(word, tag).node;
  const std::string& key = leafTable_->LongKey(name);
  return leafTable_->Find(key, LeafTable::Hash(key)).node;
}

void ExprNodeMemory::ShareVariable(std::string_view name, ExprNode* node) {
  if (leafTable_ == nullptr) leafTable_ = new LeafTable;
  uint64_t word;
  uint32_t tag;
  if (!LeafTable::NameWord(name, word, tag)) {
    ShareLeaf(std::string(leafTable_->LongKey(name)), node);
    return;
  }
  if (leafTable_->FindWord(word, tag).node != nullptr) return;
  sharedLeaves_.push_back(node);
  node->sharedLeaf_ = true;
  leafTable_->AddWord(word, tag, node);
}

ExprNode* ExprNodeMemory::SharedNumber(int32_t kind, uint64_t bits) const {
  if (leafTable_ == nullptr) return nullptr;
  return leafTable_->FindWord(bits, 0x200u | static_cast<uint32_t>(kind & 0xFF)).node;
}

void ExprNodeMemory::ShareNumber(int32_t kind, uint64_t bits, ExprNode* node) {
  if (leafTable_ == nullptr) leafTable_ = new LeafTable;
  const uint32_t tag = 0x200u | static_cast<uint32_t>(kind & 0xFF);
  if (leafTable_->FindWord(bits, tag).node != nullptr) return;
  sharedLeaves_.push_back(node);
  node->sharedLeaf_ = true;
  leafTable_->AddWord(bits, tag, node);
}

void ExprNodeMemory::EndLeafSharing() {
  delete leafTable_;
  leafTable_ = nullptr;
  sharedLeaves_.shrink_to_fit();
}

const TypeSpec& EvalResult::NoType() {
  static const TypeSpec none;
  return none;
}

void EvalResult::DropGuard() { guard_.Reset(nullptr); }

void EvalResult::RecheckGuard() {
  if (!guard_.Alive()) throw CException_Operate();
  if (guardVector_ != nullptr) {
    // The vector was cut below the element while the right side ran.
    ref = guardVector_->At(guardIndex_);
    if (ref == nullptr) throw CException_Operate(kCauseIndexOutOfRange);
  }
}

void EvalResult::Materialize() const {
  Variant v;
  switch (inlineKind_) {
    case TypeKind::Bool: v.SetBool(inline_.i != 0); break;
    case TypeKind::Int: v.SetInt(inline_.i); break;
    case TypeKind::Float: v.SetNumber(inline_.d); break;
    default: break;
  }
  inlineKind_ = 0;
  own_.emplace(std::move(v));
}

Variant EvalResult::TakeValue() {
  if (ref != nullptr) return Variant(*ref);
  if (inlineKind_ != 0) Materialize();
  if (!own_) return Variant();
  Variant v(std::move(*own_));
  own_.reset();
  return v;
}

void EvalResult::MoveValueTo(Variant& out) {
  if (ref == nullptr && inlineKind_ != 0) {
    switch (inlineKind_) {
      case TypeKind::Bool: out.SetBool(inline_.i != 0); return;
      case TypeKind::Int: out.SetInt(inline_.i); return;
      case TypeKind::Float: out.SetNumber(inline_.d); return;
      default: break;
    }
  }
  Variant v = TakeValue();
  out.Swap(v);
}
