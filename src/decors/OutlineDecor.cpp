/*
 * Turns the settings of an outline into named child pieces. Setup calls Rebuild unless a build
 * stands; Rebuild drops the earlier pieces, names the eight slots, turns away settings that give
 * nothing to draw and hands over to the builder of the style. The builders share two makers,
 * ColorPiece for flat colour and ImagePiece for a picture whose pixels the builder then writes. A
 * piece is anchored on an edge or corner of the rectangle, and its origin decides how far it
 * reaches outside or inside. Noise is seeded from the size, so a rebuild repeats it.
 */
#include "decors/OutlineDecor.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Error.h"
#include "core/MersenneTwister.h"
#include "decor/DecorConstruction.h"
#include "decor/ImageBase.h"
#include "decors/ColorDecor.h"
#include "decors/DecorsCommon.h"
#include "decors/OutlinePieces.h"
#include "graphics/Lines.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/BlitEntry.h"

namespace {
constexpr double kHalfPi = 1.5707963267948966;

// Entry i belongs to style code i + 1, so the order must follow the kOutline codes: "Fade" at
// index 2 is kOutlineFade, 3.
const char* const kStyleNames[] = {"None", "Vivide", "Fade", "Noise", "Round", "Emboss",
                                   "FadeShadow", "VivideShadow", "FadeInner", "VivideInner", "Flicker"};

const char* const kPieceNames[8] = {"Left", "Right", "Top", "TopLeft", "TopRight", "Bottom", "BottomLeft",
                                    "BottomRight"};
const char* const kShortPieceNames[8] = {"Left", "Right", "Up", "UpLeft", "UpRight", "Bottom", "BottomLeft",
                                         "BottomRight"};

// trunc((1 - cos(d * pi/2 / t)) * a): the soft edge's alpha.
int32_t FadeAlpha(double d, double t, int32_t a) {
  // With t = 4 and a = 255, d = 1, 2 and 3 give 19, 74 and 157. Past t the cosine turns negative
  // and the result exceeds a, so callers keep d between 0 and t.
  return static_cast<int32_t>((1.0 - std::cos(d * kHalfPi / t)) * a);
}

void Put(PixelBuffer* b, int32_t c, int32_t r, uint32_t v) { b->Row(r)[c] = v; }
}  // namespace

int32_t ParseOutlineStyle(const std::string& name) {
  for (int32_t i = 0; i < 11; ++i)
    if (name == kStyleNames[i]) return i + 1;
  return 0;
}

const char* OutlineStyleName(int32_t style) { return style >= 1 && style <= 11 ? kStyleNames[style - 1] : nullptr; }

OutlineDecor::OutlineDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, int32_t style,
                           uint32_t colour, int32_t thickness, int32_t parts, int32_t blend, bool sampling,
                           bool adaptive)
    : Node(x, y, depth),
      width_(width),
      height_(height),
      colour_(colour),
      thickness_(thickness),
      style_(style),
      blend_(blend),
      sampling_(sampling),
      adaptive_(adaptive),
      parts_(parts) {}

// A memberwise copy would leave the two property members pointing at the source and carry over a
// true built_, and Setup would then build nothing. Here these members take their initialisers
// instead: the properties bind to the copy and built_ starts false.
OutlineDecor::OutlineDecor(const OutlineDecor& other)
    : Node(other),
      width_(other.width_),
      height_(other.height_),
      colour_(other.colour_),
      thickness_(other.thickness_),
      style_(other.style_),
      blend_(other.blend_),
      sampling_(other.sampling_),
      adaptive_(other.adaptive_),
      parts_(other.parts_) {}

void OutlineDecor::GetSize(int32_t* width, int32_t* height) {
  *width = width_;
  *height = height_;
}

void OutlineDecor::SetBlend(int32_t blend) {
  if (blend_ == blend) return;
  // Pieces read blend_ only when they are made, and Setup skips the build while built_ is set, so
  // a new value reaches them with the next Rebuild.
  blend_ = blend;
  Invalidate();
}

void OutlineDecor::SetSampling(bool sampling) {
  if (sampling_ == sampling) return;
  sampling_ = sampling;
  Invalidate();
}

void OutlineDecor::Setup() {
  if (!built_) Rebuild();
  ResetState();
}

void OutlineDecor::Dispose() {
  built_ = false;
  Node::Dispose();
}

void OutlineDecor::OnShow() {
  for (const std::string& name : names_)
    if (!name.empty()) ShowChild(name);
}

uint32_t OutlineDecor::Pixel(int32_t alpha) const {
  return (static_cast<uint32_t>(alpha & 0xFF) << 24) | (colour_ & 0xFFFFFFu);
}

// x and y are the anchor in the outline, ox and oy the point of the piece that lies on it, so ox =
// t moves the piece t pixels to the left. sx and sy name the axes that stretch with the outline
// and count only for adaptive pieces.
void OutlineDecor::ColorPiece(int i, int32_t x, int32_t y, int32_t w, int32_t h, int32_t ox, int32_t oy, bool sx,
                              bool sy) {
  if (w <= 0 || h <= 0) return;
  std::unique_ptr<ColorDecor> piece(adaptive_ ? new OutlineColorPiece(x, y, 0, w, h, colour_, blend_, sx, sy,
                                                                      width_, height_)
                                              : new ColorDecor(x, y, 0, w, h, colour_, blend_));
  AttachAt(names_[i], piece.get());
  ColorDecor* d = piece.release();
  d->Setup();
  d->SetOrigin(ox, oy);
}

PixelBuffer* OutlineDecor::ImagePiece(int i, int32_t x, int32_t y, int32_t w, int32_t h, int32_t ox, int32_t oy,
                                      bool sx, bool sy) {
  if (w <= 0 || h <= 0) return nullptr;
  std::unique_ptr<ImageBase> piece(adaptive_ ? new OutlineImagePiece(x, y, 0, Path(""), blend_, sampling_, sx, sy,
                                                                     width_, height_)
                                             : new ImageBase(x, y, 0, Path(""), blend_, sampling_));
  AttachAt(names_[i], piece.get());
  ImageBase* d = piece.release();
  d->CreateBitmap(w, h);
  d->SetOrigin(ox, oy);
  PixelBuffer* b = d->GetBitmap();
  b->SetHasAlpha(true);
  return b;
}

int32_t OutlineDecor::Rebuild() {
  built_ = true;
  // Pieces of an earlier build go first: their names are taken again.
  for (const std::string& name : names_)
    if (!name.empty())
      if (Decor* old = FindChild(name)) RemoveChild(old);
  // names_ is the record of what the earlier build attached, so it may be overwritten only after
  // the removal loop. If the owner mode has changed since, the old pieces carry names from the
  // other table.
  const bool shortNames = GetOwnerMode() == 100;
  for (int i = 0; i < 8; ++i) names_[i] = shortNames ? kShortPieceNames[i] : kPieceNames[i];
  if (thickness_ == 0 || (colour_ >> 24) == 0) return 0;
  // No piece has a negative size: a negative width, height or thickness
  // builds nothing.
  if (width_ < 0 || height_ < 0 || thickness_ < 0) return 0;
  // Nor does a size no picture can have (the pieces' sizes would leave 32
  // bits).
  constexpr int32_t kLargest = 1 << 24;
  if (width_ > kLargest || height_ > kLargest || thickness_ > kLargest) return 0;
  switch (style_) {
    case kOutlineNone:
      break;
    case kOutlineVivide:
      BuildVivide();
      break;
    case kOutlineFade:
    case kOutlineNoise:
    case kOutlineRound:
      BuildSoft();
      break;
    case kOutlineEmboss:
      BuildEmboss();
      break;
    case kOutlineFadeShadow:
      BuildFadeShadow();
      break;
    case kOutlineVivideShadow:
      BuildVivideShadow();
      break;
    case kOutlineFadeInner:
      BuildFadeInner();
      break;
    case kOutlineVivideInner:
      BuildVivideInner();
      break;
    case kOutlineFlicker:
      BuildFlicker();
      break;
    default:
      ReportInternalError(kSourceOutlineDecor, 114, 0);
  }
  return 0;
}

// Top and bottom run over the corners and the sides cover only H, so no pixel is painted twice and
// a translucent colour stays even. With W = 100 and t = 4 the top spans x from -4 to 104.
void OutlineDecor::BuildVivide() {
  const int32_t W = width_, H = height_, t = thickness_;
  ColorPiece(2, 0, 0, W + 2 * t, t, t, t, true, false);
  ColorPiece(5, 0, H, W + 2 * t, t, t, 0, true, false);
  ColorPiece(0, 0, 0, t, H, t, 0, false, true);
  ColorPiece(1, W, 0, t, H, 0, 0, false, true);
}

// Surrounds the rectangle with eight pictures and fills them by one rule, value, which knows
// little more than the distance k from the rectangle. k is 1 next to the edge, so a side band of t
// = 4 has k = 4, 3, 2, 1 from outside to inside and, for "Fade" at alpha 255, the alphas 0, 19,
// 74, 157.
void OutlineDecor::BuildSoft() {
  const int32_t W = width_, H = height_, t = thickness_;
  const int32_t A = static_cast<int32_t>(colour_ >> 24);
  const bool noise = style_ == kOutlineNoise, round = style_ == kOutlineRound;
  MersenneTwister random;
  // Unsigned factors let a large product wrap instead of overflow. All pieces draw from this one
  // generator, so for "Noise" the order of the fills below is part of the picture.
  random.Seed(static_cast<uint32_t>(W) * static_cast<uint32_t>(H));
  // The pixel of distance k from the rectangle; side pieces of "Round" are
  // solid.
  auto value = [&](double k, bool side) -> uint32_t {
    const double d = t - k;
    // The side flag matters for the outermost pixel, where k = t and d = 0: the corner test would
    // leave a clear line there.
    if (round) return side || d > 0 ? colour_ : Pixel(0);
    if (!noise) return d > 0 ? Pixel(FadeAlpha(d, t, A)) : Pixel(0);
    // A first draw decides whether the pixel is set, a second how strongly. At t = 4, d = 2 and A
    // = 255, a is 180: a remainder of 180 or more clears the pixel. The test below catches corner
    // pixels beyond t, where d is negative, and keeps the modulo from dividing by 0.
    const int32_t a = static_cast<int32_t>(std::sin(d * kHalfPi / t) * A);
    if (a < 1) return Pixel(0);
    const int32_t p = random.Next();
    if (p % 255 < a) return Pixel(random.Next() % a);
    return Pixel(0);
  };
  auto fill = [&](PixelBuffer* b, int32_t w, int32_t h, bool side, auto distance) {
    if (b == nullptr) return;
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) Put(b, c, r, value(distance(c, r), side));
  };
  PixelBuffer* top = W > 0 ? ImagePiece(2, 0, 0, W, t, 0, t, true, false) : nullptr;
  PixelBuffer* bottom = W > 0 ? ImagePiece(5, 0, H, W, t, 0, 0, true, false) : nullptr;
  PixelBuffer* topLeft = ImagePiece(3, 0, 0, t, t, t, t, false, false);
  PixelBuffer* topRight = ImagePiece(4, W, 0, t, t, 0, t, false, false);
  PixelBuffer* bottomLeft = ImagePiece(6, 0, H, t, t, t, 0, false, false);
  PixelBuffer* bottomRight = ImagePiece(7, W, H, t, t, 0, 0, false, false);
  PixelBuffer* left = H >= 1 ? ImagePiece(0, 0, 0, t, H, t, 0, false, true) : nullptr;
  PixelBuffer* right = H >= 1 ? ImagePiece(1, W, 0, t, H, 0, 0, false, true) : nullptr;
  fill(top, W, t, true, [&](int32_t, int32_t r) { return static_cast<double>(t - r); });
  fill(bottom, W, t, true, [&](int32_t, int32_t r) { return static_cast<double>(r + 1); });
  fill(topLeft, t, t, false, [&](int32_t c, int32_t r) { return std::sqrt(double(t - c) * (t - c) + double(t - r) * (t - r)); });
  fill(topRight, t, t, false, [&](int32_t c, int32_t r) { return std::sqrt(double(c + 1) * (c + 1) + double(t - r) * (t - r)); });
  fill(bottomLeft, t, t, false, [&](int32_t c, int32_t r) { return std::sqrt(double(t - c) * (t - c) + double(r + 1) * (r + 1)); });
  fill(bottomRight, t, t, false, [&](int32_t c, int32_t r) { return std::sqrt(double(c + 1) * (c + 1) + double(r + 1) * (r + 1)); });
  // The side bands row by row, the left band's row before the right's.
  for (int32_t r = 0; r < H && left != nullptr; ++r) {
    for (int32_t c = 0; c < t; ++c) Put(left, c, r, value(t - c, true));
    for (int32_t c = 0; c < t; ++c) Put(right, c, r, value(c + 1, true));
  }
}

// Paints inside the rectangle: top and left carry the colour, strongest at the edge, bottom and
// right carry black. The strips are cut to the rectangle but the fade still runs over the full t,
// so at t = 10 and H = 4 the top shows only the first four of ten steps.
void OutlineDecor::BuildEmboss() {
  const int32_t W = width_, H = height_, t = thickness_;
  if (W == 0 || H == 0) return;
  const int32_t A = static_cast<int32_t>(colour_ >> 24);
  const int32_t tx = std::min(t, W), ty = std::min(t, H);
  auto dark = [&](int32_t a) { return static_cast<uint32_t>(a & 0xFF) << 24; };
  if (PixelBuffer* b = ImagePiece(2, 0, 0, W, ty, 0, 0, true, false))
    for (int32_t r = 0; r < ty; ++r)
      for (int32_t c = 0; c < W; ++c) Put(b, c, r, Pixel(FadeAlpha(t - r, t, A)));
  if (PixelBuffer* b = ImagePiece(5, 0, H, W, ty, 0, ty, true, false))
    for (int32_t r = 0; r < ty; ++r)
      for (int32_t c = 0; c < W; ++c) Put(b, c, r, dark(FadeAlpha(r, t, A)));
  if (PixelBuffer* b = ImagePiece(0, 0, 0, tx, H, 0, 0, false, true))
    for (int32_t r = 0; r < H; ++r)
      for (int32_t c = 0; c < tx; ++c) Put(b, c, r, Pixel(FadeAlpha(t - c, t, A)));
  if (PixelBuffer* b = ImagePiece(1, W, 0, tx, H, tx, 0, false, true))
    for (int32_t r = 0; r < H; ++r)
      for (int32_t c = 0; c < tx; ++c) Put(b, c, r, dark(FadeAlpha(c, t, A)));
}

void OutlineDecor::BuildFadeShadow() {
  const int32_t W = width_, H = height_;
  if (W == 0 || H == 0) return;
  // Half of each side bounds the depth, so the strips of length H - s and W - s keep a positive
  // length. A side of 1 pixel gives s = 0 and no shadow.
  const int32_t s = std::min({thickness_, H / 2, W / 2});
  if (s <= 0) return;
  const int32_t A = static_cast<int32_t>(colour_ >> 24);
  auto corner = [&](PixelBuffer* b, auto distance) {
    if (b == nullptr) return;
    for (int32_t r = 0; r < s; ++r)
      for (int32_t c = 0; c < s; ++c) {
        const double d = s - distance(c, r);
        Put(b, c, r, d > 0 ? Pixel(FadeAlpha(d, s, A)) : Pixel(0));
      }
  };
  // This falls along the same curve as FadeAlpha of s - v, so strips and corners join without a
  // seam: s = 4 and A = 255 give 255, 157, 74, 19 going outwards.
  auto fall = [&](int32_t v) { return Pixel(static_cast<int32_t>((1.0 - std::sin(v * kHalfPi / s)) * A)); };
  corner(ImagePiece(4, W, 0, s, s, 0, 0, false, false),
         [&](int32_t c, int32_t r) { return std::sqrt(double(c) * c + double(s - r) * (s - r)); });
  if (H - s > 0)
    if (PixelBuffer* b = ImagePiece(1, W, s, s, H - s, 0, 0, false, true))
      for (int32_t r = 0; r < H - s; ++r)
        for (int32_t c = 0; c < s; ++c) Put(b, c, r, fall(c));
  corner(ImagePiece(6, 0, H, s, s, 0, 0, false, false),
         [&](int32_t c, int32_t r) { return std::sqrt(double(s - c) * (s - c) + double(r) * r); });
  if (W - s > 0)
    if (PixelBuffer* b = ImagePiece(5, s, H, W - s, s, 0, 0, true, false))
      for (int32_t r = 0; r < s; ++r)
        for (int32_t c = 0; c < W - s; ++c) Put(b, c, r, fall(r));
  corner(ImagePiece(7, W, H, s, s, 0, 0, false, false),
         [&](int32_t c, int32_t r) { return std::sqrt(double(c) * c + double(r) * r); });
}

void OutlineDecor::BuildVivideShadow() {
  const int32_t W = width_, H = height_;
  if (W == 0 || H == 0) return;
  const int32_t s = std::min({thickness_, H / 2, W / 2});
  if (s <= 0) return;
  ColorPiece(5, s, H, W, s, 0, 0, true, false);
  if (H - s > 0) ColorPiece(1, W, s, s, H - s, 0, 0, false, true);
}

void OutlineDecor::BuildFadeInner() {
  const int32_t W = width_, H = height_, t = thickness_;
  if (W == 0 || H == 0) return;
  const int32_t A = static_cast<int32_t>(colour_ >> 24);
  const int32_t tx = std::min(t, W), ty = std::min(t, H);
  if (PixelBuffer* b = ImagePiece(3, 0, 0, tx, ty, 0, 0, false, false))
    for (int32_t r = 0; r < ty; ++r)
      for (int32_t c = 0; c < tx; ++c) {
        // The distance is taken from the point (t, t) and cut to a whole number. From t on the
        // full colour is used directly, since FadeAlpha would pass A there and Pixel would wrap
        // the alpha.
        const int32_t k = static_cast<int32_t>(std::sqrt(double(t - r) * (t - r) + double(t - c) * (t - c)));
        Put(b, c, r, k < t ? Pixel(FadeAlpha(k, t, A)) : colour_);
      }
  if (W - tx > 0)
    if (PixelBuffer* b = ImagePiece(2, tx, 0, W - tx, ty, 0, 0, true, false))
      for (int32_t r = 0; r < ty; ++r)
        for (int32_t c = 0; c < W - tx; ++c) Put(b, c, r, Pixel(FadeAlpha(t - r, t, A)));
  if (H - ty >= 1)
    if (PixelBuffer* b = ImagePiece(0, 0, ty, tx, H - ty, 0, 0, false, true))
      for (int32_t r = 0; r < H - ty; ++r)
        for (int32_t c = 0; c < tx; ++c) Put(b, c, r, Pixel(FadeAlpha(t - c, t, A)));
}

void OutlineDecor::BuildVivideInner() {
  const int32_t W = width_, H = height_, t = thickness_;
  if (W == 0 || H == 0) return;
  const int32_t tx = std::min(t, W), ty = std::min(t, H);
  if (tx == 0 || ty == 0) return;
  ColorPiece(2, 0, 0, W, ty, 0, 0, true, false);
  if (H - ty > 0) ColorPiece(0, 0, ty, tx, H - ty, 0, 0, false, true);
}

namespace {
// A line of a flicker band: alpha wandering from edge and back in runs.
void FlickerLine(PixelBuffer* b, bool column, int32_t index, int32_t edge, bool longStart, uint32_t seed, int32_t A,
                 uint32_t rgb) {
  MersenneTwister random;
  random.Seed(seed);
  const int32_t length = column ? b->Height() : b->Width();
  int32_t pos = 0, cur = edge;
  bool longRun = longStart;
  while (pos < length) {
    // Each run heads for a new alpha: a draw of 100 at A = 255 gives (116 * 255) >> 8 = 115. A
    // draw of 7 then makes the run 7 % 4 + 2 = 5 pixels long, or 11 for a long first run.
    int32_t target = (((random.Next() % 128) + 16) * A) >> 8;
    int32_t end = pos + (random.Next() % 4) + 2;
    if (longRun) {
      end += 6;
      longRun = false;
    }
    // A run that would leave one pixel or none is stretched to the end and heads back to edge. end
    // - pos stays at least 1, as the division below needs.
    if (end >= length - 1) {
      target = edge;
      end = length;
    }
    const int32_t step = (target - cur) / (end - pos);
    for (int32_t i = pos; i < end; ++i) {
      const uint32_t v = (static_cast<uint32_t>(cur & 0xFF) << 24) | rgb;
      if (column) {
        b->Row(i)[index] = v;
      } else {
        b->Row(index)[i] = v;
      }
      cur += step;
    }
    pos = end;
    // The step is a whole number, so a run can fall short: from 0 to 100 in 3 pixels it writes 0,
    // 33, 66. Taking the target here keeps that loss from adding up.
    cur = target;
  }
}

// The random fall-off of a flicker corner.
void CornerNoise(PixelBuffer* b, int32_t t, uint32_t seed, int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t A,
                 uint32_t rgb) {
  if (t < 1) return;
  MersenneTwister random;
  random.Seed(seed);
  for (int32_t i = 0; i < t; ++i)
    for (int32_t j = 0; j < t; ++j) {
      // x and y count away from the inner corner, starting at 1. The fourth power keeps the inside
      // nearly solid and lets the noise grow outwards: with A = 255 and a remainder of 255, q =
      // 0.5 gives 253 and q = 0.9 gives 131. From v = 1 on the pixel is clear and takes no draw.
      const double x = x0 + j * dx, y = y0 + i * dy;
      const double q = std::sqrt(x * x + y * y) / t;
      const double v = q * q * q * q;
      uint32_t value = rgb;
      if (v < 1) {
        const int32_t n = random.Next() % 256;
        const int32_t a = static_cast<int32_t>(std::cos(n * v / 255.0 * kHalfPi) * A);
        value = (static_cast<uint32_t>(a & 0xFF) << 24) | rgb;
      }
      b->Row(i)[j] = value;
    }
}
}  // namespace

// Makes the sides that parts_ asks for, and a corner only where both its sides exist, hence left
// and right come first. Each side reaches one pixel into the rectangle, through an origin of t - 1
// or 1.
void OutlineDecor::BuildFlicker() {
  const int32_t W = width_, H = height_, t = thickness_;
  // Together with Rebuild's return on thickness 0 this leaves no empty piece below, so the results
  // of ImagePiece are used without a null test.
  if (W == 0 || H == 0 || t < 0) return;
  const int32_t A = static_cast<int32_t>(colour_ >> 24);
  const uint32_t rgb = colour_ & 0xFFFFFFu;
  const uint32_t w = static_cast<uint32_t>(W), h = static_cast<uint32_t>(H);
  const uint32_t clear = rgb;
  const uint32_t colour = colour_;
  PixelBuffer *left = nullptr, *right = nullptr, *top = nullptr, *bottom = nullptr;
  if (parts_ & kOutlineLeft) {
    left = ImagePiece(0, 0, 0, t, H, t - 1, 0, false, true);
    FillRectOpaque(*left, RectI(1, 0, t - 1, H), colour, nullptr);
    // Both border lines of a side share a seed and so the same draws. They differ in the alpha
    // they return to, 0 outside and A inside, and in the long first run of the inner one.
    FlickerLine(left, true, 0, 0, false, h, A, rgb);
    FlickerLine(left, true, t - 1, A, true, h, A, rgb);
  }
  if (parts_ & kOutlineRight) {
    right = ImagePiece(1, W, 0, t, H, 1, 0, false, true);
    FillRectOpaque(*right, RectI(1, 0, t - 1, H), colour, nullptr);
    FlickerLine(right, true, 0, A, true, h + 1, A, rgb);
    FlickerLine(right, true, t - 1, 0, false, h + 1, A, rgb);
  }
  if (parts_ & kOutlineTop) {
    top = ImagePiece(2, 0, 0, W, t, 0, t - 1, true, false);
    FillRectOpaque(*top, RectI(0, 1, W, t - 1), colour, nullptr);
    FlickerLine(top, false, 0, 0, false, w, A, rgb);
    FlickerLine(top, false, t - 1, A, true, w, A, rgb);
    if (left != nullptr) {
      if (!adaptive_) {
        // The left, top and corner pieces all cover pixel (0, 0) of the outline. Outside adaptive
        // mode the two sides give it up, so that it is not blended several times.
        PutPixel(*left, t - 1, 0, clear);
        PutPixel(*top, 0, t - 1, clear);
      }
      PixelBuffer* c = ImagePiece(3, 0, 0, t, t, t - 1, t - 1, false, false);
      CornerNoise(c, t, w * h, t, t, -1, -1, A, rgb);
      // The last row and column of the corner lie over the ends of the two sides and are cleared,
      // all but the pixel where they meet.
      DrawLine(*c, 0, t - 1, t - 2, t - 1, clear);
      DrawLine(*c, t - 1, 0, t - 1, t - 2, clear);
    }
    if (right != nullptr) {
      if (!adaptive_) {
        PutPixel(*right, 0, 0, clear);
        PutPixel(*top, W - 1, t - 1, clear);
      }
      PixelBuffer* c = ImagePiece(4, W, 0, t, t, 1, t - 1, false, false);
      CornerNoise(c, t, w * h + 1, 1, t, 1, -1, A, rgb);
      DrawLine(*c, 1, t - 1, t - 1, t - 1, clear);
      DrawLine(*c, 0, 0, 0, t - 2, clear);
    }
  }
  if (parts_ & kOutlineBottom) {
    bottom = ImagePiece(5, 0, H, W, t, 0, 1, true, false);
    FillRectOpaque(*bottom, RectI(0, 1, W, t - 1), colour, nullptr);
    FlickerLine(bottom, false, 0, A, true, w + 1, A, rgb);
    FlickerLine(bottom, false, t - 1, 0, false, w + 1, A, rgb);
    if (left != nullptr) {
      if (!adaptive_) {
        PutPixel(*left, t - 1, H - 1, clear);
        PutPixel(*bottom, 0, 0, clear);
      }
      PixelBuffer* c = ImagePiece(6, 0, H, t, t, t - 1, 1, false, false);
      CornerNoise(c, t, w * h + 2, t, 1, -1, 1, A, rgb);
      DrawLine(*c, 0, 0, t - 2, 0, clear);
      DrawLine(*c, t - 1, 1, t - 1, t - 1, clear);
    }
    if (right != nullptr) {
      if (!adaptive_) {
        PutPixel(*right, 0, H - 1, clear);
        PutPixel(*bottom, W - 1, 0, clear);
      }
      PixelBuffer* c = ImagePiece(7, W, H, t, t, 1, 1, false, false);
      CornerNoise(c, t, w * h + 4, 1, 1, 1, 1, A, rgb);
      DrawLine(*c, 1, 0, t - 1, 0, clear);
      DrawLine(*c, 0, 1, 0, t - 1, clear);
    }
  }
}

void OutlineDecor::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  // The keys are not the field names: style_ goes out as "shape" and parts_ as "part". built_ and
  // names_ stay out, as a build sets them again.
  out.arguments.Int("w", width_).Int("h", height_).Int("shape", style_).Colour("color", colour_)
      .Int("thick", thickness_).Int("part", parts_).Int("blend", blend_).Flag("sampling", sampling_)
      .Flag("adaptive", adaptive_);
}
