/*
 * Runs a script as a sub-stage of an adventure screen and tells that screen which statement it has
 * reached. FarCall caches files compiled with the adventure statements, Execute runs those
 * statements with this object as host, and MarkNext turns position markers into the page. The base
 * class does the rest, so most overrides end by calling it.
 */
#include "scenario/AdventureTextObject.h"

#include <memory>

#include "scenario/AdventureHost.h"
#include "scenario/AdventureSubScript.h"
#include "scenario/ScenarioNodes.h"
#include "script/vm/Instructions.h"
#include "script/vm/ProgramModule.h"

AdventureTextObject::AdventureTextObject(int32_t x, int32_t y, int32_t depth, const Path& script,
                                         const CommandValue& entry, AdventureHost* screen)
    : SubStage(x, y, depth, script, entry), screen_(screen) {}

AdventureTextObject::AdventureTextObject(const AdventureTextObject& other)
    : SubStage(other), screen_(other.screen_) {}

AdventureTextObject::~AdventureTextObject() = default;

void AdventureTextObject::Begin(const CommandValue& label) {
  // Cleared before the base call, so that a position set during that call is kept.
  position_ = -1;
  SubStage::Begin(label);
}

void AdventureTextObject::ChangeScript(const Path& script, const CommandValue& begin, bool removeChildren) {
  position_ = -1;
  SubStage::ChangeScript(script, begin, removeChildren);
}

void AdventureTextObject::FarCall(const Path& script, const CommandValue& message) {
  // The sub-stage would compile the file with the plain compiler; this
  // layer's files know the adventure sub-script's statements.
  if (IsMarkForwarding() && Cache().FindProgram(script) == nullptr) {
    std::unique_ptr<ProgramModule> program(new ProgramModule);
    CompileAdventureSubProgram(script, program.get(), this, this, true);
    // Must precede the base call, which looks for the program under this path; release() gives up
    // ownership here.
    Cache().Put(script, program.release(), false);
  }
  SubStage::FarCall(script, message);
}

void AdventureTextObject::Execute(const std::string& target, Instruction* instruction) {
  // The category is what makes the cast below valid.
  if (instruction->Category() == kCategoryScenarioA) {
    static_cast<AdventureSubNode*>(instruction)->Execute(static_cast<ScriptHost&>(*this));
    return;
  }
  SubStage::Execute(target, instruction);
}

double AdventureTextObject::GetTextSpeed() { return AdventureLayerTextSpeed(screen_); }

bool AdventureTextObject::IsTopLevel(const Path& script) {
  // Paths match regardless of case. Inside a called file CallerCount() is at least 1, so the
  // position stays at the calling statement.
  return script.LowerString() == GetScriptPath().LowerString() && Thread().CallerCount() == 0 &&
         Thread().Current() != nullptr;
}

void AdventureTextObject::SendSystemOrder(const CommandValue& order) {
  if (order.Name() == "AddLog") {
    FileAdventureLogEntry(order);
    return;
  }
  SubStage::SendSystemOrder(order);
}

void AdventureTextObject::MarkNext(const Path& script, int32_t version, const std::string& unit,
                                   int32_t statement) {
  if (IsTopLevel(script)) {
    position_ = statement;
    // Without a screen the position is still recorded.
    if (screen_ != nullptr) screen_->SetPage(statement);
  }
  SubStage::MarkNext(script, version, unit, statement);
}
