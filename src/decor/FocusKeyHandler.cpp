/*
 * Keeps the registered controls in a list sorted by tab order and moves one focus pointer among
 * them. A key message passes the pause test, then goes to the focused control; a key it leaves
 * unused becomes a step through the list or a search by screen position. Moves made by keys and
 * routes tell both controls, while the paths for hovering, saving, restoring and removal skip some
 * or all of these notices. The list holds plain pointers, so a control must be removed before it
 * is destroyed.
 */
#include "decor/FocusKeyHandler.h"

#include <algorithm>
#include <cmath>

#include "core/String.h"
#include "decor/Decor.h"
#include "decor/InputServices.h"
#include "script/vm/ScriptServices.h"

namespace msg = platform::msg;

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr int32_t kVkTab = 0x09, kVkShift = 0x10, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
}  // namespace

FocusKeyHandler::FocusKeyHandler() : windowActive_(GetScriptSystemServices().IsWindowActive() ? 1 : 0) {}

int32_t FocusKeyHandler::OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  (void)window, (void)lParam;
  switch (message) {
    case msg::Activate: {
      const uint32_t state = platform::LowWord(wParam);
      // A nonzero high word counts as inactive, even when the low word reports an activation.
      windowActive_ = platform::HighWord(wParam) == 0 && (state == platform::kActive || state == platform::kClickActive);
      return 0;
    }
    case msg::KeyFirstPress:
    case msg::KeyRepeat: return OnKeyDown(static_cast<int32_t>(wParam)) ? 1 : 0;
    case msg::KeyRelease: return OnKeyUp(static_cast<int32_t>(wParam)) ? 1 : 0;
    default: return 0;
  }
}

// With auto-pause off, keys still work while the window is inactive.
bool FocusKeyHandler::IsPaused() const { return !windowActive_ && GetScriptSystemServices().IsAutoPause(); }

bool FocusKeyHandler::OnKeyDown(int32_t key) {
  if (IsPaused()) return false;
  // The focused control comes first and receives the handler, so it can move the focus itself;
  // returning true stops the default Tab and arrow handling.
  if (focused_ != nullptr && focused_->OnKeyDown(this, key)) return true;
  switch (key) {
    case kVkTab:
      if (IsVirtualKeyDown(kVkShift)) {
        FocusPrevious();
      } else {
        FocusNext();
      }
      return focused_ != nullptr;
    case kVkShift: return focused_ != nullptr;
    // Angles run counter-clockwise from the right, so left is 180 and up is 90.
    case kVkLeft: return MoveInDirection(180);
    case kVkUp: return MoveInDirection(90);
    case kVkRight: return MoveInDirection(0);
    case kVkDown: return MoveInDirection(270);
    default: return false;
  }
}

// A release goes to the control focused now, which may not be the one that got the press if the
// focus moved in between.
bool FocusKeyHandler::OnKeyUp(int32_t key) {
  if (IsPaused()) return false;
  return focused_ != nullptr && focused_->OnKeyUp(key);
}

void FocusKeyHandler::AddControl(FocusTarget* target) {
  if (target == nullptr) return;
  const uint32_t order = target->GetTabOrder();
  // Inserting 2 into the orders 1, 2, 2, 3 puts it just before the 3. The order is read only on
  // joining, so a control whose order changes later keeps its place until it is registered again.
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [order](FocusTarget* t) { return t->GetTabOrder() > order; });
  controls_.insert(it, target);
}

void FocusKeyHandler::RemoveControl(FocusTarget* target) {
  if (focused_ == target) focused_ = nullptr;
  controls_.erase(std::remove(controls_.begin(), controls_.end(), target), controls_.end());
}

ptrdiff_t FocusKeyHandler::IndexOf(FocusTarget* target) const {
  auto it = std::find(controls_.begin(), controls_.end(), target);
  return it == controls_.end() ? -1 : it - controls_.begin();
}

// The old control is told while it is still the focused one, unlike in SetFocus, where the new
// value is already visible.
void FocusKeyHandler::ChangeFocus(FocusTarget* target) {
  if (focused_ != nullptr) focused_->OnFocusLost();
  focused_ = target;
  if (focused_ != nullptr) focused_->OnFocusGained();
}

void FocusKeyHandler::DropFocus() {
  FocusTarget* old = focused_;
  if (old != nullptr) old->OnFocusLost();
  focused_ = nullptr;
}

void FocusKeyHandler::SetFocus(FocusTarget* target) {
  // Hovering the focused control again must not send it a loss notice.
  if (target == focused_) return;
  FocusTarget* old = focused_;
  const bool takes = target != nullptr && target->CanFocus() && IndexOf(target) >= 0;
  // The new value first: the control told of its loss may look at it.
  focused_ = takes ? target : nullptr;
  if (old != nullptr) old->OnFocusLost();
}

void FocusKeyHandler::ClearFocusIf(FocusTarget* target) {
  if (focused_ == target) focused_ = nullptr;
}

bool FocusKeyHandler::FocusNext() {
  const ptrdiff_t n = static_cast<ptrdiff_t>(controls_.size());
  if (n == 0) return false;
  const ptrdiff_t start = focused_ != nullptr ? IndexOf(focused_) : -1;
  FocusTarget* found = nullptr;
  // With no focus, or a focused control missing from the list, the search starts at the first
  // entry.
  if (start < 0) {
    for (FocusTarget* t : controls_)
      if (t != focused_ && t->CanFocus()) {
        found = t;
        break;
      }
  } else {
    // Starts after the focused entry and wraps round, stopping before it comes back to it. If no
    // other control can take the focus, it stays put without notices and the result is still true.
    for (ptrdiff_t k = 1; k < n; ++k) {
      FocusTarget* t = controls_[static_cast<size_t>((start + k) % n)];
      if (t != focused_ && t->CanFocus()) {
        found = t;
        break;
      }
    }
  }
  if (found != nullptr && found != focused_) ChangeFocus(found);
  return focused_ != nullptr;
}

bool FocusKeyHandler::FocusPrevious() {
  const ptrdiff_t n = static_cast<ptrdiff_t>(controls_.size());
  if (n == 0) return false;
  const ptrdiff_t start = focused_ != nullptr ? IndexOf(focused_) : -1;
  FocusTarget* found = nullptr;
  if (start < 0) {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
      if (*it != focused_ && (*it)->CanFocus()) {
        found = *it;
        break;
      }
  } else {
    for (ptrdiff_t k = 1; k < n; ++k) {
      // The remainder of a negative number is negative in C++, hence the added n: start 0, k 1 and
      // n 4 give -1, then 3, the last entry.
      FocusTarget* t = controls_[static_cast<size_t>(((start - k) % n + n) % n)];
      if (t != focused_ && t->CanFocus()) {
        found = t;
        break;
      }
    }
  }
  if (found != nullptr && found != focused_) ChangeFocus(found);
  return focused_ != nullptr;
}

bool FocusKeyHandler::MoveInDirection(int32_t angle) {
  // An arrow key with nothing focused acts like Tab.
  if (focused_ == nullptr) return FocusNext();
  FocusTarget* found = FindInDirection(angle);
  if (found != nullptr && found != focused_) ChangeFocus(found);
  return focused_ != nullptr;
}

bool FocusKeyHandler::DirectionScore(int32_t angle, double dx, double dy, uint32_t* score, double* distance) {
  // Screen y grows downwards; angles run counter-clockwise from the right.
  const double direction = std::atan2(-dy, dx) * kDegreesPerRadian;
  // The difference is folded into 0 to 180. For down (270) and a control straight below, direction
  // is -90, the difference 360 becomes 0 and the match is exact.
  double a = std::fmod(std::fabs(angle - direction), 360.0);
  if (a > 180.0) a = 360.0 - a;
  if (a >= 90.0) return false;
  const double d = std::sqrt(dx * dx + dy * dy);
  // Lower is better. To the right, a control at (100, 0) scores 0 + 2500, one at (100, 100) scores
  // 45 * 45 + 5000 = 7025, so straight ahead beats diagonal.
  const double s = a * a + (d / 2.0) * (d / 2.0);
  *score = s >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(s);
  *distance = d;
  return true;
}

FocusTarget* FocusKeyHandler::FindInDirection(int32_t angle) {
  if (focused_ == nullptr || IndexOf(focused_) < 0) return nullptr;
  double x0 = 0.0, y0 = 0.0;
  focused_->GetPosition(&x0, &y0);
  FocusTarget* best = nullptr;
  // A very distant control's score is capped at this same value; it can still be chosen, because
  // the tie is then settled by the distance.
  uint32_t bestScore = 4294967295u;
  double bestDistance = 4294967295.0;
  for (FocusTarget* t : controls_) {
    if (t == focused_ || !t->CanFocus()) continue;
    double x = 0.0, y = 0.0;
    t->GetPosition(&x, &y);
    uint32_t score = 0;
    double d = 0.0;
    if (!DirectionScore(angle, x - x0, y - y0, &score, &d)) continue;
    // An equal score wins only when nearer than the kept one (its distance
    // truncated).
    const bool better = score < bestScore ||
                        (score == bestScore && d < static_cast<double>(static_cast<uint32_t>(bestDistance)));
    if (better) {
      best = t;
      bestScore = score;
      bestDistance = d;
    }
  }
  return best;
}

// Tries the alternatives from left to right and stops at the first that applies; false means none
// did and the focus is unchanged.
bool FocusKeyHandler::MoveFocus(Decor* base, const std::string& route, int32_t angle) {
  if (route.empty()) {
    DropFocus();
    return true;
  }
  std::vector<std::string> alternatives;
  SplitString(',', route, alternatives);
  if (alternatives.empty()) return false;
  std::string basePath;
  if (base != nullptr) basePath = base->GetFullPath();
  for (const std::string& alt : alternatives) {
    if (alt.empty()) {
      DropFocus();
      return true;
    }
    if (alt == ".") return true;
    if (alt == "*") {
      if (FocusTarget* found = FindInDirection(angle)) {
        if (found != focused_) ChangeFocus(found);
        return true;
      }
      // Otherwise looked up as a path like any other.
    }
    // Base path "Menu" and alternative "Ok" look for "Menu/Ok"; without a base the alternative is
    // the full path.
    const std::string target = basePath.empty() ? alt : basePath + "/" + alt;
    for (FocusTarget* t : controls_) {
      if (t->GetPath() != target) continue;
      if (t->CanFocus()) {
        // Told of the loss even when it keeps the focus.
        if (focused_ != nullptr) focused_->OnFocusLost();
        focused_ = t;
        t->OnFocusGained();
        return true;
      }
      // Only the first control with this path counts; if it cannot take the focus, the next
      // alternative is tried.
      break;
    }
  }
  return false;
}

void FocusKeyHandler::MoveFocus(const std::string& path) { MoveFocus(nullptr, path, 0); }

// Empties the list, so controls have to register after this call.
void FocusKeyHandler::Attach(MessageListenerList* list) {
  focused_ = nullptr;
  controls_.clear();
  if (list != nullptr) list->Add(this, 0);
}

void FocusKeyHandler::Detach(MessageListenerList* list) {
  focused_ = nullptr;
  controls_.clear();
  if (list != nullptr) list->Remove(this);
}

void FocusKeyHandler::SaveFocus() {
  // With nothing focused, a path saved earlier is kept.
  if (focused_ == nullptr) return;
  savedPath_ = focused_->GetPath();
  focused_ = nullptr;
}

void FocusKeyHandler::RestoreFocus() {
  if (savedPath_.empty()) return;
  // A focus taken since the save wins, and the saved path is dropped either way. The control
  // getting the focus back is not told.
  if (focused_ == nullptr) {
    for (FocusTarget* t : controls_) {
      if (t->GetPath() != savedPath_) continue;
      if (t->CanFocus()) focused_ = t;
      break;
    }
  }
  savedPath_.clear();
}
