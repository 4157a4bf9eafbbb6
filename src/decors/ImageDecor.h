#pragma once
// ImageDecor (type id 2000): a picture file, or a rectangle of it. The
// rectangle is kept as four script values, each pixels (an int) or a share
// of the picture's size (a percent), and the pixel rectangle is derived from
// them whenever they or the picture change. SetSource and SetChip operations
// move it at run time.

#include <cstdint>

#include "decor/ImageBase.h"
#include "script/values/Variant.h"

class ImageDecor : public ImageBase {
 public:
  // The whole picture: percent 0, 0, 100, 100. Nothing is loaded here.
  ImageDecor(int32_t x, int32_t y, int32_t depth, const Path& path, int32_t blend, bool sampling);
  ImageDecor(const ImageDecor& other);

  // Loads the picture again; the rectangle stays as it was.
  int32_t Rebuild() override;
  void Setup() override;
  Decor* Clone() const override { return new ImageDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void ApplyOperation(NodeOperation& operation) override;
  int32_t GetTypeId() const override { return 2000; }
  // The pixel rectangle as drawn: cut to the picture (a rebuild may have
  // brought a smaller one).
  const RectI* GetSourceRect() override;
  void SetBitmap(PixelBuffer* owned) override;
  void CreateBitmap(int32_t width, int32_t height) override;

  // Each takes new source values, then recomputes the rectangle.
  void SetSource(const Variant& x, const Variant& y, const Variant& w, const Variant& h);
  void SetSourcePixels(int32_t x, int32_t y, int32_t w, int32_t h);
  void SetSourceRect(const RectI& r);
  // The cell (column, row) of a grid of cells the current rectangle's size.
  void SetChip(int32_t column, int32_t row);
  // Recomputes the pixel rectangle from the values and the picture; an
  // unchanged rectangle marks nothing dirty. Nothing without a picture.
  void ApplySource();

  // The rectangle as computed, uncut.
  const RectI& GetSourcePixels() const { return source_; }
  const Variant& GetSourceValue(int i) const { return values_[i]; }

 private:
  Variant values_[4];
  RectI source_;
  RectI drawn_;
};
