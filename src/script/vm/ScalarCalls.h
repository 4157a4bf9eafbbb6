#pragma once
// Calls in flat code (ScalarCode). A loop's entry that calls a script
// function (in an expression, or as a statement of its own), a struct's
// function on the instance a variable holds ($v.F(...)) or a motion (a call
// statement: a motion of the program, or a method of a script object's
// class) runs the called unit's body itself, as a region of the
// loop's code compiled from the unit's entries: the parameters and locals
// are variables the code owns, a function's value a cell, the branches and
// loops ops of the region. What the call does on the trees is done in the
// same order: each argument's value taken in turn (a motion's parameters
// first set to their defaults, its named arguments then bound in order, a
// name without a parameter evaluated and dropped), the body's entries run,
// the value handed back. Each entry of a function counts towards the
// call's own InfiniteLoop count (ScriptFunction::RunBody's), each entry of
// a motion towards the thread's passes, as when the thread fetches them;
// a motion call runs only while the passes left allow its longest way
// through, else the loop leaves at the call and the thread runs it.
//
// A call is compiled only where it is sure to do what the trees do:
// - the unit is the one the host's call of that name reaches, on the host
//   itself or on the host that runs it for it (a script object's owner);
//   ScriptNameResolver::FindScriptFunction and FindStructFunction say which,
//   checked again whenever names may have come to mean something else, the
//   unit held alive; a struct function's members are found in the
//   instance, its other names as that host's current frame finds them;
// - its parameters, locals, value and arguments are plain bool, int and
//   float of exactly the declared kinds (anything else is converted, checked
//   or refused by ScriptFunction::Call and BindArguments, on the trees);
// - every name it uses that is not its own (nor a member of its instance)
//   is one the current frame of the host it runs on does not hold, so that
//   looking it up from there finds the same variable (a unit runs in a
//   frame of its own and sees no other frame);
// - a struct's function calls nothing (what its calls see differs from
//   host to host), and is not called from a struct function's own frame;
// - it is not nested more than kMaxNesting deep, and the calls under way
//   leave room for its nesting below the limit that makes the trees report
//   "calls too deep" (the code then does not run);
// - a function called from inside its own body (directly or through the
//   functions it calls) is not compiled again: the call runs the region
//   being made, from the start, as a new activation. What the activation
//   it interrupts holds (the region's parameters, locals and every cell
//   the ops of the region and of the regions inside it write: values held
//   across the call, an earlier call's value) is kept aside before the
//   arguments are stored and put back after the return, the value taken
//   out first into the call's own cell; a call standing in the region's
//   own ops keeps only what the activation may read after it before
//   writing it (ScalarCode::NarrowSelfCalls). Such calls nest as deep as the
//   arguments say: each call that goes deeper than the code's own nesting
//   is checked against the trees' limit as it starts, and where the trees
//   would report the calls too deep the code makes the same report there
//   (ScriptFunction::ReportCallsTooDeepOn, for the host the call runs on),
//   after the same stores;
// - a motion's body jumps only forward (a loop in it would make its passes
//   unbounded: the InfiniteLoop box could fall half-way through it, where
//   the thread would have to stand inside the motion);
// - an entry whose calls may both change something outside the code (a
//   store to a variable, a draw, a box) and meet what only the trees run (a
//   division by zero, a function's end without a value) is not taken: after
//   such a change the trees could not run the entry again from its start.
//   Otherwise a call that meets one leaves the loop at the calling entry
//   with nothing outside changed, and the trees run that entry.
// Statements a region does not compile (switch, commands, waits, strings,
// containers, ...) leave the call to the trees.
//
// Where a loop is no flat code, the trees' own scalar evaluation of a call
// (CallExpr's and MethodCallExpr's EvaluateScalar) runs the call's region
// the same way when the
// function only computes its value (no store to a variable, no draw, no
// loop that could meet the InfiniteLoop box): a tree may evaluate a node
// again when its scalar path gives up, which only such a call survives.
// Calls of motions are left to the thread there: their entries are passes
// the slice loop counts.

#include <cstdint>
#include <string>

#include "script/values/ScalarCode.h"

class CallNode;
class ScriptClass;

class ScalarCalls final : public ScalarCallCompiler {
 public:
  static ScalarCalls& Instance();

  // Lets code compile calls of script functions; frame: the variables of
  // the frame the code runs in. anyFrame: the code may run on other hosts
  // than frame's (a function body's loop, kept with the function, which
  // outlives the host that first ran it): the frame is asked for anew
  // whenever the variables are found anew.
  static void Attach(ScalarCode& code, VariableStore* frame, bool anyFrame = false);
  // The entry at pc: an expression statement that calls a script function
  // and drops its value. False (nothing added) when it is not one or the
  // call cannot be compiled.
  static bool AddCallStatement(ScalarCode& code, uint16_t pc, const ExprNode* root, ScriptEnvironment& env);
  // The entry at pc: a call statement of a motion of scope (the caller's
  // program or class), for a host whose StartLabel enters that motion on
  // the thread and binds its arguments and does nothing else (see
  // FastLoops::SetCallsInline). False (nothing added) when it cannot be
  // compiled.
  static bool AddMotionCall(ScalarCode& code, uint16_t pc, const CallNode& call, const ScriptClass& scope,
                            ScriptEnvironment& env);

  // ScalarCallCompiler.
  bool EmitCall(ScalarCode& code, const ExprNode* call, ScriptEnvironment& env, uint32_t& ref,
                int32_t& kind) override;
  const void* FindFunction(ScriptEnvironment& env, NameRef className, NameRef name,
                           ScriptEnvironment*& runsIn) override;
  void OfferLoopBox() override;
  bool LookAtClock(CallClock& clock, int32_t& work) override;
  bool LookAtClockWithoutBox(CallClock& clock, int32_t& work) override;
  VariableStore* CallerFrame(ScriptEnvironment& env) override;
  bool MayRun(int nesting) override;
  void CallsTooDeep(ScriptEnvironment& env, int nesting) override;

  // Calls nested in one another that a code compiles at most.
  static constexpr int kMaxNesting = 16;

  // Compiles a unit's body into a region (ScalarCalls.cpp).
  class UnitCompiler;

 private:
  // The call of a motion of scope (its arguments bound, its region run):
  // the region's longest way through in passes, or -1.
  static int32_t EmitMotion(ScalarCode& code, const CallNode& call, const ScriptClass& scope, ScriptEnvironment& env);
};
