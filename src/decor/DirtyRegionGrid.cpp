/*
 * Gathers the changed areas of a frame and reduces them to few rectangles to paint. Each grid cell
 * keeps one bounding dirty rectangle and one uncovered rectangle; opaque areas shrink the latter,
 * and changes added afterwards are clipped to it. Callers therefore add from front to back, after
 * BeginFrame and before Merge, which joins dirty rectangles across cells. RegionList holds the
 * pieces one decor paints and, for an occluder, cuts the covered part out of the frame rectangles
 * that later calls receive.
 */
#include "decor/DirtyRegionGrid.h"

#include <algorithm>

// Emptiness is read before out is written, and the union is built whole before it is assigned, so
// out may be the same object as a or b. AddDirtyRect and MergeRegions rely on this.
void UnionRectInto(RectI& out, const RectI& a, const RectI& b) {
  const bool ea = a.IsEmpty(), eb = b.IsEmpty();
  if (ea && eb) {
    out = RectI();
  } else if (ea) {
    out = b;
  } else if (eb) {
    out = a;
  } else {
    out = RectI(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
  }
}

// The strips below and above take the full width of f, the side ones only the height left between
// them, so no two pieces overlap. Cutting (4,4,6,6) from (0,0,10,10) gives (0,6,10,10),
// (0,0,10,4), (0,4,4,6) and (6,4,10,6). f must not be an element of out: an append may reallocate
// the vector while f is still being read.
void SubtractRect(const RectI& f, const RectI& c, std::vector<RectI>& out) {
  if (f.left >= c.right || f.top >= c.bottom || f.right <= c.left || f.bottom <= c.top) {
    out.push_back(f);
    return;
  }
  if (f.bottom > c.bottom) out.emplace_back(f.left, c.bottom, f.right, f.bottom);
  if (f.top < c.top && f.bottom >= c.top) out.emplace_back(f.left, f.top, f.right, c.top);
  if (f.left < c.left && f.right >= c.left)
    out.emplace_back(f.left, std::max(f.top, c.top), c.left, std::min(f.bottom, c.bottom));
  if (f.right > c.right && f.left <= c.right)
    out.emplace_back(c.right, std::max(f.top, c.top), f.right, std::min(f.bottom, c.bottom));
}

namespace {
bool Contains(const RectI& outer, const RectI& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
}  // namespace

DirtyRegionGrid::~DirtyRegionGrid() { FreePointerVector(cells_); }

void DirtyRegionGrid::Init(int32_t columns, int32_t rows, int32_t width, int32_t height) {
  FreePointerVector(cells_);
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  width_ = width;
  height_ = height;
  cellWidth_ = columns_ > 0 ? width / columns_ : 0;
  cellHeight_ = rows_ > 0 ? height / rows_ : 0;
  // More columns than pixels, or a zero count, gives a cell size of 0. Dropping both counts leaves
  // cells_ empty, and the add methods return on that before CellRange could divide by zero.
  if (cellWidth_ <= 0 || cellHeight_ <= 0) columns_ = rows_ = 0;
  cells_.reserve(static_cast<size_t>(columns_) * static_cast<size_t>(rows_));
  for (int32_t r = 0; r < rows_; ++r) {
    for (int32_t c = 0; c < columns_; ++c) {
      Cell* cell = new Cell;
      cell->area = RectI(c * cellWidth_, r * cellHeight_, (c + 1) * cellWidth_, (r + 1) * cellHeight_);
      cell->uncovered = cell->area;
      cells_.push_back(cell);
    }
  }
  clean_ = true;
}

void DirtyRegionGrid::BeginFrame() {
  // The flag spares the walk over the cells when nothing was added since the last reset, so every
  // method that changes a cell's state has to clear it.
  if (clean_) return;
  clean_ = true;
  for (Cell* c : cells_) {
    c->dirty = RectI();
    c->uncovered = c->area;
    c->fullyDirty = c->fullyCovered = false;
  }
}

void DirtyRegionGrid::MarkAll() {
  clean_ = false;
  for (Cell* c : cells_) {
    c->dirty = c->area;
    // With both flags set, later dirty and opaque rectangles skip the cell. Merge then joins the
    // whole grid into its last cell.
    c->fullyDirty = c->fullyCovered = true;
  }
}

void DirtyRegionGrid::CellRange(const RectI& r, int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1) const {
  // Integer division truncating toward zero, then clamped to the grid.
  c0 = std::max(0, r.left / cellWidth_);
  // Rounds up because right is exclusive: with cells 100 wide, 200 ends at column 2 but 201
  // reaches column 3. The sum is made in 64 bits so that a right edge near the int32 limit does
  // not overflow.
  c1 = std::min(columns_, static_cast<int32_t>((static_cast<int64_t>(r.right) + cellWidth_ - 1) / cellWidth_));
  r0 = std::max(0, r.top / cellHeight_);
  r1 = std::min(rows_, static_cast<int32_t>((static_cast<int64_t>(r.bottom) + cellHeight_ - 1) / cellHeight_));
}

void DirtyRegionGrid::AddDirtyRect(const RectI& r) {
  if (r.IsEmpty() || cells_.empty()) return;
  clean_ = false;
  int32_t c0, c1, r0, r1;
  CellRange(r, c0, c1, r0, r1);
  for (int32_t row = r0; row < r1; ++row) {
    for (int32_t col = c0; col < c1; ++col) {
      Cell& cell = *cells_[static_cast<size_t>(row * columns_ + col)];
      if (cell.fullyDirty || cell.fullyCovered) continue;
      if (Contains(r, cell.area)) {
        // Even a change over the whole cell adds only the part not yet hidden by opaque areas.
        UnionRectInto(cell.dirty, cell.dirty, cell.uncovered);
        cell.fullyDirty = true;
        continue;
      }
      RectI part;
      // One rectangle per cell means that two separate changes grow into their bounding box,
      // including the pixels between them.
      if (IntersectRect(part, r, cell.uncovered)) UnionRectInto(cell.dirty, cell.dirty, part);
      if (cell.dirty == cell.area) cell.fullyDirty = true;
    }
  }
}

void DirtyRegionGrid::AddOpaqueRect(const RectI& r) {
  if (r.IsEmpty() || cells_.empty()) return;
  clean_ = false;
  int32_t c0, c1, r0, r1;
  CellRange(r, c0, c1, r0, r1);
  for (int32_t row = r0; row < r1; ++row) {
    for (int32_t col = c0; col < c1; ++col) {
      Cell& cell = *cells_[static_cast<size_t>(row * columns_ + col)];
      if (cell.fullyDirty || cell.fullyCovered) continue;
      if (Contains(r, cell.area)) {
        // Dirt already collected stays, since it was added before this cover; only later changes
        // are skipped.
        cell.fullyCovered = true;
        continue;
      }
      RectI i;
      if (!IntersectRect(i, r, cell.uncovered)) continue;
      RectI& u = cell.uncovered;
      // Only a cover spanning a whole side of the uncovered part shrinks it.
      if (i.top <= u.top && u.bottom <= i.bottom) {
        if (i.left <= u.left && u.left <= i.right) {
          u.left = i.right;
        } else if (i.left <= u.right && u.right <= i.right) {
          u.right = i.left;
        }
      } else if (i.left <= u.left && u.right <= i.right) {
        if (i.top <= u.top && u.top <= i.bottom) {
          u.top = i.bottom;
        } else if (i.top <= u.bottom && u.bottom <= i.bottom) {
          u.bottom = i.top;
        }
      }
    }
  }
}

void DirtyRegionGrid::Merge() {
  if (clean_) return;
  // Horizontal runs end up in their last cell.
  for (int32_t row = 0; row < rows_; ++row) {
    for (int32_t col = 0; col + 1 < columns_; ++col) {
      RectI& a = cells_[static_cast<size_t>(row * columns_ + col)]->dirty;
      RectI& b = cells_[static_cast<size_t>(row * columns_ + col + 1)]->dirty;
      if (a.IsEmpty() || b.IsEmpty()) continue;
      if (a.right == b.left && a.top == b.top && a.bottom == b.bottom) {
        // The joined rectangle moves right, so the next step compares it as a and a run of any
        // length collapses in one pass. From here on a dirty rectangle may reach beyond its own
        // cell.
        b.left = a.left;
        a = RectI();
      }
    }
  }
  // Vertical runs: a rectangle joins the first one of the next row, from its
  // own column rightwards, that continues it exactly.
  for (int32_t row = 0; row + 1 < rows_; ++row) {
    // Moves past each match, so the next rectangle of this row does not search again the columns
    // up to the one just joined.
    int32_t searchFrom = 0;
    for (int32_t col = 0; col < columns_; ++col) {
      RectI& a = cells_[static_cast<size_t>(row * columns_ + col)]->dirty;
      if (a.Width() == 0 || a.IsEmpty()) continue;
      for (int32_t k = std::max(col, searchFrom); k < columns_; ++k) {
        RectI& b = cells_[static_cast<size_t>((row + 1) * columns_ + k)]->dirty;
        if (!b.IsEmpty() && b.top == a.bottom && b.left == a.left && b.right == a.right) {
          b.top = a.top;
          a.bottom = a.top;  // zero height
          searchFrom = k + 1;
          break;
        }
      }
    }
  }
}

RegionList::~RegionList() {
  Clear();
  while (free_ != nullptr) {
    Node* n = free_;
    free_ = n->next;
    delete n;
  }
}

void RegionList::Add(const RectI& r) {
  // Spare nodes are linked through next alone, so both links are set anew below. allocated_ counts
  // only nodes made with new, not reused ones.
  Node* n = free_;
  if (n != nullptr) {
    free_ = n->next;
  } else {
    n = new Node;
    ++allocated_;
  }
  n->rect = r;
  n->next = nullptr;
  n->prev = tail_;
  if (tail_ != nullptr) {
    tail_->next = n;
  } else {
    head_ = n;
  }
  tail_ = n;
  ++count_;
}

void RegionList::Clear() {
  while (head_ != nullptr) {
    Node* n = head_;
    head_ = n->next;
    n->next = free_;
    free_ = n;
  }
  tail_ = nullptr;
  count_ = 0;
}

// Takes n out of the live list and puts it on the spare list. This overwrites n->next, so a caller
// walking the list must have read it beforehand.
void RegionList::Unlink(Node* n) {
  if (n->prev != nullptr) {
    n->prev->next = n->next;
  } else {
    head_ = n->next;
  }
  if (n->next != nullptr) {
    n->next->prev = n->prev;
  } else {
    tail_ = n->prev;
  }
  n->next = free_;
  n->prev = nullptr;
  free_ = n;
  --count_;
}

void RegionList::AddClipped(bool occluder, std::vector<RectI>& frameRects, const RectI* area, const RectI* clip,
                            const RectI* cover) {
  RectI a = *area;
  // Works on a copy, so the caller's area stays as it was. When nothing is left after clipping,
  // the frame rectangles are not cut either.
  if (clip != nullptr && !IntersectRect(a, a, *clip)) return;
  if (a.IsEmpty()) return;
  for (const RectI& f : frameRects) {
    RectI part;
    if (IntersectRect(part, f, a)) Add(part);
  }
  if (occluder) {
    RectI c = cover != nullptr ? *cover : a;
    // The cover is clipped like the area; if the clip leaves none of it, the empty rectangle skips
    // the cut.
    if (cover != nullptr && clip != nullptr && !IntersectRect(c, c, *clip)) c = RectI();
    if (!c.IsEmpty()) {
      std::vector<RectI> pieces;
      pieces.reserve(frameRects.size() + 4);
      // The pieces go to a separate vector, since SubtractRect reads each source rectangle while
      // appending. One rectangle can become up to four.
      for (const RectI& f : frameRects) SubtractRect(f, c, pieces);
      frameRects.clear();
      for (const RectI& p : pieces)
        if (!p.IsEmpty()) frameRects.push_back(p);
    }
  }
  MergeRegions();
}

void RegionList::MergeRegions() {
  if (count_ < 2) return;
  // Another pass is needed because a grown rectangle may now fit one before it. With (0,0,10,10),
  // (10,0,20,5), (10,5,20,10), the first pass joins the last two and the second pass joins the
  // result to the first. Each join removes a node, so the loop ends.
  bool merged = true;
  while (merged) {
    merged = false;
    for (Node* a = head_; a != nullptr; a = a->next) {
      if (a->rect.IsEmpty()) continue;
      Node* b = a->next;
      while (b != nullptr) {
        // Read before Unlink, which redirects b->next into the spare list.
        Node* next = b->next;
        const RectI& A = a->rect;
        const RectI& B = b->rect;
        const bool vertical = A.left == B.left && A.right == B.right && (A.top == B.bottom || A.bottom == B.top);
        const bool horizontal = A.top == B.top && A.bottom == B.bottom && (A.left == B.right || A.right == B.left);
        if (!B.IsEmpty() && (vertical || horizontal)) {
          UnionRectInto(a->rect, A, B);
          Unlink(b);
          merged = true;
        }
        b = next;
      }
    }
  }
}
