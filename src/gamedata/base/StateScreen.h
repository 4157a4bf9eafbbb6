#pragma once
// StateScreen: a script screen with a numbered state machine. A derived
// screen numbers its states (from 100 up by custom), reacts to entering and
// leaving them in two hooks, and moves between them either at once or
// through a transition action block: a named block of its UI script that
// must finish before the new state is entered. A stack of states lets a
// screen enter a state and later come back to the one it left.
//
// State 0 is the state after the start; state 1 is held during every
// change, from leaving the old state to entering the new one (and while an
// action block runs).

#include <cstdint>
#include <deque>
#include <string>

#include "gamedata/base/ScriptScreen.h"

class StateScreen;
// Told of every state a state screen takes (ResetState, EnterState and the
// end of every change; never the changing state 1 itself), after the state
// is set and before its entry hook runs. For tools that follow a game;
// null (the default) tells nobody.
using StateObserver = void (*)(StateScreen& screen, int32_t state);
void SetStateObserver(StateObserver observer);

class StateScreen : public ScriptScreen {
 public:
  enum : int32_t { kStateStarted = 0, kStateChanging = 1 };

  StateScreen(const Path& script, const CommandValue& entry);
  StateScreen(const StateScreen& other);
  ~StateScreen() override;

  // Resets the state machine to 0, then activates.
  void Start(SceneManager& manager) override;
  // The script's slices, then a pending target is entered once the action
  // block has run to its end.
  void Update(uint32_t ms) override;
  int32_t GetClassId() const override { return 3; }
  ScriptScreen* Clone() const override { return new StateScreen(*this); }

  // Calls the block of the action's name in the screen's script (its named
  // values the block's arguments) and runs it up to its first wait; false
  // when the script is not loaded. A block the script lacks is an
  // "Internal Error" for a screen.
  virtual bool RunAction(const CommandValue& action);
  virtual bool RunActionByName(const char* name);
  // The script thread has halted: the block and everything it called ran
  // to their end.
  virtual bool IsActionDone();
  virtual void OnEnterState(int32_t state) { (void)state; }
  virtual void OnLeaveState(int32_t state) { (void)state; }

  // No hook runs.
  void ResetState(int32_t state);
  void EnterState(int32_t state);
  // Changes without an action block; SetState does nothing for the current
  // state or while a change is pending, ForceState always changes.
  void SetState(int32_t target);
  void ForceState(int32_t target);
  // Changes through an action block (entered at once when the block ends
  // without waiting, else by the update in which the thread halts).
  void ChangeState(int32_t target, const CommandValue& action);
  void ChangeStateByName(int32_t target, const std::string& action);
  void ForceChangeState(int32_t target, const CommandValue& action);
  void ForceChangeStateByName(int32_t target, const std::string& action);
  // Saves the current state, then changes through the action block.
  void PushState(int32_t target, const CommandValue& action);
  void PushStateByName(int32_t target, const std::string& action);
  // Changes back to the state on top of the stack.
  void PopState(const CommandValue& action);
  void PopStateByName(const std::string& action);

  int32_t GetState() const { return state_; }
  int32_t GetPreviousState() const { return previous_; }
  int32_t GetPendingTarget() const { return pendingTarget_; }
  bool IsPending() const { return pending_; }
  const std::deque<int32_t>& StateStack() const { return stack_; }

 private:
  void Leave();
  // Steps 3 and 4 of a change through an action block.
  void EnterThrough(int32_t target, const CommandValue& action);

  int32_t state_ = 0;
  bool pending_ = false;
  int32_t previous_ = 0;
  int32_t pendingTarget_ = 0;
  std::deque<int32_t> stack_;
};
