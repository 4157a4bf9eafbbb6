#pragma once
// FrameDecor (type id 3001): a picture with two children of its size, built
// at its first set-up: the window "Window" that clips what scripts place in
// it, and the outline "Outline" drawn around it with the frame's outline
// settings.

#include <cstdint>

#include "decor/ImageBase.h"

class FrameDecor : public ImageBase {
 public:
  FrameDecor(int32_t x, int32_t y, int32_t depth, const Path& path, int32_t blend, bool sampling,
             int32_t outlineShape, uint32_t outlineColour, int32_t outlineThickness, int32_t outlineParts,
             int32_t outlineBlend, bool outlineSampling, bool outlineAdaptive);
  // Copies the picture settings and the outline settings; the copy builds
  // its own children.
  FrameDecor(const FrameDecor& other);
  ~FrameDecor() override;

  // Loads the picture again and builds new children of its size.
  int32_t Rebuild() override;
  void Setup() override;
  void Dispose() override;
  Decor* Clone() const override { return new FrameDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  int32_t GetTypeId() const override { return 3001; }
  void OnShow() override;

  // Attaches a new "Window" and "Outline" of the picture's size (children
  // of those names built before are removed first).
  void Build();
  bool IsBuilt() const { return built_; }

 private:
  uint32_t outlineColour_;
  int32_t outlineThickness_;
  int32_t outlineShape_;
  int32_t outlineParts_;
  int32_t outlineBlend_;
  bool outlineSampling_;
  bool outlineAdaptive_;
  bool built_ = false;
};
