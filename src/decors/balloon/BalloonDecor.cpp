/*
 * Sizes a balloon around its text, draws the outline once into a picture and paints that picture
 * from then on. Layout clones the prototype text, measures it and fixes the size; Render builds
 * the region and the picture from that size, at set-up or, when deferred, at first need. The flags
 * laidOut_ and rendered_ keep each step from repeating, and DropPicture clears only the second.
 * The settings stay in the members, while the results of layout and drawing live in state_. Image
 * effects sit in their own slot and replace the ordinary drawing while present.
 */
#include "decors/balloon/BalloonDecor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/Curves.h"
#include "core/Error.h"
#include "core/SystemInfo.h"
#include "decor/DecorConstruction.h"
#include "decor/ImageEffectOperation.h"
#include "graphics/kernels/Draw.h"
#include "script/vm/ScriptHost.h"
#include "text/TextDecor.h"

namespace {

// Shared by all balloons and read in Setup only; Rebuild draws at once whatever it says.
bool g_deferRendering = false;

constexpr double kSqrt2 = 1.41421356;

// The fraction is cut off: 100 gives 141.
int32_t Grow(int32_t v) { return static_cast<int32_t>(v * kSqrt2); }

}  // namespace

BalloonLayout ComputeBalloonLayout(int32_t kind, int32_t ownerMode, int32_t margin, int32_t tw, int32_t th,
                                   bool autoWidth, bool autoHeight, int32_t width, int32_t height,
                                   const BalloonPadding& padding) {
  const int32_t c = BalloonShapeClass(kind, ownerMode);
  int32_t w0, h0;
  // w0 and h0 are the size of the shape around the text, before any padding. For a text of 100 x
  // 20, class 1 keeps 100 x 20, class 2 gives 132 x 52 and class 3 gives 141 x 28.
  switch (c) {
    case 1: w0 = tw, h0 = th; break;
    case 2: w0 = tw + 32, h0 = th + 32; break;
    case 3: w0 = Grow(tw), h0 = Grow(th); break;
    case 4: w0 = Grow(tw + 64), h0 = Grow(th + 64); break;
    case 5: w0 = Grow(tw + 24), h0 = Grow(th + 24); break;
    // Must not return, since w0 and h0 have no value on this path.
    default: ReportInternalError(kSourceBalloonPadding, 351);
  }
  // With the usual margin of 18 this adds 52 to both sizes, so the class 2 example becomes 184 x
  // 104.
  if (c != 1) {
    w0 += 2 * (margin + 8);
    h0 += 2 * (margin + 8);
  }
  // Half of the surplus goes to each side, rounded down. In the example all four are 42. An odd
  // surplus loses one pixel: 283 around a text of 100 gives 91 and 91, so the width becomes 282.
  int32_t left = (w0 - tw) / 2, right = left, top = (h0 - th) / 2, bottom = top;
  if (const BalloonPadding* p = FindBalloonPadding(kind)) {
    left += p->left;
    top += p->top;
    right += p->right;
    bottom += p->bottom;
  }
  BalloonLayout out;
  // Each axis is decided alone. An automatic one adds both paddings to the text; the example
  // without padding gives width 184 and textX 42.
  if (autoWidth) {
    out.width = padding.left + padding.right + right + left + tw;
    out.textX = padding.left + left;
  } else {
    // A fixed size ignores both paddings and centres the text: width 300 with a text of 100 gives
    // textX 100. A text wider than the balloon gets a negative position and sticks out on both
    // sides.
    out.width = width;
    out.textX = width / 2 - tw / 2;
  }
  if (autoHeight) {
    out.height = padding.top + padding.bottom + bottom + top + th;
    out.textY = padding.top + top;
  } else {
    out.height = height;
    out.textY = height / 2 - th / 2;
  }
  return out;
}

void BalloonDecor::SetDeferredRendering(bool on) { g_deferRendering = on; }

BalloonDecor::BalloonDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height,
                           const CommandValue& shape, bool tailOn, int32_t tailAngle, const std::string& text,
                           int32_t rimStyle, uint32_t bodyColor, uint32_t rimColor, int32_t blend, bool sampling,
                           int32_t textEnter, bool seedGiven, uint32_t seed)
    : Surface(x, y, depth, blend, sampling),
      shape_(shape),
      rimStyle_(rimStyle),
      bodyColor_(bodyColor),
      rimColor_(rimColor),
      width_(width),
      height_(height),
      tailOn_(tailOn),
      tailAngle_(tailAngle),
      seedGiven_(seedGiven),
      seed_(seed),
      text_(std::make_unique<TextDecor>(0, 0, 1, 0, 0, text)),
      textEnter_(textEnter) {
  // Zero is allowed and is what an automatic size passes in; Render later skips a balloon whose
  // laid-out size is below 1.
  if (width < 0) ReportInternalError(kSourceBalloonDecor, 39);
  if (height < 0) ReportInternalError(kSourceBalloonDecor, 40);
}

// The prototype text is cloned, so no two balloons share one. shared_ stays null because the
// registration belongs to the object itself; the copy registers in its own Setup.
BalloonDecor::BalloonDecor(const BalloonDecor& other)
    : Surface(other),
      shape_(other.shape_),
      rimStyle_(other.rimStyle_),
      bodyColor_(other.bodyColor_),
      rimColor_(other.rimColor_),
      autoWidth_(other.autoWidth_),
      autoHeight_(other.autoHeight_),
      width_(other.width_),
      height_(other.height_),
      tailOn_(other.tailOn_),
      margin_(other.margin_),
      tailAngle_(other.tailAngle_),
      seedGiven_(other.seedGiven_),
      seed_(other.seed_),
      text_(static_cast<TextDecor*>(other.text_->Clone())),
      textEnter_(other.textEnter_),
      padding_(other.padding_),
      originX_(other.originX_),
      originY_(other.originY_) {}

BalloonDecor::~BalloonDecor() {
  // The shared value holds a pointer to this balloon, which must be taken out before the object is
  // gone.
  if (shared_ != nullptr) shared_->Remove(this);
  DeleteBalloonRegions(state_);
  state_.picture.Release();
  effect_.Finish(*this);
}

void BalloonDecor::SetAutoSize(bool autoWidth, bool autoHeight) {
  autoWidth_ = autoWidth;
  autoHeight_ = autoHeight;
}

void BalloonDecor::SetPadding(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  padding_ = {left, top, right, bottom};
}

void BalloonDecor::SetOriginValues(const Variant& ox, const Variant& oy) {
  originX_ = ox;
  originY_ = oy;
}

TextDecor* BalloonDecor::FindTextChild() {
  // The type is checked before the cast, since another kind of decor could bear the name. Callers
  // must expect null, as before the first layout.
  Decor* d = FindChild("Text");
  return d != nullptr && d->GetTypeId() == 1005 ? static_cast<TextDecor*>(d) : nullptr;
}

// Fills state_ with the kind, the generator, and the final size, and attaches a fresh text child.
// It leaves the picture alone, so a caller that lays out again has to drop the old one first.
void BalloonDecor::Layout() {
  state_.kind = LookupBalloonShape(shape_.Name());
  // Without a given seed each layout picks a new one from 0 to 999. A given seed restarts the
  // generator from the same state every time.
  if (!seedGiven_) seed_ = ReadTimeStamp() % 1000u;
  state_.random.Seed(seed_);
  // A new layout replaces the text of the one before (attaching under a
  // taken name would be a fatal error of the tree).
  if (Decor* old = FindChild("Text")) RemoveChild(old);
  // The child is a clone; text_ stays detached as the prototype for later layouts and copies.
  TextDecor* text = static_cast<TextDecor*>(text_->Clone());
  AttachAt("Text", text);
  text->SetFixedWidth(false);
  // The text must be set up before its size is read, because the balloon's size depends on it.
  text->Setup();
  int32_t tw = 0, th = 0;
  text->GetSize(&tw, &th);
  const BalloonLayout l = ComputeBalloonLayout(state_.kind, 0, margin_, tw, th, autoWidth_, autoHeight_, width_,
                                               height_, padding_);
  state_.width = l.width;
  state_.height = l.height;
  text->SetPosition(l.textX, l.textY);
}

void BalloonDecor::DropPicture() {
  DeleteBalloonRegions(state_);
  state_.picture.Release();
  state_.bounds = RectI();
  // Lets the next Render draw again; the laid-out size and kind are kept for it.
  rendered_ = false;
}

void BalloonDecor::Render() {
  if (rendered_) return;
  // Set before the work, so an empty balloon or one without a picture is not tried again on each
  // paint.
  rendered_ = true;
  BalloonState& b = state_;
  if (b.width < 1 || b.height < 1) return;
  // Points into this object rather than holding a copy, so state_ must not be used beyond the
  // balloon's life.
  b.shape = &shape_;
  b.rimStyle = rimStyle_;
  b.bodyColor = bodyColor_;
  b.rimColor = rimColor_;
  b.tailOn = tailOn_;
  b.tailAngle = tailAngle_;
  b.margin = margin_;
  BuildBalloonRegion(b);
  // Kind 1 has no outline: its region is built but it gets no picture, and Paint and
  // GetContentRect leave it out. Its text is a child of its own and does not depend on the
  // picture.
  if (b.kind == 1) {
    b.picture.Release();
    return;
  }
  const int32_t code = b.picture.Create(b.width, b.height);
  if (code != 0) {
    ReportFatalError(kSourceBalloonDecor, 660, static_cast<uint32_t>(code), "Graphic Error",
                     "グラフィックス処理中に不正な処理を行いました");
  }
  b.picture.SetHasAlpha(true);
  DrawBalloonOutline(b);
}

void BalloonDecor::Setup() {
  // Runs once per object. After Dispose a new Setup does not lay out again; the picture comes back
  // through the Render call in Paint or GetContentRect.
  if (!laidOut_) {
    laidOut_ = true;
    Layout();
    if (!g_deferRendering) Render();
  }
  // Registers once until Teardown clears the pointer. If there was no host or no shared value, the
  // next Setup tries again.
  if (shared_ == nullptr) {
    if (ScriptHost* host = GetScriptHost()) {
      shared_ = host->GetSharedTextValue();
      if (shared_ != nullptr) shared_->Add(this);
    }
  }
  Surface::Setup();
}

void BalloonDecor::Teardown() {
  if (shared_ != nullptr) {
    shared_->Remove(this);
    shared_ = nullptr;
  }
  Surface::Teardown();
}

int32_t BalloonDecor::Rebuild() {
  // Keeps a later Setup from laying out a second time, which would replace the text child and
  // perhaps the seed.
  laidOut_ = true;
  // A new layout may change the size: the old picture, regions and bounds
  // go, and the balloon is drawn again for the new size.
  DropPicture();
  Layout();
  Render();
  Invalidate();
  return 0;
}

void BalloonDecor::Dispose() {
  DropPicture();
  effect_.Finish(*this);
  Surface::Dispose();
}

void BalloonDecor::ApplyOperation(NodeOperation& operation) {
  // The slot is asked first; only an operation it does not take goes on to the base.
  if (effect_.Apply(operation, *this)) {
    Invalidate();
    return;
  }
  Surface::ApplyOperation(operation);
}

void BalloonDecor::OnUpdate(int32_t ms) {
  if (effect_.Advance(*this, ms)) Invalidate();
  Surface::OnUpdate(ms);
}

bool BalloonDecor::IsOperationRunning(int32_t kind) {
  if (Surface::IsOperationRunning(kind)) return true;
  // The effect counts for kinds 1 and 6 only, the same two as in GetRestOperationTime; the two
  // methods must stay in step.
  return (kind == 1 || kind == 6) && effect_.IsRunning();
}

uint32_t BalloonDecor::GetRestOperationTime(int32_t kind) {
  const uint32_t rest = Surface::GetRestOperationTime(kind);
  // The effect runs beside the base's operations, so the longer rest counts, not the sum.
  if (kind == 1 || kind == 6) return std::max(rest, effect_.Remaining());
  return rest;
}

void BalloonDecor::GetSize(int32_t* width, int32_t* height) {
  *width = state_.width;
  *height = state_.height;
}

// The shared text value scales the opacity on top of the balloon's own: 0.5 and 0.5 give 0.25. The
// variant with origin must apply it too, or painting would differ from what this one reports.
Transform2D* BalloonDecor::GetLocalTransform(Transform2D* out) {
  Surface::GetLocalTransform(out);
  if (ScriptHost* host = GetScriptHost()) {
    if (SharedDecorValue* v = host->GetSharedTextValue()) out->opacity *= v->GetValue();
  }
  return out;
}

Transform2D* BalloonDecor::GetLocalTransformWithOrigin(Transform2D* out) {
  Surface::GetLocalTransformWithOrigin(out);
  if (ScriptHost* host = GetScriptHost()) {
    if (SharedDecorValue* v = host->GetSharedTextValue()) out->opacity *= v->GetValue();
  }
  return out;
}

Transform2D BalloonDecor::ContentTransform(const Transform2D& t) {
  Transform2D lo;
  Transform2D out = t;
  out.Compose(*GetLocalTransformWithOrigin(&lo));
  return out;
}

void BalloonDecor::GetContentRect(RectI* r) {
  // Answered before Render, as nothing is drawn for this kind.
  if (state_.kind == 1 && laidOut_) {
    *r = RectI();
    return;
  }
  // The bounds are empty after DropPicture, so the drawing has to come first. With deferred
  // rendering, a mere query can therefore cause the balloon to be drawn.
  Render();
  if (ImageEffectOperation* e = effect_.Get()) {
    e->GetContentRect(state_.width, state_.height, r);
  } else if (state_.drawPassKind == 2) {
    *r = RectI(0, 0, state_.width, state_.height);
  } else {
    *r = state_.bounds;
  }
}

bool BalloonDecor::HasVisibleContent(const Transform2D& t) {
  return IsEffectivelyVisible() && ContentTransform(t).IsDrawable();
}

void BalloonDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  if (!HasVisibleContent(t)) return;
  RectI content;
  GetContentRect(&content);
  if (content.IsEmpty()) return;
  Transform2D lo;
  // The area is mapped by the balloon's local transform alone; t serves only the visibility test
  // above.
  AddPendingBounds(MapOutward(*GetLocalTransformWithOrigin(&lo), content));
}

void BalloonDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (state_.width <= 0 || state_.height <= 0 || state_.kind == 1) return;
  const Transform2D t2 = ContentTransform(t);
  Render();
  // Render can leave the picture without pixels, so this is tested after it and not before.
  if (state_.picture.Pixels() == nullptr) return;
  const uint8_t sampling = GetSampling() ? 1 : 0;
  if (ImageEffectOperation* e = effect_.Get()) {
    // A present effect draws the picture in its own way, in place of the plain drawing below.
    e->Draw(target, state_.picture, t2, nullptr, clip, GetBlend(), sampling, GetColor());
    return;
  }
  DrawImage(target, state_.picture, t2, nullptr, clip, GetBlend(), sampling, 0, 0, GetColor());
}

bool BalloonDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  if (!force && GetHitMode() == kHitNone) return false;
  if (!IsEffectivelyVisible()) return false;
  const Transform2D t2 = ContentTransform(t);
  // Without finalRegion nothing is hit, even in the rectangle and ellipse modes that do not read
  // it.
  if (!t2.IsDrawable() || !state_.finalRegion) return false;
  t2.InverseMapXY(x, y);
  // Rounds down so that points just outside stay outside: -0.4 becomes -1, where cutting off the
  // fraction would give 0.
  const double fx = std::floor(x), fy = std::floor(y);
  if (force || GetHitMode() == kHitDetail) {
    // Converting a double outside the 32-bit range to an integer is undefined, so such points are
    // turned away first.
    if (fx < -2147483648.0 || fx > 2147483647.0 || fy < -2147483648.0 || fy > 2147483647.0) return false;
    return state_.finalRegion->Contains(static_cast<int32_t>(fx), static_cast<int32_t>(fy));
  }
  if (GetHitMode() == kHitEllipse) return EllipseContainsPoint(MakeRectD(0, 0, state_.width, state_.height), fx, fy);
  if (GetHitMode() == kHitRect) return fx >= 0 && fx < state_.width && fy >= 0 && fy < state_.height;
  return false;
}

void BalloonDecor::ShowText(int32_t value) {
  TextDecor* text = FindTextChild();
  // A text already showing is left alone, so a second call does not start it over.
  if (text == nullptr || text->IsVisible()) return;
  text->SetVisible(true, false);
  text->OnEnter(value);
  text->Update(0);
}

void BalloonDecor::OnEnter(int32_t value) {
  (void)value;
  // Code 1 starts the text together with the balloon's entrance, code 2 in OnEntered once the
  // balloon is in. Only the latter passes its value on to the text.
  if (textEnter_ == 1) ShowText(0);
}

void BalloonDecor::OnEntered(int32_t value) {
  if (textEnter_ == 2) ShowText(value);
}

void BalloonDecor::OnEffectEnd() {
  // Once hidden, the text can be started again by ShowText at the next entrance.
  if (TextDecor* text = FindTextChild()) text->SetVisible(false, false);
}

void BalloonDecor::DescribeConstruction(DecorConstruction& out) const {
  auto hex = [](uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return std::string(text);
  };
  // The 64-bit parameter holds the unsigned seed as well as signed sizes. A seed picked by Layout
  // still shows as "Random", because seedGiven_ decides and not the stored number.
  auto numberOr = [](bool given, int64_t v, const char* word) { return given ? std::to_string(v) : std::string(word); };
  const BalloonPadding& p = padding_;
  out.own.Command("shape", shape_)
      .Word("w", numberOr(!autoWidth_, width_, "Auto"))
      .Word("h", numberOr(!autoHeight_, height_, "Auto"))
      .Word("tail", numberOr(tailOn_, tailAngle_, "None"))
      .Word("seed", numberOr(seedGiven_, seed_, "Random"))
      .Int("rim", rimStyle_)
      .Word("rim_color", hex(rimColor_))
      .Word("body_color", hex(bodyColor_))
      .Int("text_enter", textEnter_)
      .Text("padding", "L" + std::to_string(p.left) + " R" + std::to_string(p.right) + " T" + std::to_string(p.top) +
                           " B" + std::to_string(p.bottom));
}
