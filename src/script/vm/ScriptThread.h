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

class ProgramEntry;
class ScriptClass;
class ScriptFunction;

struct ScriptFrame {
  Path script;       // empty when the host gives the unit's scope directly
  std::string unit;  // motion or method name
  uint16_t pc = 0;   // index of the next entry; adds wrap modulo 65536

  // The unit as last resolved, and the scope it was resolved in, so that a
  // fetch looks the name up only when the scope changes.
  const ScriptFunction* cachedUnit = nullptr;
  const void* cachedScope = nullptr;

  ScriptFrame() = default;
  ScriptFrame(const Path& s, const std::string& u, uint16_t p) : script(s), unit(u), pc(p) {}
};

// Where a frame's unit is found when the frame carries a script path (the
// script cache of the host).
class ScriptEntrySource {
 public:
  virtual ~ScriptEntrySource() = default;
  // The entry at the frame's pc in the frame's unit; null past its end; a
  // unit the program lacks is an "Internal Error".
  virtual ProgramEntry* LoadEntry(const ScriptFrame& frame) = 0;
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
  void Jump(uint16_t value);
  void JumpBy(uint16_t value);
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

  ProgramEntry* FetchNext(ScriptEntrySource& source);
  ProgramEntry* FetchNextIn(const ScriptClass& scope) {
    // The common case inline: a running frame whose unit is known.
    if (!halted_ && wait_ <= 0 && current_ && current_->cachedScope == &scope) {
      ScriptFrame& frame = *current_;
      if (ProgramEntry* entry = frame.cachedUnit->EntryAt(frame.pc)) {
        ++frame.pc;
        return entry;
      }
    }
    return FetchNextInSlow(scope);
  }

 private:
  ProgramEntry* FetchNextInSlow(const ScriptClass& scope);

  std::unique_ptr<ScriptFrame> current_;
  bool halted_ = false;
  int32_t wait_ = 0;
  std::vector<std::unique_ptr<ScriptFrame>> callers_;
};
