/*
 * Turns a compiled program into text, one line per code unit or variable. DumpProgramModule walks
 * the scopes, the globals first, then the classes and the structs, and AppendScope writes each
 * one's lines. The entries of a unit come from DescribeUnit, which has DescribeInstruction write
 * each instruction as its class id and, for the kinds it recognises, the fields in brackets.
 * Everything is built by appending to strings, and the program itself is only read.
 */
#include "script/vm/compiler/ProgramDump.h"

#include <cstdio>

#include "core/Path.h"
#include "core/String.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/WaitNodes.h"

namespace {

// A 64-bit number takes at most 20 characters with its sign, so 32 bytes hold it and the closing
// zero.
std::string Number(long long n) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld", n);
  return buffer;
}

// A path below the base folder without the base folder's part.
std::string ShownPath(const Path& path) {
  // The comparison runs on lower-cased copies and the result is cut from the original, so the path
  // keeps its own case: with the base "C:\Game\", "c:\game\Script\A.txt" gives "Script\A.txt". A
  // path no longer than the base is returned whole, so the result is not cut down to nothing.
  const std::string& full = path.String();
  const std::string base = GetBaseDirectory();
  if (full.size() > base.size() && ToLowerSjisCopy(full.substr(0, base.size())) == ToLowerSjisCopy(base)) {
    return full.substr(base.size());
  }
  return full;
}

void AppendUnit(std::string& out, const std::string& scope, const std::string& name, const ScriptFunction& unit) {
  out += scope + "." + name + ":";
  // The space after the colon is written only when entries follow, so an empty unit ends in ":"
  // with nothing behind it.
  const std::string entries = DescribeUnit(unit);
  if (!entries.empty()) out += " " + entries;
  out += "\n";
}

void AppendScope(std::string& out, const std::string& scope, const ScriptClass& definition) {
  for (const auto& [name, unit] : definition.Motions()) AppendUnit(out, scope, name, *unit);
  for (const auto& [name, unit] : definition.Functions()) AppendUnit(out, scope, name + "()", *unit);
  for (const auto& [name, variable] : definition.Variables().Items()) {
    out += scope + " $" + name + ": " + variable.Type().ToString() + " = " + variable.Value().ToString() + "\n";
  }
}

}  // namespace

std::string DescribeInstruction(const Instruction& instruction) {
  const uint32_t id = instruction.ClassId();
  std::string out = Number(id);
  // The pointer form of dynamic_cast gives null for another type, so the chain tries one kind
  // after the other and the first match writes the fields.
  if (const auto* scope = dynamic_cast<const ScopeNode*>(&instruction)) {
    out += "(k" + Number(scope->ScopeKind());
    // The level is written for these two kinds alone; the other scope nodes show just their kind.
    if (scope->ScopeKind() == ScopeNode::kPushScope || scope->ScopeKind() == ScopeNode::kPopScopes) {
      out += ",l" + Number(scope->Level());
    }
    out += ")";
  } else if (const auto* jump = dynamic_cast<const JumpNode*>(&instruction)) {
    if (jump->IsRelative()) {
      // A negative number brings its own sign, so only the plus is added by hand: 1 gives "(+1)",
      // 0 gives "(+0)" and -3 gives "(-3)". The sign tells a relative jump from the "=" of an
      // absolute one.
      out += std::string("(") + (jump->Offset() >= 0 ? "+" : "") + Number(jump->Offset()) + ")";
    } else {
      out += "(=" + Number(jump->Offset()) + ")";
    }
  } else if (const auto* branch = dynamic_cast<const ConditionalJumpNode*>(&instruction)) {
    out += "(" + Number(branch->Offset()) + ")";
  } else if (const auto* wait = dynamic_cast<const WaitNode*>(&instruction)) {
    out += "(" + Number(wait->Milliseconds()) + ")";
  } else if (const auto* key = dynamic_cast<const WaitKeyNode*>(&instruction)) {
    out += key->HasLimitExpression() ? std::string("(?)") : "(" + Number(key->Limit()) + ")";
  } else if (const auto* declaration = dynamic_cast<const DeclarationNode*>(&instruction)) {
    out += "(" + declaration->Name() + ")";
  } else if (const auto* label = dynamic_cast<const LabelNode*>(&instruction)) {
    out += "(" + label->Name() + ")";
  } else if (const auto* begin = dynamic_cast<const MarkBeginNode*>(&instruction)) {
    out += "(#" + Number(begin->Position().statement) + ")";
  } else if (const auto* end = dynamic_cast<const MarkEndNode*>(&instruction)) {
    out += "(#" + Number(end->Position().statement) + ")";
  } else if (const auto* next = dynamic_cast<const MarkNextNode*>(&instruction)) {
    out += "(#" + Number(next->Position().statement) + ")";
  } else if (const auto* call = dynamic_cast<const CallNode*>(&instruction)) {
    out += "(" + call->Args().Name() + ")";
  } else if (const auto* deferred = dynamic_cast<const DeferredCommandNode*>(&instruction)) {
    out += "(" + deferred->Args().Name() + ")";
  } else if (const auto* choose = dynamic_cast<const SwitchCaseNode*>(&instruction)) {
    std::string cases;
    // Each case ends with its own comma, so "default:" can follow directly; a switch without cases
    // gives "(default:9)".
    for (const auto& [value, offset] : choose->Cases()) cases += value.ToString() + ":" + Number(offset) + ",";
    out += "(" + cases + "default:" + Number(choose->DefaultOffset()) + ")";
  } else if (const auto* far = dynamic_cast<const FarCallNode*>(&instruction)) {
    out += "(\"" + ShownPath(far->Script()) + "\"," + far->Args().Name() + ")";
  } else if (const auto* select = dynamic_cast<const SelectNode*>(&instruction)) {
    std::string offsets;
    // Here the comma goes before each offset but the first, as nothing follows the last one.
    for (const auto& choice : select->Choices()) offsets += (offsets.empty() ? "" : ",") + Number(choice.offset);
    out += "(" + offsets + ")";
  }
  return out;
}

std::string DescribeUnit(const ScriptFunction& unit) {
  std::string out;
  for (int i = 0; i < unit.EntryCount(); ++i) {
    const ProgramEntry* entry = unit.EntryAt(i);
    if (i > 0) out += " ";
    // An entry without a target path starts directly with its class id.
    if (!entry->TargetRef().empty()) out += "\"" + entry->TargetRef() + "\"->";
    out += DescribeInstruction(*entry->GetInstruction());
  }
  return out;
}

std::string DumpProgramModule(const ProgramModule& module) {
  std::string out;
  AppendScope(out, "global", module.Globals());
  for (const auto& [name, scope] : module.Classes()) AppendScope(out, name, *scope);
  for (const auto& [name, scope] : module.Structs()) AppendScope(out, "struct " + name, *scope);
  return out;
}
