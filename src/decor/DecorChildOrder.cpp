// What a decor keeps of its children for the frame: the lists of the
// children a walk must visit and the index of the screen rectangles of
// those it may pass by.
#include <algorithm>

#include "decor/Decor.h"
#include "decor/SameTransform.h"

namespace {
bool Meets(const RectI& r, const std::vector<RectI>& rects) {
  for (const RectI& f : rects)
    if (r.left < f.right && f.left < r.right && r.top < f.bottom && f.top < r.bottom) return true;
  return false;
}

// The buckets from lo to hi (inclusive) along one axis at a shift.
void CellSpan(int32_t lo, int32_t hiExclusive, int shift, int64_t& c0, int64_t& c1) {
  c0 = static_cast<int64_t>(lo) >> shift;
  c1 = (static_cast<int64_t>(hiExclusive) - 1) >> shift;
}
}  // namespace

// ---- The bounds index ----

uint64_t DecorBoundsIndex::Key(int level, int64_t cx, int64_t cy) {
  // At the smallest shift a 32-bit coordinate gives a bucket number of 27
  // bits with its sign: 29 bits each keep every bucket apart.
  constexpr uint64_t kMask = (uint64_t{1} << 29) - 1;
  return static_cast<uint64_t>(level) << 58 | (static_cast<uint64_t>(cx) & kMask) << 29 |
         (static_cast<uint64_t>(cy) & kMask);
}

bool DecorBoundsIndex::Contains(const Decor* d) const {
  return d->indexPlace_.count != 0 || d->indexPlace_.waiting != DecorIndexPlace::kNone;
}

void DecorBoundsIndex::Insert(Decor* d, const RectI& bounds) {
  DecorIndexPlace& place = d->indexPlace_;
  place.bounds = bounds;
  place.count = 0;
  // Reports of another index's queries say nothing here.
  place.seen = 0;
  place.waiting = static_cast<uint32_t>(waiting_.size());
  waiting_.push_back(d);
  ++size_;
  UnionRectInto(extent_, extent_, bounds);
}

void DecorBoundsIndex::Flush() {
  for (Decor* d : waiting_) {
    DecorIndexPlace& place = d->indexPlace_;
    place.waiting = DecorIndexPlace::kNone;
    const RectI& bounds = place.bounds;
    int level = 0;
    int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (; level < kLevels; ++level) {
      CellSpan(bounds.left, bounds.right, Shift(level), x0, x1);
      CellSpan(bounds.top, bounds.bottom, Shift(level), y0, y1);
      if (x1 - x0 <= 1 && y1 - y0 <= 1) break;
    }
    // (At the last size a bucket is 2^33 pixels wide: every rectangle spans
    // two at most.)
    for (int64_t cy = y0; cy <= y1; ++cy) {
      for (int64_t cx = x0; cx <= x1; ++cx) {
        const uint64_t key = Key(level, cx, cy);
        std::vector<Item>& bucket = buckets_[key];
        if (bucket.empty()) ++levelBuckets_[level];
        place.keys[place.count] = key;
        place.positions[place.count] = static_cast<uint32_t>(bucket.size());
        ++place.count;
        bucket.push_back(Item{bounds, d});
      }
    }
    ++levelItems_[level];
  }
  waiting_.clear();
}

void DecorBoundsIndex::Remove(Decor* d) {
  DecorIndexPlace& place = d->indexPlace_;
  if (place.waiting != DecorIndexPlace::kNone) {
    Decor* last = waiting_.back();
    waiting_[place.waiting] = last;
    last->indexPlace_.waiting = place.waiting;
    waiting_.pop_back();
    place.waiting = DecorIndexPlace::kNone;
    --size_;
    return;
  }
  if (place.count == 0) return;
  const int level = static_cast<int>(place.keys[0] >> 58);
  for (uint8_t i = 0; i < place.count; ++i) {
    auto it = buckets_.find(place.keys[i]);
    std::vector<Item>& bucket = it->second;
    const uint32_t at = place.positions[i];
    if (at + 1 != bucket.size()) {
      // The last item takes the freed place: its own record follows.
      bucket[at] = bucket.back();
      DecorIndexPlace& moved = bucket[at].decor->indexPlace_;
      for (uint8_t k = 0; k < moved.count; ++k) {
        if (moved.keys[k] == place.keys[i]) {
          moved.positions[k] = at;
          break;
        }
      }
    }
    bucket.pop_back();
    if (bucket.empty()) {
      buckets_.erase(it);
      --levelBuckets_[level];
    }
  }
  place.count = 0;
  --levelItems_[level];
  --size_;
}

void DecorBoundsIndex::Clear() {
  for (auto& [key, bucket] : buckets_)
    for (const Item& item : bucket) item.decor->indexPlace_.count = 0;
  for (Decor* d : waiting_) d->indexPlace_.waiting = DecorIndexPlace::kNone;
  buckets_.clear();
  waiting_.clear();
  std::fill(std::begin(levelItems_), std::end(levelItems_), size_t{0});
  std::fill(std::begin(levelBuckets_), std::end(levelBuckets_), size_t{0});
  size_ = 0;
  extent_ = RectI();
}

void DecorBoundsIndex::Report(const std::vector<Item>& bucket, const std::vector<RectI>& rects,
                              std::vector<Decor*>& out) {
  for (const Item& item : bucket) {
    if (!Meets(item.bounds, rects)) continue;
    DecorIndexPlace& place = item.decor->indexPlace_;
    if (place.seen == stamp_) continue;
    place.seen = stamp_;
    out.push_back(item.decor);
  }
}

void DecorBoundsIndex::Query(const std::vector<RectI>& rects, std::vector<Decor*>& out) {
  if (size_ == 0 || rects.empty()) return;
  Flush();
  ++stamp_;
  for (int level = 0; level < kLevels; ++level) {
    if (levelItems_[level] == 0) continue;
    const int shift = Shift(level);
    // Rectangles that touch more buckets than the size holds are answered
    // by one pass over the buckets of that size.
    size_t cells = 0;
    for (const RectI& r : rects) {
      if (r.IsEmpty()) continue;
      int64_t x0, x1, y0, y1;
      CellSpan(r.left, r.right, shift, x0, x1);
      CellSpan(r.top, r.bottom, shift, y0, y1);
      cells += static_cast<size_t>((x1 - x0 + 1) * (y1 - y0 + 1));
      if (cells > 2 * levelBuckets_[level] + 16) break;
    }
    if (cells > 2 * levelBuckets_[level] + 16) {
      for (const auto& [key, bucket] : buckets_)
        if (static_cast<int>(key >> 58) == level) Report(bucket, rects, out);
      continue;
    }
    for (const RectI& r : rects) {
      if (r.IsEmpty()) continue;
      int64_t x0, x1, y0, y1;
      CellSpan(r.left, r.right, shift, x0, x1);
      CellSpan(r.top, r.bottom, shift, y0, y1);
      for (int64_t cy = y0; cy <= y1; ++cy) {
        for (int64_t cx = x0; cx <= x1; ++cx) {
          auto it = buckets_.find(Key(level, cx, cy));
          if (it != buckets_.end()) Report(it->second, rects, out);
        }
      }
    }
  }
}

// ---- The lists ----

bool DecorChildOrder::InList(List list, const Decor* d) const { return d->listSlots_[list] != Decor::kNoSlot; }

void DecorChildOrder::ListAdd(List list, Decor* d) {
  uint32_t& slot = d->listSlots_[list];
  if (slot != Decor::kNoSlot) return;
  slot = static_cast<uint32_t>(lists_[list].size());
  lists_[list].push_back(d);
}

void DecorChildOrder::ListRemove(List list, Decor* d) {
  uint32_t& slot = d->listSlots_[list];
  if (slot == Decor::kNoSlot) return;
  std::vector<Decor*>& items = lists_[list];
  Decor* last = items.back();
  items[slot] = last;
  last->listSlots_[list] = slot;
  items.pop_back();
  slot = Decor::kNoSlot;
}

void DecorChildOrder::ListClear(List list) {
  for (Decor* d : lists_[list]) d->listSlots_[list] = Decor::kNoSlot;
  lists_[list].clear();
}

void DecorChildOrder::Gather(std::vector<Decor*>& out, List a, int b) const {
  out.assign(lists_[a].begin(), lists_[a].end());
  if (b < 0) return;
  for (Decor* d : lists_[b])
    if (!InList(a, d)) out.push_back(d);
}

const std::vector<Decor*>& DecorChildOrder::Flat() const {
  if (!flatValid_) {
    flat_.assign(set_.begin(), set_.end());
    flatValid_ = true;
  }
  return flat_;
}

void DecorChildOrder::Arrange(std::vector<Decor*>& v, bool frontFirst) const {
  // A sort costs some k log k comparisons of two decors, the pass one step
  // per child.
  if (v.size() <= set_.size() / 8) {
    if (frontFirst) {
      std::sort(v.begin(), v.end(), [](const Decor* a, const Decor* b) { return DecorDepthLess()(b, a); });
    } else {
      std::sort(v.begin(), v.end(), DecorDepthLess());
    }
    return;
  }
  const std::vector<Decor*>& flat = Flat();
  if (v.size() == flat.size()) {
    // Every child (each is there once).
    if (frontFirst) {
      v.assign(flat.rbegin(), flat.rend());
    } else {
      v = flat;
    }
    return;
  }
  // One mark for all orders: a child carried to another parent never
  // carries a mark that counts there.
  static uint64_t mark = 0;
  ++mark;
  for (Decor* d : v) d->arrangeMark_ = mark;
  v.clear();
  if (frontFirst) {
    for (size_t i = flat.size(); i-- > 0;)
      if (flat[i]->arrangeMark_ == mark) v.push_back(flat[i]);
  } else {
    for (Decor* d : flat)
      if (d->arrangeMark_ == mark) v.push_back(d);
  }
}

void DecorChildOrder::Ordered(std::vector<Decor*>& out, List a, int b, bool frontFirst) const {
  if (lists_[a].size() == set_.size()) {
    // Every child is in list a: no need to look at any.
    const std::vector<Decor*>& flat = Flat();
    if (frontFirst) {
      out.assign(flat.rbegin(), flat.rend());
    } else {
      out = flat;
    }
    return;
  }
  Gather(out, a, b);
  Arrange(out, frontFirst);
}

void DecorChildOrder::Track(Decor* d) {
  Forget(d);
  if (d->treePending_) ListAdd(kPending, d);
  if (d->SpecialInSubtree() != 0) ListAdd(kSpecial, d);
  if (d->regionsInTree_) ListAdd(kRegioned, d);
}

void DecorChildOrder::Untrack(Decor* d) {
  for (int list = 0; list < kListCount; ++list) ListRemove(static_cast<List>(list), d);
  index_.Remove(d);
}

void DecorChildOrder::UntrackAll() {
  for (int list = 0; list < kListCount; ++list) ListClear(static_cast<List>(list));
  index_.Clear();
}

void DecorChildOrder::Forget(Decor* d) {
  // Before the first walk (and after a new transform) every child is
  // visited anyway: Prepare makes the lists then.
  if (!summaryTValid_) return;
  ListAdd(kCollect, d);
  ListAdd(kAssign, d);
  index_.Remove(d);
}

void DecorChildOrder::Prepare(const Transform2D& t) {
  if (summaryTValid_ && SameTransform(t, summaryT_)) return;
  // Every member of the two lists is a child in the order: giving every
  // child its place anew replaces them.
  if (index_.Size() != 0) index_.Clear();
  const std::vector<Decor*>& flat = Flat();
  for (List list : {kCollect, kAssign}) {
    lists_[list] = flat;
    for (size_t i = 0; i < flat.size(); ++i) flat[i]->listSlots_[list] = static_cast<uint32_t>(i);
  }
  summaryT_ = t;
  summaryTValid_ = true;
}

void DecorChildOrder::AssignVisits(const std::vector<RectI>& rects, std::vector<Decor*>& out) {
  if (index_.Size() == 0) {
    Ordered(out, kAssign, -1, true);
    return;
  }
  if (set_.size() <= 64) {
    // A few children: one pass asks each, as cheap as the buckets.
    const std::vector<Decor*>& flat = Flat();
    out.clear();
    for (size_t i = flat.size(); i-- > 0;) {
      Decor* d = flat[i];
      if (InList(kAssign, d) || (index_.Contains(d) && Meets(d->indexPlace_.bounds, rects))) out.push_back(d);
    }
    return;
  }
  out = lists_[kAssign];
  index_.Query(rects, out);
  Arrange(out, true);
}

void DecorChildOrder::SetAssignSkip(Decor* d, bool skip, const RectI& bounds) {
  index_.Remove(d);
  if (!skip) {
    ListAdd(kAssign, d);
    return;
  }
  ListRemove(kAssign, d);
  if (!bounds.IsEmpty()) index_.Insert(d, bounds);
}
