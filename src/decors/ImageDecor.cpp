/*
 * Picks which rectangle of a picture is drawn and keeps it in step with the picture's size. New
 * source values, whether set directly or brought by an operation, land in values_, and ApplySource
 * turns them into the pixel rectangle source_. Setup, SetBitmap and CreateBitmap let the base
 * class change the picture first and then call ApplySource, because shares can only be measured
 * against the new size. Drawing code asks GetSourceRect, which hands out a copy cut to the picture
 * and leaves source_ alone.
 */
#include "decors/ImageDecor.h"

#include <algorithm>

#include "core/Error.h"
#include "decor/DecorConstruction.h"
#include "decors/DecorsCommon.h"
#include "decors/ImageOperations.h"
#include "graphics/PixelBuffer.h"

namespace {
// A value in pixels, or a share of size; other kinds stop the program at
// that line.
int32_t Measure(const Variant& v, int32_t size, int32_t base, int line) {
  // base is added so that a width becomes a right edge: 40 pixels from base 30 give 70, and 50
  // percent of size 200 from base 30 gives 130.
  if (v.Kind() == TypeKind::Int) return TruncToInt(static_cast<double>(base) + v.IntValue());
  if (v.Kind() == TypeKind::Percent)
    return TruncToInt(static_cast<double>(size) * v.NumberValue() * 0.01 + static_cast<double>(base));
  ReportInternalError(kSourceImageDecor, line, 0);
}
}  // namespace

ImageDecor::ImageDecor(int32_t x, int32_t y, int32_t depth, const Path& path, int32_t blend, bool sampling)
    : ImageBase(x, y, depth, path, blend, sampling),
      values_{MakePercentValue(0.0), MakePercentValue(0.0), MakePercentValue(100.0), MakePercentValue(100.0)} {}

ImageDecor::ImageDecor(const ImageDecor& other)
    : ImageBase(other),
      values_{other.values_[0], other.values_[1], other.values_[2], other.values_[3]},
      source_(other.source_) {}

int32_t ImageDecor::Rebuild() {
  ImageBase::Rebuild();
  return 0;
}

void ImageDecor::Setup() {
  ImageBase::Setup();
  ApplySource();
}

void ImageDecor::ApplyOperation(NodeOperation& operation) {
  if (operation.Category() == kCategoryImageOperation) {
    if (operation.ClassId() == kSetSourceOperationId) {
      // An id that matches but whose cast fails falls through to the base class, like a foreign
      // operation.
      if (const auto* op = dynamic_cast<const SetSourceOperation*>(&operation)) {
        SetSourceRect(op->Rect());
        return;
      }
    } else if (operation.ClassId() == kSetChipOperationId) {
      if (const auto* op = dynamic_cast<const SetChipOperation*>(&operation)) {
        SetChip(op->Column(), op->Row());
        return;
      }
    }
  }
  ImageBase::ApplyOperation(operation);
}

const RectI* ImageDecor::GetSourceRect() {
  // The returned pointer leads to drawn_, which the next call overwrites.
  drawn_ = source_;
  int32_t w = 0, h = 0;
  GetImageSize(&w, &h);
  if (HoldsBitmap() || w > 0 || h > 0) {
    // Equal to the rectangle whenever it lies in the picture.
    drawn_.left = std::clamp(drawn_.left, 0, w);
    drawn_.right = std::clamp(drawn_.right, 0, w);
    drawn_.top = std::clamp(drawn_.top, 0, h);
    drawn_.bottom = std::clamp(drawn_.bottom, 0, h);
  }
  return &drawn_;
}

void ImageDecor::SetBitmap(PixelBuffer* owned) {
  ImageBase::SetBitmap(owned);
  ApplySource();
}

void ImageDecor::CreateBitmap(int32_t width, int32_t height) {
  ImageBase::CreateBitmap(width, height);
  ApplySource();
}

void ImageDecor::SetSource(const Variant& x, const Variant& y, const Variant& w, const Variant& h) {
  values_[0] = x;
  values_[1] = y;
  values_[2] = w;
  values_[3] = h;
  ApplySource();
}

void ImageDecor::SetSourcePixels(int32_t x, int32_t y, int32_t w, int32_t h) {
  values_[0].SetInt(x);
  values_[1].SetInt(y);
  values_[2].SetInt(w);
  values_[3].SetInt(h);
  ApplySource();
}

// Edges become a size here and ApplySource adds them up again: {10, 20, 42, 52} is stored as 10,
// 20, 32, 32.
void ImageDecor::SetSourceRect(const RectI& r) { SetSourcePixels(r.left, r.top, r.right - r.left, r.bottom - r.top); }

void ImageDecor::SetChip(int32_t column, int32_t row) {
  // In doubles, saturated: a far cell leaves the picture (and is reported)
  // rather than wrapping around.
  const double cw = static_cast<double>(source_.right) - source_.left;
  const double ch = static_cast<double>(source_.bottom) - source_.top;
  // Cells count from the picture's corner, not from the current rectangle: with a 32 by 48
  // rectangle, cell (2, 1) starts at (64, 48). All four values are pixels afterwards, even if they
  // were shares before.
  SetSourcePixels(TruncToInt(cw * column), TruncToInt(ch * row), TruncToInt(cw), TruncToInt(ch));
}

void ImageDecor::ApplySource() {
  PixelBuffer* bitmap = GetBitmap();
  if (bitmap == nullptr) return;
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  RectI r;
  // Left and top must come first, as right and bottom are measured from them.
  r.left = Measure(values_[0], w, 0, 221);
  r.top = Measure(values_[1], h, 0, 229);
  r.right = Measure(values_[2], w, r.left, 237);
  r.bottom = Measure(values_[3], h, r.top, 245);
  if (r == source_) return;
  source_ = r;
  Invalidate();
  if (r.left < 0 || r.right > w || r.top < 0 || r.bottom > h) ReportInternalError(kSourceImageDecor, 203, 0);
}

// The source rectangle as the script gave it: the pixels follow from the
// picture once it is loaded.
void ImageDecor::DescribeConstruction(DecorConstruction& out) const {
  ImageBase::DescribeConstruction(out);
  out.settings.Flag("flip_h", GetFlipHorizontal()).Flag("flip_v", GetFlipVertical()).Colour("color", GetColor())
      .Value("source_x", values_[0]).Value("source_y", values_[1]).Value("source_w", values_[2])
      .Value("source_h", values_[3]);
}
