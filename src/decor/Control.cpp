/*
 * Instantiates the 2D control base once for the program and holds the helpers that need no base
 * type: the single event observer, the mouse message tests and the inverse point mapping.
 */
#include "decor/Control.h"

#include "decor/ControlImpl.h"

namespace msg = platform::msg;

template class ControlOf<ObjectDecor>;

namespace {
ControlEventObserver& Observer() {
  static ControlEventObserver observer;
  return observer;
}
}  // namespace

void SetControlEventObserver(ControlEventObserver observer) { Observer() = std::move(observer); }

void ReportControlEvent(Decor& control, const CommandValue& event) {
  if (Observer()) Observer()(control, event);
}

bool IsButtonDownMessage(uint32_t message) {
  return message == msg::LButtonDown || message == msg::RButtonDown || message == msg::MButtonDown;
}

bool IsButtonUpMessage(uint32_t message) {
  return message == msg::LButtonUp || message == msg::RButtonUp || message == msg::MButtonUp;
}

void InverseMapPoint(const Transform2D& t, double& x, double& y) {
  // A pure move needs no matrix inverse: with a translation of (10, 5), the point (30, 20) maps
  // back to (20, 15).
  if (t.translate_only) {
    x -= t.TranslateX();
    y -= t.TranslateY();
    return;
  }
  Matrix3 inv;
  inv.Invert(t.matrix);
  const double ox = x * inv.m00 + y * inv.m10 + inv.m20;
  const double oy = x * inv.m01 + y * inv.m11 + inv.m21;
  x = ox;
  y = oy;
}
