#pragma once
// Loops of a unit run as flat code (ScalarCode): when a thread jumps back
// to an entry of its unit, the entries from there on up to the jump back
// to it that ends the loop become steps: store statements (assignments,
// compound assignments, increments and decrements), conditional jumps and
// jumps over plain bool, int and float variables (and elements of vectors,
// lists and maps and members of structs held by variables), switches over an int or a
// string (a chain of comparisons with the cases), entries hosts pass over,
// and the scope pops of a break or a continue; every other entry is left
// to the trees. The loop runs in one call instead of one pass of the slice
// loop per entry. Each entry still counts as one pass, and the loop stops
// where a pass would have run anything else: a jump out of it, an entry
// left to the trees (the loop goes on after it once the thread has run it,
// see ScriptThread::TakeLoopResume), an entry the trees must run (a
// division by zero), or the end of the passes the caller allows.
//
// A host that uses it calls Run only where its slice loop would fetch the
// next entry with nothing else to do between passes: no wait running, no
// ready block pending, the thread able to step.
//
// A call statement of a motion whose entries are only store statements in
// its own frame runs inside the loop too (its entries counted as passes,
// as the thread would fetch them): the thread and the variable store end a
// call where they began it, so only the stores remain of it.
//
// Calls of script functions (in expressions and as statements) and call
// statements of motions with arguments, branches and calls of their own
// run inside the loop as regions of its code (ScalarCalls, which says what
// it leaves to the entries and why).

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

class ScalarCode;
class ScriptEnvironment;
class ScriptFunction;
class ScriptHost;
class ScriptThread;
class VariableStore;

class FastLoops {
 public:
  FastLoops();
  FastLoops(const FastLoops&) = delete;
  FastLoops& operator=(const FastLoops&) = delete;
  ~FastLoops();

  // The thread's current frame has just jumped back to its pc: runs the
  // loop from there for at most budget passes, leaving the frame at the
  // entry to run next. Answers the passes run (0: nothing ran, the slice
  // loop goes on as before).
  int32_t Run(ScriptThread& thread, ScriptEnvironment& env, int32_t budget);
  // Forgets every loop (the programs they were made from may go).
  void Clear();
  // Whether a loop may run the call statements of motions itself (see
  // ScalarCode::AddCallStep): for a host whose StartLabel starts the motion
  // of that name in the caller's program or class on the thread and binds
  // its arguments, and does nothing else. On unless the host turns it off
  // (before the first loop is made).
  void SetCallsInline(bool on) { callsInline_ = on; }
  // Loops made so far (kept whether or not they could be run), and the
  // passes they ran.
  int Count() const { return static_cast<int>(loops_.size()); }
  int64_t PassesRun() const { return passes_; }

  // Tests only: with false, no loop runs as flat code anywhere in the
  // process (threads' loops and function bodies' alike), so that a test
  // can compare what the entries give one by one.
  static void EnableForTesting(bool on);
  static bool IsEnabled();

 private:
  // The store a loop's scope pops are checked in and its own scopes are
  // opened in, and its host (null when the loop has none of those).
  static VariableStore* StoreOf(ScriptEnvironment& env, const ScalarCode& code, ScriptHost*& host);

  // A unit as the frame resolved it (where, and the source's stamp), and
  // the loop's first entry.
  using Key = std::tuple<const ScriptFunction*, const void*, uint64_t, uint16_t>;
  std::map<Key, std::unique_ptr<ScalarCode>> loops_;
  // The last loop looked up (null code: none could be made).
  Key lastKey_{};
  ScalarCode* last_ = nullptr;
  bool hasLast_ = false;
  bool callsInline_ = true;
  int64_t passes_ = 0;
};

// The loops of a function's body, for its calls (ScriptFunction::RunBody):
// the same code, run on the call's own entry counter in place of a
// thread's frame. Kept with the unit, made at a loop's first jump back
// (for the kinds its variables hold then; each run checks them again).
class BodyLoops {
 public:
  BodyLoops();
  BodyLoops(const BodyLoops&) = delete;
  BodyLoops& operator=(const BodyLoops&) = delete;
  ~BodyLoops();

  // The body has just jumped back to pc: runs the loop there for at most
  // budget entries, leaving pc at the entry to run next. Answers the
  // entries run (0: nothing ran).
  int32_t Run(const ScriptFunction& unit, int& pc, ScriptEnvironment& env, int32_t budget);
  // The same with the store of the call's frames, where the loop's scope
  // pops are checked and its own scopes are opened when it stops inside
  // one of its blocks (without it a loop that pops or pushes scopes does
  // not run). pc may also be any entry of the loop run last (see
  // ResumeAt).
  int32_t Run(const ScriptFunction& unit, int& pc, ScriptEnvironment& env, int32_t budget, VariableStore* store);
  // Whether the last Run opened scopes in the store (the host's variables
  // changed).
  bool ScopesOpened() const { return scopesOpened_; }
  // After a Run that stopped before an entry left to the trees: the entry
  // after it, where the loop goes on once the body has run that one (-1:
  // none).
  int ResumeAt() const { return resumeAt_; }
  int64_t PassesRun() const { return passes_; }

 private:
  // By first entry; null code: none could be made.
  std::vector<std::pair<int, std::unique_ptr<ScalarCode>>> loops_;
  ScalarCode* last_ = nullptr;
  int resumeAt_ = -1;
  bool scopesOpened_ = false;
  int64_t passes_ = 0;
};
