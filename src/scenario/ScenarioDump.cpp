#include "scenario/ScenarioDump.h"

#include <cstdio>

#include "commands/OperationDescriber.h"
#include "commands/TreeOperations.h"
#include "decor/Decor.h"
#include "scenario/ScenarioNodes.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/WaitNodes.h"
#include "script/vm/compiler/ProgramDump.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string Bool(bool b) { return b ? "true" : "false"; }

std::string HexId(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", id);
  return text;
}

std::string Prototype(const Decor& d) {
  Decor& decor = const_cast<Decor&>(d);
  return "prototype={type=" + std::to_string(decor.GetTypeId()) + " z=" + std::to_string(decor.GetDepth()) +
         " hit=" + std::to_string(decor.GetHitMode()) + " owner=" + std::to_string(decor.GetOwnerMode()) +
         " propagation=" + Bool(decor.HasAllTransformFlags()) + "}";
}

}  // namespace

std::string DescribeScenarioInstruction(const Instruction& in) {
  if (auto* node = dynamic_cast<const AdvNode*>(&in)) {
    std::string line = HexId(node->ClassId()) + " " + node->ClassName();
    const std::string fields = node->DescribeFields();
    return fields.empty() ? line : line + " " + fields;
  }
  const std::string id = std::to_string(in.ClassId());
  if (auto* n = dynamic_cast<const FarCallNode*>(&in)) {
    return id + " FarCall script=" + Quoted(n->Script().Text()) + " unit=" + Quoted(n->Args().Name());
  }
  if (auto* n = dynamic_cast<const WaitNode*>(&in)) return id + " Wait time=" + std::to_string(n->Milliseconds());
  if (auto* n = dynamic_cast<const WaitDecorNode*>(&in)) {
    return id + " WaitDecor target=" + Quoted(n->Target()) + " action=" + std::to_string(n->Action());
  }
  if (auto* n = dynamic_cast<const RequestNode*>(&in)) {
    return id + " Request target=" + Quoted(n->Target()) + " command=" + n->Order().ToString();
  }
  if (auto* n = dynamic_cast<const LabelJumpNode*>(&in)) return id + " LabelJump label=" + Quoted(n->Label());
  if (auto* n = dynamic_cast<const LabelBranchNode*>(&in)) {
    return id + " LabelBranch true=" + Quoted(n->WhenTrue()) + " false=" + Quoted(n->WhenFalse());
  }
  if (auto* n = dynamic_cast<const SystemOrderNode*>(&in)) return id + " SystemOrder command=" + n->Order().ToString();
  if (auto* n = dynamic_cast<const SetDepthOperation*>(&in)) {
    return id + " SetDepth z=" + std::to_string(n->Depth()) + " relative=" + Bool(n->Relative());
  }
  std::string described = DescribeCommandOperation(in);
  if (auto* n = dynamic_cast<const InsertChildOperation*>(&in)) {
    if (n->GetPrototype() != nullptr) described += " " + Prototype(*n->GetPrototype());
  }
  if (!described.empty()) return described;
  return DescribeInstruction(in);
}

std::string DumpScenarioUnit(const ScriptFunction& unit) {
  std::string out;
  for (int i = 0; i < unit.EntryCount(); ++i) {
    const ProgramEntry* entry = unit.EntryAt(i);
    const Instruction* in = entry->GetInstruction();
    std::string text = in != nullptr ? DescribeScenarioInstruction(*in) : std::string("0 (none)");
    // The target goes after the class name.
    if (entry->HasTarget()) {
      size_t space = text.find(' ');
      space = space == std::string::npos ? text.size() : text.find(' ', space + 1);
      if (space == std::string::npos) space = text.size();
      text.insert(space, " @" + Quoted(entry->TargetRef()));
    }
    out += std::to_string(i) + " " + std::to_string(entry->Category()) + " " + text + "\n";
  }
  for (const auto& label : unit.Labels()) out += "label " + label.first + " " + std::to_string(label.second) + "\n";
  return out;
}

std::string DumpScenarioProgram(const ProgramModule& program) {
  const ScriptFunction* unit = program.Globals().FindMotion("Main");
  if (unit == nullptr) return std::string();
  return DumpScenarioUnit(*unit);
}
