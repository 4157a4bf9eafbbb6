#pragma once
// The background effects an effect decor hosts: particle systems drawn with
// small pictures (snow, bubbles, falling sprites), line particles (rain),
// warped scrolling pictures (landscape, tunnel, sphere), a tiled noise
// picture, and four filters that rewrite the pixels already drawn under the
// decor's rectangle.
//
// Particle positions live in the effect's own space (0..width, 0..height),
// most as 24.8 fixed-point integers (pixels x 256), and move in fixed steps
// of 16 ms (10 ms for SlowSnow) whatever the frame rate: the time left over
// waits in the effect's account for the next frame. Rain and the falling
// sprites compute their positions from their age in closed form. Every
// random draw is the program's one generator (CRand::Runtime()), in the
// order the code makes them.
//
// Everything is drawn through the transform it is given, inside the
// effect's mapped rectangle (and the clip, and the target).

#include <cstdint>
#include <string>
#include <vector>

#include "core/Path.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Rect.h"
#include "graphics/Transform2D.h"

// Source-file ids of the effects' load errors.
enum : int {
  kSourceBubbleEffect = 20459,
  kSourceFallEffect = 20461,
  kSourceFloatBubbleEffect = 20465,
  kSourceLandscapeEffect = 20467,
  kSourceNoiseEffect = 20473,
  kSourceSlowSnowEffect = 20481,
  kSourceSnowEffect = 20483,
  kSourceSphereEffect = 20485,
  kSourceSwarmBubbleEffect = 20487,
  kSourceTunnelEffect = 20489,
};

class BackgroundEffect {
 public:
  BackgroundEffect(int32_t width, int32_t height) : width_(width), height_(height) {}
  BackgroundEffect(const BackgroundEffect&) = delete;
  BackgroundEffect& operator=(const BackgroundEffect&) = delete;
  virtual ~BackgroundEffect() = default;

  // Loads the picture and makes the particles. A picture that cannot be
  // read shows the kind's "Load Error" box; the effect then stays empty.
  virtual void Load() {}
  virtual void Clear() {}
  // Spends the time account (the kinds that keep one).
  virtual void Advance() {}
  virtual void Update(uint32_t ms) { (void)ms; }
  virtual void Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) = 0;
  // False for the four filters.
  virtual bool IsAnimated() const { return true; }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 protected:
  // (0, 0, width, height) mapped through t, within the clip and the
  // target; false when nothing of it is left.
  bool DrawArea(const Transform2D& t, const PixelBuffer& target, const RectI* clip, RectI& r) const;
  // Room for particles: random placement divides by the size.
  bool HasArea() const { return width_ > 0 && height_ > 0; }

  int32_t width_;
  int32_t height_;
};

// The program's rand(): 0..32767.
int32_t EffectRand();
// trunc(12 - ln r): 12 for 1, 1 for the largest draws; a draw of 0 gives 1.
int32_t EffectSize(int32_t r);

// The kinds drawn with a picture of "General/Effect/".
class PictureEffect : public BackgroundEffect {
 public:
  PictureEffect(int32_t width, int32_t height, Path picture, int sourceId, int line)
      : BackgroundEffect(width, height), path_(std::move(picture)), sourceId_(sourceId), line_(line) {}

  const PixelBuffer& Picture() const { return picture_; }
  bool HasPicture() const { return loaded_; }

 protected:
  // Reads the picture; the "Load Error" box and false when it cannot.
  bool LoadPicture(bool useGdi = false);
  // The picture at the particle's place, scale and opacity, through t.
  void DrawSprite(PixelBuffer& target, const Transform2D& t, const RectI& r, double x, double y, double sx,
                  double sy, double opacity, const RectI* source, int32_t blend, bool bilinear) const;

  Path path_;
  int sourceId_;
  int line_;
  PixelBuffer picture_;
  bool loaded_ = false;
};

struct EffectParticle {
  int32_t x = 0, y = 0;    // 24.8
  int32_t vx = 0, vy = 0;  // 24.8 per step
  int32_t s = 1;           // size factor
  int32_t age = 0;         // ms
  int32_t rise = 0;        // Bubble
  int32_t radius = 0, angle = 0, turn = 0;  // SwarmBubble
};

// Falling flakes: Snow (16 ms steps) and SlowSnow (10 ms steps).
class SnowEffect : public PictureEffect {
 public:
  SnowEffect(int32_t width, int32_t height, bool slow = false);
  void Load() override;
  void Clear() override { particles_.clear(); }
  void Update(uint32_t ms) override;
  void Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) override;
  const std::vector<EffectParticle>& Particles() const { return particles_; }

 private:
  void Step();
  bool slow_;
  uint32_t account_ = 0;
  std::vector<EffectParticle> particles_;
};

class SlowSnowEffect : public SnowEffect {
 public:
  SlowSnowEffect(int32_t width, int32_t height) : SnowEffect(width, height, true) {}
};

// Rising bubbles: Bubble (an eight-frame strip), FloatBubble (shrinking as
// they rise) and SwarmBubble (circling).
class BubbleEffect : public PictureEffect {
 public:
  enum Style { kBubble, kFloat, kSwarm };
  BubbleEffect(int32_t width, int32_t height, Style style = kBubble);
  void Load() override;
  void Clear() override { particles_.clear(); }
  void Update(uint32_t ms) override;
  void Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) override;
  const std::vector<EffectParticle>& Particles() const { return particles_; }

 private:
  void Step();
  Style style_;
  uint32_t account_ = 0;
  std::vector<EffectParticle> particles_;
};

class FloatBubbleEffect : public BubbleEffect {
 public:
  FloatBubbleEffect(int32_t width, int32_t height) : BubbleEffect(width, height, kFloat) {}
};

class SwarmBubbleEffect : public BubbleEffect {
 public:
  SwarmBubbleEffect(int32_t width, int32_t height) : BubbleEffect(width, height, kSwarm) {}
};

// Sprites of a sheet falling with drift and acceleration ("Fall").
class FallEffect : public PictureEffect {
 public:
  FallEffect(int32_t width, int32_t height, const Path& picture, int32_t frameW, int32_t frameH, int32_t interval,
             int32_t speed, int32_t accel, int32_t nums, double sx, double sy, int32_t spread, int32_t blend,
             bool bilinear);
  void Load() override;
  void Clear() override { sprites_.clear(); }
  void Advance() override;
  void Update(uint32_t ms) override { account_ += ms; }
  void Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) override;

  struct Sprite {
    int32_t s = 1;
    double k = 0.25;
    int32_t x = 0, y = -50;
    int32_t drift = 0;
    int64_t life = 0, age = 0, frameTime = 0;
    int32_t row = 0;
  };
  const std::vector<Sprite>& Sprites() const { return sprites_; }

 private:
  int32_t DrawDrift();

  int32_t frameW_, frameH_, interval_, speed_, accel_, nums_;
  double sx_, sy_;
  int32_t spread_, blend_;
  bool bilinear_;
  int32_t columns_ = 0, rows_ = 0;
  int64_t cycle_ = 0;
  uint32_t account_ = 0;
  std::vector<Sprite> sprites_;
};

// White rain lines falling straight down.
class RainEffect : public BackgroundEffect {
 public:
  RainEffect(int32_t width, int32_t height) : BackgroundEffect(width, height) {}
  void Load() override;
  void Clear() override { drops_.clear(); }
  void Advance() override;
  void Update(uint32_t ms) override { account_ += ms; }
  void Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) override;

  struct Drop {
    int32_t speed = 10, dx = 1, x = 0, y = 0, life = 0, age = 0;
  };
  const std::vector<Drop>& Drops() const { return drops_; }

 private:
  uint32_t account_ = 0;
  std::vector<Drop> drops_;
};

// Rain seen looking up: lines flying out of the centre.
class LookUpRainEffect : public BackgroundEffect {
 public:
  LookUpRainEffect(int32_t width, int32_t height) : BackgroundEffect(width, height) {}
  void Load() override;
  void Clear() override { drops_.clear(); }
  void Update(uint32_t ms) override;
  void Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) override;
  const std::vector<EffectParticle>& Drops() const { return drops_; }

 private:
  void Aim(EffectParticle& p);
  uint32_t account_ = 0;
  std::vector<EffectParticle> drops_;
};

// A picture scrolled through one of the warp grids.
class WarpEffect : public PictureEffect {
 public:
  enum Style { kLandscape, kTunnel, kSphere };
  WarpEffect(int32_t width, int32_t height, Style style);
  void Load() override { LoadPicture(true); }
  void Update(uint32_t ms) override { time_ += ms; }
  void Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) override;
  uint32_t Time() const { return time_; }

 private:
  Style style_;
  uint32_t time_ = 0;
};

class LandscapeEffect : public WarpEffect {
 public:
  LandscapeEffect(int32_t width, int32_t height) : WarpEffect(width, height, kLandscape) {}
};
class TunnelEffect : public WarpEffect {
 public:
  TunnelEffect(int32_t width, int32_t height) : WarpEffect(width, height, kTunnel) {}
};
class SphereEffect : public WarpEffect {
 public:
  SphereEffect(int32_t width, int32_t height) : WarpEffect(width, height, kSphere) {}
};

// A 16-frame noise strip tiled over the area, added (light) or subtracted
// (dark).
class NoiseEffect : public PictureEffect {
 public:
  NoiseEffect(int32_t width, int32_t height, bool light);
  void Load() override { LoadPicture(); }
  void Update(uint32_t ms) override { time_ += ms; }
  void Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) override;
  bool IsLight() const { return light_; }

 private:
  bool light_;
  uint32_t time_ = 0;
};

// The filters: each rewrites the pixels under the area.
class FilterEffect : public BackgroundEffect {
 public:
  using BackgroundEffect::BackgroundEffect;
  void Draw(const Transform2D& t, PixelBuffer& target, const RectI* clip) override;
  bool IsAnimated() const override { return false; }
  // The new pixel of row y (target coordinates).
  virtual uint32_t Filter(uint32_t p, int32_t y) const = 0;
};

class TVRasterEffect : public FilterEffect {
 public:
  using FilterEffect::FilterEffect;
  uint32_t Filter(uint32_t p, int32_t y) const override;
};
class PosterizationEffect : public FilterEffect {
 public:
  using FilterEffect::FilterEffect;
  uint32_t Filter(uint32_t p, int32_t y) const override { return (void)y, p & 0xFFE0E0E0u; }
};
class NegativeEffect : public FilterEffect {
 public:
  using FilterEffect::FilterEffect;
  uint32_t Filter(uint32_t p, int32_t y) const override { return (void)y, ~p; }
};
class MonochromeEffect : public FilterEffect {
 public:
  using FilterEffect::FilterEffect;
  uint32_t Filter(uint32_t p, int32_t y) const override;
};
