#pragma once
// The pieces of an adaptive outline: a colour rectangle and a picture that
// keep their thickness in screen pixels when an ancestor scales the outline,
// while the pieces along a side stretch with the scaled side. Only the local
// transform with origin differs from their bases (a copy is a plain colour
// decor or picture).

#include <cstdint>

#include "decor/ImageBase.h"
#include "decors/ColorDecor.h"

// What both pieces keep: the stretch axes and the size of the outline.
struct OutlinePieceFit {
  bool stretchX = false;
  bool stretchY = false;
  int32_t outlineWidth = 0;
  int32_t outlineHeight = 0;

  // The adaptive local transform of piece (Algorithms of the outline).
  Transform2D* Build(Decor& piece, Placement2D& placement, Placement2D& origin, Transform2D* out) const;
};

class OutlineColorPiece : public ColorDecor {
 public:
  OutlineColorPiece(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, uint32_t colour,
                    int32_t blend, bool stretchX, bool stretchY, int32_t outlineWidth, int32_t outlineHeight)
      : ColorDecor(x, y, depth, width, height, colour, blend), fit_{stretchX, stretchY, outlineWidth, outlineHeight} {}
  Transform2D* GetLocalTransformWithOrigin(Transform2D* out) override {
    return fit_.Build(*this, placement_, originPlacement_, out);
  }
  const OutlinePieceFit& Fit() const { return fit_; }

 private:
  OutlinePieceFit fit_;
};

class OutlineImagePiece : public ImageBase {
 public:
  OutlineImagePiece(int32_t x, int32_t y, int32_t depth, const Path& path, int32_t blend, bool sampling,
                    bool stretchX, bool stretchY, int32_t outlineWidth, int32_t outlineHeight)
      : ImageBase(x, y, depth, path, blend, sampling), fit_{stretchX, stretchY, outlineWidth, outlineHeight} {}
  Transform2D* GetLocalTransformWithOrigin(Transform2D* out) override {
    return fit_.Build(*this, placement_, originPlacement_, out);
  }
  const OutlinePieceFit& Fit() const { return fit_; }

 private:
  OutlinePieceFit fit_;
};
