/*
 * Instantiates the slice loop over the virtual interfaces and supplies the helpers behind it that
 * need no template, the box offer and the placing of a fault.
 */
#include "script/vm/ScriptRunner.h"

#include "core/ApplicationBase.h"

bool OfferInfiniteLoopBox(int sourceId, int line) {
  ShowInfiniteLoopError(sourceId, line, 0);
  return ProgramEndRequested();
}

void RunScriptSlices(ScriptHost& host, ScriptThread& thread, int32_t elapsedMs, ScriptRunSteps& steps) {
  RunScriptSlicesOf(host, thread, elapsedMs, steps);
}

void LocateEntryFault(const ScriptThread& thread, const ProgramEntry* entry) {
  const ScriptFrame* frame = thread.Current();
  const ScriptFunction* unit = frame != nullptr ? frame->cachedUnit : nullptr;
  const int index = unit != nullptr ? unit->IndexOf(entry) : -1;
  // Without an index the unit is dropped too, so the message names no place.
  LocateScriptFault(index >= 0 ? unit : nullptr, index);
}
