/*
 * Renders a decor's children into a buffer and draws that buffer as one picture.
 * PropagateTransform notices changes below and sets mustRender_; the next Paint then runs
 * BeginRendering, the children and EndRendering, and later paints reuse the result. Derived
 * classes create the buffer in Rebuild, which Setup calls when needed, and decide how it is
 * prepared and finished. For partial redraws, AssignDrawRegions stores the rectangles that
 * DrawRegions paints and clears. An image effect, when present, takes over the content bounds and
 * the final drawing.
 */
#include "decors/OffscreenDecor.h"

#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "decor/DecorConstruction.h"
#include "decor/ImageEffectOperation.h"
#include "graphics/ImageCache.h"
#include "graphics/kernels/BlitEntry.h"
#include "graphics/kernels/Draw.h"
#include "script/vm/DecorOperations.h"

// ---- The shared part ----

OffscreenDecor::~OffscreenDecor() {
  effect_.Finish(*this);
  buffer_.Release();
}

void OffscreenDecor::Setup() {
  if (!prepared_) Rebuild();
  ResetState();
}

void OffscreenDecor::Dispose() {
  buffer_.Release();
  effect_.Finish(*this);
  // Set up again, the decor prepares a new buffer.
  prepared_ = false;
  // A rendering still pending is dropped with the buffer; Rebuild requests a new one at the next
  // set-up.
  mustRender_ = false;
  Surface::Dispose();
}

void OffscreenDecor::PropagateTransform(const Transform2D& t) {
  PropagateTransformToChildren(t);
  // A child added or removed changes the rendering even when it had
  // nothing to show.
  const auto& children = ChildrenByDepth();
  // The sizes must be compared first: this form of std::equal reads as many elements of the second
  // list as the first one has. The order counts too, so two children that swap depth places cause
  // a new rendering.
  const bool sameChildren = lastChildren_.size() == children.size() &&
                            std::equal(children.begin(), children.end(), lastChildren_.begin());
  if (!sameChildren) lastChildren_.assign(children.begin(), children.end());
  if (!sameChildren || ChildNeedsRedraw()) {
    InvalidateTree();
    // InvalidateTree alone would only have the old buffer drawn again; this flag makes Paint
    // render the children anew.
    mustRender_ = true;
  }
}

void OffscreenDecor::DrawAll(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (IsEffectivelyVisible()) Paint(target, t, clip);
}

// When a rendering is due, the first rectangle triggers it and the others reuse the buffer. The
// list is emptied even while hidden, so old rectangles do not show up in a later frame.
void OffscreenDecor::DrawRegions(PixelBuffer& target, const Transform2D& t) {
  if (IsEffectivelyVisible())
    for (const RectI& r : paintRegions_) Paint(target, t, &r);
  paintRegions_.clear();
}

void OffscreenDecor::ApplyOperation(NodeOperation& operation) {
  if (operation.Category() == kFamilyImageEffect) {
    // Image effects stay in this decor's own slot, because they work on the finished buffer; other
    // operations go to the base class.
    effect_.Apply(operation, *this);
    return;
  }
  Surface::ApplyOperation(operation);
}

void OffscreenDecor::GetContentRect(RectI* r) {
  int32_t w = 0, h = 0;
  GetSize(&w, &h);
  if (ImageEffectOperation* e = effect_.Get()) {
    e->GetContentRect(w, h, r);
    return;
  }
  *r = RectI(0, 0, w, h);
}

bool OffscreenDecor::HasVisibleContent(const Transform2D& t) { return WithContentTransform(*this, t).IsDrawable(); }

bool OffscreenDecor::IsOperationRunning(int32_t kind) {
  if (Surface::IsOperationRunning(kind)) return true;
  return (kind == kOperationAny || kind == kOperationEffect) && effect_.IsRunning();
}

uint32_t OffscreenDecor::GetRestOperationTime(int32_t kind) {
  uint32_t rest = Surface::GetRestOperationTime(kind);
  // The longer of the two times counts: 300 left in the base class and 500 in the effect give 500.
  if (kind == kOperationAny || kind == kOperationEffect) rest = std::max(rest, effect_.Remaining());
  return rest;
}

RectI OffscreenDecor::ScreenRect(const Transform2D& t) {
  RectI content;
  GetContentRect(&content);
  return MapOutward(WithContentTransform(*this, t), content);
}

void OffscreenDecor::CollectDirtyRegions(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip) {
  if (grid.GetCellCount() == 0) return;
  CollectOwnDirty(grid, t, clip);
  RectI r = ScreenRect(t);
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return;
  if (r.IsEmpty()) return;
  // The children's dirty areas are clipped to the decor's rectangle on the screen, since nothing
  // outside the picture is shown.
  CollectChildrenDirty(grid, t, &r);
}

void OffscreenDecor::AssignDrawRegions(const Transform2D& t, std::vector<RectI>& rects, const RectI* clip) {
  // Cleared before the early returns, so a hidden or fully clipped decor is left with nothing to
  // paint.
  paintRegions_.clear();
  if (!IsEffectivelyVisible() || !HasVisibleContent(t)) return;
  RectI area = ScreenRect(t);
  if (clip != nullptr && !IntersectRect(area, area, *clip)) return;
  for (const RectI& r : rects) {
    RectI part;
    if (IntersectRect(part, r, area)) paintRegions_.push_back(part);
  }
}

bool OffscreenDecor::QueryChildDependentArea(RectI* r) {
  // Answers the whole content and not one child's area, placed by the decor's local transform.
  GetContentRect(r);
  Transform2D lo;
  GetLocalTransformWithOrigin(&lo)->TransformRect(*r);
  return true;
}

void OffscreenDecor::SaveOldArea(const RectI* clip) {
  RectI r;
  QueryChildDependentArea(&r);
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return;
  // The content area, already cut by the caller's clip, serves as the clip for the base class.
  Surface::SaveOldArea(&r);
}

void OffscreenDecor::OnUpdate(int32_t ms) {
  Surface::OnUpdate(ms);
  // A step of the effect asks for a redraw but leaves mustRender_ alone, as the children's
  // rendering is still good.
  if (effect_.Advance(*this, ms)) Invalidate();
}

void OffscreenDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)t, (void)clip;
  RectI content;
  GetContentRect(&content);
  Transform2D lo;
  AddPendingBounds(MapOutward(*GetLocalTransformWithOrigin(&lo), content));
}

void OffscreenDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  // Leaves before mustRender_ is cleared, so a requested rendering waits until there is a buffer
  // to draw into.
  if (!CanPaint()) return;
  if (mustRender_) {
    BeginRendering();
    if (!ChildrenByDepth().empty()) {
      // The children land in the buffer where they would stand on the
      // screen relative to the decor's content.
      Transform2D c;
      if (HasAllTransformFlags()) {
        // The inverse takes the decor's own placement out again. If that is a shift by (100, 50),
        // a child standing at (110, 70) lands at (10, 20) in the buffer.
        c = originPlacement_.GetTransform().Inverse();
      } else {
        Transform2D lo;
        c = GetLocalTransformWithOrigin(&lo)->Inverse();
      }
      // No clip is passed although Paint may be drawing one region only: the buffer must be
      // complete, because the paints that follow reuse it.
      for (Decor* child : ChildrenByDepth()) child->DrawAll(buffer_, c, nullptr);
    }
    EndRendering();
    mustRender_ = false;
  }
  const Transform2D t2 = WithContentTransform(*this, t);
  buffer_.SetHasAlpha(DrawsWithAlpha());
  if (ImageEffectOperation* e = effect_.Get()) {
    e->Draw(target, buffer_, t2, nullptr, clip, GetBlend(), GetSampling() ? 1 : 0, GetColor());
    return;
  }
  DrawImage(target, buffer_, t2, nullptr, clip, GetBlend(), GetSampling() ? 1 : 0, 0, 0, GetColor());
}

bool OffscreenDecor::LocalHitPoint(double x, double y, const Transform2D& t, bool force, int32_t* px, int32_t* py,
                                   Transform2D* content) {
  // Hidden or not hit-testable decors swallow no clicks.
  if ((!force && GetHitMode() == kHitNone) || !IsEffectivelyVisible()) return false;
  *content = WithContentTransform(*this, t);
  content->InverseMapXY(x, y);
  x = std::trunc(x);
  y = std::trunc(y);
  int32_t w = 0, h = 0;
  GetSize(&w, &h);
  // The negated test also turns away NaN coordinates before the casts. The right and bottom edges
  // are excluded, so a hit is a valid pixel index.
  if (!(x >= 0 && y >= 0 && x < w && y < h)) return false;
  *px = static_cast<int32_t>(x);
  *py = static_cast<int32_t>(y);
  return true;
}

// ---- Mask ----

MaskDecor::MaskDecor(int32_t x, int32_t y, int32_t depth, const Path& maskPath, int32_t blend, bool sampling)
    : OffscreenDecor(x, y, depth, blend, sampling), maskPath_(maskPath) {}

// mask_ stays null in the copy, which fetches the mask itself; each decor then releases only what
// it fetched.
MaskDecor::MaskDecor(const MaskDecor& other) : OffscreenDecor(other), maskPath_(other.maskPath_) {}

void MaskDecor::ReleaseMask() {
  if (mask_ == nullptr) return;
  mask_ = nullptr;
  GetImageCache().Release(maskPath_);
}

int32_t MaskDecor::Rebuild() {
  SetPrepared(true);
  ReleaseMask();
  mask_ = GetImageCache().Get(maskPath_, true, 1000);
  // The program ends here without a mask, so the lines below can use mask_ unchecked.
  if (mask_ == nullptr) ShowLoadErrorAndExit(kSourceMaskDecor, 513, 0);
  if (buffer_.CreateFilled(mask_->Width(), mask_->Height(), 0) != 0) ReportGraphicError(kSourceMaskDecor, 522);
  RequestRendering();
  return 0;
}

void MaskDecor::Dispose() {
  // Without its mask the decor has size 0 by 0 and CanPaint answers false.
  ReleaseMask();
  OffscreenDecor::Dispose();
}

void MaskDecor::GetSize(int32_t* width, int32_t* height) {
  *width = mask_ != nullptr ? mask_->Width() : 0;
  *height = mask_ != nullptr ? mask_->Height() : 0;
}

void MaskDecor::BeginRendering() {
  if (mask_->HasAlpha()) {
    // A mask with alpha also supplies colours: its picture lies under the children and shows where
    // they leave it uncovered. A mask without alpha gives only its blue channel as coverage, so
    // the buffer starts empty.
    BlitNormalOpaque(buffer_, 0, 0, *mask_, nullptr, nullptr);
  } else {
    buffer_.Fill(0);
  }
}

void MaskDecor::EndRendering() {
  const bool alpha = mask_->HasAlpha();
  const int32_t w = std::min(buffer_.Width(), mask_->Width()), h = std::min(buffer_.Height(), mask_->Height());
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = buffer_.Row(y);
    const uint32_t* m = mask_->Row(y);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t a = alpha ? m[x] >> 24 : m[x] & 0xFFu;
      // Replaces whatever alpha the children left and keeps their colour. A buffer pixel
      // 0xFF102030 under mask alpha 0x80 becomes 0x80102030.
      row[x] = (row[x] & 0xFFFFFFu) | (a << 24);
    }
  }
}

bool MaskDecor::HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path) {
  if (mask_ == nullptr) return false;
  int32_t px = 0, py = 0;
  Transform2D content;
  if (!LocalHitPoint(x, y, t, force, &px, &py, &content)) return false;
  // px and py lie inside the mask, because LocalHitPoint checks them against GetSize, which
  // answers the mask's size.
  const uint32_t m = mask_->GetPixel(px, py) & 0xFFu;
  if (!(static_cast<int32_t>(m * content.opacity) > 64)) return false;
  // The topmost child hit names the path; the mask is hit either way.
  OffscreenDecor::HitTestPath(x, y, t, force, path);
  return true;
}

// ---- Buffer ----

BufferDecor::BufferDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, uint32_t fill,
                         int32_t blend, bool sampling)
    : OffscreenDecor(x, y, depth, blend, sampling), width_(width), height_(height), fill_(fill) {}

BufferDecor::BufferDecor(const BufferDecor& other)
    : OffscreenDecor(other), width_(other.width_), height_(other.height_), fill_(other.fill_) {}

int32_t BufferDecor::Rebuild() {
  SetPrepared(true);
  // Starts transparent black, so that a fill that keeps the pixels keeps
  // known ones.
  if (buffer_.CreateFilled(width_, height_, 0) != 0) ReportGraphicError(kSourceBufferDecor, 430);
  RequestRendering();
  return 0;
}

void BufferDecor::GetSize(int32_t* width, int32_t* height) {
  *width = width_;
  *height = height_;
}

// The fill's alpha picks the case: 0xFF202020 wipes the buffer, 0x40000000 lays a tint over the
// earlier rendering, so that old pictures fade step by step, and 0x00FFFFFF leaves the pixels as
// they were.
void BufferDecor::BeginRendering() {
  const uint32_t a = fill_ >> 24;
  if (a == 255) {
    buffer_.Fill(fill_);
  } else if (a > 0) {
    FillRectAlpha(buffer_, RectI(0, 0, buffer_.Width(), buffer_.Height()), fill_, nullptr);
  }
}

// The whole rectangle counts as hit, whatever its pixels show; the children are not asked and path
// is left unchanged.
bool BufferDecor::HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path) {
  (void)path;
  int32_t px = 0, py = 0;
  Transform2D content;
  return LocalHitPoint(x, y, t, force, &px, &py, &content);
}

void MaskDecor::DescribeConstruction(DecorConstruction& out) const {
  // Starts from Decor, not Surface, and adds blend and sampling itself, so that they follow the
  // mask as in the constructor.
  Decor::DescribeConstruction(out);
  out.arguments.File("mask", maskPath_).Int("blend", GetBlend()).Flag("sampling", GetSampling());
}

void BufferDecor::DescribeConstruction(DecorConstruction& out) const {
  // As for the mask, blend and sampling are written here, after the size and colour, in
  // constructor order.
  Decor::DescribeConstruction(out);
  out.arguments.Int("w", width_).Int("h", height_).Colour("color", fill_).Int("blend", GetBlend())
      .Flag("sampling", GetSampling());
}
