#pragma once
// What a picture needs of an image-effect operation (family 3): a timed
// operation that may take over the painting of the picture's bitmap, change
// its content rectangle and say whether the result may be drawn and stays
// opaque under a transform. The effect classes derive from it.

#include <cstdint>

#include "decor/Node.h"
#include "graphics/Rect.h"
#include "script/vm/DecorOperations.h"

class PixelBuffer;
class Transform2D;

class ImageEffectOperation : public TimedOperation {
 public:
  int32_t Category() const override { return kFamilyImageEffect; }
  int32_t OperationKind() const override { return kOperationEffect; }
  // Whether the effect has ended (the picture then finishes it).
  virtual bool IsFinished() const { return !IsRunning(); }
  // Whether anything is drawn under the transform.
  virtual bool AllowsDrawing(const Transform2D& t) const { return (void)t, true; }
  // Whether an opaque bitmap stays fully opaque under the effect.
  virtual bool StaysOpaque(const Transform2D& t) const { return (void)t, false; }
  // The rectangle the effect paints for a picture of that size.
  virtual void GetContentRect(int32_t width, int32_t height, RectI* out) const { *out = RectI(0, 0, width, height); }
  virtual void Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t, const RectI* source,
                    const RectI* clip, int32_t blend, uint8_t sampling, uint32_t colour) = 0;
};
