#pragma once
// Surface: the base of every decor that paints pixels. It adds the blend
// mode, the sampling setting and a tint colour, published through small
// property objects (the SetBlend, SetSampling and Color operations reach
// them without knowing the decor's class), and a slot for a timed colour
// operation (family 9).

#include <cstdint>

#include "decor/Node.h"

class Surface : public Node {
 public:
  Surface(int32_t x, int32_t y, int32_t depth, int32_t blend, bool sampling);
  // Copies the three settings; the colour operation is not copied.
  Surface(const Surface& other);
  ~Surface() override;

  void Dispose() override;
  void ApplyOperation(NodeOperation& operation) override;
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  SamplingProperty* GetSamplingTarget() override { return &samplingProperty_; }
  BlendProperty* GetBlendTarget() override { return &blendProperty_; }
  ColorProperty* GetColorTarget() override { return &colorProperty_; }
  void OnUpdate(int32_t ms) override;

  // Each setter marks the decor dirty only when the value changes.
  int32_t GetBlend() const { return blend_; }
  // The decor arguments, then the blend mode and the sampling.
  void DescribeConstruction(DecorConstruction& out) const override;
  void SetBlend(int32_t blend);
  bool GetSampling() const { return sampling_; }
  void SetSampling(bool sampling);
  uint32_t GetColor() const { return colour_; }
  void SetColor(uint32_t argb);
  TimedOperation* GetColorOperation() const { return colourOperation_; }

 private:
  class Blend : public BlendProperty {
   public:
    explicit Blend(Surface* owner) : owner_(owner) {}
    void SetBlend(int32_t blendId) override { owner_->SetBlend(blendId); }
    int32_t GetBlend() const override { return owner_->GetBlend(); }

   private:
    Surface* owner_;
  };
  class Sampling : public SamplingProperty {
   public:
    explicit Sampling(Surface* owner) : owner_(owner) {}
    void SetSampling(uint8_t sampling) override { owner_->SetSampling(sampling != 0); }
    uint8_t GetSampling() const override { return owner_->GetSampling() ? 1 : 0; }

   private:
    Surface* owner_;
  };
  class Colour : public ColorProperty {
   public:
    explicit Colour(Surface* owner) : owner_(owner) {}
    uint32_t GetColor() const override { return owner_->GetColor(); }
    void SetColor(uint32_t argb) override { owner_->SetColor(argb); }

   private:
    Surface* owner_;
  };

  Blend blendProperty_{this};
  Sampling samplingProperty_{this};
  Colour colorProperty_{this};
  int32_t blend_;
  bool sampling_;
  uint32_t colour_ = 0xFFFFFFFFu;
  TimedOperation* colourOperation_ = nullptr;
};
