/*
 * Draws a decor part-way through a transition: a wipe by a named shape, a cross-fade with a second
 * image, or a change steered by a mask image. Constructors refuse values out of range, Begin
 * resets the state and fetches the image, and Draw or Fill renders at the current GetValue. The
 * two image-based kinds draw nothing until Begin has loaded their image, while the wipe creates
 * its renderer whenever it is first needed. Copies share no renderer or cached image with their
 * source.
 */
#include "commands/Transitions.h"

#include <algorithm>

#include "core/Error.h"
#include "decor/Decor.h"
#include "graphics/ImageCache.h"
#include "graphics/kernels/Draw.h"

namespace {
// Written so that NaN fails too, since both comparisons are then false.
bool InUnitRange(double v) { return v >= 0.0 && v <= 1.0; }
}  // namespace

// ---- Wipe. ----

WipeTransformOperation::WipeTransformOperation(uint32_t time, const std::string& effect, double begin, double end,
                                               EasingFunction curve)
    : CommandImageEffect(time, begin, end, curve), effect_(effect) {
  // Only the range is checked, not the order, so a run from 1.0 down to 0.0 is accepted.
  if (!InUnitRange(begin) || !InUnitRange(end)) ReportInternalError(kSourceWipeTransform, 16);
  if (effect.empty()) ReportInternalError(kSourceWipeTransform, 25);
  shape_ = FindWipeShape(effect.c_str());
  if (shape_ == nullptr) ReportInternalError(kSourceWipeTransform, 28);
  // Unlike the shape, the extent function may be null; GetContentRect then falls back to the full
  // rectangle.
  extent_ = FindWipeExtent(shape_);
  redrawClass_ = WipeRedrawClass(shape_);
}

// Written out to leave renderer_ empty in the copy, which makes its own in Begin or at the first
// draw.
WipeTransformOperation::WipeTransformOperation(const WipeTransformOperation& other)
    : CommandImageEffect(other),
      effect_(other.effect_),
      shape_(other.shape_),
      extent_(other.extent_),
      redrawClass_(other.redrawClass_) {}

bool WipeTransformOperation::Begin(DecorObject& target) {
  NodeOperation::Apply(target);
  target_ = DecorOf(target);
  extent_ = FindWipeExtent(shape_);
  redrawClass_ = WipeRedrawClass(shape_);
  // Lies outside the range allowed for begin and end, so the first Update sees a change and asks
  // for a redraw.
  last_ = -1.0;
  if (!renderer_) renderer_ = std::make_unique<WipeRenderer>();
  if (target_ != nullptr) target_->Invalidate();
  return true;
}

void WipeTransformOperation::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(static_cast<uint32_t>(ms < 0 ? 0 : ms));
  const double v = GetValue();
  Decor* d = DecorOf(target);
  // A changed value needs a redraw for any shape. With an unchanged one, class 3 still redraws at
  // any value but 0 and class 2 only strictly between 0 and 1: held at 1.0, class 3 goes on
  // redrawing and class 2 rests.
  if (v != last_) {
    if (d != nullptr) d->Invalidate();
    last_ = v;
  } else if ((redrawClass_ == 3 && v != 0.0) || (redrawClass_ == 2 && v > 0.0 && v < 1.0)) {
    if (d != nullptr) d->Invalidate();
  }
}

void WipeTransformOperation::GetContentRect(int32_t width, int32_t height, RectI* out) const {
  const double v = GetValue();
  if (extent_ != nullptr && v != 0.0) {
    *out = extent_(width, height, v);
    return;
  }
  *out = RectI(0, 0, width, height);
}

void WipeTransformOperation::Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t,
                                  const RectI* source, const RectI* clip, int32_t blend, uint8_t sampling,
                                  uint32_t colour) {
  // Without a source rectangle the bitmap is the only thing that can give the size, so one of the
  // two must be there.
  if (!bitmap.IsCreated() && source == nullptr) ReportInternalError(kSourceWipeTransform, 227);
  if (!renderer_) renderer_ = std::make_unique<WipeRenderer>();
  shape_(*renderer_, &target, t, &bitmap, source, clip, GetValue(), blend, sampling, colour, 0xFFFFFFFFu);
}

void WipeTransformOperation::Fill(PixelBuffer& target, uint32_t colour, const Transform2D& t, int32_t width,
                                  int32_t height, const RectI* clip, int32_t blend) {
  if (!renderer_) renderer_ = std::make_unique<WipeRenderer>();
  // Stands in for the source rectangle, as there is no bitmap to take a size from.
  const RectI rect(0, 0, width, height);
  // The two colour arguments swap places compared with Draw: white goes where the tint was, and
  // the fill colour comes last.
  shape_(*renderer_, &target, t, nullptr, &rect, clip, GetValue(), blend, 0, 0xFFFFFFFFu, colour);
}

// ---- The cached second image. ----

void CachedTransitionImage::Acquire(const Path& path, int sourceFileId) {
  // Must come before path_ changes, because Release uses path_ as the cache key. Otherwise the old
  // entry would stay held and the new path would be released in its place.
  Release();
  path_ = path;
  image_ = GetImageCache().Get(path, true, 1000);
  // After a failed load image_ is null, which the drawing methods test for.
  if (image_ == nullptr) ShowLoadError(sourceFileId, 87, 0);
}

void CachedTransitionImage::Release() {
  // Only a successful Get is paired with a release, and clearing image_ makes a second call do
  // nothing.
  if (image_ != nullptr) GetImageCache().Release(path_);
  image_ = nullptr;
}

// ---- Transit. ----

TransitOperation::TransitOperation(uint32_t time, const Path& image, double begin, double end, EasingFunction curve)
    : CommandImageEffect(time, begin, end, curve), path_(image) {
  if (!InUnitRange(begin) || !InUnitRange(end)) ReportInternalError(kSourceTransit, 18);
}

// The cached image is not copied, so a clone has to go through Begin to acquire its own; sharing
// it would release one Get twice.
TransitOperation::TransitOperation(const TransitOperation& other) : CommandImageEffect(other), path_(other.path_) {}

bool TransitOperation::Begin(DecorObject& target) {
  last_ = begin_;
  target_ = DecorOf(target);
  image_.Acquire(path_, kSourceTransit);
  if (target_ != nullptr) target_->Invalidate();
  return true;
}

void TransitOperation::Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t,
                            const RectI* source, const RectI* clip, int32_t blend, uint8_t sampling,
                            uint32_t colour) {
  (void)colour;
  if (image_.Image() == nullptr) return;
  // The clamp holds the weight in range if a curve overshoots: 1.1 is drawn as 1.0.
  DrawCrossFade(target, bitmap, t, source, clip, blend, sampling, *image_.Image(), std::clamp(GetValue(), 0.0, 1.0));
}

void TransitOperation::Fill(PixelBuffer& target, uint32_t colour, const Transform2D& t, int32_t width,
                            int32_t height, const RectI* clip, int32_t blend) {
  if (image_.Image() == nullptr) return;
  // The weight runs the opposite way to the one in Draw: at a value of 0.25 the call receives
  // 0.75.
  DrawColorCrossFade(target, colour, t, width, height, clip, blend, *image_.Image(),
                     std::clamp(1.0 - GetValue(), 0.0, 1.0));
}

// ---- UniversalTransit. ----

UniversalTransitOperation::UniversalTransitOperation(uint32_t time, const Path& mask, int32_t fade, double begin,
                                                     double end, EasingFunction curve)
    : CommandImageEffect(time, begin, end, curve), path_(mask), fade_(fade) {
  if (!InUnitRange(begin) || !InUnitRange(end)) ReportInternalError(kSourceUniversalTransit, 18);
  // A fade of 0 or 256 is refused, so the mask drawing calls below get a width from 1 to 255.
  if (fade < 1 || fade > 255) ReportInternalError(kSourceUniversalTransit, 20);
}

UniversalTransitOperation::UniversalTransitOperation(const UniversalTransitOperation& other)
    : CommandImageEffect(other), path_(other.path_), fade_(other.fade_) {}

bool UniversalTransitOperation::Begin(DecorObject& target) {
  last_ = begin_;
  target_ = DecorOf(target);
  mask_.Acquire(path_, kSourceUniversalTransit);
  if (target_ != nullptr) target_->Invalidate();
  return true;
}

void UniversalTransitOperation::Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t,
                                     const RectI* source, const RectI* clip, int32_t blend, uint8_t sampling,
                                     uint32_t colour) {
  (void)colour;
  // With no mask nothing is drawn at all, not even the plain bitmap.
  if (mask_.Image() == nullptr) return;
  DrawMaskTransition(target, bitmap, t, source, clip, blend, sampling, *mask_.Image(), fade_, GetValue());
}

void UniversalTransitOperation::Fill(PixelBuffer& target, uint32_t colour, const Transform2D& t, int32_t width,
                                     int32_t height, const RectI* clip, int32_t blend) {
  if (mask_.Image() == nullptr) return;
  FillMaskTransition(target, colour, t, width, height, clip, blend, *mask_.Image(), fade_, GetValue());
}
