#pragma once
// The four container payloads of script values: vector, list, set and map.
// They own their elements; copies are deep. Element types live in the type
// of the value that owns the container, not here.

#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "script/values/Lifeline.h"
#include "script/values/NativeFunction.h"
#include "script/values/NodePool.h"
#include "script/values/TextIndex.h"
#include "script/values/ValueLimits.h"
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
  // The entry at i is now at (a change that moved no entry before it).
  void Keep(int i, Iterator at) {
    index_ = i;
    it_ = at;
  }
  // The entry kept, while there is one.
  bool Holds() const { return index_ >= 0; }
  Iterator Kept() const { return it_; }
  // Entries came or went before the one kept (by places, 1 or -1): it is
  // at its new position, and reads near it still step from there.
  void Shift(int places) {
    if (index_ >= 0) index_ += places;
  }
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

// The entry after at, and the one before at (the last one for end()):
// std::next and std::prev of one step, without their general loop (which
// the compiler may leave as a call).
template <typename Iterator>
inline Iterator After(Iterator at) {
  return ++at;
}
template <typename Iterator>
inline Iterator Before(Iterator at) {
  return --at;
}
// The last entry of a set's or a map's tree that holds one: Before(end())
// without its step (the library's tree keeps its rightmost entry in its
// head; a step from the end is a call that reads the head and goes there).
template <typename Tree>
inline typename Tree::const_iterator LastOf(const Tree& tree) {
#if defined(__GLIBCXX__)
  return typename Tree::const_iterator(tree.end()._M_node->_M_right);
#else
  return Before(tree.end());
#endif
}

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
  // The same with new places plain values of kind (bool, int or float)
  // with the payload raw (Variant::PlainTag's), of weight 1: false, with
  // nothing changed, past the element limit (Resize's report is the
  // trees').
  bool ResizePlain(int n, int32_t kind, uint64_t raw);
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
    cursor_.Shift(1);
  }
  // A plain bool, int or float (Variant::PlainTag) at the back or the
  // front, as ScriptVector::PushBackPlain: false, with nothing added, at
  // the element limit.
  bool PushPlain(bool back, int32_t kind, uint64_t raw) {
    if (static_cast<int64_t>(items_.size()) + 1 > kMaxScriptElements) return false;
    if (back) {
      items_.emplace_back(Variant::PlainTag{}, kind, raw);
    } else {
      items_.emplace_front(Variant::PlainTag{}, kind, raw);
      cursor_.Shift(1);
    }
    return true;
  }
  void PopFront() {
    if (items_.empty()) return;
    if (cursor_.Holds() && cursor_.Kept() == items_.begin()) {
      cursor_.Forget();
    } else {
      cursor_.Shift(-1);
    }
    items_.pop_front();
  }
  void PopBack() {
    if (items_.empty()) return;
    if (cursor_.Holds() && cursor_.Kept() == std::prev(items_.end())) cursor_.Forget();
    items_.pop_back();
  }
  // The element at position i from the front, or null.
  const Variant* At(int i) const;
  // Deletes the element at i; nothing outside 0 to count-1.
  void RemoveAt(int i) {
    if (i >= 0 && i < Size()) EraseAt(i);
  }
  // Deletes the element at i (0 to count-1): the element after it, now at
  // i (end() after the last).
  Elements::const_iterator EraseAt(int i) {
    const auto next = items_.erase(cursor_.Find(items_, i, Size()));
    // The positions before i stay: the cursor stays at i, on the element
    // after the one deleted (a loop deleting at one position after another
    // steps from there).
    if (next != items_.end()) {
      cursor_.Keep(i, next);
    } else {
      cursor_.Forget();
    }
    return next;
  }
  void Clear() {
    cursor_.Forget();
    items_.clear();
  }
  const Elements& Items() const { return items_; }

  void Invoke(Variant& result, const CallRecord& call) override;
  void Serialize(ByteStream& stream) override;

 private:
  Elements items_;
  // Pushing at the back moves no entry; a change at the front moves the
  // cursor's position with it.
  mutable PositionCursor<Elements::const_iterator> cursor_;
};

// A string key given by its text alone, for look-ups that make no Variant.
struct TextKey {
  const std::string& text;
};

// An int key given by its number alone.
struct IntKey {
  int32_t number;
};

// The order of sets and map keys: VariantOrder, with a TextKey ordered as
// the string value of its text (values of other kinds order by kind code).
struct KeyOrder : VariantOrder {
  using is_transparent = void;
  // Two ints compared in place, within the tree's own searches too.
  [[gnu::always_inline]] bool operator()(const Variant& a, const Variant& b) const {
    if (a.Type().IsInlineKind(TypeKind::Int) && b.Type().IsInlineKind(TypeKind::Int)) {
      return a.IntValue() < b.IntValue();
    }
    return VariantOrder::operator()(a, b);
  }
  bool operator()(const Variant& a, const TextKey& b) const {
    return a.Kind() == TypeKind::String ? TextLess(a.Text(), b.text) : a.Kind() < TypeKind::String;
  }
  bool operator()(const TextKey& a, const Variant& b) const {
    return b.Kind() == TypeKind::String ? TextLess(a.text, b.Text()) : TypeKind::String < b.Kind();
  }
  // An IntKey orders as the plain int value of its number: against an int
  // in place, against any other value as VariantLess does.
  bool operator()(const Variant& a, IntKey b) const {
    return a.Type().IsInlineKind(TypeKind::Int) ? a.IntValue() < b.number : VariantLess(a, MakeIntValue(b.number));
  }
  bool operator()(IntKey a, const Variant& b) const {
    return b.Type().IsInlineKind(TypeKind::Int) ? a.number < b.IntValue() : VariantLess(MakeIntValue(a.number), b);
  }
};

// A plain bool, int or float value that owns nothing (what the flat code
// stores in place): an entry holding only such values may be kept after it
// leaves a container and given a new value in place (a node handle),
// where destroying it later changes nothing.
inline bool IsPlainNumber(const Variant& v) {
  return v.IsPlainScalarOf(TypeKind::Int) || v.IsPlainScalarOf(TypeKind::Float) || v.IsPlainScalarOf(TypeKind::Bool);
}
// Makes v, a value IsPlainNumber holds for, the plain value of kind with
// that payload, in place.
// (Such a value owns nothing: it is made anew over the old one.)
inline void RemakePlain(Variant& v, int32_t kind, uint64_t raw) { new (&v) Variant(Variant::PlainTag{}, kind, raw); }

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
  // The same for an entry whose key is a string of that HashText (taken
  // once for a Prefetch before the entry was made).
  void AddedText(Iterator at, uint64_t hash) {
    if (index_ != nullptr) index_->Add(at, hash);
  }
  // The HashText of a string key about to be stored, its slot asked into
  // the cache; 0 without an index.
  uint64_t Prefetch(const std::string& text) const {
    if (index_ == nullptr) return 0;
    const uint64_t hash = HashText(text);
    index_->Prefetch(hash);
    return hash;
  }
  // Before the owner deletes the entry at, leaving remaining entries.
  void Removing(Iterator at, size_t remaining) {
    if (index_ == nullptr) return;
    if (ShrinksAway(remaining)) {
      Drop();
      return;
    }
    if (KeyOf(at).Kind() == TypeKind::String) index_->Remove(at, HashText(TextOf(at)));
  }
  // Removing for an entry the owner keeps aside (a spare entry, which a
  // new key takes next, mostly the same key put back): its slot hidden
  // (TextIndex::Hide) rather than removed.
  void Leaving(Iterator at, size_t remaining) {
    if (index_ == nullptr) return;
    if (KeyOf(at).Kind() != TypeKind::String || ShrinksAway(remaining)) {
      Removing(at, remaining);
      return;
    }
    index_->Hide(at, HashText(TextOf(at)));
  }
  // The index made, or null (none made yet, or below the size).
  Index* Made() const { return index_.get(); }
  void Drop() { index_.reset(); }
  // The memory the index takes (its table), 0 without one.
  size_t Bytes() const { return index_ != nullptr ? sizeof(Index) + index_->Bytes() : 0; }

 private:
  // Whether a removal leaving remaining entries drops the index (the tree
  // small again, or the table far larger than its entries need).
  bool ShrinksAway(size_t remaining) const {
    return remaining < kTextIndexFrom / 2 || (index_->Count() < index_->Capacity() / 8 && index_->Capacity() > 64);
  }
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
    // Past the last element: missing, without a search.
    if (items_.empty() || KeyOrder()(*LastOf(items_), TextKey{text})) return false;
    return FindText(text) != items_.end();
  }
  // The element equivalent to value, or end().
  Elements::const_iterator Locate(const Variant& value) const;
  // The element at position i in ascending order, or null.
  const Variant* At(int i) const;
  // The same as an iterator, for i from 0 to count-1.
  Elements::const_iterator ElementAt(int i) const { return cursor_.Find(items_, i, Size()); }
  void RemoveAt(int i);
  // The int paths (an int element by its number, compared in place; no
  // Variant made): Contains, and Insert of a plain int, which a caller
  // makes only below the element limit. A spare entry (what RemoveAt or
  // Clear kept) is taken for the new element when it holds one.
  bool ContainsInt(int32_t k) const {
    if (!items_.empty() && KeyOrder()(*LastOf(items_), IntKey{k})) return false;
    return items_.find(IntKey{k}) != items_.end();
  }
  [[gnu::always_inline]] bool InsertInt(int32_t k, Elements::node_type& spare);
  // RemoveAt, an element of plain number kept in spare (its entry not
  // given back, for InsertInt), any other destroyed.
  void RemoveAt(int i, Elements::node_type& spare);
  // Clear, a single element of plain number kept in spare.
  void Clear(Elements::node_type& spare);
  // The string paths: Insert of a plain string given by its text (no
  // Variant made for the look-up), which a caller makes only below the
  // element limit, its text written into the spare entry's own text object
  // when textSpare holds one (no entry nor text taken); RemoveAt and Clear
  // keeping an element of plain number in spare, one of plain string (with
  // its text) in textSpare.
  bool InsertText(const std::string& text, Elements::node_type& textSpare);
  void RemoveAt(int i, Elements::node_type& spare, Elements::node_type& textSpare);
  void Clear(Elements::node_type& spare, Elements::node_type& textSpare);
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

  // The cursor after the element at was added, and before the element at
  // leaves: the positions after it move by one.
  void CursorAdded(Elements::const_iterator at) {
    if (cursor_.Holds() && KeyOrder()(*at, *cursor_.Kept())) cursor_.Shift(1);
  }
  void CursorRemoving(Elements::const_iterator at) {
    if (!cursor_.Holds()) return;
    if (at == cursor_.Kept()) {
      cursor_.Forget();
    } else if (KeyOrder()(*at, *cursor_.Kept())) {
      cursor_.Shift(-1);
    }
  }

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
  // Whether text orders after the last key (keys stored in ascending
  // order), or the map is empty: missing, its place the end, without a
  // look-up.
  [[gnu::always_inline]] bool PastLastText(const std::string& text) const {
    return entries_.empty() || KeyOrder()(entries_.rbegin()->first, TextKey{text});
  }
  // Whether the text index is made (a look-up by text is then a probe,
  // which answers a key present at once).
  bool TextIndexed() const { return index_.Made() != nullptr; }
  // Insert of a key that a look-up (Locate, FindText) has just missed, at
  // the place it gave, with no change to the map since: no second search.
  // (Any place of this map gives the right result; a wrong one costs the
  // search. A key present after all gets the new value, as Insert does.)
  void InsertAt(Entries::const_iterator hint, const Variant& key, const Variant& value);
  // The int paths: Locate of an int key by its number (compared in place,
  // no Variant made), and the insert of a plain int key with a plain
  // value (Variant::PlainTag's kind and payload) that such a look-up has
  // just missed, at the place it gave, made in place or in the spare
  // entry when that holds one; the caller keeps below the element limit.
  Entries::const_iterator LocateInt(int32_t k, Entries::const_iterator* hint = nullptr) const {
    if (!entries_.empty() && KeyOrder()(LastOf(entries_)->first, IntKey{k})) {
      if (hint != nullptr) *hint = entries_.end();
      return entries_.end();
    }
    const auto it = entries_.lower_bound(IntKey{k});
    if (it != entries_.end() && !KeyOrder()(IntKey{k}, it->first)) return it;
    if (hint != nullptr) *hint = it;
    return entries_.end();
  }
  // Gives the entry under k.
  Entries::const_iterator InsertPlainAt(Entries::const_iterator hint, int32_t k, int32_t kind, uint64_t raw,
                                        Entries::node_type& spare);
  // EraseAt, an entry whose key and value are plain numbers kept in spare
  // (for InsertPlainAt), any other destroyed.
  Entries::const_iterator EraseAt(Entries::const_iterator at, Entries::node_type& spare);
  // Clear, a single entry of plain numbers kept in spare.
  void Clear(Entries::node_type& spare);
  // The same for a string key given by its text, the key made in the new
  // entry (no copy of a key value).
  void InsertTextAt(Entries::const_iterator hint, const std::string& text, const Variant& value);
  // The string paths, as the int paths: InsertTextAt of a plain value, the
  // key's text written into the spare entry's own text object when
  // textSpare holds one (no entry nor text taken); EraseAt keeping an
  // entry of a plain string key and a plain number value in textSpare;
  // Clear keeping a single such entry there (and one of plain numbers in
  // spare). Gives the entry under the key.
  Entries::const_iterator InsertTextPlainAt(Entries::const_iterator hint, const std::string& text, int32_t kind,
                                            uint64_t raw, Entries::node_type& textSpare);
  Entries::const_iterator EraseTextAt(Entries::const_iterator at, Entries::node_type& textSpare);
  void Clear(Entries::node_type& spare, Entries::node_type& textSpare);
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
  // InsertAt's work, the key copied or moved into the new entry.
  template <typename Key>
  void EmplaceAt(Entries::const_iterator hint, Key&& key, const Variant& value);
  // FindText where no index is made yet (made now if the map has grown to
  // the size).
  Entries::const_iterator SearchText(const std::string& text, Entries::const_iterator* hint) const;

  // After a plain insert at `at` from a map of `before` entries: where the
  // key was present after all (nothing added), it gets the new value, as
  // Insert's, and true.
  bool TookPresent(Entries::const_iterator at, size_t before, int32_t kind, uint64_t raw) {
    if (entries_.size() != before) return false;
    Variant value(Variant::PlainTag{}, kind, raw);
    const_cast<Variant&>(at->second).Swap(value);
    return true;
  }
  // The cursor after the entry at was added, and before the entry at
  // leaves: the positions after it move by one (storing under an existing
  // key moves none).
  void CursorAdded(Entries::const_iterator at) {
    if (cursor_.Holds() && KeyOrder()(at->first, cursor_.Kept()->first)) cursor_.Shift(1);
  }
  void CursorRemoving(Entries::const_iterator at) {
    if (!cursor_.Holds()) return;
    if (at == cursor_.Kept()) {
      cursor_.Forget();
    } else if (KeyOrder()(at->first, cursor_.Kept()->first)) {
      cursor_.Shift(-1);
    }
  }

  Entries entries_;
  mutable PositionCursor<Entries::const_iterator> cursor_;
  KeyTextIndex<Entries, &ScriptMap::TextOf> index_;
};

// The int paths of sets and maps (inline: the flat code's loop calls them
// at every turn).
inline void ScriptSet::RemoveAt(int i, Elements::node_type& spare) {
  if (i < 0 || i >= Size()) return;
  const auto at = cursor_.Find(items_, i, Size());
  index_.Removing(at, items_.size() - 1);
  const auto next = After(at);
  if (IsPlainNumber(*at)) {
    spare = items_.extract(at);
  } else {
    items_.erase(at);
  }
  if (next != items_.end()) {
    cursor_.Keep(i, next);
  } else {
    cursor_.Forget();
  }
}

[[gnu::always_inline]] inline bool ScriptSet::InsertInt(int32_t k, Elements::node_type& spare) {
  // Past the last element (ascending inserts): at the end, without a
  // search.
  auto hint = items_.end();
  if (!items_.empty() && !KeyOrder()(*LastOf(items_), IntKey{k})) {
    hint = items_.lower_bound(IntKey{k});
    if (hint != items_.end() && !KeyOrder()(IntKey{k}, *hint)) return false;
  }
  const uint64_t raw = static_cast<uint32_t>(k);
  Elements::const_iterator at;
  if (spare.empty()) {
    at = items_.emplace_hint(hint, Variant::PlainTag{}, TypeKind::Int, raw);
  } else {
    RemakePlain(spare.value(), TypeKind::Int, raw);
    at = items_.insert(hint, std::move(spare));
  }
  CursorAdded(at);
  index_.Added(at);
  return true;
}

inline ScriptMap::Entries::const_iterator ScriptMap::EraseAt(Entries::const_iterator at, Entries::node_type& spare) {
  if (!IsPlainNumber(at->first) || !IsPlainNumber(at->second)) return EraseAt(at);
  CursorRemoving(at);
  index_.Removing(at, entries_.size() - 1);
  const auto next = After(at);
  spare = entries_.extract(at);
  return next;
}

inline ScriptMap::Entries::const_iterator ScriptMap::InsertPlainAt(Entries::const_iterator hint, int32_t k,
                                                                   int32_t kind, uint64_t raw,
                                                                   Entries::node_type& spare) {
  const uint64_t key = static_cast<uint32_t>(k);
  const size_t before = entries_.size();
  Entries::const_iterator at;
  if (spare.empty()) {
    at = entries_.emplace_hint(hint, std::piecewise_construct,
                               std::forward_as_tuple(Variant::PlainTag{}, TypeKind::Int, key),
                               std::forward_as_tuple(Variant::PlainTag{}, kind, raw));
  } else {
    RemakePlain(spare.key(), TypeKind::Int, key);
    RemakePlain(spare.mapped(), kind, raw);
    at = entries_.insert(hint, std::move(spare));
  }
  if (TookPresent(at, before, kind, raw)) return at;
  CursorAdded(at);
  index_.Added(at);
  return at;
}

inline void ScriptSet::Clear(Elements::node_type& spare) {
  if (items_.size() == 1 && IsPlainNumber(*items_.begin())) {
    cursor_.Forget();
    index_.Drop();
    spare = items_.extract(items_.begin());
    return;
  }
  Clear();
}

inline void ScriptMap::Clear(Entries::node_type& spare) {
  if (entries_.size() == 1 && IsPlainNumber(entries_.begin()->first) && IsPlainNumber(entries_.begin()->second)) {
    cursor_.Forget();
    index_.Drop();
    spare = entries_.extract(entries_.begin());
    return;
  }
  Clear();
}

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
