/*
 * Blocks a script until a decor operation, a sound, a time, a key or a player's choice lets it go
 * on. Each node keeps the host given to Begin, checks its condition in Update and finishes through
 * EndWait. Where the remaining time is known, the decor and time waits put it on the script thread
 * and measure again when it has run out; where it has no end, they deactivate the host and poll on
 * each Update. The key and select nodes also listen for window messages, which only record the
 * outcome, so that the next Update ends the wait. End undoes what Begin registered.
 */
#include "script/vm/WaitNodes.h"

#include <climits>
#include <cmath>

#include "core/Error.h"
#include "platform/WindowMessages.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/ScriptHost.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/ScriptThread.h"
#include "sound/SoundManager.h"

namespace {

namespace msg = platform::msg;
namespace vk = platform::vk;

// A remaining time as a wait (the all-ones value is handled by callers).
int32_t AsWait(uint32_t ms) { return ms > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(ms); }

// Without a root decor the answer is 0, which callers read as nothing left to wait for, so a
// missing decor ends a wait instead of blocking it.
uint32_t DecorRemaining(ScriptHost& host, const std::string& target, int32_t action) {
  DecorObject* root = host.GetRootDecor();
  return root != nullptr ? root->GetRestOperationTimeMatching(target, action) : 0;
}

bool DecorRunning(ScriptHost& host, const std::string& target, int32_t action) {
  DecorObject* root = host.GetRootDecor();
  return root != nullptr && root->IsOperationRunningMatching(target, action);
}

}  // namespace

// ---- WaitDecorNode --------------------------------------------------------

void WaitDecorNode::Begin(ScriptHost& host) {
  if (target_.empty()) {
    host.EndWait();
    return;
  }
  host_ = &host;
  released_ = 0;
  polling_ = false;
  // Goes through Update, not straight to Evaluate: if the thread is still in an earlier wait,
  // measuring is put off until that wait is over.
  Update(0);
}

// Either polls an operation without an end or waits for the thread's timed wait to run out. A
// release cuts the timed wait short, but only to measure again: the node ends only if Evaluate
// then finds nothing left.
void WaitDecorNode::Update(int32_t) {
  if (polling_) {
    if (DecorRunning(*host_, target_, action_)) return;
    polling_ = false;
    host_->SetActive(true);
    Evaluate();
    return;
  }
  ScriptThread* thread = host_->GetThread();
  if (thread != nullptr && thread->IsWaiting()) {
    if (!released_) return;
    thread->ClearWait();
  }
  Evaluate();
}

// Measures the matching operations afresh and picks one of three ways on: poll, timed wait or end.
// released_ is cleared first, so only a notice that comes after this measurement can cut the new
// wait short.
void WaitDecorNode::Evaluate() {
  released_ = 0;
  const uint32_t t = DecorRemaining(*host_, target_, action_);
  if (t == kOperationNoEnd) {
    polling_ = true;
    host_->SetActive(false);
  } else if (t > 0) {
    if (ScriptThread* thread = host_->GetThread()) thread->AddWait(AsWait(t));
  } else {
    host_->EndWait();  // deletes this node
  }
}

// Only sets a flag; the next Update drops the thread's wait and measures again, since the newly
// applied operation may have changed the remaining time.
void WaitDecorNode::OnOperationApplied(int32_t kind) {
  if (action_ == kOperationAny || action_ == kind) released_ = 1;
}

// ---- WaitSoundNode --------------------------------------------------------

void WaitSoundNode::Begin(ScriptHost& host) {
  host_ = &host;
  Update(0);
}

// Asks on every update and never uses a timed wait. A missing sound manager counts as not busy, so
// the wait ends at once.
void WaitSoundNode::Update(int32_t) {
  SoundManager* sounds = host_->GetSoundManager();
  if (sounds != nullptr && sounds->IsBusy(target_, action_)) {
    host_->SetActive(false);
  } else {
    host_->EndWait();  // deletes this node
  }
}

void WaitSoundNode::End() {
  if (host_ != nullptr) host_->SetActive(true);
}

// ---- WaitKeyNode ----------------------------------------------------------

void WaitKeyNode::Begin(ScriptHost& host) {
  done_ = 0;
  elapsed_ = 0;
  host_ = &host;
  // The expression is evaluated on each Begin and its result replaces limit_. Any kind other than
  // an int is reported as an internal error.
  if (limitExpression_.Root() != nullptr) {
    EvalResult r;
    host.EvaluateResult(r, limitExpression_);
    if (r.ScalarKind() != TypeKind::Int) ReportInternalError(kSourceWaitNodes, 95);
    limit_ = r.IntOrBool();
  }
  host.SetActive(false);
  host.AddMessageListener(this, -1000);
  host.OnKeyWaitBegin();
}

void WaitKeyNode::Update(int32_t ms) {
  // The sum stops at INT32_MAX, since a signed overflow would be undefined.
  if (ms > 0) elapsed_ = elapsed_ > INT32_MAX - ms ? INT32_MAX : elapsed_ + ms;
  // The limit must be exceeded, not just reached: with a limit of 500 the wait goes on at 500 and
  // ends at 501. The value -1 switches the limit off.
  if ((limit_ != -1 && elapsed_ > limit_) || done_) host_->EndWait();  // deletes this node
}

int32_t WaitKeyNode::OnMessage(WindowHandle, uint32_t message, WParam wParam, LParam) {
  bool accepted = false;
  switch (message) {
    case msg::LButtonDown:
    case msg::RButtonDown:
    case msg::MButtonDown:
      accepted = host_->IsDecideMessageA(static_cast<int32_t>(message));
      break;
    case msg::MouseWheel: {
      // The high word is signed, and the division drops less than a full notch: with 120 to a
      // notch, 120 asks about -1, -120 asks about 1, and 60 gives 0 steps and is not accepted.
      const int32_t delta = static_cast<int16_t>(platform::HighWord(wParam));
      const int32_t steps = delta / platform::kWheelDelta;
      if (steps > 0) accepted = host_->IsDecideMessageA(-1);
      else if (steps < 0) accepted = host_->IsDecideMessageA(1);
      break;
    }
    case msg::KeyFirstPress:
    case msg::KeyRepeat:
      accepted = host_->IsDecideKeyA(static_cast<int32_t>(wParam));
      break;
    default:
      break;
  }
  if (!accepted) return 0;
  // The node is not ended here, because EndWait would delete it while it is still handling the
  // message; Update does it.
  done_ = 1;
  return 1;
}

void WaitKeyNode::End() {
  if (host_ == nullptr) return;
  host_->OnKeyWaitEnd();
  host_->RemoveMessageListener(this);
  host_->SetActive(true);
}

// ---- WaitTimeNode ---------------------------------------------------------

void WaitTimeNode::Begin(ScriptHost& host) {
  host_ = &host;
  begun_ = 1;
  released_ = 0;
  elapsed_ = 0;
  polling_ = false;
  Evaluate();
}

// The time comes first: while any is left, decor and sound are not looked at. With time_ 1000 and
// elapsed_ 400 the thread gets 600 more. After that the longer of the two other remainders counts,
// so 300 for decor and 500 for sound give a wait of 500, after which both are measured again.
void WaitTimeNode::Evaluate() {
  released_ = 0;
  ScriptThread* thread = host_->GetThread();
  if (hasTime_ && elapsed_ < time_) {
    if (thread != nullptr) thread->AddWait(time_ - elapsed_);
    return;
  }
  const uint32_t td = hasDecor_ ? DecorRemaining(*host_, decorTarget_, decorAction_) : 0;
  uint32_t ts = 0;
  if (hasSound_) {
    SoundManager* sounds = host_->GetSoundManager();
    ts = sounds != nullptr ? sounds->RemainingTime(soundTarget_, soundAction_) : 0;
  }
  // One condition without an end is enough to switch to polling, as no finite wait could cover it.
  if (td == kOperationNoEnd || ts == kOperationNoEnd) {
    polling_ = true;
    host_->SetActive(false);
    return;
  }
  if (td == 0 && ts == 0) {
    if (thenWaitKey_) {
      // Ends this wait and begins the key wait in its place.
      WaitKeyNode key(-1);
      host_->ExecuteHere(&key);
    } else {
      host_->EndWait();
    }
    return;  // this node is deleted
  }
  if (thread != nullptr) thread->AddWait(AsWait(td > ts ? td : ts));
}

void WaitTimeNode::Update(int32_t ms) {
  if (!begun_) return;
  if (ms > 0) elapsed_ = elapsed_ > INT32_MAX - ms ? INT32_MAX : elapsed_ + ms;
  if (polling_) {
    if (hasDecor_ && !decorTarget_.empty() && DecorRunning(*host_, decorTarget_, decorAction_)) return;
    if (hasSound_) {
      SoundManager* sounds = host_->GetSoundManager();
      if (sounds != nullptr && sounds->IsBusy(soundTarget_, soundAction_)) return;
    }
    // Polling stops only once neither condition is running; Evaluate then looks again, because new
    // time may have been set in the meantime.
    polling_ = false;
    host_->SetActive(true);
    Evaluate();
    return;
  }
  ScriptThread* thread = host_->GetThread();
  if (thread != nullptr && thread->IsWaiting()) {
    if (!released_) return;
    host_->SetActive(true);  // also clears the thread's wait
    thread->ClearWait();
  }
  Evaluate();
}

void WaitTimeNode::End() {
  if (host_ != nullptr && begun_) host_->SetActive(true);
  begun_ = 0;
}

// A release does not shorten the time condition: elapsed_ is kept, so Evaluate adds just what is
// left of it.
void WaitTimeNode::OnOperationApplied(int32_t kind) {
  if (decorAction_ == kOperationAny || decorAction_ == kind) released_ = 1;
}

void WaitTimeNode::SetTime(int32_t ms) {
  hasTime_ = 1;
  time_ = ms;
  // Update may end the wait and delete this node, so nothing may follow this call; the same holds
  // for the other setters.
  if (begun_) Update(0);
}

void WaitTimeNode::SetDecorCondition(const std::string& target, int32_t action) {
  hasDecor_ = 1;
  decorTarget_ = target;
  decorAction_ = action;
  if (begun_) Update(0);
}

void WaitTimeNode::SetSoundCondition(const std::string& target, int32_t action) {
  hasSound_ = 1;
  soundTarget_ = target;
  soundAction_ = action;
  if (begun_) Update(0);
}

void WaitTimeNode::ClearSoundCondition() {
  hasSound_ = 0;
  if (begun_) Update(0);
}

// ---- SelectNode -----------------------------------------------------------

void SelectNode::Begin(ScriptHost& host) {
  host_ = &host;
  // state_ runs from 0 (not begun) to 1 (begun, choices not told yet), 2 (open to input) and 3
  // (chosen, ends on the next Update).
  state_ = 1;
  windowActive_ = GetScriptSystemServices().IsWindowActive() ? 1 : 0;
  ownerDecor_ = host.GetRootDecor();
  host.SetActive(false);
  host.AddMessageListener(this, 0);
  host.OnSelectBegin();
}

void SelectNode::SendTo(const std::string& name, const char* event) {
  if (ownerDecor_ != nullptr) ownerDecor_->SendToMatching(name, CommandValue(event));
}

void SelectNode::Update(int32_t) {
  if (state_ == 1) {
    for (const Choice& c : choices_) SendTo(c.name, "OnSelect_Begin");
    FocusUnderCursor();
    state_ = 2;
  } else if (state_ == 3) {
    host_->EndWait();  // deletes this node
  }
}

// focus_ already holds the new name when the events go out, the old choice being told before the
// new one. An empty name just takes the focus away.
void SelectNode::Focus(const std::string& name) {
  if (name == focus_) return;
  const std::string old = focus_;
  focus_ = name;
  if (!old.empty()) SendTo(old, "OnSelect_UnFocus");
  if (!name.empty()) SendTo(name, "OnSelect_Focus");
}

void SelectNode::FocusUnderCursor() {
  int32_t x = 0, y = 0;
  GetScriptSystemServices().GetCursorPosition(x, y);
  Focus(HitTest(x, y));
}

// A choice is hit when the path is its name or lies below it, and the longest such name wins. For
// the path "menu/start/text", "menu/start" beats "menu", while "menu/st" does not match because no
// '/' follows it.
std::string SelectNode::HitTest(int32_t x, int32_t y) {
  if (host_ != nullptr && host_->GetWindowState().pointerOff) return std::string();
  if (ownerDecor_ == nullptr) return std::string();
  std::string path;
  if (!ownerDecor_->HitTestPath(x, y, path)) return std::string();
  const Choice* best = nullptr;
  for (const Choice& c : choices_) {
    const std::string& n = c.name;
    const bool hit = path == n || (path.size() > n.size() && path.compare(0, n.size(), n) == 0 && path[n.size()] == '/');
    if (hit && (best == nullptr || n.size() > best->name.size())) best = &c;
  }
  return best != nullptr ? best->name : std::string();
}

// Takes the first choice named focus_ and works only in state 2. State 3 is set before the events
// are sent, so a second call made meanwhile cannot choose or jump again.
bool SelectNode::Choose() {
  if (state_ != 2) return false;
  const Choice* chosen = nullptr;
  for (const Choice& c : choices_) {
    if (c.name == focus_) {
      chosen = &c;
      break;
    }
  }
  if (chosen == nullptr) return false;
  if (ScriptThread* thread = host_->GetThread()) {
    thread->JumpBy(static_cast<uint16_t>(static_cast<uint32_t>(chosen->offset) & 0xFFFFu));
  }
  state_ = 3;
  const std::string name = chosen->name;
  for (const Choice& c : choices_) {
    if (&c != chosen) SendTo(c.name, "OnSelect_UnSelect");
  }
  SendTo(name, "OnSelect_Select");
  return true;
}

bool SelectNode::InputPaused() const { return !windowActive_ && GetScriptSystemServices().IsAutoPause(); }

void SelectNode::FocusStep(bool backwards) {
  if (choices_.empty()) return;
  const int n = static_cast<int>(choices_.size());
  int index = -1;
  for (int i = 0; i < n; ++i) {
    if (choices_[static_cast<size_t>(i)].name == focus_) {
      index = i;
      break;
    }
  }
  int next = 0;
  // Adding n keeps the backward step from going negative: of 3 choices, index 0 steps back to (0 +
  // 3 - 1) % 3 = 2. Without a focused choice both directions start at the first.
  if (index >= 0) next = backwards ? (index + n - 1) % n : (index + 1) % n;
  Focus(choices_[static_cast<size_t>(next)].name);
}

void SelectNode::FocusDirection(double direction) {
  if (ownerDecor_ == nullptr) return;
  if (focus_.empty() || !ownerDecor_->ExistsMatching(focus_)) {
    if (!focus_.empty()) return;
    for (const Choice& c : choices_) {
      if (ownerDecor_->ExistsMatching(c.name)) {
        Focus(c.name);
        return;
      }
    }
    return;
  }
  double fx = 0, fy = 0;
  ownerDecor_->GetPathPosition(focus_, fx, fy);
  const Choice* best = nullptr;
  uint32_t bestScore = 0;
  double bestDistance = 0;
  for (const Choice& c : choices_) {
    if (c.name == focus_ || !ownerDecor_->ExistsMatching(c.name)) continue;
    double cx = 0, cy = 0;
    ownerDecor_->GetPathPosition(c.name, cx, cy);
    const double dx = cx - fx;
    const double dy = cy - fy;
    // Angles are in degrees, 0 to the right and 90 up; dy is negated because y grows downwards.
    const double theta = std::atan2(-dy, dx) * 180.0 / 3.14159265358979323846;
    double d = std::fmod(std::fabs(direction - theta), 360.0);
    // Folds the difference to at most 180: for direction 180 and theta -170, 350 becomes 10.
    // Choices 90 degrees or more off are passed over.
    if (d > 180.0) d = 360.0 - d;
    if (!(d < 90.0)) continue;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // The lowest score wins, and 100 units of distance weigh as much as 10 degrees. Facing right,
    // a choice at (100, 0) scores 100 and one at (50, 50) scores about 2075, so the one straight
    // ahead is taken.
    const double scoreValue = d * d + (0.1 * distance) * (0.1 * distance);
    const uint32_t score = static_cast<uint32_t>(scoreValue);
    if (best == nullptr || score < bestScore ||
        (score == bestScore && distance < static_cast<double>(static_cast<uint32_t>(bestDistance)))) {
      best = &c;
      bestScore = score;
      bestDistance = distance;
    }
  }
  if (best != nullptr) Focus(best->name);
}

int32_t SelectNode::OnMessage(WindowHandle, uint32_t message, WParam wParam, LParam lParam) {
  if (state_ != 2) return 0;
  ScriptSystemServices& services = GetScriptSystemServices();
  switch (message) {
    case msg::Activate: {
      const uint32_t low = platform::LowWord(wParam);
      const bool active = (low == platform::kActive || low == platform::kClickActive) && platform::HighWord(wParam) == 0;
      const bool wasActive = windowActive_ != 0;
      windowActive_ = active ? 1 : 0;
      // The pointer may have moved while the window was inactive, so the focus is brought up to
      // date on the change to active.
      if (active && !wasActive) FocusUnderCursor();
      return 0;
    }
    case msg::MouseMove:
      if (!services.IsWindowActive() && services.IsAutoPause()) return 0;
      Focus(HitTest(platform::PointX(lParam), platform::PointY(lParam)));
      return 0;
    case msg::LButtonDown:
    case msg::RButtonDown:
    case msg::MButtonDown: {
      if (InputPaused()) return 0;
      if (!host_->IsDecideMessageB(static_cast<int32_t>(message))) return 0;
      const std::string hit = HitTest(platform::PointX(lParam), platform::PointY(lParam));
      if (hit.empty()) return 0;
      // Set directly, without focus events, as Choose only needs the name and sends its own
      // events.
      focus_ = hit;
      return Choose() ? 1 : 0;
    }
    case msg::KeyFirstPress:
    case msg::KeyRepeat: {
      if (InputPaused()) return 0;
      const uint32_t key = static_cast<uint32_t>(wParam);
      switch (key) {
        case vk::Tab:
          FocusStep(services.IsShiftDown());
          return 1;
        case vk::Left:
        case vk::Numpad0 + 4:
          FocusDirection(180);
          return 0;
        case vk::Up:
        case vk::Numpad0 + 8:
          FocusDirection(90);
          return 0;
        case vk::Right:
        case vk::Numpad0 + 6:
          FocusDirection(0);
          return 0;
        case vk::Down:
        case vk::Numpad0 + 2:
          FocusDirection(270);
          return 0;
        default:
          if (!host_->IsDecideKeyB(static_cast<int32_t>(key))) return 0;
          return Choose() ? 1 : 0;
      }
    }
    default:
      return 0;
  }
}

bool SelectNode::ChooseByName(const std::string& name) {
  // A select that has not started yet starts first.
  if (state_ == 1) Update(0);
  if (name.empty()) return false;
  focus_ = name;
  return Choose();
}

// Only state 3 reports a decision, with focus_ still holding the chosen name; a select ended
// earlier reports just its end. A node that was never begun has nothing to undo.
void SelectNode::End() {
  if (host_ == nullptr) return;
  if (state_ == 3) {
    host_->OnSelectDecided(focus_);
  } else {
    host_->OnSelectEnd();
  }
  host_->RemoveMessageListener(this);
  host_->SetActive(true);
}
