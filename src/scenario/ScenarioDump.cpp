/*
 * Turns compiled units into text, one line per entry. The dump functions walk the entries of a
 * unit and ask DescribeScenarioInstruction for each text, which tests the instruction's type and
 * passes what it does not recognise to the general describers. DumpScenarioUnit then works the
 * target path into that text, so it relies on each description starting with an id, a space and a
 * class name.
 */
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
#include "sound/SoundOperation.h"

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string Bool(bool b) { return b ? "true" : "false"; }

// Pads to eight hex digits, so 255 gives 0x000000FF; with the prefix and the end mark that is 11
// characters of the 16.
std::string HexId(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", id);
  return text;
}

// The const is cast away to call the getters on the decor; nothing is set here.
std::string Prototype(const Decor& d) {
  Decor& decor = const_cast<Decor&>(d);
  return "prototype={type=" + std::to_string(decor.GetTypeId()) + " z=" + std::to_string(decor.GetDepth()) +
         " hit=" + std::to_string(decor.GetHitMode()) + " owner=" + std::to_string(decor.GetOwnerMode()) +
         " propagation=" + Bool(decor.HasAllTransformFlags()) + "}";
}

// %g keeps six significant digits and drops trailing zeros: 0.5 stays "0.5", where std::to_string
// would give "0.500000", and 1234567 becomes "1.23457e+06".
std::string Number(double d) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", d);
  return text;
}

// An operation that is neither a volume change nor a stop is shown by its bare class id, so that
// it still leaves a trace in the listing.
std::string SoundOperationText(const SoundOperation* op) {
  if (op == nullptr) return "none";
  if (auto* v = dynamic_cast<const SoundVolumeOperation*>(op)) {
    return "Volume(time=" + std::to_string(v->GetTween().Total()) + " volume=" + Number(v->GetTarget()) +
           " relative=" + Bool(v->IsRelative()) + ")";
  }
  if (dynamic_cast<const SoundStopOperation*>(op) != nullptr) return "Stop()";
  return std::to_string(op->ClassId());
}

}  // namespace

// The first cast that succeeds decides the text, so a class derived from another one tested here
// has to be tested before its base. The two scenario node families show their id in hex and name
// their own fields; the types after them show a decimal id.
std::string DescribeScenarioInstruction(const Instruction& in) {
  if (auto* node = dynamic_cast<const AdvNode*>(&in)) {
    std::string line = HexId(node->ClassId()) + " " + node->ClassName();
    const std::string fields = node->DescribeFields();
    return fields.empty() ? line : line + " " + fields;
  }
  if (auto* node = dynamic_cast<const AdventureSubNode*>(&in)) {
    std::string line = HexId(node->ClassId()) + " " + node->ClassName();
    const std::string fields = node->DescribeFields();
    return fields.empty() ? line : line + " " + fields;
  }
  const std::string id = std::to_string(in.ClassId());
  if (dynamic_cast<const OperateNode*>(&in) != nullptr) return id + " Operate";
  if (dynamic_cast<const FinishNode*>(&in) != nullptr) return id + " Finish";
  if (auto* n = dynamic_cast<const SoundCommandNode*>(&in)) {
    return id + " SoundCommand target=" + Quoted(n->Targets()) + " operation=" + SoundOperationText(n->Operation());
  }
  if (auto* n = dynamic_cast<const JumpNode*>(&in)) {
    return id + " Jump offset=" + std::to_string(n->Offset()) + " relative=" + Bool(n->IsRelative());
  }
  if (auto* n = dynamic_cast<const SelectNode*>(&in)) {
    std::string choices;
    for (const SelectNode::Choice& c : n->Choices()) {
      // The separator goes before each choice but the first: choices a at 3 and b at 7 give {"a",
      // 3}, {"b", 7}.
      choices += (choices.empty() ? "" : ", ") + std::string("{") + Quoted(c.name) + ", " + std::to_string(c.offset) + "}";
    }
    return id + " Select choices={" + choices + "}";
  }
  // Conditions that are not set leave no fields, so a line with only then_key is a wait without
  // time, decor or sound condition.
  if (auto* n = dynamic_cast<const WaitTimeNode*>(&in)) {
    std::string text = id + " WaitTime";
    if (n->HasTime()) text += " time=" + std::to_string(n->Time());
    if (n->HasDecorCondition()) {
      text += " decor=" + Quoted(n->DecorTarget()) + " decor_action=" + std::to_string(n->DecorAction());
    }
    if (n->HasSoundCondition()) {
      text += " sound=" + Quoted(n->SoundPattern()) + " sound_action=" + std::to_string(n->SoundAction());
    }
    return text + " then_key=" + Bool(n->ThenWaitsKey());
  }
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
  // The general describers come last. An empty text from DescribeCommandOperation means it has
  // nothing to say about this type, and DescribeInstruction then answers. An insert gets its
  // prototype added before that test.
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
    // An entry without an instruction still gets an id and a word, so a target can be placed in it
    // as in the others.
    std::string text = in != nullptr ? DescribeScenarioInstruction(*in) : std::string("0 (none)");
    // The target goes after the class name.
    if (entry->HasTarget()) {
      // Finds the second space, which ends the class name, and inserts there: "12 Wait time=500"
      // with target a becomes "12 Wait @"a" time=500". A text without fields has no second space,
      // so the target goes at the end.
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

// Looks among the motions of the global scope only; a function or a class motion named Main is not
// found.
std::string DumpScenarioProgram(const ProgramModule& program) {
  const ScriptFunction* unit = program.Globals().FindMotion("Main");
  if (unit == nullptr) return std::string();
  return DumpScenarioUnit(*unit);
}

// Within a scope the motions come before the functions, and the "()" keeps a motion and a function
// of the same name apart: "unit global.Main" against "unit global.Main()".
std::string DumpScriptProgramUnits(const ProgramModule& program) {
  std::string out;
  auto scope = [&out](const std::string& prefix, const ScriptClass& definition) {
    for (const auto& [name, unit] : definition.Motions()) {
      out += "unit " + prefix + "." + name + "\n" + DumpScenarioUnit(*unit);
    }
    for (const auto& [name, unit] : definition.Functions()) {
      out += "unit " + prefix + "." + name + "()\n" + DumpScenarioUnit(*unit);
    }
  };
  scope("global", program.Globals());
  for (const auto& [name, definition] : program.Classes()) scope(name, *definition);
  return out;
}
