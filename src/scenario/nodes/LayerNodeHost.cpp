/*
 * Gives a plain sub-stage the work page that the node executors fill, and a way to attach a decor
 * and show it at once.
 */
#include "scenario/nodes/LayerNodeHost.h"

#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptCache.h"

const char kWorkScriptName[] = "@WorkScript";
const char kWorkPageName[] = "@WorkPage";

ScriptFunction* BeginLayerWorkPage(SubStage& layer) {
  const Path work(kWorkScriptName);
  ScriptCache& cache = layer.Cache();
  ProgramModule* program = cache.FindProgram(work);
  if (program == nullptr) {
    program = new ProgramModule;
    cache.Put(work, program, false);
  }
  ScriptFunction* unit = program->Globals().FindMotion(kWorkPageName);
  if (unit == nullptr) {
    unit = new ScriptFunction();
    program->Globals().SetMotion(kWorkPageName, unit);
  } else {
    unit->Clear();
  }
  // The block is called while still empty; the caller must append to the returned unit before the
  // layer's thread runs on.
  layer.FarCall(work, CommandValue(kWorkPageName));
  return unit;
}

void LayerNodeHost::AttachAndShow(const std::string& path, Decor* decor) {
  AttachAt(path, decor);
  decor->Setup();
  decor->ShowAndEnter();
}
