#pragma once
// The transition effects of a picture (family 3): the wipe through one of
// the named shapes (Transform), the cross-dissolve into a second image
// (Transit) and the cut through a grey mask with a soft edge
// (UniversalTransit). The value v runs from begin to end.

#include <cstdint>
#include <memory>
#include <string>

#include "commands/ImageEffects.h"
#include "graphics/effects/WipeRenderer.h"

class WipeTransformOperation : public CommandImageEffect {
 public:
  // begin and end outside 0..1, an empty or an unknown shape name are
  // "Internal Error"s.
  WipeTransformOperation(uint32_t time, const std::string& effect, double begin, double end, EasingFunction curve);
  WipeTransformOperation(const WipeTransformOperation& other);
  TimedOperation* CloneTimed() const override { return new WipeTransformOperation(*this); }
  uint32_t ClassId() const override { return kWipeTransformOperationId; }
  bool Begin(DecorObject& target) override;
  // Shapes whose picture moves without a change of v repaint more often.
  void Update(DecorObject& target, int32_t ms) override;
  bool StaysOpaque(const Transform2D& t) const override { return t.IsTranslateOnly() && GetValue() == 0.0; }
  void GetContentRect(int32_t width, int32_t height, RectI* out) const override;
  void Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t, const RectI* source,
            const RectI* clip, int32_t blend, uint8_t sampling, uint32_t colour) override;
  void Fill(PixelBuffer& target, uint32_t colour, const Transform2D& t, int32_t width, int32_t height,
            const RectI* clip, int32_t blend) override;

  const std::string& Effect() const { return effect_; }
  int32_t RedrawClass() const { return redrawClass_; }

 private:
  std::string effect_;
  WipeShapeFunction shape_;
  WipeExtentFunction extent_;
  int32_t redrawClass_;
  std::unique_ptr<WipeRenderer> renderer_;
};

// The second image or mask of a transition, taken from the image cache.
class CachedTransitionImage {
 public:
  CachedTransitionImage() = default;
  CachedTransitionImage(const CachedTransitionImage&) = delete;
  CachedTransitionImage& operator=(const CachedTransitionImage&) = delete;
  ~CachedTransitionImage() { Release(); }
  // Takes a reference; the recoverable load box when it cannot be read.
  void Acquire(const Path& path, int sourceFileId);
  void Release();
  const PixelBuffer* Image() const { return image_; }

 private:
  Path path_;
  PixelBuffer* image_ = nullptr;
};

class TransitOperation : public CommandImageEffect {
 public:
  TransitOperation(uint32_t time, const Path& image, double begin, double end, EasingFunction curve);
  // The copy takes the path; it gets its own reference when it begins.
  TransitOperation(const TransitOperation& other);
  TimedOperation* CloneTimed() const override { return new TransitOperation(*this); }
  uint32_t ClassId() const override { return kTransitOperationId; }
  bool Begin(DecorObject& target) override;
  bool StaysOpaque(const Transform2D& t) const override { return (void)t, GetValue() == 0.0; }
  void Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t, const RectI* source,
            const RectI* clip, int32_t blend, uint8_t sampling, uint32_t colour) override;
  void Fill(PixelBuffer& target, uint32_t colour, const Transform2D& t, int32_t width, int32_t height,
            const RectI* clip, int32_t blend) override;
  const Path& ImagePath() const { return path_; }

 protected:
  void ReleaseResources() override { image_.Release(); }

 private:
  Path path_;
  CachedTransitionImage image_;
};

class UniversalTransitOperation : public CommandImageEffect {
 public:
  // fade: the soft edge's width in levels, 1 to 255.
  UniversalTransitOperation(uint32_t time, const Path& mask, int32_t fade, double begin, double end,
                            EasingFunction curve);
  UniversalTransitOperation(const UniversalTransitOperation& other);
  TimedOperation* CloneTimed() const override { return new UniversalTransitOperation(*this); }
  uint32_t ClassId() const override { return kUniversalTransitOperationId; }
  bool Begin(DecorObject& target) override;
  bool StaysOpaque(const Transform2D& t) const override { return (void)t, GetValue() == 0.0; }
  // Fully cut away, the picture is neither drawn nor hit.
  bool AllowsDrawing(const Transform2D& t) const override { return (void)t, GetValue() < 1.0; }
  void Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t, const RectI* source,
            const RectI* clip, int32_t blend, uint8_t sampling, uint32_t colour) override;
  void Fill(PixelBuffer& target, uint32_t colour, const Transform2D& t, int32_t width, int32_t height,
            const RectI* clip, int32_t blend) override;
  const Path& MaskPath() const { return path_; }
  int32_t Fade() const { return fade_; }

 protected:
  void ReleaseResources() override { mask_.Release(); }

 private:
  Path path_;
  int32_t fade_;
  CachedTransitionImage mask_;
};
