/*
 * Compiles a select block into one run of entries: the set-up calls, the item and choice nodes,
 * then the branches of the cases one behind the other. The cases are first compiled into separate
 * functions, because the distances between branches can be counted only when all are known. They
 * are then moved into the unit in order, while the choice node records where each begins.
 */
#include "scenario/commands/ScenarioSelectBlock.h"

#include <memory>
#include <vector>

#include "core/CrlfScanner.h"
#include "core/String.h"
#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParameters.h"
#include "scenario/ScenarioParseContext.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/WaitNodes.h"

namespace {

using namespace handler_line;

[[noreturn]] void Refuse(int line) { ScenarioSyntaxError(kSourceScenarioHandlers, line); }

struct Case {
  std::string text;
  std::unique_ptr<ScriptFunction> branch;
};

}  // namespace

void ScenarioSelectBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                         ScriptFunction& unit) {
  BindCommandParameters(context, command, {});
  scanner.NextLine();
  context.EndPage(unit);
  // Takes the present number and moves the counter on, so each select gets its own; the items and
  // the marks of this block share it.
  const int32_t number = context.SelectCounter()++;

  std::vector<Case> cases;
  while (!scanner.IsAtEnd()) {
    if (scanner.IsAtEndOfLine()) {
      scanner.NextLine();
      continue;
    }
    // The first line that does not begin with a dash ends the block and is left unread for the
    // caller.
    if (*scanner.Cursor() != '-') break;
    if (scanner.ExpectSymbol("-") != 0) Refuse(kCaseNoDash);
    std::string word;
    if (scanner.ReadIdentifier(word) != kScanOk) Refuse(kCaseNoName);
    CommandValue line;
    ReadParameterList(scanner, word.c_str(), line);
    // Tested before the word itself, so a misspelled case with trailing text is reported for the
    // text.
    if (!scanner.IsAtEndOfLine()) Refuse(kCaseTrailingText);
    if (word != "case") Refuse(kCaseNotCase);
    std::string to, text;
    BindCommandParameters(context, line, {Key<kScenarioString>("to", to), Key<kScenarioString>("text", text)});
    // The branch of the case: a page of its own that ends with the jump.
    auto branch = std::make_unique<ScriptFunction>();
    context.BeginPage(*branch);
    branch->AppendInstruction(new UiCallNode(CommandValue("EndSelect")));
    // The size before the push is the zero-based index of this case, while the item names below
    // count from 1.
    branch->AppendInstruction(new SystemMarkNode(context.File(), number, static_cast<int32_t>(cases.size())));
    context.EndPage(*branch);
    branch->AppendInstruction(new LabelJumpNode(to));
    cases.push_back({text, std::move(branch)});
    scanner.NextLine();
  }

  const int32_t n = static_cast<int32_t>(cases.size());
  // All branch entries plus one jump between neighbours. Three branches of 5 entries give 2 + 15 =
  // 17; no case gives 0.
  int32_t total = n > 0 ? n - 1 : 0;
  for (const Case& c : cases) total += c.branch->EntryCount();

  // Plain pointers are kept because both nodes are filled after they are appended.
  auto* items = new SelectItemNode(number);
  auto* choice = new SelectNode();
  unit.AppendInstruction(new UiCallNode(CommandValue("InitSelect")));
  unit.AppendInstruction(items);
  unit.AppendInstruction(new UiCallNode(CommandValue("BeginSelect")));
  unit.AppendInstruction(choice);
  int32_t offset = 0;
  for (int32_t i = 1; i <= n; ++i) {
    Case& c = cases[static_cast<size_t>(i - 1)];
    const std::string name = FormatString("Select/Item%d", static_cast<int>(i));
    // Offsets count from the entry after the choice node. With three branches of 5 they are 0, 6
    // and 12.
    choice->AddChoice(name, offset);
    items->AddItem(c.text, name);
    // The count is taken before the entries are moved out of the branch.
    offset += c.branch->EntryCount();
    c.branch->MoveEntriesTo(unit);
    c.branch.reset();
    if (i != n) {
      // Past every later branch: each branch leaves through its own label
      // jump, so nothing reaches this but a fall-through.
      ++offset;
      // The distance is what remains after this jump: 17 - 6 = 11, then 17 - 12 = 5. The last
      // branch needs none.
      unit.AppendInstruction(new JumpNode(total - offset, true));
    }
  }
  context.BeginPage(unit);
}
