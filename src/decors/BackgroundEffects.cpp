/*
 * Implements the animated backgrounds and pixel filters that an effect decor draws under a given
 * transform. Load must come first for the particle kinds: it seeds their lists, and until it has
 * run, or when it gives up, the list is empty and the other calls have nothing to move or paint.
 * Update then either runs fixed steps at once or only banks the time; for the falling sprites and
 * the rain, Advance must follow to spend that time before Draw shows it. Each Draw narrows its
 * target rectangle through DrawArea and stops if nothing is left. Random draws share one
 * generator, so adding, removing or reordering a draw changes the ones after it.
 */
#include "decors/BackgroundEffects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/CRand.h"
#include "core/Error.h"
#include "graphics/Lines.h"
#include "graphics/effects/ScreenWarpGrid.h"
#include "graphics/kernels/BlitEntry.h"
#include "graphics/kernels/Draw.h"

namespace {
constexpr int32_t kStep = 16;
constexpr int32_t kSlowStep = 10;
constexpr double kAngleUnit = 0.006135923151542565;  // 2 pi / 1024
constexpr double kPi = 3.14159265358979323846;
}  // namespace

int32_t EffectRand() { return CRand::Runtime().Next(); }

// The logarithm makes small sizes common and large ones rare: a draw of 1 gives 12, 100 gives 7
// (12 - 4.6), 32767 gives 1. From about 60000 up the result would reach 0, which is why several
// callers wrap it in max(1, ...). The test for r <= 0 keeps the logarithm off zero.
int32_t EffectSize(int32_t r) {
  if (r <= 0) return 1;
  return static_cast<int32_t>(12.0 - std::log(static_cast<double>(r)));
}

bool BackgroundEffect::DrawArea(const Transform2D& t, const PixelBuffer& target, const RectI* clip,
                                RectI& r) const {
  // r is both work area and result: first the effect's own rectangle, then its mapped image, then
  // what the clip and the target leave of it. After a false return its content must not be used.
  r = RectI(0, 0, width_, height_);
  t.MapRect(r);
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return false;
  // The kernels below write r as given: keep it inside the target.
  return IntersectRect(r, r, target.Bounds());
}

bool PictureEffect::LoadPicture(bool useGdi) {
  // Reset first, so that a failed reload leaves the effect undrawn instead of showing it with a
  // released picture.
  loaded_ = false;
  const int32_t code = picture_.Load(path_);
  // A load that reports success but leaves no buffer counts as a failure too, and goes to the same
  // error box.
  if (code != PixelBuffer::kLoadOk || !picture_.IsCreated()) {
    picture_.Release();
    ShowLoadError(sourceId_, line_, static_cast<uint32_t>(code));
    return false;
  }
  picture_.SetUseGdi(useGdi);
  loaded_ = true;
  return true;
}

void PictureEffect::DrawSprite(PixelBuffer& target, const Transform2D& t, const RectI& r, double x, double y,
                               double sx, double sy, double opacity, const RectI* source, int32_t blend,
                               bool bilinear) const {
  // The sprite's place, scale and opacity are composed onto a copy of t, so the caller's transform
  // stays the same for the next particle. r is handed to DrawImage as the clip that keeps the
  // sprite inside the visible area.
  Placement2D place(x, y, opacity, sx, sy, 0.0);
  Transform2D tt = t;
  tt.Compose(place.GetTransform());
  DrawImage(target, picture_, tt, source, &r, blend, bilinear ? kSamplingBilinear : kSamplingNearest, 0, 0,
            0xFFFFFFFFu);
}

// ---- Snow ----

SnowEffect::SnowEffect(int32_t width, int32_t height, bool slow)
    : PictureEffect(width, height, Path("General/Effect/Snow.bmp"), slow ? kSourceSlowSnowEffect : kSourceSnowEffect,
                    39),
      slow_(slow) {}

void SnowEffect::Load() {
  particles_.clear();
  account_ = 0;
  // Leaving here keeps the list empty, so Step never reaches its modulo by width_ with a width of
  // 0.
  if (!LoadPicture() || !HasArea()) return;
  particles_.resize(128);
  for (EffectParticle& p : particles_) {
    if (slow_) {
      p.s = std::max(1, EffectSize(EffectRand() % 100000));
      p.x = (EffectRand() % width_) << 8;
      // Flakes start anywhere from 50 pixels above the area to 49 below it, so the first frame is
      // already filled. The value can be negative, hence the multiplication by 256 where x uses a
      // shift.
      p.y = (EffectRand() % (height_ + 100) - 50) * 256;
      p.vx = (EffectRand() & 63) - 32;
      // Fall speed follows size: s = 4 gives 256, one pixel per step, and s = 1 a quarter of a
      // pixel. Larger flakes therefore fall faster and look nearer.
      p.vy = p.s << 6;
    } else {
      p.s = std::max(1, EffectSize(EffectRand() % 100000 + 1));
      p.x = (EffectRand() % width_) << 8;
      p.y = (EffectRand() % (height_ + 100) - 50) * 256;
      p.vx = (EffectRand() & 255) - 128;
      p.vy = p.s << 6;
      p.age = EffectRand() % 1000;
    }
  }
}

void SnowEffect::Step() {
  for (EffectParticle& p : particles_) {
    p.x += p.vx;
    p.y += p.vy;
    if (!slow_) p.age += kStep;
    // The margin of 50 pixels lets a flake leave the area completely before it is moved back to
    // the top.
    if ((p.y >> 8) >= height_ + 50) {
      p.x = (EffectRand() % width_) << 8;
      // The extra height is spread over 100 steps of fall, so flakes do not return in a row: vy =
      // 64 gives 6400 >> 8 = 25, a start between -50 and -74. The divisor is 25 times s, and stays
      // above zero only because Load keeps s at 1 or more.
      p.y = (-50 - EffectRand() % ((p.vy * 100) >> 8)) * 256;
      if (slow_) {
        p.vx = (EffectRand() & 63) - 32;
      } else {
        p.vx = ((EffectRand() & 15) - 8) * 16;
        p.age = EffectRand() % 1000;
      }
    }
  }
}

void SnowEffect::Update(uint32_t ms) {
  const uint32_t step = slow_ ? kSlowStep : kStep;
  account_ += ms;
  // Whole steps are run and the rest is kept. With 16 ms steps, an update of 40 ms runs two steps
  // and leaves 8 ms for the next call.
  while (account_ >= step) {
    account_ -= step;
    Step();
  }
}

void SnowEffect::Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) {
  RectI r;
  if (!loaded_ || !DrawArea(t, target, clip, r)) return;
  for (const EffectParticle& p : particles_) {
    const double scale = p.s * 0.0625;
    DrawSprite(target, t, r, p.x >> 8, p.y >> 8, scale, scale, 1.0, nullptr, kBlendAdd, false);
  }
}

// ---- Bubbles ----

namespace {
Path BubblePicture(BubbleEffect::Style style) {
  return Path(style == BubbleEffect::kBubble ? "General/Effect/Bubble.bmp" : "General/Effect/Light_Blue.bmp");
}
int BubbleSource(BubbleEffect::Style style) {
  switch (style) {
    case BubbleEffect::kBubble:
      return kSourceBubbleEffect;
    case BubbleEffect::kFloat:
      return kSourceFloatBubbleEffect;
    default:
      return kSourceSwarmBubbleEffect;
  }
}
}  // namespace

BubbleEffect::BubbleEffect(int32_t width, int32_t height, Style style)
    : PictureEffect(width, height, BubblePicture(style), BubbleSource(style), 38), style_(style) {}

void BubbleEffect::Load() {
  particles_.clear();
  account_ = 0;
  if (!LoadPicture() || !HasArea()) return;
  switch (style_) {
    case kBubble:
      particles_.resize(64);
      for (EffectParticle& p : particles_) {
        p.x = (EffectRand() % width_) << 8;
        // Bubbles start between one and two heights down, below the visible area, so they enter
        // from the bottom a few at a time.
        p.y = (EffectRand() % (height_ + 1) + height_) << 8;
        p.s = EffectSize(EffectRand() % 1000000);
        p.rise = EffectRand() % 13 + 4;
        p.vx = ((EffectRand() & 15) - 8) * 16;
        p.vy = 0;
        p.age = EffectRand() % 1000;
      }
      return;
    case kFloat:
      particles_.resize(32);
      for (EffectParticle& p : particles_) {
        p.x = (EffectRand() % width_) << 8;
        p.y = (EffectRand() % 100 + height_) << 8;
        p.s = EffectSize(EffectRand() % 1000000);
        p.vx = ((EffectRand() & 15) - 8) * 16;
        // Positive is downwards: a floating bubble first sinks at up to 1008 / 256, nearly 4
        // pixels per step. Step takes 4 off each time, so the fastest needs 252 steps to stop
        // before it rises.
        p.vy = (EffectRand() & 63) << 4;
      }
      return;
    case kSwarm:
      // The swarm starts in the second quarter of each side.
      if (width_ / 4 == 0 || height_ / 4 == 0) return;
      particles_.resize(16);
      for (EffectParticle& p : particles_) {
        p.x = (EffectRand() % (width_ / 4) + width_ / 4) << 8;
        p.y = (EffectRand() % (height_ / 4) + height_ / 4) << 8;
        p.s = EffectRand() % 6 + 2;
        // Despite its name this is the distance moved per step, 1 to just under 2 pixels in 24.8.
        // The size of the circle follows from it together with turn.
        p.radius = (EffectRand() & 255) + 256;
        p.angle = EffectRand() & 1023;
        // The sign is drawn before the amount; swapping the two lines would give other swarms from
        // the same random sequence.
        const int32_t sign = EffectRand() & 1;
        p.turn = (EffectRand() & 7) + 4;
        if (sign == 1) p.turn = -p.turn;
      }
      return;
  }
}

void BubbleEffect::Step() {
  for (EffectParticle& p : particles_) {
    switch (style_) {
      case kBubble:
        p.x += p.vx;
        p.y += p.vy;
        // The upward pull is a whole number from 1 to 4, since rise runs from 4 to 16: 4 to 7 give
        // 1, and only 16 gives 4. The position was moved with the old speed, so the pull shows
        // from the next step on.
        p.vy -= p.rise / 4;
        // -25600 is 100 pixels above the area in 24.8. The bubble then returns 100 pixels below
        // the bottom, at rest, with a new sideways speed and pull but its old size.
        if (p.y < -25600) {
          p.x = (EffectRand() % width_) << 8;
          p.y = (height_ + 100) << 8;
          p.vx = ((EffectRand() & 15) - 8) * 16;
          p.vy = 0;
          p.rise = EffectRand() % 13 + 4;
        }
        p.age += kStep;
        break;
      case kFloat:
        p.y += p.vy;
        p.vy -= 4;
        p.x += p.vx;
        if (p.y < -25600) {
          // 230400 is 900 pixels in 24.8, a fixed depth that does not depend on height_.
          p.y = 230400;
          p.x = (EffectRand() % width_) << 8;
          p.vx = ((EffectRand() & 15) - 8) * 16;
          p.vy = 0;
        }
        break;
      case kSwarm:
        // Moving a fixed distance along a steadily turning direction closes a circle. A full turn
        // is 1024 units, so turn = 4 takes 256 steps, about 4 seconds, and turn = 8 half that. A
        // negative turn circles the other way.
        p.angle += p.turn;
        p.x = static_cast<int32_t>(p.x + p.radius * std::cos(p.angle * kAngleUnit));
        p.y = static_cast<int32_t>(p.y + p.radius * std::sin(p.angle * kAngleUnit));
        break;
    }
  }
}

void BubbleEffect::Update(uint32_t ms) {
  account_ += ms;
  while (account_ >= static_cast<uint32_t>(kStep)) {
    account_ -= kStep;
    Step();
  }
}

void BubbleEffect::Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) {
  RectI r;
  if (!loaded_ || !DrawArea(t, target, clip, r)) return;
  for (const EffectParticle& p : particles_) {
    switch (style_) {
      case kBubble: {
        // Each frame of the strip lasts 100 ms and the mask wraps after eight: age 350 gives frame
        // 3, the columns 48 to 63. Ages start at random, so the bubbles do not change frame
        // together.
        const int32_t f = (p.age / 100) & 7;
        const RectI source(f * 16, 0, f * 16 + 16, 16);
        const double scale = p.s * 0.25;
        DrawSprite(target, t, r, p.x >> 8, p.y >> 8, scale, scale, 0.5, &source, kBlendAdd, false);
        break;
      }
      case kFloat: {
        // The factor is 1/800 per pixel of depth: at y = 400 the bracket is 0.5 + 0.5 = 1.0, at y
        // = 0 it is 0.5, and at -100, where the bubble is recycled, 0.375. It stays positive over
        // the whole rise.
        const double scale = (p.y * 4.882812390860636e-06 + 0.5) * p.s * 0.25;
        DrawSprite(target, t, r, p.x >> 8, p.y >> 8, scale, scale, 0.5, nullptr, kBlendAdd, false);
        break;
      }
      case kSwarm: {
        const double scale = p.s * 0.125;
        DrawSprite(target, t, r, p.x >> 8, p.y >> 8, scale, scale, 1.0, nullptr, kBlendAdd, false);
        break;
      }
    }
  }
}

// ---- Fall ----

FallEffect::FallEffect(int32_t width, int32_t height, const Path& picture, int32_t frameW, int32_t frameH,
                       int32_t interval, int32_t speed, int32_t accel, int32_t nums, double sx, double sy,
                       int32_t spread, int32_t blend, bool bilinear)
    : PictureEffect(width, height, picture, kSourceFallEffect, 48),
      frameW_(frameW),
      frameH_(frameH),
      interval_(interval),
      speed_(speed),
      accel_(accel),
      nums_(nums),
      sx_(sx),
      sy_(sy),
      spread_(spread),
      blend_(blend),
      bilinear_(bilinear) {}

int32_t FallEffect::DrawDrift() {
  // The range is odd and so never zero, whatever spread_ is, and 64 bits keep the doubling from
  // overflowing. A spread of 10 gives 21 values, -10 to 10.
  const int64_t range = 2 * static_cast<int64_t>(spread_) + 1;
  return static_cast<int32_t>(EffectRand() % range - spread_);
}

void FallEffect::Load() {
  sprites_.clear();
  account_ = 0;
  if (!LoadPicture()) return;
  // Frames of no size or no time, or no room to fall in, would divide by
  // zero: such a setting shows nothing.
  if (!HasArea() || frameW_ <= 0 || frameH_ <= 0 || interval_ <= 0) return;
  // Rounded up, so a partly filled last column or row counts as a frame: a sheet 100 wide with
  // frames of 32 has 4 columns.
  columns_ = (picture_.Width() + frameW_ - 1) / frameW_;
  rows_ = (picture_.Height() + frameH_ - 1) / frameH_;
  cycle_ = static_cast<int64_t>(interval_) * columns_;
  if (columns_ <= 0 || rows_ <= 0) return;
  // The fall runs from y = -50 to 50 below the area, hence the height plus 100.
  const double H = height_ + 100.0;
  for (int32_t i = 0; i < nums_; ++i) {
    Sprite sp;
    sp.s = std::max(1, EffectSize(EffectRand() % 100000 + 1));
    sp.k = sp.s * 0.25;
    sp.x = EffectRand() % width_;
    sp.y = -50;
    sp.drift = DrawDrift();
    const double v = speed_ * sp.k, a = accel_ * sp.k;
    // Time to cover H, solved from H = v t + a t² / 2 and written so that a = 0 needs no division
    // by a. With v = 50, a = 0 and H = 500 it is 1000 * 1000 / 100 = 10000 ms. Draw must use the
    // same motion, or sprites would jump back too early or too late.
    const double life = 1000.0 * 2.0 * H / (v + std::sqrt(v * v + 2.0 * a * H));
    // A sprite that never gets to the bottom (no speed, or braked to a stop)
    // keeps falling for good.
    sp.life = life >= 0.0 && life < 2147483647.0 ? static_cast<int64_t>(life) : 2147483647;
    // A random age puts the sprites at different heights from the first frame on.
    sp.age = sp.life == 0 ? 0 : EffectRand() % sp.life;
    sp.frameTime = cycle_ == 0 ? 0 : EffectRand() % cycle_;
    sp.row = EffectRand() % rows_;
    sprites_.push_back(sp);
  }
}

void FallEffect::Advance() {
  for (Sprite& sp : sprites_) {
    sp.age += account_;
    sp.frameTime += account_;
    if (sp.age >= sp.life) {
      // The overshoot carries into the next fall: a life of 10000 reached at 10010 restarts at age
      // 10. Size, row and life stay with the sprite; only its column of fall and its drift are
      // drawn anew.
      sp.age = sp.life == 0 ? 0 : sp.age % sp.life;
      sp.y = -50;
      sp.x = EffectRand() % width_;
      sp.drift = DrawDrift();
    }
  }
  // Cleared after the loop, because every sprite has to receive the same elapsed time.
  account_ = 0;
}

void FallEffect::Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) {
  RectI r;
  // The test for an empty list also guards the divisions below: sprites exist only if Load found
  // interval_ and columns_ above zero.
  if (!loaded_ || sprites_.empty() || !DrawArea(t, target, clip, r)) return;
  for (const Sprite& sp : sprites_) {
    const double time = sp.age * 0.001;
    const double px = sp.drift * sp.k * time + sp.x;
    // Closed form of the accelerated fall, in seconds, matching the life computed in Load. Nothing
    // is accumulated from frame to frame, so the path does not depend on the frame rate.
    const double py = (accel_ * sp.k * 0.5 * time + speed_ * sp.k) * time + sp.y;
    const int32_t c = static_cast<int32_t>((sp.frameTime / interval_) % columns_);
    const RectI source(c * frameW_, sp.row * frameH_, c * frameW_ + frameW_, sp.row * frameH_ + frameH_);
    DrawSprite(target, t, r, px, py, sp.s * sx_ * 0.125, sp.s * sy_ * 0.125, 1.0, &source, blend_, bilinear_);
  }
}

// ---- Rain ----

void RainEffect::Load() {
  drops_.clear();
  account_ = 0;
  if (!HasArea()) return;
  drops_.resize(150);
  for (Drop& d : drops_) {
    d.speed = std::max(1, EffectSize(EffectRand() % 100000 + 1)) * 10;
    d.dx = 1;
    d.x = EffectRand() % (width_ + 200) - 100;
    // A streak is ten times its speed long, so this start puts its lower end at y = -50, just
    // above the area: speed 10 starts at -150 and reaches down 100.
    d.y = (-5 - d.speed) * 10;
    // Milliseconds until the upper end is 50 pixels below the area, with speed in pixels per 16
    // ms. For height 480 and speed 10 that is 680 * 16 / 10 = 1088. The speed is at least 10, so
    // the division holds.
    d.life = ((height_ + (d.speed * 5 + 50) * 2) * 16) / d.speed;
    d.age = d.life == 0 ? 0 : EffectRand() % d.life;
  }
}

void RainEffect::Advance() {
  for (Drop& d : drops_) {
    d.age += static_cast<int32_t>(account_);
    if (d.age >= d.life) {
      // Keeps the overshoot past the end of life, so a long frame does not delay the next fall.
      d.age = d.life == 0 ? 0 : d.age % d.life;
      d.x = EffectRand() % (width_ + 200) - 100;
      d.y = (-5 - d.speed) * 10;
    }
  }
  account_ = 0;
}

void RainEffect::Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) {
  RectI r;
  if (!DrawArea(t, target, clip, r)) return;
  for (const Drop& d : drops_) {
    double x0 = d.dx * d.age * 0.0625 + d.x;
    double y0 = d.speed * d.age * 0.0625 + d.y;
    double x1 = x0 + d.dx * 10;
    double y1 = y0 + d.speed * 10;
    t.MapPoint(x0, y0);
    t.MapPoint(x1, y1);
    // Faster drops are brighter: speed 10 gives 52 of 255, while speed 120 would give 272 and is
    // clamped. The transform's opacity scales this before the clamp.
    const int32_t alpha = std::clamp(static_cast<int32_t>((d.speed * 2 + 32) * t.opacity), 0, 255);
    const uint32_t colour = (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFFu;
    DrawLineAntialiased(target, static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                        static_cast<int32_t>(y1), colour, &r);
  }
}

// ---- LookUpRain ----

void LookUpRainEffect::Aim(EffectParticle& p) {
  p.x = (width_ / 2) << 8;
  p.y = (height_ / 2) << 8;
  const double theta = (EffectRand() % 360) * kPi / 180.0;
  // Between 5 and 14 pixels per step, never zero, so every drop leaves the centre and is aimed
  // again sooner or later.
  const int32_t v = EffectRand() % 10 + 5;
  p.vx = static_cast<int32_t>(std::cos(theta) * v * 256);
  p.vy = static_cast<int32_t>(std::sin(theta) * v * 256);
}

void LookUpRainEffect::Load() {
  drops_.clear();
  account_ = 0;
  if (!HasArea()) return;
  drops_.resize(400);
  for (EffectParticle& p : drops_) Aim(p);
  // All drops start on the same point. Running 31 steps ahead (496 ms, with 4 ms kept) spreads
  // them out before the first Draw.
  Update(500);
}

void LookUpRainEffect::Update(uint32_t ms) {
  account_ += ms;
  while (account_ >= static_cast<uint32_t>(kStep)) {
    account_ -= kStep;
    for (EffectParticle& p : drops_) {
      p.x += p.vx;
      p.y += p.vy;
      const int32_t px = p.x >> 8, py = p.y >> 8;
      // A drop may go about 100 pixels beyond each side before it returns to the centre, so its
      // line does not vanish while still partly in view.
      if (!(px >= -99 && px < width_ + 100 && py >= -99 && py < height_ + 100)) Aim(p);
    }
  }
}

void LookUpRainEffect::Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) {
  // The clip is applied here too, so that a repainted part of the screen
  // gets only its own lines.
  RectI r;
  if (!DrawArea(t, target, clip, r)) return;
  const int32_t cx = width_ / 2, cy = height_ / 2;
  for (const EffectParticle& p : drops_) {
    const int32_t px = p.x >> 8, py = p.y >> 8;
    const double dist = std::sqrt(static_cast<double>(px - cx) * (px - cx) + static_cast<double>(py - cy) * (py - cy));
    // Both brightness and length grow with the distance from the centre, where a is 0 and the line
    // has neither. At distance 101, a is 70; from about 365 on it stays at 255.
    const int32_t a = std::min(255, static_cast<int32_t>(0.7 * dist));
    // The line reaches ahead of the drop by five steps of motion times a / 64. With vx = 1280 and
    // a = 70 that is 25 * 70 / 64 = 27 pixels.
    const int32_t qx = px + ((p.vx * 5) >> 8) * a / 64;
    const int32_t qy = py + ((p.vy * 5) >> 8) * a / 64;
    double x0 = px, y0 = py, x1 = qx, y1 = qy;
    t.MapPoint(x0, y0);
    t.MapPoint(x1, y1);
    const int32_t alpha = std::clamp(static_cast<int32_t>(a * t.opacity), 0, 255);
    const uint32_t colour = (static_cast<uint32_t>(alpha) << 24) | 0xFFFFFFu;
    DrawLineAntialiased(target, static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                        static_cast<int32_t>(y1), colour, &r);
  }
}

// ---- Warped pictures ----

namespace {
Path WarpPicture(WarpEffect::Style style) {
  switch (style) {
    case WarpEffect::kLandscape:
      return Path("General/Effect/地面.bmp");
    case WarpEffect::kTunnel:
      return Path("General/Effect/雲海.bmp");
    default:
      return Path("General/Effect/星空.bmp");
  }
}
int WarpSource(WarpEffect::Style style) {
  switch (style) {
    case WarpEffect::kLandscape:
      return kSourceLandscapeEffect;
    case WarpEffect::kTunnel:
      return kSourceTunnelEffect;
    default:
      return kSourceSphereEffect;
  }
}
}  // namespace

WarpEffect::WarpEffect(int32_t width, int32_t height, Style style)
    : PictureEffect(width, height, WarpPicture(style), WarpSource(style), 39), style_(style) {}

void WarpEffect::Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) {
  RectI r;
  if (!loaded_ || !HasArea() || !DrawArea(t, target, clip, r)) return;
  // The grid is laid from the mapped area's corner over the effect's size
  // and drawn inside the area.
  RectI whole(0, 0, width_, height_);
  t.MapRect(whole);
  // One scroll unit per 10 ms, so 1250 ms gives 125. The styles differ in which of the grid's
  // arguments receive it.
  const int32_t step = static_cast<int32_t>(time_ / 10);
  switch (style_) {
    case kLandscape:
      DrawWarpedPlane(target, whole.left, whole.top, picture_, &r, width_, height_, 0, 0, 0, step);
      break;
    case kTunnel:
      DrawWarpedImage(target, whole.left, whole.top, picture_, &r, width_, height_, 0, 0, step, step);
      break;
    case kSphere:
      DrawWarpedSphere(target, whole.left, whole.top, picture_, &r, width_, height_, 90, step, 0, 0);
      break;
  }
}

// ---- Noise ----

NoiseEffect::NoiseEffect(int32_t width, int32_t height, bool light)
    : PictureEffect(width, height, Path("General/Effect/Noise.bmp"), kSourceNoiseEffect, 26), light_(light) {}

void NoiseEffect::Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) {
  RectI r;
  if (!loaded_ || !DrawArea(t, target, clip, r)) return;
  RectI whole(0, 0, width_, height_);
  t.MapRect(whole);
  // Sixteen frames of 100 ms, then the strip repeats: at 1700 ms the count 17 is masked to frame
  // 1, source columns 64 to 127.
  const int32_t f = static_cast<int32_t>((time_ / 100) & 15);
  const RectI source(f * 64, 0, f * 64 + 64, 64);
  const int32_t o = OpacityByte(t.opacity);
  if (o <= 0) return;
  // Tiles start at the area's corner and are cut to the part of the area
  // being drawn (never beyond it, so that the decor's rectangle holds
  // everything it paints).
  const int32_t columns = whole.Width() / 64 + 1, rows = whole.Height() / 64 + 1;
  for (int32_t j = 0; j < rows; ++j) {
    const int32_t y = whole.top + j * 64;
    if (y >= r.bottom) break;
    if (y + 64 <= r.top) continue;
    for (int32_t i = 0; i < columns; ++i) {
      const int32_t x = whole.left + i * 64;
      if (x >= r.right) break;
      if (x + 64 <= r.left) continue;
      if (light_) {
        if (o == 255) {
          BlitAddOpaque(target, x, y, picture_, &source, &r);
        } else {
          BlitAddOpacity(target, x, y, picture_, &source, o, &r);
        }
      } else {
        if (o == 255) {
          BlitSubOpaque(target, x, y, picture_, &source, &r);
        } else {
          BlitSubOpacity(target, x, y, picture_, &source, o, &r);
        }
      }
    }
  }
}

// ---- Filters ----

void FilterEffect::Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) {
  RectI r;
  if (!target.IsCreated() || !DrawArea(t, target, clip, r)) return;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint32_t* row = target.Row(y);
    // Pixels are read back and rewritten in place, so whatever the filter should affect must be
    // drawn before it. A second pass works on filtered pixels; with the negative it would restore
    // the original ones. The opacity of t plays no part.
    for (int32_t x = r.left; x < r.right; ++x) row[x] = Filter(row[x], y);
  }
}

uint32_t TVRasterEffect::Filter(uint32_t p, int32_t y) const {
  // Rows of the target, not of the effect, choose the channel: red, green and blue in turn. The
  // stripes therefore stay fixed on the target when the decor moves.
  switch (y % 3) {
    case 0:
      return p & 0x00FF0000u;
    case 1:
      return p & 0x0000FF00u;
    default:
      return p & 0x000000FFu;
  }
}

uint32_t MonochromeEffect::Filter(uint32_t p, int32_t y) const {
  (void)y;
  // The weights add up to 256, so the shift brings the sum back to 0..255 and white stays 255.
  // Pure red gives 255 * 77 >> 8 = 76, and the multiplication below copies that into all three
  // channels, with the top byte 0.
  const uint32_t g = (((p >> 16) & 0xFF) * 77 + ((p >> 8) & 0xFF) * 151 + (p & 0xFF) * 28) >> 8;
  return g * 0x010101u;
}
