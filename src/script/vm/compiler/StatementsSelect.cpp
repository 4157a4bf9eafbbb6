// The choice statement: select { case "name": block ... }. The select node
// holds each choice's name and the distance to its block; every block but
// the last ends with a jump past the statement.

#include <memory>
#include <utility>
#include <vector>

#include "core/TextScanner.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/WaitNodes.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/DepthGuard.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "script/vm/compiler/Statements.h"

namespace {

[[noreturn]] void Syntax(int line) { ReportCompilerSyntaxError(kSourceCompilerSelect, line); }

}  // namespace

void CompileSelectStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.CloseStatementMarker(block);
  if (scanner.ExpectSymbol("{") != 0) Syntax(25);
  struct Choice {
    std::string name;
    std::unique_ptr<ScriptFunction> block;
  };
  std::vector<Choice> choices;
  {
    // A select takes break and continue for itself, and refuses them.
    DepthGuard loop(c.LoopDepth());
    for (;;) {
      std::string word;
      const int kind = scanner.ReadToken(word);
      if (kind == kTokenSymbol && word == "}") break;
      if (kind != kTokenIdentifier || word != "case") Syntax(38);  // "default" included
      std::string name;
      if (scanner.ReadString(name) != kScanOk) Syntax(40);
      for (const Choice& earlier : choices) {
        if (earlier.name == name) Syntax(42);
      }
      if (scanner.ExpectSymbol(":") != 0) Syntax(44);
      auto choiceBlock = std::make_unique<ScriptFunction>();
      c.CompileBlock(scanner, *choiceBlock);
      choices.push_back(Choice{std::move(name), std::move(choiceBlock)});
    }
  }
  if (choices.empty()) Syntax(50);

  int32_t total = static_cast<int32_t>(choices.size()) - 1;
  for (const Choice& choice : choices) total += choice.block->EntryCount();

  auto* node = new SelectNode;
  block.AppendInstruction(node);
  int32_t offset = 0;
  for (size_t i = 0; i < choices.size(); ++i) {
    Choice& choice = choices[i];
    node->AddChoice(choice.name, offset);
    RejectLoopMarkers(*choice.block, kSourceCompilerSelect, 61);
    offset += choice.block->EntryCount();
    choice.block->MoveEntriesTo(block);
    if (i + 1 < choices.size()) {
      offset += 1;
      block.AppendInstruction(new JumpNode(total - offset, true));
    }
  }
  ScriptCompiler::CheckUnitSize(block);
  c.OpenStatementMarker(block);
}
