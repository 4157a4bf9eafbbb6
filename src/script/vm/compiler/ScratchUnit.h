#pragma once
// A code unit to build entries in before they go where they belong (a
// block's statements before the scope entries around them are known, a
// unit's entries before they are given a list of exactly their number).
// Taken from a per-thread stack of units that keep their lists' room from
// one use to the next (until the compiler ends), so that compiling a block
// allocates no list of its own; a unit handed back is emptied (also when a
// report leaves the scope that took it).

class ScriptFunction;

class ScratchUnit {
 public:
  ScratchUnit();
  ~ScratchUnit();
  ScratchUnit(const ScratchUnit&) = delete;
  ScratchUnit& operator=(const ScratchUnit&) = delete;

  ScriptFunction& Get() { return *unit_; }
  // Gives the kept units of this thread back when none is taken (a
  // compiler's end: the memory is not held between compilations).
  static void ReleaseKept();
  // The number of entries the unit held at most: a list grown beyond the
  // room kept for reuse is given back with the unit.
  void NoteEntries(int count) {
    if (count > peak_) peak_ = count;
  }

 private:
  ScriptFunction* unit_;
  int peak_ = 0;
};
