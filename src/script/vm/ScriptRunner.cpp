#include "script/vm/ScriptRunner.h"

void RunScriptSlices(ScriptHost& host, ScriptThread& thread, int32_t elapsedMs, ScriptRunSteps& steps) {
  RunScriptSlicesOf(host, thread, elapsedMs, steps);
}
