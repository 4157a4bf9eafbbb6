/*
 * Connects the 2D decor tree to a 3D renderer. A transform pass over a dirty stage sets viewport,
 * projection, light and camera and builds a frame; painting, content bounds and hit tests then
 * read that stored frame. They therefore answer for the last render, even if a camera child has
 * moved since. The chosen render mode reaches the renderer only in Setup, so that has to run
 * before the first frame.
 */
#include "render3d/Stage3D.h"

#include <cmath>

#include "core/Curves.h"
#include "core/String.h"
#include "decor/DecorConstruction.h"
#include "render3d/Mesh3D.h"
#include "render3d/Node3D.h"

namespace {

// The local transform is applied with the decor's origin, unlike GetLocalTransform below, which
// drops the stage's placement.
Transform2D Compose(const Transform2D& t, Decor& d) {
  Transform2D lo;
  Transform2D full = t;
  full.Compose(*d.GetLocalTransformWithOrigin(&lo));
  return full;
}

}  // namespace

Stage3D::Stage3D(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, int32_t originX, int32_t originY)
    : Node(x, y, depth), width_(width), height_(height), originX_(originX), originY_(originY) {}

// The renderer cannot be copied, so a clone starts with its own empty scene and with default last
// positions.
Stage3D::Stage3D(const Stage3D& other)
    : Node(other),
      width_(other.width_),
      height_(other.height_),
      originX_(other.originX_),
      originY_(other.originY_),
      orthographic_(other.orthographic_),
      renderMode_(other.renderMode_) {}

// The qualified call names this class's version outright, since virtual dispatch no longer reaches
// a derived class here.
Stage3D::~Stage3D() { Stage3D::Dispose(); }

void Stage3D::Setup() {
  renderer_.SetDefaultRenderMode(renderMode_);
  renderer_.Prepare();
  Invalidate();
  ResetState();
}

// Draw items hold plain mesh pointers, so the frame is emptied before the base class disposes of
// its part.
void Stage3D::Dispose() {
  renderer_.ClearFrame();
  Node::Dispose();
}

void Stage3D::Update(int32_t ms) {
  Node::Update(ms);
  renderer_.UpdateWorldMatrices();
}

// Keeps only the opacity and leaves the rest a default transform, so the 2D placement acts through
// the viewport instead.
Transform2D* Stage3D::GetLocalTransform(Transform2D* out) {
  Transform2D ordinary;
  Decor::GetLocalTransform(&ordinary);
  *out = Transform2D();
  out->opacity = ordinary.opacity;
  return out;
}

// Children receive the transform even when the stage is clean; the early return skips only the
// render.
void Stage3D::PropagateTransform(const Transform2D& t) {
  PropagateTransformToChildren(t);
  if (!IsDirty()) return;
  const Transform2D full = Compose(t, *this);
  // The view is centred on the origin: width 200 with originX 100 gives left 0 and right 200.
  const int32_t left = originX_ - width_ / 2;
  const int32_t top = originY_ - height_ / 2;
  RectD view = MakeRectD(left, top, static_cast<double>(left) + width_, static_cast<double>(top) + height_);
  full.MapRectF(view);
  renderer_.SetAmbientColour(0x808080);
  Vector3 light = Vector3(-1, 1, -1);
  light.Normalize();
  Vector3 eye(0, 0, -1);
  Vector3 target(0, 0, 0);
  struct Special {
    const char* name;
    Vector3* value;
    Vector3* last;
  } specials[] = {{"ParallelLight", &light, &lastLight_}, {"Camera", &eye, &lastEye_}, {"Target", &target, &lastTarget_}};
  for (const Special& s : specials) {
    auto it = ChildrenByName().find(s.name);
    // The static_cast below is unchecked, so a child of that name that is not 3D is skipped and
    // the default stays.
    if (it == ChildrenByName().end() || !it->second->Is3D()) continue;
    SceneNode3D* node = static_cast<Node3D*>(it->second)->GetSceneNode();
    if (node == nullptr) continue;
    *s.value = node->position;
    // Storing the position makes one move invalidate the tree once, not on every pass.
    if (node->position != *s.last) {
      *s.last = node->position;
      InvalidateTree();
    }
  }
  // Dividing as doubles keeps the fraction: 800 by 600 gives 1.333, where integers would give 1.
  const double aspect = static_cast<double>(width_) / static_cast<double>(height_);
  renderer_.ClearFrame();
  renderer_.SetLightDirection(light);
  renderer_.SetLightColour(0xFFFFFF);
  renderer_.SetViewport(TruncToInt(view.left), TruncToInt(view.top), TruncToInt(view.right - view.left),
                        TruncToInt(view.bottom - view.top));
  if (orthographic_)
    renderer_.SetOrthographic(width_, height_, 0.0, 1000.0);
  else
    renderer_.SetPerspective(0.0, 1000.0, 1.5707963267948966, aspect);
  renderer_.SetLookAt(eye, target, Vector3(0, 1, 0));
  eyeUsed_ = eye;
  renderer_.Render();
}

void Stage3D::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  const Transform2D full = Compose(t, *this);
  RectI r(0, 0, width_, height_);
  full.MapRect(r);
  // Without a clip the whole mapped stage rectangle bounds the drawing; without overlap nothing is
  // drawn.
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return;
  renderer_.Draw(target, r);
}

void Stage3D::GetContentRect(RectI* r) {
  RectD b = ToRectD(ToRectI(renderer_.GetDrawnBounds()));
  if (!(b.left < b.right && b.top < b.bottom)) {
    *r = RectI();
    return;
  }
  Transform2D g;
  GetGlobalTransformWithOrigin(&g);
  // Drawn bounds are in screen pixels, so the inverse global transform brings them back to local
  // ones. The extra pixel per side covers rounding: 10 to 50 becomes 9 to 51.
  InverseMapRectF(g, b);
  const RectI rounded = RoundRectD(b);
  *r = RectI(rounded.left - 1, rounded.top - 1, rounded.right + 1, rounded.bottom + 1);
}

bool Stage3D::HasVisibleContent(const Transform2D& t) {
  if (!IsEffectivelyVisible()) return false;
  return Compose(t, *this).IsDrawable();
}

bool Stage3D::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  if (!force && GetHitMode() == kHitNone) return false;
  if (!IsEffectivelyVisible()) return false;
  if (!Compose(t, *this).IsDrawable()) return false;
  const RectD b = renderer_.GetDrawnBounds();
  // Right and bottom edges lie outside, as everywhere in the tree.
  const bool inside = RectContainsPoint(b, x, y);
  // force overrides the rectangle and ellipse modes too; the bounds check spares the polygon
  // search for points outside.
  if (force || GetHitMode() == kHitDetail) {
    if (!inside) return false;
    Mesh3D* mesh = nullptr;
    int32_t polygon = 0;
    return renderer_.HitTest(x, y, mesh, polygon, force);
  }
  if (GetHitMode() == kHitRect) return inside;
  if (GetHitMode() == kHitEllipse) return EllipseContainsPoint(b, x, y);
  return false;
}

bool Stage3D::HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path) {
  if (!force && GetHitMode() == kHitNone) return false;
  if (!IsEffectivelyVisible()) return false;
  if (!Compose(t, *this).IsDrawable()) return false;
  if (!RectContainsPoint(renderer_.GetDrawnBounds(), x, y)) return false;
  Mesh3D* mesh = nullptr;
  int32_t polygon = 0;
  if (!renderer_.HitTest(x, y, mesh, polygon, force) || mesh == nullptr || mesh->owner == nullptr) return false;
  Decor* owner = static_cast<Decor*>(mesh->owner);
  // Even a forced test respects a hit mode of none on the mesh's owner. The path is written only
  // on success.
  if (owner->GetHitMode() == kHitNone) return false;
  std::string found;
  if (!FindDescendantPath(owner, &found)) return false;
  *path = found;
  return true;
}

void Stage3D::DescribeConstruction(DecorConstruction& out) const {
  Node::DescribeConstruction(out);
  // Constructor values go into the arguments, while those changed through setters go into the
  // settings.
  out.arguments.Int("w", width_).Int("h", height_).Int("origin_x", originX_).Int("origin_y", originY_);
  out.settings.Flag("ortho", orthographic_).Int("render", renderMode_);
}
