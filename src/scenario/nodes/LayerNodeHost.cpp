#include "scenario/nodes/LayerNodeHost.h"

#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptCache.h"

ScriptFunction* BeginLayerWorkPage(SubStage& layer) {
  const Path work("@WorkScript");
  ScriptCache& cache = layer.Cache();
  ProgramModule* program = cache.FindProgram(work);
  if (program == nullptr) {
    program = new ProgramModule;
    cache.Put(work, program, false);
  }
  ScriptFunction* unit = program->Globals().FindMotion("@WorkPage");
  if (unit == nullptr) {
    unit = new ScriptFunction();
    program->Globals().SetMotion("@WorkPage", unit);
  } else {
    unit->Clear();
  }
  layer.FarCall(work, CommandValue("@WorkPage"));
  return unit;
}

void LayerNodeHost::AttachAndShow(const std::string& path, Decor* decor) {
  AttachAt(path, decor);
  decor->Setup();
  decor->ShowAndEnter();
}
