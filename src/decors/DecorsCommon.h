#pragma once
// What the drawn decors share: their source-file ids, the transforms they
// build from a parent transform, and the image-effect slot several of them
// keep beside the picture's.

#include <cstdint>

#include "decor/Decor.h"
#include "graphics/Rect.h"
#include "graphics/Transform2D.h"

class ImageEffectOperation;
class NodeOperation;

// Source-file ids of the drawn decors' reports.
enum : int {
  kSourceBufferDecor = 20019,
  kSourceCopyDecor = 20031,
  kSourceImageDecor = 20060,
  kSourceMaskDecor = 20071,
  kSourceNumberDecor = 20079,
  kSourceOutlineDecor = 20085,
  kSourceSnapshotDecor = 20094,
};

// Type ids of the drawn decors.
enum : int32_t {
  kTypeLineDecor = 1003,
  kTypeColorDecor = 1004,
  kTypeImageDecor = 2000,
  kTypeWindowDecor = 2001,
  kTypeBufferDecor = 2002,
  kTypeMaskDecor = 2003,
  kTypeOutlineDecor = 3000,
  kTypeFrameDecor = 3001,
  kTypeSnapshotDecor = 3007,
  kTypeCopyDecor = 3008,
  kTypeNumberDecor = 3019,
};

// "Graphic Error" / "グラフィックス処理中に不正な処理を行いました".
[[noreturn]] void ReportGraphicError(int sourceFileId, int line);

// t composed with the decor's local transform with origin (its content's
// placement), and with the one without origin (its children's).
Transform2D WithContentTransform(Decor& d, const Transform2D& t);
Transform2D WithChildTransform(Decor& d, const Transform2D& t);

// A running image effect (family 3) owned by a decor that is not a picture:
// a new one replaces the running one, which first reports its end.
class EffectSlot {
 public:
  EffectSlot() = default;
  EffectSlot(const EffectSlot&) = delete;
  EffectSlot& operator=(const EffectSlot&) = delete;
  ~EffectSlot();

  // Takes a family-3 operation: the running one is finished, the new one
  // instantiated and begun on target. False when the operation is not an
  // image effect.
  bool Apply(NodeOperation& operation, Decor& target);
  // Finishes (the end notice on target) and deletes the running effect.
  void Finish(Decor& target);
  // Advances the effect; finished when it reports so. True when it ended.
  bool Advance(Decor& target, int32_t ms);
  bool IsRunning() const;
  uint32_t Remaining() const;
  ImageEffectOperation* Get() const { return effect_; }

 private:
  ImageEffectOperation* effect_ = nullptr;
};
