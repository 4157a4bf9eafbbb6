/*
 * Keeps a script's call stack and hands out its entries one at a time. Call and CallFar push the
 * running frame onto the callers, Return pops it, and the fetches do the same pop when a unit runs
 * out. The slow fetches here resolve a frame's unit and store it in the frame, after which the
 * inline fetches in the header take entries by index alone. Changes of the current frame also
 * announce a variable layout change.
 */
#include "script/vm/ScriptThread.h"

#include "core/Error.h"
#include "script/vm/ProgramModule.h"
#include "script/values/VariableLayout.h"

// Frames are copied deeply, so the two threads advance apart. The loop resume note stays unset,
// since it would point at the other thread's frame.
ScriptThread::ScriptThread(const ScriptThread& other) : halted_(other.halted_), wait_(other.wait_) {
  if (other.current_) current_ = std::make_unique<ScriptFrame>(*other.current_);
  for (const auto& f : other.callers_) callers_.push_back(std::make_unique<ScriptFrame>(*f));
  VariableLayoutChanged();
}

ScriptThread& ScriptThread::operator=(const ScriptThread& other) {
  if (this == &other) return *this;
  // Empties the callers first, as the loop below only appends.
  Stop();
  // Stop has freed the noted frame, and a new one could get its address and pass for it.
  loopResumeFrame_ = nullptr;
  halted_ = other.halted_;
  wait_ = other.wait_;
  if (other.current_) current_ = std::make_unique<ScriptFrame>(*other.current_);
  for (const auto& f : other.callers_) callers_.push_back(std::make_unique<ScriptFrame>(*f));
  VariableLayoutChanged();
  return *this;
}

void ScriptThread::Call(const std::string& unit) {
  halted_ = false;
  // Taken before the move, which leaves current_ null.
  Path script = current_ ? current_->script : Path();
  if (current_) callers_.push_back(std::move(current_));
  current_ = std::make_unique<ScriptFrame>(script, unit, 0);
  // Another program's globals may be current now.
  VariableLayoutChanged();
}

void ScriptThread::CallFar(const Path& script, const std::string& unit) {
  halted_ = false;
  if (current_) callers_.push_back(std::move(current_));
  current_ = std::make_unique<ScriptFrame>(script, unit, 0);
  // Another program's globals may be current now.
  VariableLayoutChanged();
}

void ScriptThread::Return() {
  if (callers_.empty()) {
    Stop();
    return;
  }
  halted_ = false;
  // The caller goes on after its call, because a fetch moves pc on before the entry runs.
  current_ = std::move(callers_.back());
  callers_.pop_back();
  VariableLayoutChanged();
}

void ScriptThread::Stop() {
  halted_ = true;
  wait_ = 0;
  current_.reset();
  callers_.clear();
  VariableLayoutChanged();
}

void ScriptThread::AddWait(int32_t ms) {
  if (ms < 0) ReportInternalError(kSourceScriptThread, 101);
  wait_ += ms;
}

void ScriptThread::ConsumeWait(int32_t ms) {
  if (ms < 0) ReportInternalError(kSourceScriptThread, 111);
  wait_ -= ms;
}

Path ScriptThread::CurrentScriptPath() const { return current_ ? current_->script : Path(); }

std::string ScriptThread::CurrentFunctionName() const { return current_ ? current_->unit : std::string(); }

uint64_t ScriptEntrySource::NewStamp() {
  // Main thread only, as the programs are; 0 is never a stamp.
  static uint64_t last = 0;
  // Starts at 1, which leaves 0 free to mark a unit resolved in a scope.
  return ++last;
}

ProgramEntry* ScriptThread::FetchNextSlow(ScriptEntrySource& source) {
  if (halted_ || wait_ > 0) return nullptr;
  while (current_) {
    ScriptFrame& frame = *current_;
    if (frame.cachedScope != &source || frame.cachedStamp != source.Stamp() || frame.cachedUnit == nullptr) {
      // Cleared first, so that an exception while resolving leaves no frame that looks resolved.
      frame.cachedScope = nullptr;
      const ProgramModule* program = nullptr;
      const ScriptFunction* unit = source.ResolveUnit(frame, program);
      if (unit == nullptr) {
        // A source that does not resolve units serves every entry itself.
        ProgramEntry* entry = source.LoadEntry(frame);
        if (entry != nullptr) {
          ++frame.pc;
          return entry;
        }
        Return();
        continue;
      }
      // Read after resolving: loading the program may have changed it.
      frame.cachedStamp = source.Stamp();
      frame.cachedUnit = unit;
      frame.cachedProgram = program;
      // Set last: the inline fetch uses cachedUnit without a null check once scope and stamp
      // match.
      frame.cachedScope = &source;
    }
    ProgramEntry* entry = frame.cachedUnit->EntryAt(frame.pc);
    if (entry != nullptr) {
      ++frame.pc;
      return entry;
    }
    // Frees the frame that the reference above names; the next turn binds the caller's.
    Return();
  }
  // A thread that had no frame at all comes here without a Return; halting it lets the slice loop
  // end.
  Stop();
  return nullptr;
}

ProgramEntry* ScriptThread::FetchNextInSlow(const ScriptClass& scope) {
  if (halted_ || wait_ > 0) return nullptr;
  while (current_) {
    ScriptFrame& frame = *current_;
    // Programs are never changed once compiled: the unit found for this
    // frame in this scope stays the same.
    if (frame.cachedScope != &scope || frame.cachedUnit == nullptr) {
      frame.cachedScope = nullptr;
      const ScriptFunction* unit = scope.FindMotion(frame.unit);
      if (unit == nullptr) ReportInternalError(kSourceProgramModule, 501);
      frame.cachedUnit = unit;
      frame.cachedProgram = nullptr;
      // No source has stamp 0, and the inline fetch for a scope checks for it.
      frame.cachedStamp = 0;
      frame.cachedScope = &scope;
    }
    ProgramEntry* entry = frame.cachedUnit->EntryAt(frame.pc);
    if (entry != nullptr) {
      ++frame.pc;
      return entry;
    }
    Return();
  }
  Stop();
  return nullptr;
}
