/*
 * Implements the script vector, list, set and map: changes under size limits, access by position
 * or key, saved records, and the method tables scripts call. Set and map keep their elements in
 * key order and add two aids, a cursor that remembers a position and an index that finds text
 * keys. Both refer to places in the tree, so they are told before an element leaves and after one
 * has arrived, and are reset before the contents are replaced. Script calls go through Invoke to
 * one registry for each container kind, whose checkers take argument and result types from the
 * container's declared sub-types.
 */
#include "script/values/Containers.h"

#include <iterator>
#include <tuple>

#include "script/values/ScriptEnvironment.h"
#include "script/values/ValueLimits.h"

namespace {
// Report sites of this file (source file kSourceContainers).
enum : int {
  kLineMapAtMissing = 401,
  kLineTooManyElements = 411,  // ours: the limits of ValueLimits.h
  kLineValueTooLarge = 412,
};

// Count field of a container record. A negative count in a vector or list
// record is damaged data: the load fails with the stream's read error. Sets
// and maps load nothing for it.
int32_t SerializeCount(ByteStream& stream, int32_t count) {
  // Serves both directions: writing sends the count passed in, while reading overwrites this local
  // copy and returns it. Readers therefore pass 0 and use the result, and writers ignore it.
  stream.SerializeBytes(&count, 4);
  return count;
}
}  // namespace

namespace {
// A value holding no other (a bool, int, float or string of a type kept in
// its word): its weight is 1, under any limit, without walking it.
inline bool HoldsNoValues(const Variant& value) {
  const TypeSpec& t = value.Type();
  // A kind missing from this list is not refused. It only takes the longer way through
  // CheckStoredValue.
  return t.IsInlineKind(TypeKind::Int) || t.IsInlineKind(TypeKind::String) || t.IsInlineKind(TypeKind::Float) ||
         t.IsInlineKind(TypeKind::Bool);
}

inline void CheckStored(const Variant& value) {
  if (!HoldsNoValues(value)) CheckStoredValue(value, kSourceContainers, kLineValueTooLarge);
}
}  // namespace

namespace {
// to = from, for a spare entry's key given a new text: one of the same
// length (keys of one kind mostly have one) byte by byte in place, without
// the general assignment's call.
inline void RewriteText(std::string& to, const std::string& from) {
  const size_t n = from.size();
  // Putting "id12" over "id07" rewrites four bytes in place, while "item10" over "item9" differs
  // in length and goes through assign, as do texts above 16 bytes.
  if (n != to.size() || n > 16) {
    to.assign(from);
    return;
  }
  char* p = to.data();
  const char* q = from.data();
  for (size_t k = 0; k < n; ++k) p[k] = q[k];
}
}  // namespace

// The count is the one after the insertion, so callers pass the current size plus one. They call
// this before they touch the container, so that a refused element changes nothing.
void CheckContainerGrowth(int64_t count, const Variant& stored) {
  CheckElementCount(count, kSourceContainers, kLineTooManyElements);
  CheckStored(stored);
}

Variant ScriptContainer::FallbackElement(int subType) const {
  // Without an owner type, or with too few sub-types, the answer is an empty value: asking for
  // sub-type 1 of a type that has only sub-type 0 ends here.
  if (ownerType_ == nullptr || ownerType_->SubTypeCount() <= subType) return Variant();
  const TypeSpec& type = ownerType_->SubType(subType);
  // The environment, when there is one, goes first, and DefaultValueOf is used only without it.
  if (callEnvironment_ != nullptr) return callEnvironment_->DeclaredValueOf(type);
  return DefaultValueOf(type);
}

// ---------------------------------------------------------------------------
// ScriptVector

ScriptVector& ScriptVector::operator=(const ScriptVector& other) {
  if (this == &other) return *this;
  // The copy comes first because the other vector may be held inside one of this vector's own
  // elements, which the swap puts on the way to destruction.
  std::vector<Variant> copy(other.items_);
  lifeline_.Cut();
  items_.swap(copy);
  return *this;
}

// The pointer leads into the vector's own storage, so it must not be kept across a change that can
// move or drop elements.
Variant* ScriptVector::At(int i) {
  if (i < 0 || i >= Size()) return nullptr;
  return &items_[static_cast<size_t>(i)];
}

const Variant* ScriptVector::At(int i) const {
  if (i < 0 || i >= Size()) return nullptr;
  return &items_[static_cast<size_t>(i)];
}

void ScriptVector::Resize(int n, const Variant& fill) {
  if (n < 0) n = 0;
  if (static_cast<size_t>(n) > items_.size()) {
    CheckElementCount(n, kSourceContainers, kLineTooManyElements);
    // Every new place holds a copy of fill.
    if (ValueWeight(fill) * (n - static_cast<int64_t>(items_.size())) > kMaxScriptElements)
      ReportValueTooLarge(kSourceContainers, kLineValueTooLarge);
  }
  // Cut only when elements are about to disappear, and before they do.
  if (static_cast<size_t>(n) < items_.size()) lifeline_.Cut();
  const int32_t kind = fill.Kind();
  if (static_cast<size_t>(n) > items_.size() &&
      (kind == TypeKind::Bool || kind == TypeKind::Int || kind == TypeKind::Float || kind == TypeKind::Percent ||
       kind == TypeKind::Color) &&
      fill.IsPlainScalarOf(kind)) {
    // A plain scalar's copies are made in place (no copy of a type or a
    // payload through calls), into room for exactly n.
    items_.reserve(static_cast<size_t>(n));
    const uint64_t raw = fill.RawPayload();
    for (size_t i = items_.size(); i < static_cast<size_t>(n); ++i) items_.emplace_back(Variant::PlainTag{}, kind, raw);
    return;
  }
  // Reached by growth with other fills, such as strings or containers, and also by shrinking or an
  // unchanged size, where the fill goes unused.
  items_.resize(static_cast<size_t>(n), fill);
}

// Does the work of Resize for a scalar given as kind and raw payload. It reports no error itself:
// false means that the limit was passed and nothing changed, so the caller has to handle that
// case.
bool ScriptVector::ResizePlain(int n, int32_t kind, uint64_t raw) {
  if (n < 0) n = 0;
  const size_t size = items_.size();
  if (static_cast<size_t>(n) < size) {
    lifeline_.Cut();
    // Erasing the tail needs no fill value. An unchanged size skips this branch and reaches the
    // loop below, which then runs zero times.
    items_.erase(items_.begin() + n, items_.end());
    return true;
  }
  if (n > kMaxScriptElements) return false;
  // Room for exactly n, as Resize makes.
  items_.reserve(static_cast<size_t>(n));
  for (size_t i = size; i < static_cast<size_t>(n); ++i) items_.emplace_back(Variant::PlainTag{}, kind, raw);
  return true;
}

// As in ResizePlain, false means the vector is full and untouched. Only the count needs testing,
// because a plain scalar holds no other values.
bool ScriptVector::PushBackPlain(int32_t kind, uint64_t raw) {
  if (static_cast<int64_t>(items_.size()) + 1 > kMaxScriptElements) return false;
  items_.emplace_back(Variant::PlainTag{}, kind, raw);
  return true;
}

// The elements must agree on one type, otherwise the answer is the general variant kind: 1, 2
// gives int, while 1, "a" gives variant, and so does an empty vector.
TypeSpec ScriptVector::CommonElementType() const {
  if (items_.empty()) return TypeSpec(TypeKind::Variant);
  const TypeSpec& first = items_.front().Type();
  for (const Variant& item : items_) {
    if (item.Type() != first) return TypeSpec(TypeKind::Variant);
  }
  TypeSpec common = first;
  // The mark is cleared on a copy, since the result describes a type and not a place that can be
  // assigned to.
  common.SetLvalueMark(false);
  return common;
}

namespace {
// The record of a vector or a list: the count, then each element's record.
template <typename Sequence>
void SerializeSequence(ByteStream& stream, Sequence& items) {
  if (stream.IsReading()) {
    items.clear();
    const int32_t count = SerializeCount(stream, 0);
    // The old elements are already gone at this point, so a damaged count leaves the container
    // empty.
    if (count < 0) ThrowReadError(stream);
    for (int32_t i = 0; i < count; ++i) {
      // Each element is read into a local and added only when complete. If a read throws, the
      // container holds the elements before it and no partial one.
      Variant item;
      item.Serialize(stream);
      items.push_back(std::move(item));
    }
    return;
  }
  SerializeCount(stream, static_cast<int32_t>(items.size()));
  for (Variant& item : items) item.Serialize(stream);
}
}  // namespace

void ScriptVector::Serialize(ByteStream& stream) {
  // Reading replaces all elements, so the cut comes before the first is cleared. Writing leaves
  // the lifeline alone.
  if (stream.IsReading()) lifeline_.Cut();
  SerializeSequence(stream, items_);
}

// ---------------------------------------------------------------------------
// ScriptList

ScriptList& ScriptList::operator=(const ScriptList& other) {
  if (this == &other) return *this;
  Elements copy(other.items_);
  // The cursor's remembered place belongs to the elements that are swapped out and destroyed on
  // return, so it has to be forgotten first.
  cursor_.Forget();
  items_.swap(copy);
  return *this;
}

const Variant* ScriptList::At(int i) const {
  if (i < 0 || i >= Size()) return nullptr;
  // Keeps the cursor up to date even though the method is const. The range test above must stay in
  // front, as the search is given only positions that exist.
  return &*cursor_.Find(items_, i, Size());
}

void ScriptList::Serialize(ByteStream& stream) {
  if (stream.IsReading()) cursor_.Forget();
  SerializeSequence(stream, items_);
}

// ---------------------------------------------------------------------------
// ScriptSet

ScriptSet& ScriptSet::operator=(const ScriptSet& other) {
  if (this == &other) return *this;
  Elements copy(other.items_);
  cursor_.Forget();
  // The index, like the cursor, refers to the old elements and would point at destroyed ones after
  // the swap.
  index_.Drop();
  items_.swap(copy);
  return *this;
}

ScriptSet::Elements::const_iterator ScriptSet::FindText(const std::string& text) const {
  // The index may decline, and then the tree is searched with a TextKey, which spares building a
  // Variant for the look-up. Both ways answer a missing text with end(), so callers need not know
  // which one ran.
  if (const auto* index = index_.Use(items_)) {
    const auto* at = index->Find(text, HashText(text));
    return at != nullptr ? *at : items_.end();
  }
  return items_.find(TextKey{text});
}

ScriptSet::Elements::const_iterator ScriptSet::Locate(const Variant& value) const {
  if (value.Kind() == TypeKind::String) return FindText(value.Text());
  return items_.find(value);
}

bool ScriptSet::Insert(const Variant& value) {
  // Made before it is known whether the value is already present, so a duplicate is checked as if
  // it added an element.
  CheckContainerGrowth(static_cast<int64_t>(items_.size()) + 1, value);
  Elements::const_iterator at;
  // With "b" and "d" held, "e" lies past the last element and takes the other branch after one
  // comparison, while "c" lies before it and asks the index first, which spares a tree search when
  // the text is already there.
  if (value.Kind() == TypeKind::String && index_.Made() != nullptr && !items_.empty() &&
      !KeyOrder()(*std::prev(items_.end()), value)) {
    // Not past the last element, with an index (made by look-ups): the
    // index answers whether it is there; the tree's own search places a
    // new one.
    if (FindText(value.Text()) != items_.end()) return false;
    at = items_.insert(items_.end(), value);  // the end checked first, then a search
  } else {
    // Past the last element (elements added in ascending order) at the end
    // after one comparison, else where the tree's search puts it.
    const size_t before = items_.size();
    at = items_.insert(items_.end(), value);
    // A hinted insert gives back the element already there when the value is a duplicate, so only
    // the unchanged size tells the two cases apart.
    if (items_.size() == before) return false;
  }
  CursorAdded(at);
  index_.Added(at);
  return true;
}

void ScriptSet::Erase(const Variant& value) {
  const auto at = Locate(value);
  if (at == items_.end()) return;
  // Cursor and index are told while the iterator is still valid. The index also gets the number of
  // elements that will remain.
  CursorRemoving(at);
  index_.Removing(at, items_.size() - 1);
  items_.erase(at);
}

const Variant* ScriptSet::At(int i) const {
  if (i < 0 || i >= Size()) return nullptr;
  return &*cursor_.Find(items_, i, Size());
}

void ScriptSet::RemoveAt(int i) {
  if (i < 0 || i >= Size()) return;
  auto at = cursor_.Find(items_, i, Size());
  index_.Removing(at, items_.size() - 1);
  at = items_.erase(at);
  // The element after it takes its position.
  if (at != items_.end()) {
    // Removing position 2 of five moves the old element 3 to position 2. Keeping it there lets a
    // loop that removes at the same index go on without a new search.
    cursor_.Keep(i, at);
  } else {
    cursor_.Forget();
  }
}

bool ScriptSet::InsertText(const std::string& text, Elements::node_type& textSpare) {
  // The index (when made) answers whether it is there; the tree's own
  // search (at the end after one comparison, for ascending inserts) finds
  // an equal element or places the new one, its entry made only then.
  const uint64_t hash = index_.Prefetch(text);
  if (const auto* index = index_.Made()) {
    if (index->Find(text, hash) != nullptr) return false;
  }
  const size_t before = items_.size();
  Elements::const_iterator at;
  if (textSpare.empty()) {
    at = items_.insert(items_.end(), MakeStringValue(text));
  } else {
    // The key may be changed here only because the spare entry is outside the tree. Altering an
    // element that is still in it would break the order.
    RewriteText(textSpare.value().MutableText(), text);
    // If an equal text is present after all, the entry stays in textSpare with its rewritten text
    // and can be used again.
    at = items_.insert(items_.end(), std::move(textSpare));
  }
  if (items_.size() == before) return false;
  CursorAdded(at);
  if (hash != 0) index_.AddedText(at, hash);
  return true;
}

void ScriptSet::RemoveAt(int i, Elements::node_type& spare, Elements::node_type& textSpare) {
  if (i < 0 || i >= Size()) return;
  const auto at = cursor_.Find(items_, i, Size());
  // Taken before the element is extracted, since afterwards its iterator no longer leads to a
  // neighbour.
  const auto next = After(at);
  // The kind decides where the entry goes: plain numbers and plain texts are kept in separate
  // spares for a later insertion, and any other element is destroyed. What a spare held before is
  // released by the assignment.
  if (IsPlainNumber(*at)) {
    index_.Removing(at, items_.size() - 1);
    spare = items_.extract(at);
  } else if (at->IsPlainText()) {
    index_.Leaving(at, items_.size() - 1);
    textSpare = items_.extract(at);
  } else {
    index_.Removing(at, items_.size() - 1);
    items_.erase(at);
  }
  if (next != items_.end()) {
    cursor_.Keep(i, next);
  } else {
    cursor_.Forget();
  }
}

void ScriptSet::Clear(Elements::node_type& spare, Elements::node_type& textSpare) {
  // Keeps the entry of a set that holds exactly one plain text, so that filling it again can reuse
  // the memory. Every other case goes to the overload with one spare.
  if (items_.size() == 1 && items_.begin()->IsPlainText()) {
    cursor_.Forget();
    index_.Drop();
    textSpare = items_.extract(items_.begin());
    return;
  }
  Clear(spare);
}

void ScriptSet::Serialize(ByteStream& stream) {
  if (stream.IsReading()) {
    // Both aids are reset before the elements go, as they would otherwise refer to destroyed
    // entries while the new ones are loaded.
    cursor_.Forget();
    index_.Drop();
    items_.clear();
    const int32_t count = SerializeCount(stream, 0);
    for (int32_t i = 0; i < count; ++i) {
      Variant item;
      item.Serialize(stream);
      // A saved set comes in order: each goes at the end without a search
      // (the hint is checked; a duplicate is dropped).
      items_.insert(items_.end(), std::move(item));
    }
    return;
  }
  SerializeCount(stream, Size());
  // Elements of a set are const, but Serialize is one function for both directions and so not
  // const. The cast is for writing only: a changed element would break the order.
  for (const Variant& item : items_) const_cast<Variant&>(item).Serialize(stream);
}

// ---------------------------------------------------------------------------
// ScriptMap

ScriptMap& ScriptMap::operator=(const ScriptMap& other) {
  if (this == &other) return *this;
  Entries copy(other.entries_);
  // The same order as in ScriptSet: copy, reset cursor and index, then swap.
  cursor_.Forget();
  index_.Drop();
  entries_.swap(copy);
  return *this;
}

ScriptMap::Entries::const_iterator ScriptMap::SearchText(const std::string& text, Entries::const_iterator* hint) const {
  if (index_.Use(entries_) != nullptr) return FindText(text, hint);
  const TextKey key{text};
  // Finds the first key that is not less than the text, which is a match if the text is not less
  // than it either. With keys "a" and "c" a search for "b" stops at "c", which does not match but
  // is the right hint for inserting "b".
  const auto it = entries_.lower_bound(key);
  if (it != entries_.end() && !KeyOrder()(key, it->first)) return it;
  // The hint is set only on a miss. After a hit it keeps its earlier content and must not be used.
  if (hint != nullptr) *hint = it;
  return entries_.end();
}

ScriptMap::Entries::const_iterator ScriptMap::Locate(const Variant& key, Entries::const_iterator* hint) const {
  if (key.Kind() == TypeKind::String) {
    // Past the last key, for an insert: the end, without a look-up.
    if (hint != nullptr && PastLastText(key.Text())) {
      *hint = entries_.end();
      return entries_.end();
    }
    return FindText(key.Text(), hint);
  }
  // Past the last key (keys stored in ascending order, as counters and ids
  // come): the place is the end, without a search.
  if (!entries_.empty() && KeyOrder()(std::prev(entries_.end())->first, key)) {
    if (hint != nullptr) *hint = entries_.end();
    return entries_.end();
  }
  const auto it = entries_.lower_bound(key);
  if (it != entries_.end() && !KeyOrder()(key, it->first)) return it;
  if (hint != nullptr) *hint = it;
  return entries_.end();
}

template <typename Key>
void ScriptMap::EmplaceAt(Entries::const_iterator hint, Key&& key, const Variant& value) {
  // Key and value are both checked before the entry is made, so a refusal leaves the map
  // unchanged.
  CheckContainerGrowth(static_cast<int64_t>(entries_.size()) + 1, key);
  CheckStored(value);
  const size_t before = entries_.size();
  // (The value copied: a key present after all drops the entry made, and
  // takes the value. try_emplace would search twice, at the hint and at
  // the place it finds.)
  const auto it = entries_.emplace_hint(hint, std::forward<Key>(key), value);
  if (entries_.size() == before) {
    // The iterator names the entry that was already there. Its value is replaced and its place
    // stays, so cursor and index need not be told.
    Variant copy(value);
    it->second.Swap(copy);
    return;
  }
  CursorAdded(it);
  index_.Added(it);
}

// A hint only says where to start: a poor one costs a search but cannot put the key out of order.
void ScriptMap::InsertAt(Entries::const_iterator hint, const Variant& key, const Variant& value) {
  EmplaceAt(hint, key, value);
}

void ScriptMap::InsertTextAt(Entries::const_iterator hint, const std::string& text, const Variant& value) {
  EmplaceAt(hint, MakeStringValue(text), value);
}

void ScriptMap::Insert(const Variant& key, const Variant& value) {
  Entries::const_iterator hint;
  const auto it = Locate(key, &hint);
  if (it != entries_.end()) {
    // The number of entries stays the same here, so only the new value is checked.
    CheckStored(value);
    // Copied before the swap because the new value may be part of the one it replaces. The old
    // value is destroyed with the local.
    Variant copy(value);
    const_cast<Variant&>(it->second).Swap(copy);
    return;
  }
  InsertAt(hint, key, value);
}

// A missing key is added with an empty value, so even a mere read through this operator can grow
// the map. Find or Locate look without adding.
Variant& ScriptMap::operator[](const Variant& key) {
  Entries::const_iterator hint;
  const auto it = Locate(key, &hint);
  if (it != entries_.end()) return const_cast<Variant&>(it->second);
  CheckContainerGrowth(static_cast<int64_t>(entries_.size()) + 1, key);
  // The pair is built in place, the key from its argument and the value from none, so no temporary
  // value is made and moved.
  const auto at = entries_.emplace_hint(hint, std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
  CursorAdded(at);
  index_.Added(at);
  return at->second;
}

void ScriptMap::Erase(const Variant& key) {
  const auto at = Locate(key);
  if (at == entries_.end()) return;
  CursorRemoving(at);
  index_.Removing(at, entries_.size() - 1);
  entries_.erase(at);
}

// The iterator must name an entry, not end(). The returned one follows the erased entry, which
// lets a caller go on through the map while erasing.
ScriptMap::Entries::const_iterator ScriptMap::EraseAt(Entries::const_iterator at) {
  CursorRemoving(at);
  index_.Removing(at, entries_.size() - 1);
  return entries_.erase(at);
}

ScriptMap::Entries::const_iterator ScriptMap::InsertTextPlainAt(Entries::const_iterator hint,
                                                                       const std::string& text, int32_t kind,
                                                                       uint64_t raw, Entries::node_type& textSpare) {
  const uint64_t hash = index_.Prefetch(text);
  const size_t before = entries_.size();
  Entries::const_iterator at;
  if (textSpare.empty()) {
    at = entries_.emplace_hint(hint, std::piecewise_construct, std::forward_as_tuple(MakeStringValue(text)),
                               std::forward_as_tuple(Variant::PlainTag{}, kind, raw));
  } else {
    // Key and value are both remade while the entry is outside the tree, so the insertion below
    // places it by its new key.
    RewriteText(textSpare.key().MutableText(), text);
    RemakePlain(textSpare.mapped(), kind, raw);
    at = entries_.insert(hint, std::move(textSpare));
  }
  // When this answers true no entry counts as new, and the cursor and index are not told of an
  // addition.
  if (TookPresent(at, before, kind, raw)) return at;
  CursorAdded(at);
  if (hash != 0) index_.AddedText(at, hash);
  return at;
}

ScriptMap::Entries::const_iterator ScriptMap::EraseTextAt(Entries::const_iterator at,
                                                                 Entries::node_type& textSpare) {
  // Only a plain text key with a plain number is worth keeping, because that is the form
  // InsertTextPlainAt rewrites. Other entries are erased as usual and leave textSpare alone.
  if (!at->first.IsPlainText() || !IsPlainNumber(at->second)) return EraseAt(at);
  CursorRemoving(at);
  index_.Leaving(at, entries_.size() - 1);
  // The successor has to be found before the extraction, which takes the entry out of the tree.
  const auto next = After(at);
  textSpare = entries_.extract(at);
  return next;
}

void ScriptMap::Clear(Entries::node_type& spare, Entries::node_type& textSpare) {
  // The single entry must have the same form that EraseTextAt keeps. All other maps are cleared by
  // the overload with one spare.
  if (entries_.size() == 1 && entries_.begin()->first.IsPlainText() && IsPlainNumber(entries_.begin()->second)) {
    cursor_.Forget();
    index_.Drop();
    textSpare = entries_.extract(entries_.begin());
    return;
  }
  Clear(spare);
}

ScriptMap::Entries::const_iterator ScriptMap::EntryAt(int i) const {
  // Positions count in key order. One outside the range gives end(), which callers have to test
  // before they read the entry.
  if (i < 0 || i >= Size()) return entries_.end();
  return cursor_.Find(entries_, i, Size());
}

void ScriptMap::Serialize(ByteStream& stream) {
  if (stream.IsReading()) {
    cursor_.Forget();
    index_.Drop();
    entries_.clear();
    const int32_t count = SerializeCount(stream, 0);
    for (int32_t i = 0; i < count; ++i) {
      Variant key;
      Variant value;
      key.Serialize(stream);
      value.Serialize(stream);
      // A saved map comes in key order: each pair goes at the end without a
      // search. A later pair with an equivalent key replaces the earlier
      // value.
      if (entries_.empty() || KeyOrder()(std::prev(entries_.end())->first, key)) {
        entries_.emplace_hint(entries_.end(), std::move(key), std::move(value));
        continue;
      }
      // Reached when a key is not past the last one, by a repeated or an unordered record. For the
      // pairs 1=a, 1=b the map ends with b, whereas a set drops the later duplicate.
      auto it = entries_.find(key);
      if (it != entries_.end()) {
        it->second.Swap(value);
      } else {
        entries_.emplace(std::move(key), std::move(value));
      }
    }
    return;
  }
  SerializeCount(stream, Size());
  for (auto& entry : entries_) {
    // The key is cast for writing only, as in ScriptSet. The value is not const in a map and needs
    // no cast.
    const_cast<Variant&>(entry.first).Serialize(stream);
    entry.second.Serialize(stream);
  }
}

// ---------------------------------------------------------------------------
// Methods

namespace {

TypeSpec SubTypeOf(const TypeSpec* container, int i) {
  // A container without a declared sub-type at this index falls back to the variant kind: index 1
  // on a type with one sub-type gives variant.
  if (container == nullptr || container->SubTypeCount() <= i) return TypeSpec(TypeKind::Variant);
  TypeSpec t = container->SubType(i);
  t.SetLvalueMark(false);
  return t;
}

using Args = std::vector<TypeSpec>;
using Values = std::vector<Variant>;

// Method builders: the argument shape decides the checker.
std::unique_ptr<NativeFunction> NoArgs(TypeSpec (*result)(const TypeSpec*),
                                       Variant (*call)(void*, const Values&)) {
  return std::make_unique<LambdaFunction>(
      [result](const Args& args, const TypeSpec* target) {
        CheckArgumentKindList(args, {});
        return result(target);
      },
      false, call);
}

std::unique_ptr<NativeFunction> IntArg(TypeSpec (*result)(const TypeSpec*), Variant (*call)(void*, const Values&)) {
  return std::make_unique<LambdaFunction>(
      [result](const Args& args, const TypeSpec* target) {
        CheckArgumentKindList(args, {TypeKind::Int});
        return result(target);
      },
      false, call);
}

// Arguments of the container's own sub-types (indexes into the type).
std::unique_ptr<NativeFunction> TypedArgs(std::initializer_list<int> subTypes, TypeSpec (*result)(const TypeSpec*),
                                          Variant (*call)(void*, const Values&)) {
  // The indexes are copied because the checker outlives the list passed in.
  std::vector<int> indexes(subTypes);
  return std::make_unique<LambdaFunction>(
      [indexes, result](const Args& args, const TypeSpec* target) {
        // The types are looked up at each check, not at registration, because one registry serves
        // containers of every element type. For a map from string to int, "insert" with indexes 0
        // and 1 asks for a string and an int.
        if (indexes.size() == 1) {
          CheckArgumentTypes(args, {SubTypeOf(target, indexes[0])});
        } else {
          CheckArgumentTypes(args, {SubTypeOf(target, indexes[0]), SubTypeOf(target, indexes[1])});
        }
        return result(target);
      },
      false, call);
}

TypeSpec ResultInt(const TypeSpec*) { return TypeSpec(TypeKind::Int); }
TypeSpec ResultBool(const TypeSpec*) { return TypeSpec(TypeKind::Bool); }
TypeSpec ResultVoid(const TypeSpec*) { return TypeSpec(TypeKind::Void); }
// Sub-type 0 is the element of a list, set or vector and the key of a map. Sub-type 1 is a map's
// value.
TypeSpec ResultElement(const TypeSpec* t) { return SubTypeOf(t, 0); }
TypeSpec ResultValue(const TypeSpec* t) { return SubTypeOf(t, 1); }

// These casts adjust nothing, so each owner must be the address of exactly that container class,
// which holds as long as a registry is invoked only with its own kind.
ScriptList& L(void* owner) { return *static_cast<ScriptList*>(owner); }
ScriptMap& M(void* owner) { return *static_cast<ScriptMap*>(owner); }
ScriptSet& S(void* owner) { return *static_cast<ScriptSet*>(owner); }
ScriptVector& V(void* owner) { return *static_cast<ScriptVector*>(owner); }

// A copy of the element, or the element type's default when there is none.
Variant CopyOr(const Variant* item, const ScriptContainer& c, int subType) {
  // For the elements 10, 20 position 2 finds nothing, so the script gets the element type's
  // default and no error. The copy keeps the result independent of later changes to the container.
  return item != nullptr ? Variant(*item) : c.FallbackElement(subType);
}

void RegisterListMethods(FunctionMap& r) {
  r.Add("size", NoArgs(ResultInt, [](void* o, const Values&) { return MakeIntValue(L(o).Size()); }));
  r.Add("push_front", TypedArgs({0}, ResultVoid, [](void* o, const Values& a) {
          L(o).PushFront(a[0]);
          return MakeVoidValue();
        }));
  r.Add("push_back", TypedArgs({0}, ResultVoid, [](void* o, const Values& a) {
          L(o).PushBack(a[0]);
          return MakeVoidValue();
        }));
  r.Add("pop_front", NoArgs(ResultVoid, [](void* o, const Values&) {
          L(o).PopFront();
          return MakeVoidValue();
        }));
  r.Add("pop_back", NoArgs(ResultVoid, [](void* o, const Values&) {
          L(o).PopBack();
          return MakeVoidValue();
        }));
  r.Add("at", IntArg(ResultElement, [](void* o, const Values& a) {
          return CopyOr(L(o).At(a[0].IntValue()), L(o), 0);
        }));
  r.Add("front", NoArgs(ResultElement, [](void* o, const Values&) { return CopyOr(L(o).At(0), L(o), 0); }));
  // On an empty list the position is 0 - 1 = -1, which At rejects, so the default comes back
  // without a special case.
  r.Add("back", NoArgs(ResultElement, [](void* o, const Values&) {
          return CopyOr(L(o).At(L(o).Size() - 1), L(o), 0);
        }));
  r.Add("erace", IntArg(ResultVoid, [](void* o, const Values& a) {
          L(o).RemoveAt(a[0].IntValue());
          return MakeVoidValue();
        }));
  r.Add("clear", NoArgs(ResultVoid, [](void* o, const Values&) {
          L(o).Clear();
          return MakeVoidValue();
        }));
}

void RegisterMapMethods(FunctionMap& r) {
  r.Add("size", NoArgs(ResultInt, [](void* o, const Values&) { return MakeIntValue(M(o).Size()); }));
  r.Add("insert", TypedArgs({0, 1}, ResultVoid, [](void* o, const Values& a) {
          M(o).Insert(a[0], a[1]);
          return MakeVoidValue();
        }));
  r.Add("at", TypedArgs({0}, ResultValue, [](void* o, const Values& a) {
          const Variant* v = M(o).Find(a[0]);
          // Unlike "key" and "value", which answer a bad position with a default, a missing key is
          // an error here. Scripts can ask "IsExist" first.
          if (v == nullptr) ReportInternalError(kSourceContainers, kLineMapAtMissing);
          return Variant(*v);
        }));
  r.Add("key", IntArg(ResultElement, [](void* o, const Values& a) {
          auto it = M(o).EntryAt(a[0].IntValue());
          // The end test must come before the entry is read, since an invalid position gives
          // end().
          return it != M(o).Items().end() ? Variant(it->first) : M(o).FallbackElement(0);
        }));
  r.Add("value", IntArg(ResultValue, [](void* o, const Values& a) {
          auto it = M(o).EntryAt(a[0].IntValue());
          return it != M(o).Items().end() ? Variant(it->second) : M(o).FallbackElement(1);
        }));
  // Takes a key, while the method of the same name on lists and sets takes a position.
  r.Add("erace", TypedArgs({0}, ResultVoid, [](void* o, const Values& a) {
          M(o).Erase(a[0]);
          return MakeVoidValue();
        }));
  r.Add("clear", NoArgs(ResultVoid, [](void* o, const Values&) {
          M(o).Clear();
          return MakeVoidValue();
        }));
  r.Add("IsExist", TypedArgs({0}, ResultBool, [](void* o, const Values& a) {
          return MakeBoolValue(M(o).Contains(a[0]));
        }));
}

void RegisterSetMethods(FunctionMap& r) {
  r.Add("size", NoArgs(ResultInt, [](void* o, const Values&) { return MakeIntValue(S(o).Size()); }));
  r.Add("insert", TypedArgs({0}, ResultVoid, [](void* o, const Values& a) {
          S(o).Insert(a[0]);
          return MakeVoidValue();
        }));
  r.Add("at", IntArg(ResultElement, [](void* o, const Values& a) {
          return CopyOr(S(o).At(a[0].IntValue()), S(o), 0);
        }));
  // Removes by position in ascending order, not by value: with 5 and 9 held, an argument of 0
  // removes 5.
  r.Add("erace", IntArg(ResultVoid, [](void* o, const Values& a) {
          S(o).RemoveAt(a[0].IntValue());
          return MakeVoidValue();
        }));
  r.Add("clear", NoArgs(ResultVoid, [](void* o, const Values&) {
          S(o).Clear();
          return MakeVoidValue();
        }));
  r.Add("IsExist", TypedArgs({0}, ResultBool, [](void* o, const Values& a) {
          return MakeBoolValue(S(o).Contains(a[0]));
        }));
}

void RegisterVectorMethods(FunctionMap& r) {
  r.Add("size", NoArgs(ResultInt, [](void* o, const Values&) { return MakeIntValue(V(o).Size()); }));
  // New places take the element type's default (a vector of string grows
  // with empty strings), not the int 0 whatever the element type.
  r.Add("resize", IntArg(ResultVoid, [](void* o, const Values& a) {
          Variant fill = V(o).FallbackElement(0);
          // A vector without a declared element type has no default to offer, so its new places
          // become int 0 and not empty values.
          if (fill.Kind() == TypeKind::None) fill = MakeIntValue(0);
          V(o).Resize(a[0].IntValue(), fill);
          return MakeVoidValue();
        }));
  r.Add("push_back", TypedArgs({0}, ResultVoid, [](void* o, const Values& a) {
          V(o).PushBack(a[0]);
          return MakeVoidValue();
        }));
  r.Add("clear", NoArgs(ResultVoid, [](void* o, const Values&) {
          V(o).Clear();
          return MakeVoidValue();
        }));
}

}  // namespace

// Each of the four registries is filled on its first use and then shared by the check and Invoke
// functions below, so a method that passes the check is looked up in the same table when it runs.
FunctionMap& ListMethodRegistry() {
  static FunctionMap registry(RegisterListMethods);
  return registry;
}
FunctionMap& MapMethodRegistry() {
  static FunctionMap registry(RegisterMapMethods);
  return registry;
}
FunctionMap& SetMethodRegistry() {
  static FunctionMap registry(RegisterSetMethods);
  return registry;
}
FunctionMap& VectorMethodRegistry() {
  static FunctionMap registry(RegisterVectorMethods);
  return registry;
}

TypeSpec& CheckListMethod(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes,
                          const TypeSpec& containerType) {
  // The container's type goes along as the target, from which the checkers take the element, key
  // and value types.
  return ListMethodRegistry().Check(result, name, argTypes, &containerType);
}
TypeSpec& CheckMapMethod(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes,
                         const TypeSpec& containerType) {
  return MapMethodRegistry().Check(result, name, argTypes, &containerType);
}
TypeSpec& CheckSetMethod(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes,
                         const TypeSpec& containerType) {
  return SetMethodRegistry().Check(result, name, argTypes, &containerType);
}
TypeSpec& CheckVectorMethod(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes,
                            const TypeSpec& containerType) {
  return VectorMethodRegistry().Check(result, name, argTypes, &containerType);
}

// The object passes itself as the owner, which the registered functions cast back to this very
// class.
void ScriptList::Invoke(Variant& result, const CallRecord& call) { ListMethodRegistry().Invoke(result, this, call); }
void ScriptMap::Invoke(Variant& result, const CallRecord& call) { MapMethodRegistry().Invoke(result, this, call); }
void ScriptSet::Invoke(Variant& result, const CallRecord& call) { SetMethodRegistry().Invoke(result, this, call); }
void ScriptVector::Invoke(Variant& result, const CallRecord& call) {
  VectorMethodRegistry().Invoke(result, this, call);
}
