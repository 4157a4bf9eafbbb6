#include "decor/decor_support.h"

#include <cmath>

#include "core/Curves.h"

namespace decortest {

bool BoxDecor::HasVisibleContent(const Transform2D& t) {
  Transform2D lo;
  Transform2D t2 = t;
  t2.Compose(*GetLocalTransformWithOrigin(&lo));
  return IsEffectivelyVisible() && t2.IsDrawable();
}

void BoxDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  if (!HasVisibleContent(t)) return;
  Transform2D lo;
  GetLocalTransformWithOrigin(&lo);
  RectI r(0, 0, w_, h_);
  lo.MapRect(r);
  AddPendingBounds(r);
}

bool BoxDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  if (!force && GetHitMode() == kHitNone) return false;
  if (!IsEffectivelyVisible()) return false;
  Transform2D lo;
  Transform2D t2 = t;
  t2.Compose(*GetLocalTransformWithOrigin(&lo));
  // Translation only in these tests.
  const double lx = std::floor(x - t2.TranslateX()), ly = std::floor(y - t2.TranslateY());
  return lx >= 0 && ly >= 0 && lx < w_ && ly < h_;
}

std::vector<std::string> TakeBoxes() {
  std::vector<std::string> boxes = platform::RecordedBoxes();
  platform::ClearRecordedBoxes();
  return boxes;
}

std::string BoxCode(int source, int line) { return FormatErrorCode(source, line, 0); }

}  // namespace decortest
