/*
 * Draws a bitmap, or a source rectangle of it, and answers size, visibility, cover and hit
 * questions about what it draws. Painting, cover and hit tests share ContentTransform, so they
 * agree on where the picture lies. Beside the slots of the base it owns two operations: an image
 * effect, which takes over the drawing and the content rectangle while it runs, and a follower,
 * which is applied again at every update. OnUpdate serves the effect, then the follower, then the
 * base.
 */
#include "decor/Picture.h"

#include <algorithm>
#include <cmath>

#include "core/RectD.h"
#include "decor/ImageEffectOperation.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"

// core/Curves.h (its CurvePoint clashes with the drawing interface's).
bool EllipseContainsPoint(const RectD& rect, double x, double y);

namespace {
constexpr double kFloatEpsilon = 1.1920928955078125e-07;

// White leaves the pixels as they are, and alpha 0 means no tint: 0x00FF0000 is untinted,
// 0x80FF0000 is tinted.
bool Untinted(uint32_t colour) { return (colour & 0xFFFFFFu) == 0xFFFFFFu || (colour >> 24) == 0; }
}  // namespace

Picture::Picture(int32_t x, int32_t y, int32_t depth, int32_t blend, bool sampling)
    : Surface(x, y, depth, blend, sampling) {}

// The effect and the follower are not copied: each picture deletes its own, and a shared pointer
// would be freed twice.
Picture::Picture(const Picture& other)
    : Surface(other), flipHorizontal_(other.flipHorizontal_), flipVertical_(other.flipVertical_) {}

Picture::~Picture() {
  // Finished here, while the object is still a whole Picture, because Apply receives it.
  FinishEffect();
  DeleteFollower();
}

void Picture::FinishEffect() {
  ImageEffectOperation* op = effect_;
  if (op == nullptr) return;
  effect_ = nullptr;
  op->Apply(*this);
  delete op;
}

void Picture::DeleteFollower() {
  // The follower never reports an end.
  delete follower_;
  follower_ = nullptr;
}

void Picture::Dispose() {
  FinishEffect();
  DeleteFollower();
  Surface::Dispose();
}

void Picture::SetFlipHorizontal(bool on) {
  if (flipHorizontal_ == on) return;
  flipHorizontal_ = on;
  Invalidate();
}

void Picture::SetFlipVertical(bool on) {
  if (flipVertical_ == on) return;
  flipVertical_ = on;
  Invalidate();
}

void Picture::ApplyOperation(NodeOperation& operation) {
  const int32_t family = operation.Category();
  if (family == kFamilyImageEffect) {
    const ImageEffectOperation* effect = dynamic_cast<const ImageEffectOperation*>(&operation);
    if (effect == nullptr) return;
    // The running effect reports its end before the new one begins. The clone belongs to this
    // picture, and the caller keeps its operation.
    FinishEffect();
    effect_ = static_cast<ImageEffectOperation*>(effect->CloneTimed());
    effect_->Begin(*this);
    Invalidate();
    return;
  }
  // Both family and class must match; other image operations go on to the base.
  if (family == kFamilyImage && operation.ClassId() == kFlipDirectionOperationId) {
    DeleteFollower();
    follower_ = static_cast<NodeOperation*>(operation.Clone());
    // Applied at once, so the picture need not wait for the next update to face the right way.
    follower_->Apply(*this);
    return;
  }
  Surface::ApplyOperation(operation);
}

void Picture::OnUpdate(int32_t ms) {
  if (effect_ != nullptr) {
    // What the effect lets through may change with time: the frame does not
    // answer for this picture from memory while it runs.
    ForgetFrameMemo();
    effect_->Update(*this, ms);
    // Update receives the picture and may end the effect itself, hence the second null test.
    if (effect_ != nullptr && effect_->IsFinished()) {
      FinishEffect();
      Invalidate();  // painted plainly again
    }
  }
  // The movers write the heading every frame; the flips follow it.
  if (follower_ != nullptr) follower_->Apply(*this);
  Surface::OnUpdate(ms);
}

bool Picture::IsOperationRunning(int32_t kind) {
  if (Surface::IsOperationRunning(kind)) return true;
  return (kind == kOperationAny || kind == kOperationEffect) && effect_ != nullptr && effect_->IsRunning();
}

uint32_t Picture::GetRestOperationTime(int32_t kind) {
  uint32_t rest = Surface::GetRestOperationTime(kind);
  // A remaining time of -1 becomes the largest unsigned value and wins the maximum, as in
  // Node::RemainingOf.
  if ((kind == kOperationAny || kind == kOperationEffect) && effect_ != nullptr)
    rest = std::max(rest, static_cast<uint32_t>(effect_->Remaining()));
  return rest;
}

void Picture::GetImageSize(int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (PixelBuffer* b = GetBitmap()) b->GetSize(*width, *height);
}

void Picture::GetSize(int32_t* width, int32_t* height) {
  // A source rectangle gives the size even without a bitmap; with neither, the size is 0 x 0.
  if (const RectI* src = GetSourceRect()) {
    *width = src->Width();
    *height = src->Height();
    return;
  }
  GetImageSize(width, height);
}

void Picture::GetContentRect(RectI* r) {
  int32_t w = 0, h = 0;
  GetSize(&w, &h);
  if (effect_ != nullptr) {
    effect_->GetContentRect(w, h, r);
  } else {
    *r = RectI(0, 0, w, h);
  }
}

Transform2D Picture::ContentTransform(const Transform2D& t) {
  Transform2D out = t;
  Transform2D lo;
  out.Compose(*GetLocalTransformWithOrigin(&lo));
  return out;
}

bool Picture::HasVisibleContent(const Transform2D& t) {
  if (!IsEffectivelyVisible()) return false;
  const Transform2D t2 = ContentTransform(t);
  if (!t2.IsDrawable()) return false;
  return effect_ == nullptr || effect_->AllowsDrawing(t2);
}

void Picture::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  if (!HasVisibleContent(t)) return;
  RectI content;
  GetContentRect(&content);
  Transform2D lo;
  // The transform t serves the visibility test alone; the bounds are mapped by the local transform
  // without it.
  AddPendingBounds(MapOutward(*GetLocalTransformWithOrigin(&lo), content));
}

// True promises that every pixel of the content is covered, so whatever could let the background
// through answers false.
bool Picture::IsOccluder(const Transform2D& t) {
  // The cheap questions first: this runs for every decor in every frame.
  if (!IsEffectivelyVisible() || GetBlend() != 1) return false;
  // The tinted draw blends through the colour: not a full cover.
  if (!Untinted(GetColor())) return false;
  PixelBuffer* bitmap = GetBitmap();
  if (bitmap == nullptr || !bitmap->IsCreated() || bitmap->HasAlpha()) return false;
  RectI content;
  GetContentRect(&content);
  // Rejected only when both sides are short: 31 x 31 is, 200 x 10 is not.
  if (content.IsEmpty() || (content.Width() < 32 && content.Height() < 32)) return false;
  const Transform2D t2 = ContentTransform(t);
  // A rotated picture leaves the corners of its upright bounds open.
  if (t2.IsRotated()) return false;
  if (!(std::fabs(t2.opacity - 1.0) < kFloatEpsilon)) return false;
  return effect_ == nullptr || effect_->StaysOpaque(t2);
}

void Picture::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  PixelBuffer* bitmap = GetBitmap();
  if (bitmap == nullptr) return;
  const Transform2D t2 = ContentTransform(t);
  // The effect replaces the plain draw entirely; the flip flags go to DrawImage alone.
  if (effect_ != nullptr) {
    effect_->Draw(target, *bitmap, t2, GetSourceRect(), clip, GetBlend(), GetSampling() ? 1 : 0, GetColor());
    return;
  }
  DrawImage(target, *bitmap, t2, GetSourceRect(), clip, GetBlend(), GetSampling() ? 1 : 0, flipHorizontal_ ? 1 : 0,
            flipVertical_ ? 1 : 0, GetColor());
}

bool Picture::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  if (!force && GetHitMode() == kHitNone) return false;
  if (!IsEffectivelyVisible()) return false;
  const Transform2D t2 = ContentTransform(t);
  if (!t2.IsDrawable()) return false;
  if (effect_ != nullptr && !effect_->AllowsDrawing(t2)) return false;
  // Takes the point into the picture's own pixels, in place. The floor then sends -0.3 to -1, a
  // miss, where truncation would give column 0.
  t2.InverseMapXY(x, y);
  x = std::floor(x);
  y = std::floor(y);
  int32_t w = 0, h = 0;
  GetSize(&w, &h);
  const int32_t mode = GetHitMode();
  // A forced test goes by the pixels whatever the hit mode is, even kHitNone.
  if (force || mode == kHitDetail) {
    if (!(x >= 0 && y >= 0 && x < w && y < h)) return false;
    PixelBuffer* bitmap = GetBitmap();
    if (bitmap == nullptr || !bitmap->IsCreated()) return false;
    // Without an alpha channel the whole rectangle is solid, so no pixel needs reading.
    if (!bitmap->HasAlpha()) return true;
    const RectI* src = GetSourceRect();
    const RectI whole(0, 0, bitmap->Width(), bitmap->Height());
    const RectI& s = src != nullptr ? *src : whole;
    int32_t col = static_cast<int32_t>(x), row = static_cast<int32_t>(y);
    // Mirrored as the drawing flips: the last column for x = 0.
    if (flipHorizontal_) col = s.Width() - 1 - col;
    // The flips mirror within the source rectangle, so they come before its offset is added: at
    // width 100 and left 200, a flipped x of 0 reads bitmap column 299.
    if (flipVertical_) row = s.Height() - 1 - row;
    col += s.left;
    row += s.top;
    // The source rectangle may reach beyond the bitmap; such a point is a miss and must not reach
    // GetPixel.
    if (col < 0 || row < 0 || col >= bitmap->Width() || row >= bitmap->Height()) return false;
    const uint32_t alpha = bitmap->GetPixel(col, row) >> 24;
    // Opacity counts too: alpha 130 at opacity 0.5 gives 65 and hits, alpha 128 gives 64 and
    // misses.
    return static_cast<int32_t>(alpha * t2.opacity) > 64;
  }
  if (mode == kHitEllipse) return EllipseContainsPoint(MakeRectD(0, 0, w, h), x, y);
  if (mode == kHitRect) return x >= 0 && y >= 0 && x < w && y < h;
  return false;
}
