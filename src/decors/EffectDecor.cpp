/*
 * Runs one background effect inside a rectangle of the decor tree. Set-up turns the name of the
 * effect value into a kind number, builds the matching effect object and loads it; the decor then
 * owns that object until it is disposed or set up again. Updates feed it elapsed time, transform
 * passes step it, and painting hands it the composed transform with a clipped rectangle. Hit tests
 * and dirty bounds use the decor's width and height alone, not what the effect draws.
 */
#include "decors/EffectDecor.h"

#include <cmath>

#include "core/Error.h"
#include "core/Path.h"
#include "core/RectD.h"
#include "decor/DecorConstruction.h"
#include "decors/DecorsCommon.h"
#include "graphics/kernels/BlendMode.h"

// core/Curves.h (its CurvePoint clashes with the drawing interface's).
bool EllipseContainsPoint(const RectD& rect, double x, double y);

namespace {

// Pairs a script name with the number MakeBackgroundEffect switches on. The numbers don't follow
// the table order and 9 has no entry, so a new kind needs a row here, a name in kNames and a case
// in that switch.
struct KindName {
  const char* name;
  int32_t kind;
};

constexpr KindName kKinds[] = {
    {"Snow", 1},         {"SlowSnow", 2},   {"Bubble", 5},      {"FloatBubble", 7},   {"SwarmBubble", 8},
    {"Rain", 3},         {"LookUpRain", 4}, {"LightNoise", 17}, {"DarkNoise", 18},    {"Fall", 6},
    {"TVRaster", 13},    {"Posterization", 14}, {"Negative", 15}, {"Monochrome", 16}, {"Tunnel", 11},
    {"Sphere", 12},      {"Landscape", 10},
};

// The same seventeen names in the same order as kKinds; the two tables are kept in step by hand.
const char* const kNames[] = {"Snow",     "SlowSnow",      "Bubble",   "FloatBubble", "SwarmBubble", "Rain",
                              "LookUpRain", "LightNoise",  "DarkNoise", "Fall",       "TVRaster",    "Posterization",
                              "Negative", "Monochrome",    "Tunnel",   "Sphere",      "Landscape"};


// Sprites of one "Fall" effect: each is placed, moved and drawn every
// frame, so a wrong "nums" (a count typed wrong) would take all the memory
// and time; beyond this it ends with the "Script Error" box of line
// kLineTooManySprites (ours). Falling leaves or petals of games number in
// the hundreds (the default is 128).
constexpr int32_t kMaxFallSprites = 65536;
constexpr int kLineTooManySprites = 176;

// Builds the "Fall" effect, the one kind that reads settings from the command value. The locals
// start at the defaults and are bound by name; the checks on count, sampling and blend all come
// before the effect is constructed.
std::unique_ptr<BackgroundEffect> MakeFall(int32_t width, int32_t height, const CommandValue& effect,
                                           const std::string& basePath) {
  std::string image;
  int32_t w = 0, h = 0, interval = 100, spread = 64, speed = 100, accel = 0, nums = 128;
  float sx = 100.0f, sy = 100.0f;
  std::string blend = "Normal", sampling = "Nearest";
  effect.BindParams(kBindString, "image", &image, kBindInt, "w", &w, kBindInt, "h", &h, kBindInt, "interval",
                    &interval, kBindInt, "spread", &spread, kBindInt, "speed", &speed, kBindInt, "accel", &accel,
                    kBindInt, "nums", &nums, kBindPercent, "sx", &sx, kBindPercent, "sy", &sy, kBindString,
                    "blend", &blend, kBindString, "sampling", &sampling, kBindEnd);
  // The limit itself is allowed: 65536 sprites pass, 65537 end in the report.
  if (nums > kMaxFallSprites)
    ReportFatalError(kSourceEffectDecor, kLineTooManySprites, 0, "Script Error",
                     "スクリプト処理中に不正な処理を行いました\n値が大きすぎます");
  bool bilinear = false;
  if (sampling == "BieLinear") {
    bilinear = true;
  } else if (sampling != "Nearest") {
    ReportInternalError(kSourceEffectDecor, 168);
  }
  // The name table has to be built before the lookup below; a result of 0 means the blend name is
  // unknown.
  BuildBlendModeNames();
  const int32_t blendId = LookupBlendModeName(blend);
  if (blendId == 0) ReportInternalError(kSourceEffectDecor, 174);
  std::string file = image;
  SlashesToBackward(file);
  // Scales arrive as percentages and are passed on as factors, so the default 100 gives 1.0 and 50
  // gives 0.5. The image path is taken relative to basePath once its slashes have been turned.
  return std::make_unique<FallEffect>(width, height, Path(CombinePath(basePath, file)), w, h, interval, speed,
                                      accel, nums, sx / 100.0, sy / 100.0, spread, blendId, bilinear);
}

}  // namespace

// A linear search with exact comparison. The 0 for an unknown name matches no case in
// MakeBackgroundEffect and so ends in its internal error.
int32_t EffectKindOf(const std::string& name) {
  for (const KindName& k : kKinds)
    if (name == k.name) return k.kind;
  return 0;
}

const char* const* EffectKindNames(int32_t* count) {
  *count = static_cast<int32_t>(sizeof kNames / sizeof kNames[0]);
  return kNames;
}

std::unique_ptr<BackgroundEffect> MakeBackgroundEffect(int32_t kind, int32_t width, int32_t height,
                                                       const CommandValue& effect, const std::string& basePath) {
  switch (kind) {
    case 1:
      return std::make_unique<SnowEffect>(width, height);
    case 2:
      return std::make_unique<SlowSnowEffect>(width, height);
    case 3:
      return std::make_unique<RainEffect>(width, height);
    case 4:
      return std::make_unique<LookUpRainEffect>(width, height);
    case 5:
      return std::make_unique<BubbleEffect>(width, height);
    case 6:
      return MakeFall(width, height, effect, basePath);
    case 7:
      return std::make_unique<FloatBubbleEffect>(width, height);
    case 8:
      return std::make_unique<SwarmBubbleEffect>(width, height);
    case 10:
      return std::make_unique<LandscapeEffect>(width, height);
    case 11:
      return std::make_unique<TunnelEffect>(width, height);
    case 12:
      return std::make_unique<SphereEffect>(width, height);
    case 13:
      return std::make_unique<TVRasterEffect>(width, height);
    case 14:
      return std::make_unique<PosterizationEffect>(width, height);
    case 15:
      return std::make_unique<NegativeEffect>(width, height);
    case 16:
      return std::make_unique<MonochromeEffect>(width, height);
    case 17:
      // Both noise kinds share one class; the flag is true for "LightNoise" (17) and false for
      // "DarkNoise" (18).
      return std::make_unique<NoiseEffect>(width, height, true);
    case 18:
      return std::make_unique<NoiseEffect>(width, height, false);
    default:
      ReportInternalError(kSourceEffectDecor, 183);
  }
}

EffectDecor::EffectDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height,
                         const CommandValue& effect, const std::string& basePath)
    : Node(x, y, depth), effect_(effect), width_(width), height_(height), basePath_(basePath) {}

// object_ and ready_ are left at their defaults, so a clone can't draw or update an effect until
// its own Setup has run.
EffectDecor::EffectDecor(const EffectDecor& other)
    : Node(other),
      effect_(other.effect_),
      width_(other.width_),
      height_(other.height_),
      basePath_(other.basePath_),
      kind_(other.kind_) {}

EffectDecor::~EffectDecor() = default;

// The old effect is dropped and ready_ cleared before anything new is made, and ready_ turns true
// only after Load has returned. Calling it again therefore starts the effect afresh from the
// stored settings.
void EffectDecor::Setup() {
  object_.reset();
  ready_ = false;
  kind_ = EffectKindOf(effect_.Name());
  object_ = MakeBackgroundEffect(kind_, width_, height_, effect_, basePath_);
  object_->Load();
  ready_ = true;
  Node::Setup();
}

void EffectDecor::Dispose() {
  object_.reset();
  ready_ = false;
  Node::Dispose();
}

// Children receive the transform first, then the effect is stepped once per pass. This step takes
// no time value and doesn't look at visibility; the time-based one is in OnUpdate.
void EffectDecor::PropagateTransform(const Transform2D& t) {
  PropagateTransformToChildren(t);
  if (object_ != nullptr) object_->Advance();
}

Transform2D EffectDecor::ContentTransform(const Transform2D& t) { return WithContentTransform(*this, t); }

bool EffectDecor::HasVisibleContent(const Transform2D& t) {
  return IsEffectivelyVisible() && ContentTransform(t).IsDrawable();
}

// t only decides whether there is anything to report. The rectangle itself goes through the
// decor's local transform with origin, not through t.
void EffectDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  if (!HasVisibleContent(t)) return;
  Transform2D lo;
  RectI r(0, 0, width_, height_);
  GetLocalTransformWithOrigin(&lo)->TransformRect(r);
  AddPendingBounds(r);
}

// Maps the point back into the decor's own coordinates and tests it there. force skips the hit
// mode, so even kHitNone or ellipse mode answers as the full rectangle, but an invisible or
// undrawable decor still gives no hit.
bool EffectDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  if (!force && GetHitMode() == kHitNone) return false;
  if (!IsEffectivelyVisible()) return false;
  const Transform2D t2 = ContentTransform(t);
  if (!t2.IsDrawable()) return false;
  t2.InverseMapXY(x, y);
  // Flooring gives whole pixels: with a width of 100, x = 99.7 becomes 99 and hits, 100.0 stays
  // outside, and -0.3 becomes -1 and misses.
  x = std::floor(x);
  y = std::floor(y);
  const int32_t mode = GetHitMode();
  // The right and bottom edges are outside.
  if (force || mode == kHitDetail || mode == kHitRect) return x >= 0 && y >= 0 && x < width_ && y < height_;
  if (mode == kHitEllipse) return EllipseContainsPoint(MakeRectD(0, 0, width_, height_), x, y);
  return false;
}

// The effect's time stands still while the decor is hidden or not ready, but the base update runs
// regardless. A redraw is requested only for effects that report themselves animated.
void EffectDecor::OnUpdate(int32_t ms) {
  if (IsEffectivelyVisible() && ready_ && object_ != nullptr) {
    object_->Update(static_cast<uint32_t>(ms));
    if (object_->IsAnimated()) Invalidate();
  }
  Node::OnUpdate(ms);
}

void EffectDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (object_ == nullptr) return;
  const Transform2D t2 = ContentTransform(t);
  RectI r(0, 0, width_, height_);
  // The rectangle is now in the target's coordinates, the same as clip. It is narrowed in place,
  // and an empty overlap skips the drawing.
  t2.MapRect(r);
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return;
  object_->Draw(t2, target, &r);
}

void EffectDecor::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  out.arguments.Int("w", width_).Int("h", height_).Command("effect", effect_).Text("base", basePath_);
}
