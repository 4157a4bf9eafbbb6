#pragma once
// Picture: the base of the decors that paint one bitmap (images, snapshots,
// text surfaces). It adds flipping, a slot for an image effect that may take
// over the painting, a kept direction follower that keeps the flips facing
// the decor's heading, and implements painting, dirty bounds, occlusion and
// the four hit modes over three questions its subclasses answer: the
// bitmap, the source rectangle and the image size.

#include <cstdint>

#include "decor/Surface.h"

class ImageEffectOperation;
class PixelBuffer;

class Picture : public Surface {
 public:
  Picture(int32_t x, int32_t y, int32_t depth, int32_t blend, bool sampling);
  // Copies the flips; neither operation slot is copied.
  Picture(const Picture& other);
  ~Picture() override;

  void Setup() override { ResetState(); }
  void Dispose() override;
  void ApplyOperation(NodeOperation& operation) override;
  // The source rectangle's size when there is one, else the image size.
  void GetSize(int32_t* width, int32_t* height) override;
  void GetContentRect(RectI* r) override;
  bool HasVisibleContent(const Transform2D& t) override;
  // Fully opaque, unrotated, normally blended, untinted content at least 32
  // pixels wide or high.
  bool IsOccluder(const Transform2D& t) override;
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  FlipProperty* GetFlipTarget() override { return &flipProperty_; }
  void OnUpdate(int32_t ms) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;

  // The pixels (may be null), the part of them shown (null: all) and the
  // size of the picture.
  virtual PixelBuffer* GetBitmap() = 0;
  virtual const RectI* GetSourceRect() = 0;
  virtual void GetImageSize(int32_t* width, int32_t* height);

  bool GetFlipHorizontal() const { return flipHorizontal_; }
  bool GetFlipVertical() const { return flipVertical_; }
  void SetFlipHorizontal(bool on);
  void SetFlipVertical(bool on);
  ImageEffectOperation* GetImageEffect() const { return effect_; }
  bool HasDirectionFollower() const { return follower_ != nullptr; }

 protected:
  // Parent-space transform composed with the local transform with origin.
  Transform2D ContentTransform(const Transform2D& t);

 private:
  class Flip : public FlipProperty {
   public:
    explicit Flip(Picture* owner) : owner_(owner) {}
    void SetFlipHorizontal(uint8_t on) override { owner_->SetFlipHorizontal(on != 0); }
    void SetFlipVertical(uint8_t on) override { owner_->SetFlipVertical(on != 0); }
    uint8_t GetFlipHorizontal() const override { return owner_->GetFlipHorizontal() ? 1 : 0; }
    uint8_t GetFlipVertical() const override { return owner_->GetFlipVertical() ? 1 : 0; }

   private:
    Picture* owner_;
  };

  void FinishEffect();
  void DeleteFollower();

  Flip flipProperty_{this};
  bool flipHorizontal_ = false;
  bool flipVertical_ = false;
  ImageEffectOperation* effect_ = nullptr;
  NodeOperation* follower_ = nullptr;
};
