// Painting a balloon's picture from its regions: the flat body, the four rim
// styles, and the soft radial body with the stroked or dotted rims of kinds
// 86..92. Outlines are drawn into coverage masks at twice the picture's size
// and averaged 2 x 2.
#include <cmath>

#include "core/Error.h"
#include "decors/balloon/BalloonNames.h"
#include "decors/balloon/BalloonShape.h"
#include "graphics/effects/CoverageMask.h"
#include "graphics/region/CoverageRaster.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;

// Report lines of the mask creations. The special rims check theirs too
// (their own lines, from 400 up).
enum : int {
  kLineBadRim = 152,
  kLineFillBody = 170,
  kLineFrameRim = 192,
  kLineVivid = 216,
  kLineFadeA = 277,
  kLineFadeB = 280,
  kLineShadowA = 351,
  kLineShadowB = 354,
  kLineBurst = 400,
  kLinePeaked = 410,
  kLineHusky = 420,
  kLineGas = 430,
  kLineUrchin = 440,
  kLineUrchinAccumulator = 441,
  kLinePopUrchin = 450,
};

uint32_t Alpha(uint32_t c) { return c >> 24; }
uint32_t Rgb(uint32_t c) { return c & 0x00FFFFFFu; }

// NaN becomes 0 and out-of-range values stick at the int32_t limits, because casting such a double
// is undefined in C++. Anything else is cut toward zero, so 7.9 gives 7 and -7.9 gives -7.
int32_t Trunc(double v) {
  if (v != v) return 0;
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// A mask of w x h pixels, all 0; a failed creation is the fatal "Graphic
// Error" of that line with the creation's code.
void CreateMask(PixelBuffer& mask, int32_t w, int32_t h, int line) {
  mask.SetUseGdi(true);
  const int32_t code = mask.CreateFilled(w, h, 0);
  if (code != 0) {
    ReportFatalError(kSourceBalloonDrawing, line, static_cast<uint32_t>(code), "Graphic Error",
                     "グラフィックス処理中に不正な処理を行いました");
  }
}

void Clear(BalloonState& b) {
  if (b.picture.Pixels() != nullptr) b.picture.Fill(0);
}

// workRegion lives in doubled coordinates, which is why the mask is 2 x 2 times the picture. The
// alpha itself is the mask value, so averaging softens the edge: at alpha 200, a pixel with two of
// its four samples inside ends up at 100.
void FillBalloonBody(BalloonState& b, uint32_t c) {
  PixelBuffer mask;
  CreateMask(mask, 2 * b.width, 2 * b.height, kLineFillBody);
  b.workRegion->Fill(mask, Alpha(c));
  DownsampleCoverage2x(b.picture, mask, Rgb(c));
}

void FrameBalloonRim(BalloonState& b, uint32_t c) {
  PixelBuffer mask;
  CreateMask(mask, 2 * b.width, 2 * b.height, kLineFrameRim);
  // Two mask pixels are one picture pixel, so the frame sizes here must change together with the
  // mask scale.
  b.workRegion->FrameInto(mask, 2, 2, Alpha(c));
  DownsampleCoverage2x(b.picture, mask, Rgb(c));
}

// Colour and alpha of the ring's edge are blended separately: the colour
// from a mask painted in the two colours, the alpha from a coverage mask.
void DrawVividBalloon(BalloonState& b, uint32_t c1, uint32_t c2) {
  PixelBuffer mask;
  CreateMask(mask, 2 * b.width, 2 * b.height, kLineVivid);
  // The colour fills the whole mask, not just the region. Pixels on the outer edge then average
  // real colours instead of mixing in black; how far they show is left to the alpha pass below.
  mask.Fill(Rgb(c1));
  b.workRegion->FrameInto(mask, 2, 2, Rgb(c2));
  for (int32_t y = 0; y < b.height; ++y) {
    const uint32_t* r0 = mask.Row(2 * y);
    const uint32_t* r1 = mask.Row(2 * y + 1);
    uint32_t* out = b.picture.Row(y);
    for (int32_t x = 0; x < b.width; ++x) {
      const uint32_t p[4] = {r0[2 * x], r0[2 * x + 1], r1[2 * x], r1[2 * x + 1]};
      uint32_t v = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        // Each channel is summed on its own so that no carry reaches its neighbour. Samples 255,
        // 255, 0, 0 add up to 510 and give 127. The top byte stays 0 until the coverage pass
        // supplies it.
        const uint32_t sum = ((p[0] >> shift) & 0xFF) + ((p[1] >> shift) & 0xFF) + ((p[2] >> shift) & 0xFF) +
                             ((p[3] >> shift) & 0xFF);
        v |= (sum >> 2) << shift;
      }
      out[x] = v;
    }
  }
  mask.Fill(0);
  b.workRegion->Fill(mask, Alpha(c1));
  // Framing has to follow the fill, so that on the ring the rim's alpha stands instead of the
  // body's.
  b.workRegion->FrameInto(mask, 2, 2, Alpha(c2));
  DownsampleCoverageToAlpha(b.picture, mask);
}

// Fade (a glow all round) and Shadow (down and to the right): the outline's
// coverage spread out step by step within the bounds, its inside cleared,
// a half-covered line on the outline, all laid behind the body.
void DrawSpreadRim(BalloonState& b, uint32_t rgb, int steps, uint32_t alpha, bool fade) {
  // These masks have the picture's own size because finalRegion is already scaled to it, unlike
  // workRegion.
  PixelBuffer a, c;
  CreateMask(a, b.width, b.height, fade ? kLineFadeA : kLineShadowA);
  CreateMask(c, b.width, b.height, fade ? kLineFadeB : kLineShadowB);
  b.finalRegion->Fill(a, alpha);
  PixelBuffer* src = &a;
  PixelBuffer* dst = &c;
  for (int i = 0; i < steps; ++i) {
    if (fade) {
      BlurCoverageRing(*dst, *src, &b.bounds);
    } else {
      BlurCoverage2x2(*dst, *src, &b.bounds);
    }
    // The two masks trade places after each step, so src always points at the newest result and
    // the code after the loop works for odd and even step counts alike.
    std::swap(src, dst);
  }
  PixelBuffer& last = *src;
  // Without this clearing, the spread coverage would lie under the body and show through a
  // translucent one.
  b.finalRegion->Fill(last, 0);
  b.finalRegion->FrameInto(last, 1, 1, 128);
  CompositeCoverage(b.picture, last, rgb);
}

// The soft body of kinds 86..92; false when it has nothing to paint.
bool RadialFill(BalloonState& b, uint32_t c, float spread, int sharpness) {
  const int64_t rx = b.width / 2, ry = b.height / 2;
  // A side of 1 pixel halves to 0, which would divide by zero below, as would a zero spread.
  if (spread == 0.0f || rx == 0 || ry == 0) {
    return false;
  }
  const uint32_t a = Alpha(c), rgb = Rgb(c);
  const double inv = 1.0 / static_cast<double>(spread);
  for (int32_t row = 0; row < b.height; ++row) {
    const int64_t y = row - ry;
    const int64_t Y = Trunc(static_cast<double>((y * y * 510) / (ry * ry)) * inv);
    uint32_t* out = b.picture.Row(row);
    for (int32_t col = 0; col < b.width; ++col) {
      const int64_t x = col - rx;
      const int64_t X = Trunc(static_cast<double>((x * x * 510) / (rx * rx)) * -inv);
      int64_t d = (Y - X) / 2;
      if (d > 255 || d < 0) {
        out[col] = 0;
        continue;
      }
      // Squaring on a 0..255 scale flattens the middle, and squaring the complement softens the
      // outer end. With sharpness 2, d = 128 goes to 64, then 16; e starts at 239 and goes to 224,
      // then 196, so an opaque colour gets alpha 196 there.
      for (int k = 0; k < sharpness; ++k) d = d * d / 255;
      int64_t e = 255 - d;
      for (int k = 0; k < sharpness; ++k) e = e * e / 255;
      out[col] = (static_cast<uint32_t>((e * a) / 255) << 24) | rgb;
    }
  }
  return true;
}

// Maps polar positions to picture pixels, with r = 1 on the ellipse that touches the picture's
// sides. For cx = 100, r = 0.8 at angle 0 gives x = 180. Because y grows downward, rising angles
// run clockwise.
struct RimFrame {
  int32_t cx, cy;
  PointI At(double r, double th) const {
    return {Trunc((r * std::cos(th) + 1) * cx), Trunc((r * std::sin(th) + 1) * cy)};
  }
};

// Takes picture coordinates and doubles them here, so callers must not scale the points
// themselves.
void Stroke(PixelBuffer& mask, PointI a, PointI b, uint32_t value) {
  DrawMaskLine(mask, 2 * a.x, 2 * a.y, 2 * b.x, 2 * b.y, value);
}

// Ties the number of strokes to the size so that their density stays about even: 200 x 100 with a
// factor of pi gives 942. A result of 0 is harmless to the callers, since they divide by it only
// inside the loop.
int32_t StrokeCount(const BalloonState& b, double factor) {
  return Trunc((static_cast<double>(b.width) + b.height) * factor);
}

void DrawBurstRim(BalloonState& b, uint32_t c) {
  PixelBuffer mask;
  CreateMask(mask, 2 * b.width, 2 * b.height, kLineBurst);
  const RimFrame f{b.width / 2, b.height / 2};
  const int32_t n = StrokeCount(b, kPi);
  double A = b.Below(1000) * kTwoPi / 1000;
  double B = b.Below(1000) * kTwoPi / 1000;
  for (int32_t i = 0; i < n; ++i) {
    const double th = i * kTwoPi / n;
    // Both phases drift forward by a random share of one angular step, so the sine waves below
    // stretch and bunch irregularly round the rim while neighbouring strokes stay related. The
    // inner ends stay within 0.1 of 0.7 and the outer ones within 0.2 of 0.8 before the occasional
    // extra length.
    A += b.Below(100) * (kTwoPi / n) * 0.01;
    B += b.Below(100) * (kTwoPi / n) * 0.01;
    double r1 = b.Below(100) * std::sin(24 * B) * 0.001 + 0.7;
    double r2 = b.Below(100) * std::sin(32 * A) * 0.002 + 0.8;
    if (b.Below(5) == 0) r1 -= b.Below(10) * 0.01;
    if (b.Below(3) == 0) r2 += b.Below(10) * 0.01;
    Stroke(mask, f.At(r1, th), f.At(r2, th), Alpha(c));
  }
  CompositeCoverage2x(b.picture, mask, Rgb(c));
}

void DrawPeakedUrchinRim(BalloonState& b, uint32_t c) {
  PixelBuffer mask;
  CreateMask(mask, 2 * b.width, 2 * b.height, kLinePeaked);
  const RimFrame f{b.width / 2, b.height / 2};
  const int32_t n = StrokeCount(b, kPi);
  for (int32_t i = 0; i < n; ++i) {
    const double th = i * kTwoPi / n;
    // The waves follow the stroke's own angle, so the 48 inner and 64 outer periods sit at fixed
    // places and only their height is random.
    const double r1 = b.Below(100) * std::sin(48 * th) * 0.001 + 0.6;
    const double r2 = b.Below(100) * std::sin(64 * th) * 0.002 + 0.8;
    Stroke(mask, f.At(r1, th), f.At(r2, th), Alpha(c));
  }
  CompositeCoverage2x(b.picture, mask, Rgb(c));
}

void DrawHuskyUrchinRim(BalloonState& b, uint32_t c) {
  PixelBuffer mask;
  CreateMask(mask, 2 * b.width, 2 * b.height, kLineHusky);
  const RimFrame f{b.width / 2, b.height / 2};
  const int32_t n = StrokeCount(b, kPi);
  double A = b.Below(1000) * kTwoPi / 1000;
  double B = b.Below(1000) * kTwoPi / 1000;
  for (int32_t i = 0; i < n; ++i) {
    const double th = i * kTwoPi / n;
    // One step can move the phase by almost a full turn, so neighbouring strokes are unrelated and
    // the rim looks ragged instead of waved.
    A += b.Below(5000) * kTwoPi / 5000;
    B += b.Below(2500) * kTwoPi / 2500;
    double r1 = b.Below(100) * std::sin(48 * B) * 0.001 + 0.8;
    double r2 = b.Below(100) * std::sin(64 * A) * 0.001 + 0.9;
    if (b.Below(5) == 0) r1 -= b.Below(10) * 0.01;
    if (b.Below(5) == 0) r2 += b.Below(10) * 0.01;
    Stroke(mask, f.At(r1, th), f.At(r2, th), Alpha(c));
  }
  CompositeCoverage2x(b.picture, mask, Rgb(c));
}

void DrawGasRim(BalloonState& b, uint32_t c) {
  PixelBuffer mask;
  CreateMask(mask, 2 * b.width, 2 * b.height, kLineGas);
  const RimFrame f{b.width / 2, b.height / 2};
  const int32_t n = StrokeCount(b, kTwoPi);
  for (int32_t i = 0; i < n; ++i) {
    const double r = (b.Below(30) + 60) * 0.01;
    const double th = i * kTwoPi / n;
    const PointI p = f.At(r, th);
    // The factor stretches r - 0.6 to roughly 0..1, so dots are points at the inner edge and grow
    // outward. At r = 0.75 a draw of 5 gives 2.5, cut to a radius of 2.
    const int32_t rho = Trunc(b.Below(6) * (r - 0.6) * 3.3333333333333335);
    DrawMaskEllipse(mask, 2 * (p.x - rho), 2 * (p.y - rho), 2 * (p.x + rho), 2 * (p.y + rho), Alpha(c), Alpha(c));
  }
  CompositeCoverage2x(b.picture, mask, Rgb(c));
}

void DrawUrchinRim(BalloonState& b, uint32_t c) {
  PixelBuffer mask, acc;
  CreateMask(mask, 2 * b.width, 2 * b.height, kLineUrchin);
  CreateMask(acc, b.width, b.height, kLineUrchinAccumulator);
  const RimFrame f{b.width / 2, b.height / 2};
  const int32_t n = StrokeCount(b, kPi);
  for (int32_t i = 0; i < n; ++i) {
    const double th = i * kTwoPi / n;
    // t stays below 0.1 and is applied both ways, so each stroke is centred on 0.9 and remains
    // between 0.8 and 1.
    const double t = b.Below(100) * 0.01 * 0.1;
    Stroke(mask, f.At(0.9 + t, th), f.At(0.9 - t, th), Alpha(c));
  }
  for (int32_t y = 0; y < b.height; ++y) {
    const uint32_t* r0 = mask.Row(2 * y);
    const uint32_t* r1 = mask.Row(2 * y + 1);
    uint32_t* out = acc.Row(y);
    for (int32_t x = 0; x < b.width; ++x) {
      // Four alphas of at most 255 average to at most 255, so the sum needs no clamping. The
      // result goes to a mask of picture size, which is what the compositing call is given here.
      out[x] = ((r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1]) >> 2) & 0xFF;
    }
  }
  CompositeCoverageOver(b.picture, acc, Rgb(c));
}

// Unlike the other special rims, this one draws straight at picture size, so its points are not
// doubled. Its strokes are few and wide: 200 x 100 yields 58 of them, 4 wide.
void DrawPopUrchinRim(BalloonState& b, uint32_t c) {
  PixelBuffer mask;
  CreateMask(mask, b.width, b.height, kLinePopUrchin);
  const int32_t cx = b.width / 2, cy = b.height / 2;
  const int32_t n = StrokeCount(b, kPi / 16);
  for (int32_t i = 0; i < n; ++i) {
    const double th = i * kTwoPi / n;
    DrawMaskWideLine(mask, Trunc(0.8 * cx * std::cos(th) + cx), Trunc(0.8 * cy * std::sin(th) + cy),
                     Trunc(0.95 * cx * std::cos(th) + cx), Trunc(0.95 * cy * std::sin(th) + cy), 4, Alpha(c));
  }
  CompositeCoverage(b.picture, mask, Rgb(c));
}

}  // namespace

void DrawBalloonOutline(BalloonState& b) {
  b.drawDraws = 0;
  b.inDraw = true;
  // The destructor resets the flag on every way out, early returns and exceptions included.
  struct Restore {
    BalloonState& b;
    ~Restore() { b.inDraw = false; }
  } restore{b};
  // Every pass below paints the whole picture or lays its colour over what
  // the body left; a picture no pass writes is cleared, not left as created.
  Clear(b);
  // The painters take row and column limits from b.width and b.height, so a picture of another
  // size would be read or written outside its rows.
  if (!b.finalRegion || !b.workRegion || b.width < 1 || b.height < 1 || b.picture.Pixels() == nullptr ||
      b.picture.Width() != b.width || b.picture.Height() != b.height) {
    return;
  }
  const uint32_t c1 = b.bodyColor, c2 = b.rimColor;
  // Both tests ask whether the alpha byte is non-zero; the colour bits do not matter.
  const bool body = c1 >= 0x01000000u;
  const bool rim = c2 > 0x00FFFFFFu && b.rimStyle != 1;
  struct Radial {
    float spread;
    int sharpness;
    void (*draw)(BalloonState&, uint32_t);
  };
  Radial radial{};
  switch (b.kind) {
    case 92: radial = {1.0f, 2, nullptr}; break;
    case 90: radial = {1.0f, 4, DrawUrchinRim}; break;
    case 86: radial = {0.9f, 4, DrawPopUrchinRim}; break;
    case 88: radial = {0.65f, 3, DrawPeakedUrchinRim}; break;
    case 87: radial = {1.0f, 3, DrawHuskyUrchinRim}; break;
    case 91: radial = {0.65f, 4, DrawBurstRim}; break;
    case 89: radial = {0.85f, 4, DrawGasRim}; break;
    default: break;
  }
  // These kinds return before the rim-style switch. Of the styles only 1 affects them, by
  // switching the rim off; the others give the same strokes. The body comes first because it
  // overwrites the picture.
  if (b.kind >= 86 && b.kind <= 92) {
    if (body) RadialFill(b, c1, radial.spread, radial.sharpness);
    if (rim && radial.draw != nullptr) radial.draw(b, c2);
    return;
  }
  switch (b.rimStyle) {
    case 1:
      if (body) FillBalloonBody(b, c1);
      return;
    case 2:
      if (body && rim) {
        DrawVividBalloon(b, c1, c2);
      } else if (body) {
        FillBalloonBody(b, c1);
      } else if (rim) {
        FrameBalloonRim(b, c2);
      }
      return;
    case 3:
    case 4:
      if (body) FillBalloonBody(b, c1);
      // The 8 fade steps match the 8 pixels that BuildBalloonRegion adds round the bounds for
      // style 3. More steps would be cut off there unless that margin grows too.
      if (rim) DrawSpreadRim(b, Rgb(c2), b.rimStyle == 3 ? 8 : 4, Alpha(c2), b.rimStyle == 3);
      return;
    default:
      ReportInternalError(kSourceBalloonDrawing, kLineBadRim);
  }
}
