/*
 * Moves a script screen between numbered states, either at once or after a named block of its
 * script has run to its end. A change starts in Leave, which parks the machine in kStateChanging
 * and runs the leave hook, and finishes in EnterState or, when the block has to wait, in a later
 * Update. pending_ and pendingTarget_ carry the target over those updates. ResetState skips both
 * hooks and also empties the stack.
 */
#include "gamedata/base/StateScreen.h"

#include "core/Error.h"
#include "gamedata/base/ScreenReports.h"
#include "script/vm/ProgramModule.h"

namespace {
StateObserver g_stateObserver = nullptr;
void TellObserver(StateScreen& screen, int32_t state) {
  if (g_stateObserver != nullptr) g_stateObserver(screen, state);
}
}  // namespace

void SetStateObserver(StateObserver observer) { g_stateObserver = observer; }

StateScreen::StateScreen(const Path& script, const CommandValue& entry) : ScriptScreen(script, entry) {}

StateScreen::StateScreen(const StateScreen& other) : ScriptScreen(other) {}

StateScreen::~StateScreen() = default;

void StateScreen::Start(SceneManager& manager) {
  ResetState(kStateStarted);
  Activate(manager);
}

void StateScreen::Update(uint32_t ms) {
  ScriptScreen::Update(ms);
  if (pending_ && IsActionDone()) {
    previous_ = state_;
    // The pending flag is cleared and state_ set before the entry hook runs, so OnEnterState may
    // itself start the next change without being refused by the pending_ test.
    pending_ = false;
    state_ = pendingTarget_;
    pendingTarget_ = 0;
    TellObserver(*this, state_);
    OnEnterState(state_);
  }
}

bool StateScreen::RunAction(const CommandValue& action) {
  ProgramModule* program = Cache().FindProgram(ScriptPath());
  if (program == nullptr) return false;
  if (!program->Globals().HasMotion(action.Name())) {
    if (OwnerMode() > 100) ReportInternalError(kSourceStateScreen, kLineActionMissing);
    return false;
  }
  FarCall(ScriptPath(), action);
  RunScript(0);
  return true;
}

bool StateScreen::RunActionByName(const char* name) { return RunAction(CommandValue(name)); }

bool StateScreen::IsActionDone() { return Thread().IsHalted(); }

void StateScreen::ResetState(int32_t state) {
  state_ = state;
  previous_ = 0;
  pendingTarget_ = 0;
  pending_ = false;
  stack_.clear();
  TellObserver(*this, state);
}

void StateScreen::EnterState(int32_t state) {
  previous_ = state_;
  state_ = state;
  pendingTarget_ = 0;
  TellObserver(*this, state);
  OnEnterState(state);
}

void StateScreen::Leave() {
  previous_ = state_;
  state_ = kStateChanging;
  OnLeaveState(previous_);
}

void StateScreen::SetState(int32_t target) {
  if (target == state_ || pending_) return;
  ForceState(target);
}

void StateScreen::ForceState(int32_t target) {
  Leave();
  pending_ = false;
  EnterState(target);
}

// A block that cannot run does not hold up the change: with an empty name, a script that is not
// loaded or a missing block, the target is entered at once, as if no action had been given.
void StateScreen::EnterThrough(int32_t target, const CommandValue& action) {
  if (!action.Name().empty() && RunAction(action)) {
    if (IsActionDone()) {
      pending_ = false;
      EnterState(target);
    } else {
      pendingTarget_ = target;
      pending_ = true;
    }
    return;
  }
  pending_ = false;
  EnterState(target);
}

void StateScreen::ChangeState(int32_t target, const CommandValue& action) {
  if (target == state_ || pending_) return;
  ForceChangeState(target, action);
}

void StateScreen::ForceChangeState(int32_t target, const CommandValue& action) {
  Leave();
  EnterThrough(target, action);
}

void StateScreen::ChangeStateByName(int32_t target, const std::string& action) {
  ChangeState(target, CommandValue(action));
}

void StateScreen::ForceChangeStateByName(int32_t target, const std::string& action) {
  ForceChangeState(target, CommandValue(action));
}

void StateScreen::PushState(int32_t target, const CommandValue& action) {
  // The guards of ChangeState are tested here first, so that a refused change leaves nothing on
  // the stack. Pushing 110 from 100 stores 100, and a later PopState goes back to it.
  if (target == state_ || pending_) return;
  stack_.push_back(state_);
  ChangeState(target, action);
}

void StateScreen::PushStateByName(int32_t target, const std::string& action) {
  PushState(target, CommandValue(action));
}

void StateScreen::PopState(const CommandValue& action) {
  if (stack_.empty() || pending_) return;
  const int32_t back = stack_.back();
  stack_.pop_back();
  ChangeState(back, action);
}

void StateScreen::PopStateByName(const std::string& action) { PopState(CommandValue(action)); }
