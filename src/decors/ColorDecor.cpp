/*
 * Draws a rectangle of one colour that an image effect, held in a slot, and a colour operation,
 * held by raw pointer, can change over time. ApplyOperation takes both in, OnUpdate moves them on,
 * and Paint goes through the effect when there is one and fills directly when there is none. The
 * setters mark the decor dirty on a real change. Dispose, the destructor and OnUpdate share
 * FinishColorOperation to end and free the colour operation.
 */
#include "decors/ColorDecor.h"

#include <algorithm>
#include <cmath>

#include "core/Curves.h"
#include "decor/DecorConstruction.h"
#include "decor/ImageEffectOperation.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"
#include "script/vm/DecorOperations.h"

namespace {
constexpr double kFloatEpsilon = 1.1920928955078125e-07;
}  // namespace

ColorDecor::ColorDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, uint32_t colour,
                       int32_t blend)
    : Node(x, y, depth), colour_(colour), blend_(blend), width_(width), height_(height) {}

// colourOperation_ keeps its null initialiser, because two decors holding one pointer would both
// delete it. The property helpers are left to their initialisers too, so they point at the new
// decor and not at other.
ColorDecor::ColorDecor(const ColorDecor& other)
    : Node(other), colour_(other.colour_), blend_(other.blend_), width_(other.width_), height_(other.height_) {}

ColorDecor::~ColorDecor() {
  // Both calls hand out *this, so they run here while the ColorDecor part is still whole. After
  // Dispose the operation pointer is null and the second call does nothing.
  effect_.Finish(*this);
  FinishColorOperation();
}

void ColorDecor::FinishColorOperation() {
  TimedOperation* op = colourOperation_;
  if (op == nullptr) return;
  // Cleared before Apply, so that a nested call ends at the null test above instead of deleting op
  // twice.
  colourOperation_ = nullptr;
  op->Apply(*this);
  delete op;
}

void ColorDecor::Dispose() {
  effect_.Finish(*this);
  FinishColorOperation();
  effectFill_.Release();
  Node::Dispose();
}

void ColorDecor::SetColor(uint32_t argb) {
  if (colour_ == argb) return;
  colour_ = argb;
  Invalidate();
}

void ColorDecor::SetBlend(int32_t blend) {
  if (blend_ == blend) return;
  blend_ = blend;
  Invalidate();
}

void ColorDecor::SetSize(int32_t width, int32_t height) {
  if (width_ == width && height_ == height) return;
  width_ = width;
  height_ = height;
  Invalidate();
}

void ColorDecor::ApplyOperation(NodeOperation& operation) {
  const int32_t family = operation.Category();
  if (family == kFamilyImageEffect) {
    effect_.Apply(operation, *this);
    return;
  }
  if (family == kFamilyColor) {
    const TimedOperation* timed = dynamic_cast<const TimedOperation*>(&operation);
    // An operation of this family that is not a TimedOperation is dropped without reaching Node.
    if (timed != nullptr) StartColorSlot(colourOperation_, *timed);
    return;
  }
  Node::ApplyOperation(operation);
}

void ColorDecor::GetSize(int32_t* width, int32_t* height) {
  *width = width_;
  *height = height_;
}

void ColorDecor::GetContentRect(RectI* r) {
  if (ImageEffectOperation* e = effect_.Get()) {
    e->GetContentRect(width_, height_, r);
    return;
  }
  *r = RectI(0, 0, width_, height_);
}

Transform2D ColorDecor::FillTransform(const Transform2D& t) {
  Transform2D out = WithContentTransform(*this, t);
  // The top byte is the alpha: 0x80 gives 128 / 255, so an opacity of 1.0 becomes about 0.502.
  out.opacity *= static_cast<double>(colour_ >> 24) / 255.0;
  return out;
}

bool ColorDecor::HasVisibleContent(const Transform2D& t) {
  if (!IsEffectivelyVisible()) return false;
  const Transform2D t2 = FillTransform(t);
  if (effect_.Get() != nullptr && !effect_.Get()->AllowsDrawing(t2)) return false;
  return t2.IsDrawable();
}

bool ColorDecor::IsOccluder(const Transform2D& t) {
  if (!IsEffectivelyVisible()) return false;
  // Refuses when both sides are short: 31 x 31 fails, 200 x 8 passes.
  if (width_ < 32 && height_ < 32) return false;
  const Transform2D t2 = FillTransform(t);
  if (t2.IsRotated()) return false;
  // The negated form also refuses a NaN opacity. An alpha of 0xFE gives about 0.996 and fails.
  if (!(std::fabs(t2.opacity - 1.0) < kFloatEpsilon)) return false;
  if (effect_.Get() != nullptr && !effect_.Get()->StaysOpaque(t2)) return false;
  if (blend_ == 1) return true;
  // White added to a pixel saturates to white and white subtracted leaves black, so what lies
  // below no longer shows. Other colours let it through.
  return (blend_ == 2 || blend_ == 3) && (colour_ & 0xFFFFFFu) == 0xFFFFFFu;
}

bool ColorDecor::IsOperationRunning(int32_t kind) {
  if (Node::IsOperationRunning(kind)) return true;
  if (kind != kOperationAny && kind != kOperationEffect) return false;
  return effect_.IsRunning() || (colourOperation_ != nullptr && colourOperation_->IsRunning());
}

uint32_t ColorDecor::GetRestOperationTime(int32_t kind) {
  uint32_t rest = Node::GetRestOperationTime(kind);
  if (kind == kOperationAny || kind == kOperationEffect)
    rest = std::max({rest, effect_.Remaining(), RemainingOf(colourOperation_)});
  return rest;
}

bool ColorDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  if ((!force && GetHitMode() == kHitNone) || !IsEffectivelyVisible()) return false;
  const Transform2D t2 = WithContentTransform(*this, t);
  // t2 leaves out the colour's alpha, so a fully clear colour needs its own test.
  if (!t2.IsDrawable() || (colour_ >> 24) == 0) return false;
  if (effect_.Get() != nullptr && !effect_.Get()->AllowsDrawing(t2)) return false;
  t2.InverseMapXY(x, y);
  x = std::floor(x);
  y = std::floor(y);
  const int32_t mode = GetHitMode();
  // With force the rectangle is tested whatever the hit mode, even for an ellipse. At a width of
  // 100, an x of 100.7 floors to 100 and still hits.
  if (force || mode == kHitDetail || mode == kHitRect) return x >= 0 && y >= 0 && x <= width_ && y <= height_;
  if (mode == kHitEllipse) return EllipseContainsPoint(MakeRectD(0, 0, width_, height_), x, y);
  return false;
}

void ColorDecor::OnUpdate(int32_t ms) {
  Node::OnUpdate(ms);
  // An ended effect leaves the plain fill, which may cover another area.
  if (effect_.Advance(*this, ms)) Invalidate();
  if (colourOperation_ != nullptr) {
    const uint32_t before = colour_;
    colourOperation_->Update(*this, ms);
    if (colour_ != before) Invalidate();
    // The pointer is tested again because Update runs code that may have cleared it.
    if (colourOperation_ != nullptr && !colourOperation_->IsRunning()) FinishColorOperation();
  }
}

void ColorDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  const Transform2D t2 = WithContentTransform(*this, t);
  if (ImageEffectOperation* e = effect_.Get()) {
    // The effect draws the fill as a picture of the colour.
    if (width_ <= 0 || height_ <= 0) return;
    if (!effectFill_.IsCreated() || effectFill_.Width() != width_ || effectFill_.Height() != height_ ||
        effectFillColour_ != colour_) {
      // effectFillColour_ is written after success, so a failed change of colour or size is tried
      // again at the next Paint.
      if (effectFill_.CreateFilled(width_, height_, colour_) != 0) return;
      effectFill_.SetHasAlpha(true);
      effectFillColour_ = colour_;
    }
    e->Draw(target, effectFill_, t2, nullptr, clip, blend_, 0, 0xFFFFFFFFu);
    return;
  }
  // t2 does not carry the colour's alpha here; it travels inside colour_.
  FillRectMode(target, colour_, t2, width_, height_, clip, blend_);
}

void ColorDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  if (!HasVisibleContent(t)) return;
  RectI content;
  GetContentRect(&content);
  Transform2D lo;
  AddPendingBounds(MapOutward(*GetLocalTransformWithOrigin(&lo), content));
}

void ColorDecor::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  out.arguments.Int("w", width_).Int("h", height_).Colour("color", colour_).Int("blend", blend_);
}
