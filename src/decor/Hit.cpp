/*
 * Tracks whether the cursor lies inside an area and tells the area's script about each change. A
 * mouse move is tested at once, while activation, resume, unlocking, enabling and some transform
 * changes set hoverRetest_, which the next OnUpdate turns into a test. Focus and UnFocus let an
 * event through only when hovered_ changes. Events and outside commands both end in OnMessage,
 * which starts the script's handlers.
 */
#include "decor/Hit.h"

#include <cmath>

#include "core/Curves.h"
#include "core/RectD.h"
#include "decor/Control.h"
#include "decor/DecorConstruction.h"
#include "decor/InputServices.h"
#include "script/vm/ScriptServices.h"

namespace msg = platform::msg;

Hit::Hit(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, const Path& script,
         const CommandValue& classCommand, bool hold)
    : ObjectDecor(x, y, depth, script, classCommand), width_(width), height_(height), hold_(hold ? 1 : 0) {}

// The report goes out even if OnMessage then starts no handler, as for a locked area or a class
// without that motion.
void Hit::SendEvent(const char* event) {
  const CommandValue message(event);
  ReportControlEvent(*this, message);
  OnMessage(message);
}

void Hit::Setup() {
  hovered_ = hoverRetest_ = hoverTesting_ = 0;
  enabled_ = 1;
  ObjectDecor::Setup();
}

void Hit::GetSize(int32_t* width, int32_t* height) {
  *width = width_;
  *height = height_;
}

void Hit::GetContentRect(RectI* r) { *r = RectI(0, 0, width_, height_); }

bool Hit::ContainsPoint(double x, double y, const Transform2D& t, bool rectangle) {
  if (!t.IsDrawable()) return false;
  InverseMapPoint(t, x, y);
  // Floor turns -0.5 into -1; truncation would give 0 and pull a point just outside onto the edge.
  x = std::floor(x);
  y = std::floor(y);
  RectD area;
  area.right = width_;
  area.bottom = height_;
  const int32_t mode = GetHitMode();
  if (rectangle || mode == kHitDetail || mode == kHitRect) return RectContainsPoint(area, x, y);
  if (mode == kHitEllipse) return EllipseContainsPoint(area, x, y);
  return false;
}

bool Hit::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  // A forced test ignores hold and the hit mode, and below it uses the plain rectangle.
  if (!force && (!hold_ || GetHitMode() == kHitNone)) return false;
  if (!IsEffectivelyVisible()) return false;
  Transform2D full = t;
  Transform2D local;
  full.Compose(*GetLocalTransformWithOrigin(&local));
  return ContainsPoint(x, y, full, force);
}

bool Hit::IsCursorOver() {
  if (GetHitMode() == kHitNone || !IsEffectivelyVisible()) return false;
  int32_t cx = 0, cy = 0;
  GetCursorPosition(&cx, &cy);
  Transform2D t;
  GetGlobalTransformWithOrigin(&t);
  // Purely geometric: hold and the decors lying over the area do not count.
  return ContainsPoint(cx, cy, t, false);
}

void Hit::HoverTest() {
  // Each early return leaves hovered_ as it was, so losing the window's activation sends no leave
  // event by itself.
  if (!IsVisibleForInput() || !enabled_ || IsLocked() || GetInputOwner() == nullptr) return;
  ScriptSystemServices& services = GetScriptSystemServices();
  if (!services.IsWindowActive() && services.IsAutoPause()) return;
  // hoverTesting_ keeps a "HoverTest" message that arrives during the events below from nesting a
  // second test.
  if (GetClassCommand().Name().empty() || IsCursorAutoHidden() || hoverTesting_) return;
  hoverTesting_ = 1;
  if (IsCursorOver()) {
    Focus();
  } else {
    UnFocus();
  }
  hoverTesting_ = 0;
}

void Hit::Focus() {
  if (hovered_) return;
  hovered_ = 1;
  SendEvent("OnHit_Focus");
}

void Hit::UnFocus() {
  if (!hovered_) return;
  hovered_ = 0;
  SendEvent("OnHit_UnFocus");
}

void Hit::Enable() {
  if (IsLocked() || enabled_) return;
  // Must be set before SendEvent, because OnMessage starts no handler while enabled_ is 0.
  enabled_ = 1;
  hoverRetest_ = 1;
  SendEvent("OnHit_Enable");
}

void Hit::Disable() {
  if (IsLocked() || !enabled_) return;
  enabled_ = 0;
  // Started directly, since enabled_ is already 0 and OnMessage would drop the name. hovered_ is
  // kept: if the cursor leaves meanwhile, the retest after Enable sends the leave event.
  if (GetClass() != nullptr && GetClass()->HasMotion("OnHit_Disable")) StartHandler(CommandValue("OnHit_Disable"));
}

void Hit::OnMessage(const CommandValue& message) {
  const std::string& name = message.Name();
  // Handled ahead of the IsLocked check, or a locked area could never receive "#Unlock".
  if (name == "#Lock") {
    Lock();
  } else if (name == "#Unlock") {
    Unlock();
  }
  if (IsLocked()) return;
  if (name == "Enable") return Enable();
  if (name == "Disable") return Disable();
  if (name == "HoverTest") return HoverTest();
  if (enabled_ && GetClass() != nullptr && GetClass()->HasMotion(name)) StartHandler(message);
}

int32_t Hit::OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  if (message == msg::Activate || message == msg::ActivateApp) hoverRetest_ = 1;
  if (message == msg::MouseMove) HoverTest();
  ObjectDecor::OnWindowMessage(window, message, wParam, lParam);
  // The area never consumes a message.
  return 0;
}

void Hit::OnUpdate(int32_t ms) {
  if (hoverRetest_) {
    // Cleared first, so a request made during HoverTest survives until the next update. In
    // keyboard mode the request is dropped, not postponed.
    hoverRetest_ = 0;
    if (!GetScriptSystemServices().IsKeyboardMode()) HoverTest();
  }
  ObjectDecor::OnUpdate(ms);
}

void Hit::Suspend() {
  // A hidden page tells its script the cursor left.
  UnFocus();
  ObjectDecor::Suspend();
}

void Hit::Resume() {
  hoverRetest_ = 1;
  ObjectDecor::Resume();
}

void Hit::PropagateTransform(const Transform2D& t) {
  ObjectDecor::PropagateTransform(t);
  if (ChildNeedsRedraw()) hoverRetest_ = 1;
}

void Hit::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  out.arguments.Int("w", width_).Int("h", height_);
  DescribeScript(out);
  out.arguments.Flag("hold", hold_ != 0);
}
