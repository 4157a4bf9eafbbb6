#pragma once
// What the operations of the command library share: their class ids and
// families, the source-file ids of their reports, and small helpers for the
// values the commands pass on as given (numbers, percentages, keywords).

#include <cstdint>
#include <string>

#include "decor/DecorCommandAccess.h"
#include "decor/Node.h"
#include "script/values/Variant.h"
#include "script/vm/DecorOperations.h"

class Decor;

// Class ids of the command library's operations.
enum : uint32_t {
  kDeleteOperationId = 40001,
  kRenameOperationId = 40002,
  kMoveOperationId = 40003,
  kMoveShakeOperationId = 40004,
  kMoveBezierOperationId = 40005,
  kMoveHermiteOperationId = 40006,
  kMoveBSplineOperationId = 40007,
  kMoveHomingOperationId = 40008,
  kZoomOperationId = 40009,
  kRotateOperationId = 40010,
  kRotateDirectiveOperationId = 40012,
  kOpacityOperationId = 40013,
  kEnterOperationId = 40015,
  kExitOperationId = 40016,
  kSetOriginOperationId = 40019,
  kTempoOperationId = 40020,
  kSiblingDepthOperationId = 40022,
  kColorOperationId = 40023,
  kEffectSwapOperationId = 40029,
  kEmptyEffectOperationId = 40031,
  kWipeTransformOperationId = 50016,
  kUniversalTransitOperationId = 50017,
  kBlurOperationId = 50018,
  kMapTransformOperationId = 50019,
  // Transit: an id of our own, distinct from the other image effects and
  // from the text operations (50020 add, 50021 clear), which text decors
  // recognise by id.
  kTransitOperationId = 50022,
};

// Source-file ids of the command library's reports.
enum : int {
  kSourceImageBlur = 20172,
  kSourceMapTransform = 20174,
  kSourceWipeTransform = 20176,
  kSourceTransit = 20178,
  kSourceUniversalTransit = 20180,
  kSourceInsertChild = 20184,
  kSourceInsertChildOnce = 20190,
  kSourceOriginOperation = 20206,
  kSourceMoveOperation = 20228,
  kSourceMoveShake = 20230,
  kSourceOpacityOperation = 20235,
  kSourceRotateOperation = 20242,
  kSourceEffectSwap = 20251,
  kSourceZoomOperation = 20257,
  kSourceCommandHandlers = 20505,
};

// The decor behind an operation's target (every decor answers itself; null
// for a target that is no decor).
inline Decor* DecorOf(DecorObject& target) { return target.GetDecor(); }

// A timed operation of one family with its channel.
template <int32_t Family, int32_t Channel>
class FamilyOperation : public TimedOperation {
 public:
  int32_t Category() const override { return Family; }
  int32_t OperationKind() const override { return Channel; }
};

// Whether a value is a number of pixels (int or real).
inline bool IsNumberValue(const Variant& v) { return v.Kind() == TypeKind::Int || v.Kind() == TypeKind::Float; }
inline double NumberOf(const Variant& v) {
  return v.Kind() == TypeKind::Int ? static_cast<double>(v.IntValue()) : v.NumberValue();
}
inline bool IsKeyword(const Variant& v, const char* word) {
  return v.Kind() == TypeKind::String && v.Text() == word;
}
