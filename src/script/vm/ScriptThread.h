#pragma once
// The execution state of one script owner: the unit it runs, where in it,
// who called it and how long it still sleeps. A thread does not run by
// itself: its host fetches entries from it in time slices (ScriptRunner.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "script/vm/ProgramModule.h"
#include "script/values/VariableLayout.h"

class ProgramEntry;
class ScriptClass;
class ScriptFunction;

struct ScriptFrame {
  Path script;       // empty when the host gives the unit's scope directly
  std::string unit;  // motion or method name
  uint16_t pc = 0;   // index of the next entry; adds wrap modulo 65536

  // The unit as last resolved, and the scope or entry source it was
  // resolved in (with the source's stamp at that time, 0 for a scope), so
  // that a fetch looks the name up only when either changes. The program is
  // the one holding the unit (null when resolved in a scope).
  const ScriptFunction* cachedUnit = nullptr;
  const void* cachedScope = nullptr;
  const ProgramModule* cachedProgram = nullptr;
  uint64_t cachedStamp = 0;

  ScriptFrame() = default;
  ScriptFrame(const Path& s, const std::string& u, uint16_t p) : script(s), unit(u), pc(p) {}
};

// Where a frame's unit is found when the frame carries a script path (the
// script cache of the host).
//
// A source that answers ResolveUnit lets a thread keep the unit (and its
// program) in the frame and take entries by index; the frame looks the unit
// up again only when the source's stamp has changed. A source changes its
// stamp (Restamp) whenever a program it served may be replaced or deleted.
// Stamps are unique in the process, so a frame never mistakes a new source
// at the address of a deleted one for the source it was resolved in.
class ScriptEntrySource {
 public:
  ScriptEntrySource() : own_(NewStamp()), stamp_(&own_) {}
  ScriptEntrySource(const ScriptEntrySource&) : ScriptEntrySource() {}
  ScriptEntrySource& operator=(const ScriptEntrySource&) {
    Restamp();
    return *this;
  }
  virtual ~ScriptEntrySource() = default;
  // The entry at the frame's pc in the frame's unit; null past its end; a
  // unit the program lacks is an "Internal Error".
  virtual ProgramEntry* LoadEntry(const ScriptFrame& frame) = 0;
  // The frame's unit and the program holding it (loaded, as LoadEntry
  // would); a unit the program lacks is an "Internal Error". Null when the
  // source does not resolve units: the thread then asks LoadEntry at every
  // fetch.
  virtual const ScriptFunction* ResolveUnit(const ScriptFrame& frame, const ProgramModule*& program) {
    (void)frame;
    program = nullptr;
    return nullptr;
  }
  uint64_t Stamp() const { return *stamp_; }

 protected:
  // A new stamp: every unit resolved so far is looked up again.
  // Names may find another program's globals too.
  void Restamp() {
    own_ = NewStamp();
    VariableLayoutChanged();
  }
  // A source that serves the programs of another one (its member) follows
  // that source's stamp; the other must outlive this one.
  void FollowStampOf(const ScriptEntrySource& other) { stamp_ = other.stamp_; }

 private:
  static uint64_t NewStamp();
  uint64_t own_;
  const uint64_t* stamp_;
};

class ScriptThread {
 public:
  ScriptThread() = default;
  ScriptThread(const ScriptThread& other);
  ScriptThread& operator=(const ScriptThread& other);
  virtual ~ScriptThread() = default;

  void Call(const std::string& unit);
  void CallFar(const Path& script, const std::string& unit);
  void Return();
  void Stop();
  void Jump(uint16_t value) {
    halted_ = false;
    if (current_) current_->pc = value;
  }
  void JumpBy(uint16_t value) {
    halted_ = false;
    if (current_) current_->pc = static_cast<uint16_t>(current_->pc + value);
  }
  void AddWait(int32_t ms);
  void ConsumeWait(int32_t ms);
  void ClearWait() { wait_ = 0; }
  bool IsWaiting() const { return wait_ > 0; }
  bool IsHalted() const { return halted_; }
  int32_t Wait() const { return wait_; }

  Path CurrentScriptPath() const;
  std::string CurrentFunctionName() const;
  const ScriptFrame* Current() const { return current_.get(); }
  int CallerCount() const { return static_cast<int>(callers_.size()); }

  ProgramEntry* FetchNext(ScriptEntrySource& source) {
    // The common case inline: a running frame whose unit is kept and still
    // valid in this source.
    if (!halted_ && wait_ <= 0 && current_ && current_->cachedScope == &source &&
        current_->cachedStamp == source.Stamp()) {
      ScriptFrame& frame = *current_;
      if (ProgramEntry* entry = frame.cachedUnit->EntryAt(frame.pc)) {
        ++frame.pc;
        return entry;
      }
    }
    return FetchNextSlow(source);
  }
  // The program of the current frame as its last fetch from source resolved
  // it; null when the frame's unit is not kept for that source.
  const ProgramModule* CurrentProgramIn(const ScriptEntrySource& source) const {
    if (!current_ || current_->cachedScope != &source || current_->cachedStamp != source.Stamp()) return nullptr;
    return current_->cachedProgram;
  }
  // Flat loops (FastLoops): the loop left the entry before pc to the
  // trees in the current frame and can go on at pc. TakeLoopResume answers
  // (once) whether the current frame has got there since.
  void NoteLoopResume(uint16_t pc) {
    loopResumeFrame_ = current_.get();
    loopResumePc_ = pc;
  }
  bool TakeLoopResume() {
    if (loopResumeFrame_ == nullptr) return false;
    const bool there = loopResumeFrame_ == current_.get() && current_->pc == loopResumePc_;
    loopResumeFrame_ = nullptr;
    return there;
  }
  ProgramEntry* FetchNextIn(const ScriptClass& scope) {
    // The common case inline: a running frame whose unit is known.
    if (!halted_ && wait_ <= 0 && current_ && current_->cachedScope == &scope && current_->cachedStamp == 0) {
      ScriptFrame& frame = *current_;
      if (ProgramEntry* entry = frame.cachedUnit->EntryAt(frame.pc)) {
        ++frame.pc;
        return entry;
      }
    }
    return FetchNextInSlow(scope);
  }

 private:
  ProgramEntry* FetchNextSlow(ScriptEntrySource& source);
  ProgramEntry* FetchNextInSlow(const ScriptClass& scope);

  std::unique_ptr<ScriptFrame> current_;
  bool halted_ = false;
  int32_t wait_ = 0;
  std::vector<std::unique_ptr<ScriptFrame>> callers_;
  // NoteLoopResume's frame (only compared, never followed) and pc.
  const ScriptFrame* loopResumeFrame_ = nullptr;
  uint16_t loopResumePc_ = 0;
};
