#pragma once
// ColorDecor (type id 1004): a rectangle filled with one colour in a blend
// mode. It keeps a colour operation (family 9) that changes the colour over
// time and an image effect (family 3) that takes over the fill. A screen's
// root is one; so are the solid pieces of outlines.

#include <cstdint>

#include "decor/Node.h"
#include "decors/DecorsCommon.h"
#include "graphics/PixelBuffer.h"

class ColorDecor : public Node {
 public:
  ColorDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, uint32_t colour, int32_t blend);
  // Copies colour, blend and size; no operation is copied.
  ColorDecor(const ColorDecor& other);
  ~ColorDecor() override;

  void Dispose() override;
  Decor* Clone() const override { return new ColorDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void ApplyOperation(NodeOperation& operation) override;
  int32_t GetTypeId() const override { return 1004; }
  void GetSize(int32_t* width, int32_t* height) override;
  void GetContentRect(RectI* r) override;
  bool HasVisibleContent(const Transform2D& t) override;
  // Unrotated, fully opaque, at least 32 pixels on one side, in Normal (or
  // white in Add or Sub).
  bool IsOccluder(const Transform2D& t) override;
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  // The rectangle with all four edges included.
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  BlendProperty* GetBlendTarget() override { return &blendProperty_; }
  ColorProperty* GetColorTarget() override { return &colorProperty_; }
  void OnUpdate(int32_t ms) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;

  uint32_t GetColor() const { return colour_; }
  // Each marks the decor dirty when the value changes.
  void SetColor(uint32_t argb);
  int32_t GetBlend() const { return blend_; }
  void SetBlend(int32_t blend);
  void SetSize(int32_t width, int32_t height);
  ImageEffectOperation* GetEffect() const { return effect_.Get(); }
  TimedOperation* GetColorOperation() const { return colourOperation_; }

 private:
  class Blend : public BlendProperty {
   public:
    explicit Blend(ColorDecor* owner) : owner_(owner) {}
    void SetBlend(int32_t blendId) override { owner_->SetBlend(blendId); }
    int32_t GetBlend() const override { return owner_->GetBlend(); }

   private:
    ColorDecor* owner_;
  };
  class Colour : public ColorProperty {
   public:
    explicit Colour(ColorDecor* owner) : owner_(owner) {}
    uint32_t GetColor() const override { return owner_->GetColor(); }
    void SetColor(uint32_t argb) override { owner_->SetColor(argb); }

   private:
    ColorDecor* owner_;
  };

  // The parent transform with the local one, its opacity scaled by the
  // colour's alpha.
  Transform2D FillTransform(const Transform2D& t);
  void FinishColorOperation();

  Blend blendProperty_{this};
  Colour colorProperty_{this};
  uint32_t colour_;
  int32_t blend_;
  int32_t width_;
  int32_t height_;
  EffectSlot effect_;
  TimedOperation* colourOperation_ = nullptr;
  // The fill as a picture, for an image effect to draw (made again when the
  // size or the colour changes).
  PixelBuffer effectFill_;
  uint32_t effectFillColour_ = 0;
};
