// The structured statements: if/else, while, do/while, for, break,
// continue, switch and label. Each compiles its parts into temporary blocks
// first, so that every jump distance is known before the entries move into
// the enclosing block. Jumps are relative and count from the entry after
// the jump.

#include <memory>
#include <utility>
#include <vector>

#include "core/TextScanner.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/DepthGuard.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "script/vm/compiler/Statements.h"

namespace {

[[noreturn]] void Syntax(int line) { ReportCompilerSyntaxError(kSourceCompilerControl, line); }

void Require(TextScanner& scanner, const char* symbol, int line) {
  if (scanner.ExpectSymbol(symbol) != 0) Syntax(line);
}


}  // namespace

// ---- Loop markers --------------------------------------------------------------

void ResolveLoopMarkers(ScriptFunction& body, int32_t popLevel, int32_t breakBase, int32_t continueBase) {
  for (int i = 0; i < body.EntryCount(); ++i) {
    const Instruction* instruction = body.EntryAt(i)->GetInstruction();
    if (instruction->ClassId() != kLoopMarkerId) continue;
    switch (static_cast<const LoopMarkerNode*>(instruction)->MarkerKind()) {
      case LoopMarkerNode::kScopePop: body.ReplaceEntry(i, new ScopeNode(ScopeNode::kPopScopes, popLevel)); break;
      case LoopMarkerNode::kBreak: body.ReplaceEntry(i, new JumpNode(breakBase - i, true)); break;
      case LoopMarkerNode::kContinue: body.ReplaceEntry(i, new JumpNode(continueBase - i, true)); break;
      default: break;
    }
  }
}

void RejectLoopMarkers(const ScriptFunction& block, int sourceFileId, int line) {
  for (int i = 0; i < block.EntryCount(); ++i) {
    const Instruction* instruction = block.EntryAt(i)->GetInstruction();
    if (instruction->ClassId() != kLoopMarkerId) continue;
    const int32_t kind = static_cast<const LoopMarkerNode*>(instruction)->MarkerKind();
    if (kind == LoopMarkerNode::kBreak || kind == LoopMarkerNode::kContinue) {
      ReportCompilerSyntaxError(sourceFileId, line);
    }
  }
}

// ---- if ----------------------------------------------------------------------------

void CompileIfStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.CloseStatementMarker(block);
  Expression condition;
  c.ParseCondition(scanner, condition);
  ScriptFunction thenBlock;
  c.CompileBlock(scanner, thenBlock);
  ScriptFunction elseBlock;
  std::string next;
  if (scanner.Peek(next) == kTokenIdentifier && next == "else") {
    scanner.Skip();
    c.CompileBlock(scanner, elseBlock);
  }
  const int32_t t = thenBlock.EntryCount();
  const int32_t e = elseBlock.EntryCount();
  block.AppendInstruction(new ConditionalJumpNode(condition, e > 0 ? t + 1 : t));
  thenBlock.MoveEntriesTo(block);
  if (e > 0) {
    // An else whose block compiled to nothing needs no jump over it.
    block.AppendInstruction(new JumpNode(e, true));
    elseBlock.MoveEntriesTo(block);
  }
  ScriptCompiler::CheckUnitSize(block);
  c.OpenStatementMarker(block);
}

// ---- Loops -------------------------------------------------------------------------

// Layout: condition at 0, body at 1..N, back jump at N+1. break lands after
// the back jump, continue on the condition.
void CompileWhileStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.CloseStatementMarker(block);
  Expression condition;
  c.ParseCondition(scanner, condition);
  ScriptFunction body;
  {
    DepthGuard loop(c.LoopDepth());
    c.CompileBlock(scanner, body);
  }
  const int32_t n = body.EntryCount();
  ResolveLoopMarkers(body, c.BlockDepth() + 1, n, -2);
  block.AppendInstruction(new ConditionalJumpNode(condition, n + 1));
  body.MoveEntriesTo(block);
  block.AppendInstruction(new JumpNode(-(n + 2), true));
  ScriptCompiler::CheckUnitSize(block);
  c.OpenStatementMarker(block);
}

// Layout: body at 0..N-1, condition at N (false skips the back jump), back
// jump at N+1 to the first body entry. continue lands on the condition, so
// a loop whose body always continues still ends when its condition fails.
void CompileDoStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.CloseStatementMarker(block);
  ScriptFunction body;
  {
    DepthGuard loop(c.LoopDepth());
    c.CompileBlock(scanner, body);
  }
  std::string word;
  if (scanner.ReadToken(word) != kTokenIdentifier || word != "while") Syntax(115);
  Expression condition;
  c.ParseCondition(scanner, condition);
  const int32_t n = body.EntryCount();
  ResolveLoopMarkers(body, c.BlockDepth() + 1, n + 1, n - 1);
  body.MoveEntriesTo(block);
  block.AppendInstruction(new ConditionalJumpNode(condition, 1));
  block.AppendInstruction(new JumpNode(-(n + 2), true));
  ScriptCompiler::CheckUnitSize(block);
  c.OpenStatementMarker(block);
}

// Layout: [push scope] init [init expression] [condition] body [step] back
// jump [pop scopes]. The header has a scope of its own, one level above the
// enclosing block; the body's scopes are one level above the header's.
void CompileForStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.CloseStatementMarker(block);
  const int header = c.BlockDepth() + 1;
  if (header > kMaxBlockDepth) Syntax(133);
  c.SetBlockDepth(header);
  c.CompileTimeVariables().PushScope(header);
  Require(scanner, "(", 136);

  ScriptFunction init;
  Expression initExpression;
  std::string next;
  int kind = scanner.Peek(next);
  if (kind == kTokenSymbol && next == ";") {
    scanner.Skip();
  } else {
    TypeSpec type;
    if (kind == kTokenIdentifier) c.ParseType(type, scanner, next, true);
    if (type.Kind() != TypeKind::None) {
      c.CompileLocalDeclaration(scanner, init, type);
    } else {
      c.ParseExpression(scanner, initExpression);
      c.ExpectSemicolon(scanner);
    }
  }

  Expression condition;
  kind = scanner.Peek(next);
  if (kind == kTokenSymbol && next == ";") {
    scanner.Skip();
  } else {
    c.ParseExpression(scanner, condition);
    // A condition that is not plain bool would only fail when it runs.
    if (!condition.type.IsPlain(TypeKind::Bool)) Syntax(162);
    c.ExpectSemicolon(scanner);
  }

  Expression step;
  kind = scanner.Peek(next);
  if (kind == kTokenSymbol && next == ")") {
    scanner.Skip();
  } else {
    c.ParseExpression(scanner, step);
    Require(scanner, ")", 172);
  }

  ScriptFunction body;
  {
    DepthGuard loop(c.LoopDepth());
    c.CompileBlock(scanner, body);
  }
  const bool hasCondition = condition.Root() != nullptr;
  const bool hasStep = step.Root() != nullptr;
  const int32_t n = body.EntryCount();
  const int32_t a = hasCondition ? 1 : 0;
  const int32_t b = hasStep ? 2 : 1;
  ResolveLoopMarkers(body, header + 1, n + b - 1, n - 1);

  // The header's scope is the innermost again once the body is compiled.
  const bool scoped = c.CompileTimeVariables().InnermostScopeSize() > 0;
  if (scoped) block.AppendScope(ScopeNode::kPushScope, header);
  init.MoveEntriesTo(block);
  if (initExpression.Root() != nullptr) block.AppendInstruction(new OperateNode(initExpression));
  if (hasCondition) block.AppendInstruction(new ConditionalJumpNode(condition, n + b));
  body.MoveEntriesTo(block);
  if (hasStep) block.AppendInstruction(new OperateNode(step));
  block.AppendInstruction(new JumpNode(-(n + b + a), true));
  if (scoped) block.AppendScope(ScopeNode::kPopScopes, header);
  ScriptCompiler::CheckUnitSize(block);

  c.CompileTimeVariables().PopScopes(header);
  c.SetBlockDepth(header - 1);
  c.OpenStatementMarker(block);
}

// break and continue leave markers that the innermost loop replaces: first
// the pop of the scopes opened inside the loop, then the jump.
namespace {

void CompileLoopExit(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block, int32_t marker) {
  if (c.LoopDepth() == 0) Syntax(209);
  c.ExpectSemicolon(scanner);
  c.CloseStatementMarker(block);
  block.AppendInstruction(new LoopMarkerNode(LoopMarkerNode::kScopePop));
  block.AppendInstruction(new LoopMarkerNode(marker));
}

}  // namespace

void CompileBreakStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  CompileLoopExit(c, scanner, block, LoopMarkerNode::kBreak);
}

void CompileContinueStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  CompileLoopExit(c, scanner, block, LoopMarkerNode::kContinue);
}

// ---- switch ------------------------------------------------------------------------

// Layout: the switch node, every case block followed by a jump to the end,
// then the default block (always last). No case falls through to the next.
void CompileSwitchStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  c.CloseStatementMarker(block);
  Require(scanner, "(", 232);
  Expression value;
  c.ParseExpression(scanner, value);
  Require(scanner, ")", 235);
  Require(scanner, "{", 236);

  struct Case {
    Variant value;
    std::unique_ptr<ScriptFunction> block;
  };
  std::vector<Case> cases;
  std::unique_ptr<ScriptFunction> defaultBlock;
  {
    // A switch takes break and continue for itself, and refuses them.
    DepthGuard loop(c.LoopDepth());
    for (;;) {
      std::string word;
      const int kind = scanner.ReadToken(word);
      if (kind == kTokenSymbol && word == "}") break;
      if (kind != kTokenIdentifier) Syntax(251);
      if (word == "case") {
        Expression e;
        c.ParseExpression(scanner, e);
        if (!e.IsConstant()) Syntax(255);
        Variant caseValue;
        c.EvaluateConstant(caseValue, e);
        if (caseValue.Kind() == TypeKind::None) Syntax(258);
        for (const Case& earlier : cases) {
          if (VariantEquals(earlier.value, caseValue)) Syntax(260);
        }
        Require(scanner, ":", 262);
        auto caseBlock = std::make_unique<ScriptFunction>();
        c.CompileBlock(scanner, *caseBlock);
        cases.push_back(Case{std::move(caseValue), std::move(caseBlock)});
      } else if (word == "default") {
        if (defaultBlock != nullptr) Syntax(267);
        Require(scanner, ":", 268);
        defaultBlock = std::make_unique<ScriptFunction>();
        c.CompileBlock(scanner, *defaultBlock);
      } else {
        Syntax(272);
      }
    }
  }
  if (cases.empty() && defaultBlock == nullptr) Syntax(276);

  int32_t total = static_cast<int32_t>(cases.size());
  for (const Case& k : cases) total += k.block->EntryCount();
  if (defaultBlock != nullptr) total += defaultBlock->EntryCount();

  auto* node = new SwitchCaseNode(value);
  block.AppendInstruction(node);
  int32_t offset = 0;
  for (Case& k : cases) {
    node->AddCase(k.value, offset);
    RejectLoopMarkers(*k.block, kSourceCompilerControl, 287);
    offset += k.block->EntryCount();
    k.block->MoveEntriesTo(block);
    offset += 1;
    block.AppendInstruction(new JumpNode(total - offset, true));
  }
  node->SetDefaultOffset(offset);
  if (defaultBlock != nullptr) {
    RejectLoopMarkers(*defaultBlock, kSourceCompilerControl, 295);
    defaultBlock->MoveEntriesTo(block);
  }
  ScriptCompiler::CheckUnitSize(block);
  c.OpenStatementMarker(block);
}

// ---- label -------------------------------------------------------------------------

// A label stands as a statement of its own, with its own marker.
void CompileLabelStatement(ScriptCompiler& c, TextScanner& scanner, ScriptFunction& block) {
  std::string name;
  if (scanner.ReadString(name) != kScanOk) Syntax(307);
  c.ExpectSemicolon(scanner);
  if (!c.LabelNames().insert(name).second) Syntax(309);
  c.CloseStatementMarker(block);
  c.OpenStatementMarker(block);
  block.AppendInstruction(new LabelNode(name));
  c.CloseStatementMarker(block);
  c.OpenStatementMarker(block);
}
