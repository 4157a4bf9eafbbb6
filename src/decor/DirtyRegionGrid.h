#pragma once
// Partial redrawing: the screen's grid of cells that collects the changed
// areas of a frame (opaque decors marking what they cover), the pooled list
// of rectangles every decor paints in a frame, and the rectangle helpers
// both use.
//
// Rectangles are {left, top, right, bottom}, right and bottom exclusive; an
// empty rectangle is never added to anything.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/Rect.h"

// The union of two rectangles; an empty one counts as nothing, two empty
// ones give (0, 0, 0, 0).
void UnionRectInto(RectI& out, const RectI& a, const RectI& b);
// Appends from minus cut as up to four rectangles: below, above, left,
// right of the cut, in that order; from itself when they do not overlap.
void SubtractRect(const RectI& from, const RectI& cut, std::vector<RectI>& out);
// Whether any of the four coordinates differ.
inline bool RectsDiffer(const RectI& a, const RectI& b) { return !(a == b); }

// Deletes every element and frees the vector's storage.
template <typename T>
void FreePointerVector(std::vector<T*>& v) {
  for (T* p : v) delete p;
  std::vector<T*>().swap(v);
}

class DirtyRegionGrid {
 public:
  struct Cell {
    RectI area;
    RectI dirty;
    RectI uncovered;
    bool fullyDirty = false;
    bool fullyCovered = false;
  };

  DirtyRegionGrid() = default;
  ~DirtyRegionGrid();
  DirtyRegionGrid(const DirtyRegionGrid&) = delete;
  DirtyRegionGrid& operator=(const DirtyRegionGrid&) = delete;

  // columns x rows cells of (width / columns) x (height / rows) pixels, row
  // by row. The screen uses 8 x 8 over 800 x 600.
  void Init(int32_t columns, int32_t rows, int32_t width, int32_t height);
  // Empties every cell (nothing when the grid is still clean).
  void BeginFrame();
  // Every cell fully dirty: the whole picture is repainted.
  void MarkAll();
  void AddDirtyRect(const RectI& r);
  // An area an opaque decor paints fully: the changes collected after it
  // there are hidden.
  void AddOpaqueRect(const RectI& r);
  // Joins horizontal runs into their last cell, then vertical runs into the
  // lower row.
  void Merge();

  int32_t GetCellCount() const { return static_cast<int32_t>(cells_.size()); }
  void GetCellRect(int32_t i, RectI* out) const { *out = cells_[static_cast<size_t>(i)]->dirty; }
  const Cell& GetCell(int32_t i) const { return *cells_[static_cast<size_t>(i)]; }
  bool IsClean() const { return clean_; }
  int32_t Columns() const { return columns_; }
  int32_t Rows() const { return rows_; }

 private:
  // The columns c0..c1 and rows r0..r1 (exclusive ends) that r touches.
  void CellRange(const RectI& r, int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1) const;

  int32_t columns_ = 0, rows_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t cellWidth_ = 0, cellHeight_ = 0;
  bool clean_ = true;
  std::vector<Cell*> cells_;
};

// The rectangles a decor paints in the current frame: a doubly linked list
// whose nodes are kept for reuse while the decor lives.
class RegionList {
 public:
  struct Node {
    Node* next = nullptr;
    Node* prev = nullptr;
    RectI rect;
  };

  RegionList() = default;
  ~RegionList();
  // A copy starts empty: nodes belong to one decor.
  RegionList(const RegionList&) {}
  RegionList& operator=(const RegionList&) { return *this; }

  void Add(const RectI& r);
  // Moves every node to the spare list.
  void Clear();
  // Adds each part of the frame rectangles inside area (and clip). For an
  // occluder the covered part is also cut out of the frame rectangles, so
  // the decors beneath do not paint it; cover is that part when it differs
  // from area (an area rounded outward whose fully painted part is
  // smaller), null for area itself.
  void AddClipped(bool occluder, std::vector<RectI>& frameRects, const RectI* area, const RectI* clip,
                  const RectI* cover = nullptr);
  // Joins neighbours that share a full edge until nothing joins.
  void MergeRegions();

  const Node* Head() const { return head_; }
  int32_t Count() const { return count_; }
  int32_t Allocated() const { return allocated_; }

 private:
  void Unlink(Node* n);

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  Node* free_ = nullptr;
  int32_t count_ = 0;
  int32_t allocated_ = 0;
};
