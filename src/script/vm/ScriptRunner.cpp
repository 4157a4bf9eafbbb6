#include "script/vm/ScriptRunner.h"

#include "core/ApplicationBase.h"

bool OfferInfiniteLoopBox(int sourceId, int line) {
  ShowInfiniteLoopError(sourceId, line, 0);
  return ProgramEndRequested();
}

void RunScriptSlices(ScriptHost& host, ScriptThread& thread, int32_t elapsedMs, ScriptRunSteps& steps) {
  RunScriptSlicesOf(host, thread, elapsedMs, steps);
}
