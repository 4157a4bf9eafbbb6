#pragma once
// OutlineDecor (type id 3000): a border, glow, shadow or bevel in one of
// eleven styles around or inside a rectangle. It draws nothing itself: its
// set-up builds up to eight child pieces, colour rectangles for the solid
// styles and generated pictures for the soft and noisy ones.

#include <cstdint>
#include <string>

#include "decor/Node.h"

class ImageBase;
class PixelBuffer;

enum : int32_t {
  kOutlineNone = 1,
  kOutlineVivide = 2,
  kOutlineFade = 3,
  kOutlineNoise = 4,
  kOutlineRound = 5,
  kOutlineEmboss = 6,
  kOutlineFadeShadow = 7,
  kOutlineVivideShadow = 8,
  kOutlineFadeInner = 9,
  kOutlineVivideInner = 10,
  kOutlineFlicker = 11,
};

// Sides of the "Flicker" style.
enum : int32_t { kOutlineLeft = 1, kOutlineTop = 2, kOutlineRight = 4, kOutlineBottom = 8, kOutlineAll = 15 };

// The style code of a name ("Vivide", ...; exact), 0 for any other name.
int32_t ParseOutlineStyle(const std::string& name);
// The name of a style code, or null.
const char* OutlineStyleName(int32_t style);

class OutlineDecor : public Node {
 public:
  OutlineDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, int32_t style, uint32_t colour,
               int32_t thickness, int32_t parts, int32_t blend, bool sampling, bool adaptive);
  // Copies the settings; the copy builds its own pieces at its set-up.
  OutlineDecor(const OutlineDecor& other);

  // Builds the pieces of the style; 0.
  int32_t Rebuild() override;
  void Setup() override;
  void Dispose() override;
  Decor* Clone() const override { return new OutlineDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  int32_t GetTypeId() const override { return 3000; }
  void GetSize(int32_t* width, int32_t* height) override;
  void GetContentRect(RectI* r) override { *r = RectI(0, 0, width_, height_); }
  void OnShow() override;
  SamplingProperty* GetSamplingTarget() override { return &samplingProperty_; }
  BlendProperty* GetBlendTarget() override { return &blendProperty_; }

  // The stored settings only: pieces built already keep theirs.
  int32_t GetBlend() const { return blend_; }
  int32_t GetStyle() const { return style_; }
  int32_t GetParts() const { return parts_; }
  void SetBlend(int32_t blend);
  bool GetSampling() const { return sampling_; }
  void SetSampling(bool sampling);
  bool IsBuilt() const { return built_; }
  // The child name of piece i (0 Left, 1 Right, 2 Top, 3 TopLeft, 4
  // TopRight, 5 Bottom, 6 BottomLeft, 7 BottomRight), after a build.
  const std::string& PieceName(int i) const { return names_[i]; }

 private:
  class Blend : public BlendProperty {
   public:
    explicit Blend(OutlineDecor* owner) : owner_(owner) {}
    void SetBlend(int32_t blendId) override { owner_->SetBlend(blendId); }
    int32_t GetBlend() const override { return owner_->GetBlend(); }

   private:
    OutlineDecor* owner_;
  };
  class Sampling : public SamplingProperty {
   public:
    explicit Sampling(OutlineDecor* owner) : owner_(owner) {}
    void SetSampling(uint8_t sampling) override { owner_->SetSampling(sampling != 0); }
    uint8_t GetSampling() const override { return owner_->GetSampling() ? 1 : 0; }

   private:
    OutlineDecor* owner_;
  };

  // The piece makers; a piece of no area is not made (null).
  void ColorPiece(int i, int32_t x, int32_t y, int32_t w, int32_t h, int32_t ox, int32_t oy, bool sx, bool sy);
  PixelBuffer* ImagePiece(int i, int32_t x, int32_t y, int32_t w, int32_t h, int32_t ox, int32_t oy, bool sx,
                          bool sy);
  void BuildVivide();
  void BuildSoft();
  void BuildEmboss();
  void BuildFadeShadow();
  void BuildVivideShadow();
  void BuildFadeInner();
  void BuildVivideInner();
  void BuildFlicker();
  uint32_t Pixel(int32_t alpha) const;

  Blend blendProperty_{this};
  Sampling samplingProperty_{this};
  int32_t width_;
  int32_t height_;
  uint32_t colour_;
  int32_t thickness_;
  int32_t style_;
  int32_t blend_;
  bool sampling_;
  bool adaptive_;
  int32_t parts_;
  std::string names_[8];
  bool built_ = false;
};
