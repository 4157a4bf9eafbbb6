#pragma once
// The four container payloads of script values: vector, list, set and map.
// They own their elements; copies are deep. Element types live in the type
// of the value that owns the container, not here.

#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "script/values/Lifeline.h"
#include "script/values/NativeFunction.h"
#include "script/values/NodePool.h"
#include "script/values/TextIndex.h"
#include "script/values/Variant.h"

class ScriptEnvironment;

// The growing operations refuse a container that would pass its element
// limit, or a stored value heavier than the limit (ValueLimits.h), with the
// "Script Error" box; the limits keep a script that grows a value without
// end from taking all the memory.
void CheckContainerGrowth(int64_t count, const Variant& stored);

// The last position a container of linked entries (list, set, map) was
// read at, with its entry: a read at a position steps from there, from the
// front or from the back, whichever is nearest, so that reading the entries
// in order by position ($m.value($i) for $i from 0) takes one step each. A
// change that may move entries to other positions or remove the one kept
// forgets it; a copy starts without one.
template <typename Iterator>
class PositionCursor {
 public:
  PositionCursor() = default;
  PositionCursor(const PositionCursor&) {}
  PositionCursor& operator=(const PositionCursor&) {
    Forget();
    return *this;
  }
  void Forget() { index_ = -1; }
  // The entry at i of a sequence of size entries from first to last (end);
  // 0 <= i < size.
  template <typename Sequence>
  Iterator Find(Sequence& items, int i, int size) {
    const int fromFront = i;
    const int fromBack = size - 1 - i;
    const int fromHere = index_ < 0 ? size : (i > index_ ? i - index_ : index_ - i);
    if (fromHere <= fromFront && fromHere <= fromBack) {
      it_ = std::next(it_, i - index_);
    } else if (fromFront <= fromBack) {
      it_ = std::next(items.begin(), i);
    } else {
      it_ = std::prev(items.end(), size - i);
    }
    index_ = i;
    return it_;
  }

 private:
  int index_ = -1;
  Iterator it_{};
};

// Common part: the method-call interface and, while a method runs through
// Variant::InvokeMethod, the owning value's type (for the element type).
class ScriptContainer : public MethodHost, public Serializable {
 public:
  // The owning value's type during a method call, or null.
  const TypeSpec* OwnerType() const { return ownerType_; }
  void SetOwnerType(const TypeSpec* type) { ownerType_ = type; }
  // A value of the owner's sub-type i (what a declaration of that type
  // holds: a struct's members with their defaults when the environment of
  // the call knows the struct), or the empty value when the type is not
  // known.
  Variant FallbackElement(int subType) const;
  // The environment of the method call running, or null.
  ScriptEnvironment* CallEnvironment() const { return callEnvironment_; }
  void SetCallEnvironment(ScriptEnvironment* env) { callEnvironment_ = env; }

 protected:
  ScriptContainer() = default;
  ScriptContainer(const ScriptContainer&) : MethodHost(), Serializable() {}
  ScriptContainer& operator=(const ScriptContainer&) { return *this; }

 private:
  const TypeSpec* ownerType_ = nullptr;
  ScriptEnvironment* callEnvironment_ = nullptr;
};

class ScriptVector : public ScriptContainer {
 public:
  ScriptVector() = default;
  ScriptVector(const ScriptVector& other) = default;
  ScriptVector& operator=(const ScriptVector& other);

  int Size() const { return static_cast<int>(items_.size()); }
  // The element at i, or null outside 0 to count-1.
  Variant* At(int i);
  const Variant* At(int i) const;
  // Growth may move the elements in memory, but none leaves: a reference
  // taken before finds its element again by index (Lifeline).
  void PushBack(const Variant& value) {
    CheckContainerGrowth(static_cast<int64_t>(items_.size()) + 1, value);
    items_.push_back(value);
  }
  // The same for a plain bool, int or float (a value with that payload,
  // Variant::PlainTag), whose weight is 1: false, with nothing added, when
  // the vector is at its element limit (the trees' push_back reports it).
  bool PushBackPlain(int32_t kind, uint64_t raw);
  // n places: elements from n on leave, new places get copies of fill. A
  // negative n counts as 0.
  void Resize(int n, const Variant& fill);
  void Clear() {
    lifeline_.Cut();
    items_.clear();
  }
  // Alive while no element has left the vector (clear, shrink, assignment,
  // loading, destruction).
  LifeToken* ElementsToken() { return lifeline_.Token(); }
  // Plain variant when empty or when two element types differ, else the
  // first element's type.
  TypeSpec CommonElementType() const;
  const std::vector<Variant>& Items() const { return items_; }

  void Invoke(Variant& result, const CallRecord& call) override;
  void Serialize(ByteStream& stream) override;

 private:
  std::vector<Variant> items_;
  Lifeline lifeline_;
};

class ScriptList : public ScriptContainer {
 public:
  using Elements = std::list<Variant, NodeAllocator<Variant>>;
  ScriptList() = default;
  ScriptList(const ScriptList& other) = default;
  ScriptList& operator=(const ScriptList& other);

  int Size() const { return static_cast<int>(items_.size()); }
  void PushBack(const Variant& value) {
    CheckContainerGrowth(static_cast<int64_t>(items_.size()) + 1, value);
    items_.push_back(value);
  }
  void PushFront(const Variant& value) {
    CheckContainerGrowth(static_cast<int64_t>(items_.size()) + 1, value);
    items_.push_front(value);
    cursor_.Forget();
  }
  // A plain bool, int or float (Variant::PlainTag) at the back or the
  // front, as ScriptVector::PushBackPlain: false, with nothing added, at
  // the element limit.
  bool PushPlain(bool back, int32_t kind, uint64_t raw);
  void PopFront() {
    cursor_.Forget();
    if (!items_.empty()) items_.pop_front();
  }
  void PopBack() {
    cursor_.Forget();
    if (!items_.empty()) items_.pop_back();
  }
  // The element at position i from the front, or null.
  const Variant* At(int i) const;
  // Deletes the element at i; nothing outside 0 to count-1.
  void RemoveAt(int i);
  void Clear() {
    cursor_.Forget();
    items_.clear();
  }
  const Elements& Items() const { return items_; }

  void Invoke(Variant& result, const CallRecord& call) override;
  void Serialize(ByteStream& stream) override;

 private:
  Elements items_;
  // Pushing at the back moves no entry: only the other changes forget it.
  mutable PositionCursor<Elements::const_iterator> cursor_;
};

// A string key given by its text alone, for look-ups that make no Variant.
struct TextKey {
  const std::string& text;
};

// The order of sets and map keys: VariantOrder, with a TextKey ordered as
// the string value of its text (values of other kinds order by kind code).
struct KeyOrder : VariantOrder {
  using is_transparent = void;
  using VariantOrder::operator();
  bool operator()(const Variant& a, const TextKey& b) const {
    return a.Kind() == TypeKind::String ? TextLess(a.Text(), b.text) : a.Kind() < TypeKind::String;
  }
  bool operator()(const TextKey& a, const Variant& b) const {
    return b.Kind() == TypeKind::String ? TextLess(a.text, b.Text()) : TypeKind::String < b.Kind();
  }
};

// The text index (TextIndex.h) of the string keys of a set's or a map's
// tree: made at a look-up by a string key once the tree holds
// kTextIndexFrom entries, then told of every entry the owner adds or
// removes; dropped where the tree is cleared, replaced or loaded, and where
// removals leave it small (made again at the next look-up). A tree without
// string keys, or below the size, has none: it costs such a container one
// pointer. A copy starts without one. (A search of a tree of a few texts
// already takes three or four comparisons, each a step to an entry and a
// branch that goes either way: the hash and its probe take less.)
inline constexpr size_t kTextIndexFrom = 4;

template <typename Tree, const std::string& (*TextOf)(const typename Tree::const_iterator&)>
class KeyTextIndex {
 public:
  using Iterator = typename Tree::const_iterator;
  using Index = TextIndex<Iterator, TextOf>;
  KeyTextIndex() = default;
  KeyTextIndex(const KeyTextIndex&) {}
  KeyTextIndex& operator=(const KeyTextIndex&) {
    Drop();
    return *this;
  }
  // The index of tree, made now if the tree has grown to the size; null
  // below it.
  Index* Use(const Tree& tree) const {
    if (index_ == nullptr && tree.size() >= kTextIndexFrom) Make(tree);
    return index_.get();
  }
  // After the owner stored the entry at.
  void Added(Iterator at) {
    if (index_ != nullptr && KeyOf(at).Kind() == TypeKind::String) index_->Add(at, HashText(TextOf(at)));
  }
  // Before the owner deletes the entry at, leaving remaining entries.
  void Removing(Iterator at, size_t remaining) {
    if (index_ == nullptr) return;
    if (remaining < kTextIndexFrom / 2 || (index_->Count() < index_->Capacity() / 8 && index_->Capacity() > 64)) {
      Drop();
      return;
    }
    if (KeyOf(at).Kind() == TypeKind::String) index_->Remove(at, HashText(TextOf(at)));
  }
  // The index made, or null (none made yet, or below the size).
  Index* Made() const { return index_.get(); }
  void Drop() { index_.reset(); }
  // The memory the index takes (its table), 0 without one.
  size_t Bytes() const { return index_ != nullptr ? sizeof(Index) + index_->Bytes() : 0; }

 private:
  static const Variant& KeyOf(const Iterator& at) {
    if constexpr (requires { at->first; }) {
      return at->first;
    } else {
      return *at;
    }
  }
  [[gnu::noinline]] void Make(const Tree& tree) const {
    size_t texts = 0;
    for (auto at = tree.begin(); at != tree.end(); ++at) texts += KeyOf(at).Kind() == TypeKind::String ? 1 : 0;
    index_ = std::make_unique<Index>(texts);
    for (auto at = tree.begin(); at != tree.end(); ++at) {
      if (KeyOf(at).Kind() == TypeKind::String) index_->Add(at, HashText(TextOf(at)));
    }
  }
  mutable std::unique_ptr<Index> index_;
};

class ScriptSet : public ScriptContainer {
 public:
  using Elements = std::set<Variant, KeyOrder, NodeAllocator<Variant>>;
  ScriptSet() = default;
  ScriptSet(const ScriptSet& other) = default;
  ScriptSet& operator=(const ScriptSet& other);

  int Size() const { return static_cast<int>(items_.size()); }
  // Inserts a copy; nothing when an equivalent element is present. True
  // when it inserted.
  bool Insert(const Variant& value);
  bool Contains(const Variant& value) const { return Locate(value) != items_.end(); }
  // Contains of a string element given by its text (no Variant made; an
  // index made answers in line).
  bool ContainsText(const std::string& text) const {
    if (const auto* index = index_.Made()) return index->Find(text, HashText(text)) != nullptr;
    return FindText(text) != items_.end();
  }
  // The element equivalent to value, or end().
  Elements::const_iterator Locate(const Variant& value) const;
  // The element at position i in ascending order, or null.
  const Variant* At(int i) const;
  void RemoveAt(int i);
  void Erase(const Variant& value);
  void Clear() {
    cursor_.Forget();
    index_.Drop();
    items_.clear();
  }
  const Elements& Items() const { return items_; }
  // The memory the text index takes (0 while there is none).
  size_t IndexBytes() const { return index_.Bytes(); }

  void Invoke(Variant& result, const CallRecord& call) override;
  void Serialize(ByteStream& stream) override;

 private:
  static const std::string& TextOf(const Elements::const_iterator& at) { return at->Text(); }
  Elements::const_iterator FindText(const std::string& text) const;

  Elements items_;
  mutable PositionCursor<Elements::const_iterator> cursor_;
  KeyTextIndex<Elements, &ScriptSet::TextOf> index_;
};

class ScriptMap : public ScriptContainer {
 public:
  using Entries = std::map<Variant, Variant, KeyOrder, NodeAllocator<std::pair<const Variant, Variant>>>;
  ScriptMap() = default;
  ScriptMap(const ScriptMap& other) = default;
  ScriptMap& operator=(const ScriptMap& other);

  int Size() const { return static_cast<int>(entries_.size()); }
  // Stores a copy under the key; an equivalent key gets the new value.
  void Insert(const Variant& key, const Variant& value);
  // The value under an equivalent key; a missing key is first inserted with
  // the empty value.
  Variant& operator[](const Variant& key);
  const Variant* Find(const Variant& key) const {
    const auto it = Locate(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  bool Contains(const Variant& key) const { return Locate(key) != entries_.end(); }
  void Erase(const Variant& key);
  // Erases the entry at (one of this map's, not end()): the entry after
  // it, where an insert of the same key back goes (InsertAt).
  Entries::const_iterator EraseAt(Entries::const_iterator at);
  // The entry under an equivalent key, or end(). Where there is none and
  // hint is given, *hint is the place InsertAt takes for that key.
  Entries::const_iterator Locate(const Variant& key, Entries::const_iterator* hint = nullptr) const;
  // The same for a string key given by its text (an index made answers
  // in line).
  Entries::const_iterator FindText(const std::string& text, Entries::const_iterator* hint = nullptr) const {
    if (const auto* index = index_.Made()) {
      const auto* at = index->Find(text, HashText(text));
      if (at != nullptr) return *at;
      // The index knows no place in the tree: InsertAt searches for it.
      if (hint != nullptr) *hint = entries_.end();
      return entries_.end();
    }
    return SearchText(text, hint);
  }
  // Insert of a key that a look-up (Locate, FindText) has just missed, at
  // the place it gave, with no change to the map since: no second search.
  // (Any place of this map gives the right result; a wrong one costs the
  // search. A key present after all gets the new value, as Insert does.)
  void InsertAt(Entries::const_iterator hint, const Variant& key, const Variant& value);
  // The same for a string key given by its text, the key made in the new
  // entry (no copy of a key value).
  void InsertTextAt(Entries::const_iterator hint, const std::string& text, const Variant& value);
  // The entry at position i in ascending key order, or end(). Reading the
  // positions in order takes one step each (PositionCursor).
  Entries::const_iterator EntryAt(int i) const;
  void Clear() {
    cursor_.Forget();
    index_.Drop();
    entries_.clear();
  }
  const Entries& Items() const { return entries_; }
  // The memory the text index takes (0 while there is none).
  size_t IndexBytes() const { return index_.Bytes(); }

  void Invoke(Variant& result, const CallRecord& call) override;
  void Serialize(ByteStream& stream) override;

 private:
  static const std::string& TextOf(const Entries::const_iterator& at) { return at->first.Text(); }
  // FindText where no index is made yet (made now if the map has grown to
  // the size).
  Entries::const_iterator SearchText(const std::string& text, Entries::const_iterator* hint) const;

  Entries entries_;
  // A new key moves the entries after it: storing under an existing key
  // keeps it.
  mutable PositionCursor<Entries::const_iterator> cursor_;
  KeyTextIndex<Entries, &ScriptMap::TextOf> index_;
};

// Compile-time checks of container methods: the result type, kind 0 for an
// unknown name; CException_Operate when the arguments do not fit.
TypeSpec& CheckListMethod(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes,
                          const TypeSpec& containerType);
TypeSpec& CheckMapMethod(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes,
                         const TypeSpec& containerType);
TypeSpec& CheckSetMethod(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes,
                         const TypeSpec& containerType);
TypeSpec& CheckVectorMethod(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes,
                            const TypeSpec& containerType);

// The method registries of the four kinds (filled on first use).
FunctionMap& ListMethodRegistry();
FunctionMap& MapMethodRegistry();
FunctionMap& SetMethodRegistry();
FunctionMap& VectorMethodRegistry();
