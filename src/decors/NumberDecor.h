#pragma once
// NumberDecor (type id 3019): a non-negative integer drawn with digit
// pictures cut from a strip of the ten digits "0" to "9", in a field of a
// minimum number of cells, aligned left, centred or right, optionally with
// leading zeros. The message "SetValue" changes the value.

#include <cstdint>

#include "core/Path.h"
#include "decor/Surface.h"
#include "script/values/Variant.h"

enum : int32_t { kAlignLeft = 1, kAlignCenter = 2, kAlignRight = 3 };

class NumberDecor : public Surface {
 public:
  // cellWidth and cellHeight: an int, or the string "Auto" (a tenth of the
  // strip's width, the strip's height).
  NumberDecor(int32_t x, int32_t y, int32_t depth, int32_t blend, bool sampling, const Path& path,
              const Variant& cellWidth, const Variant& cellHeight, int32_t value, int32_t digits, bool fill,
              int32_t align, int32_t offset);
  // Copies the settings; the copy loads its own strip at its set-up.
  NumberDecor(const NumberDecor& other);
  ~NumberDecor() override;

  // Loads the strip and fixes the cell size.
  int32_t Rebuild() override;
  void Setup() override;
  void Dispose() override;
  Decor* Clone() const override { return new NumberDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void OnMessage(const CommandValue& message) override;
  int32_t GetTypeId() const override { return 3019; }
  void GetSize(int32_t* width, int32_t* height) override;
  // The cells drawn.
  void GetContentRect(RectI* r) override;
  bool HasVisibleContent(const Transform2D& t) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;

  int32_t GetValue() const { return value_; }
  void SetValue(int32_t value);
  int32_t GetCellWidth() const { return cellWidth_; }
  int32_t GetCellHeight() const { return cellHeight_; }

 private:
  struct Cell {
    int32_t x;
    int32_t digit;
  };
  // The cells drawn for the value, from the rightmost; their number in
  // *count. line: the report line of an unknown alignment.
  int32_t Cells(Cell* out, int line) const;
  void ReleaseStrip();

  Path path_;
  Variant cellWidthValue_;
  Variant cellHeightValue_;
  int32_t digits_;
  bool fill_;
  int32_t value_;
  int32_t align_;
  int32_t offset_;
  int32_t cellWidth_ = 0;
  int32_t cellHeight_ = 0;
  PixelBuffer* strip_ = nullptr;
  bool built_ = false;
};
