/*
 * Turns the text of an episode file into one flat list of elements. LoadEpisodeFile opens the
 * file, sets up the scanner and runs EpisodeParser, which descends recursively from declarations
 * to blocks to statements, each appending to the list it is given. Branches and loops are first
 * parsed into lists of their own, because the skip placed before them needs their length. All
 * methods share the scanner's position, so each must consume exactly its own text. Wrong syntax
 * ends in Sintax, which does not return, so no method reports it to its caller.
 */
#include "game/episode/EpisodeParser.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/Path.h"
#include "gamedata/base/SystemTables.h"
#include "script/values/ScriptEnvironment.h"

namespace {

namespace L = episode_line;

const char kSintaxCaption[] = "Sintax Error";
const char kSintaxMessage[] = "スクリプト解析中に不正な処理を行いました";

// Caption and message are the same for each syntax error; the line code alone tells which rule was
// broken. Since this never returns, the code after a failed check may rely on the check having
// held.
[[noreturn]] void Sintax(int32_t line) { ReportFatalError(kSourceEpisode, line, 0, kSintaxCaption, kSintaxMessage); }

bool IsToken(int kind) { return kind >= kTokenInteger; }

}  // namespace

// Until a "#base_path" line is read, the base path is the base folder itself.
EpisodeParser::EpisodeParser(ScriptEnvironment& env, const SystemTables* tables, const std::string& baseFolder)
    : env_(env), tables_(tables), baseFolder_(baseFolder), basePath_(baseFolder) {}

// Several scene declarations go into the same list in file order. Nothing is put between them, so
// one that does not finish with "end" runs on into the next.
void EpisodeParser::ParseFile(TextScanner& scanner, EpisodeElementList& out) {
  for (;;) {
    std::string token;
    const int kind = scanner.ReadToken(token);
    if (kind == kScanEnd) return;
    if (!IsToken(kind)) Sintax(L::kBadCharacter);
    if (kind == kTokenIdentifier) {
      if (token != "scene") Sintax(L::kTopUnknownWord);
      ParseSceneDeclaration(scanner, out);
    } else if (kind == kTokenSymbol) {
      if (token != "#") Sintax(L::kTopUnknownSymbol);
      ParseBasePath(scanner);
    } else {
      Sintax(L::kTopOtherToken);
    }
  }
}

void EpisodeParser::ParseSceneDeclaration(TextScanner& scanner, EpisodeElementList& out) {
  std::string name;  // the declaration's name is not kept
  if (scanner.ReadIdentifier(name) != kScanOk) Sintax(L::kSceneNoName);
  if (scanner.ExpectSymbol("(") != kScanOk) Sintax(L::kSceneNoOpenParen);
  if (scanner.ExpectSymbol(")") != kScanOk) Sintax(L::kSceneNoCloseParen);
  if (scanner.ExpectSymbol("{") != kScanOk) Sintax(L::kSceneNoOpenBrace);
  ParseBlock(scanner, out);
}

void EpisodeParser::ParseBasePath(TextScanner& scanner) {
  std::string word;
  if (scanner.ReadIdentifier(word) != kScanOk || word != "base_path") Sintax(L::kHashNotBasePath);
  std::string folder;
  if (scanner.ReadString(folder) != kScanOk) Sintax(L::kBasePathNoString);
  if (folder.empty()) Sintax(L::kBasePathEmpty);
  // Read when a scene runs, after the whole file: the last line holds for
  // every scene, also those written before it.
  basePath_ = CombinePath(baseFolder_, folder);
}

// Expects the "{" to have been read already, and consumes the matching "}". An empty block is
// allowed and adds no element.
void EpisodeParser::ParseBlock(TextScanner& scanner, EpisodeElementList& out) {
  for (;;) {
    const int r = ParseStatement(scanner, out);
    if (r == 1) return;
    if (r == 2) Sintax(L::kBlockUnclosed);
  }
}

void EpisodeParser::ParsePart(TextScanner& scanner, EpisodeElementList& out) {
  // A part needs a statement: a "}" there would close the enclosing block
  // from inside the if or while, and the end of the text leaves it open.
  std::string token;
  const int kind = scanner.Peek(token);
  if (kind == kTokenSymbol && token == "}") Sintax(L::kStatementSymbol);
  // The peek above has ruled out result 1, so the end of the text is the one failure left to
  // check.
  if (ParseStatement(scanner, out) == 2) Sintax(L::kBlockUnclosed);
}

// Parses one statement and appends its elements. Returns 0 when a statement was read, 1 when a "}"
// was consumed instead, and 2 at the end of the text; what 1 and 2 mean is left to ParseBlock and
// ParsePart.
int EpisodeParser::ParseStatement(TextScanner& scanner, EpisodeElementList& out) {
  // Counts the ParseStatement calls in progress, since blocks, if and while all recurse through
  // here. The limit bounds the recursion on deeply nested text, and the destructor takes the level
  // back on every return below.
  struct Depth {
    explicit Depth(int32_t& d) : depth(d) {
      if (++depth > kMaxNesting) Sintax(L::kNestedTooDeep);
    }
    ~Depth() { --depth; }
    int32_t& depth;
  } nesting(depth_);
  std::string token;
  const int kind = scanner.ReadToken(token);
  if (kind == kScanEnd) return 2;
  if (kind == kTokenSymbol) {
    // Braces only group: the inner statements join the same list, with no element for the block
    // itself.
    if (token == "{") {
      ParseBlock(scanner, out);
      return 0;
    }
    if (token == "}") return 1;
    if (token == "[") {
      ParseSceneStatement(scanner, out);
      return 0;
    }
    if (token == ";") Sintax(L::kStatementSemicolon);  // no empty statement
    if (token == ",") Sintax(L::kStatementComma);
    Sintax(L::kStatementSymbol);
  }
  if (kind != kTokenIdentifier) Sintax(L::kStatementOtherToken);

  if (token == "if") {
    Expression condition;
    ParseCondition(scanner, condition);
    EpisodeElementList thenPart, elsePart;
    ParsePart(scanner, thenPart);
    std::string next;
    // Peeking leaves any other token for the next statement. With nested ifs the inner one looks
    // first, so an "else" belongs to the nearest if.
    if (scanner.Peek(next) == kTokenIdentifier && next == "else") {
      scanner.Skip();
      ParsePart(scanner, elsePart);
    }
    const int32_t t = static_cast<int32_t>(thenPart.size());
    const int32_t e = static_cast<int32_t>(elsePart.size());
    // The skip also passes over the jump that ends the then part. With one then element and two
    // else elements the list is condition (skip 2), A, jump 2, B, C: false lands on B, true runs A
    // and jumps past C. Without else elements there is no jump to pass over.
    out.push_back(std::make_unique<ConditionElement>(condition, e > 0 ? t + 1 : t));
    // The distances inside a part are relative, so its elements can be moved into the outer list
    // unchanged.
    for (auto& element : thenPart) out.push_back(std::move(element));
    if (e > 0) {
      out.push_back(std::make_unique<JumpElement>(e));
      for (auto& element : elsePart) out.push_back(std::move(element));
    }
    return 0;
  }
  if (token == "while") {
    Expression condition;
    ParseCondition(scanner, condition);
    EpisodeElementList body;
    ParsePart(scanner, body);
    const int32_t b = static_cast<int32_t>(body.size());
    // With a body of two elements the list is condition (skip 3), A, B, jump -4. The jump stands
    // at 3 and counts from 4, so it reaches 0, the condition; a false condition skips to 4, behind
    // the loop.
    out.push_back(std::make_unique<ConditionElement>(condition, b + 1));
    for (auto& element : body) out.push_back(std::move(element));
    out.push_back(std::make_unique<JumpElement>(-(b + 2)));  // back onto the condition
    return 0;
  }
  if (token == "operate") {
    Expression expression;
    ParseExpression(scanner, expression);
    out.push_back(std::make_unique<OperateElement>(expression));
    ExpectSemicolon(scanner);
    return 0;
  }
  if (token == "end") {
    out.push_back(std::make_unique<EndElement>());
    ExpectSemicolon(scanner);
    return 0;
  }
  if (token == "episode") {
    std::string name;
    if (scanner.ReadString(name) != kScanOk) Sintax(L::kEpisodeNoString);
    // Titles are checked while loading, so an unknown one stops here and not when the runner
    // reaches it. Without tables, any episode statement is an error.
    if (tables_ == nullptr || !tables_->HasEpisode(name)) Sintax(L::kEpisodeUnknown);
    out.push_back(std::make_unique<EpisodeTitleElement>(name));
    ExpectSemicolon(scanner);
    return 0;
  }
  Sintax(L::kStatementUnknownWord);
}

void EpisodeParser::ParseSceneStatement(TextScanner& scanner, EpisodeElementList& out) {
  std::string label, token;
  if (scanner.Peek(token) == kTokenSymbol && token == "]") {
    // The label stays empty, so FindEpisodeScene cannot find this scene.
    scanner.Skip();  // a scene without a name
  } else {
    if (scanner.ReadIdentifier(label) != kScanOk) Sintax(L::kSceneLabelNotWord);
    if (scanner.ExpectSymbol("]") != kScanOk) Sintax(L::kSceneLabelNoBracket);
  }
  std::string kind;
  if (scanner.ReadIdentifier(kind) != kScanOk) Sintax(L::kSceneKindNotWord);
  CallArgs args;
  ParseParameters(scanner, kind, args);
  ExpectSemicolon(scanner);
  out.push_back(std::make_unique<SceneElement>(label, args));
}

// Reads "(name = expression, ...)" including both parentheses. An empty list is accepted, but a
// comma must be followed by another name, so "(a = 1,)" fails on the ")".
void EpisodeParser::ParseParameters(TextScanner& scanner, const std::string& kind, CallArgs& out) {
  out.ClearArgs();
  out.SetName(kind);
  if (scanner.ExpectSymbol("(") != kScanOk) Sintax(L::kParamsNoOpenParen);
  std::string token;
  const int first = scanner.Peek(token);
  if (!IsToken(first)) Sintax(L::kParamsNothingAfterParen);
  if (first == kTokenSymbol && token == ")") {
    scanner.Skip();
    return;
  }
  for (;;) {
    std::string name;
    const int kind = scanner.ReadToken(name);
    if (kind == kScanEnd) Sintax(L::kParamNameAtEnd);
    if (kind != kTokenIdentifier) Sintax(L::kParamNameNotWord);
    if (scanner.ExpectSymbol("=") != kScanOk) Sintax(L::kParamNoEquals);
    Expression value;
    // Compiling has to stop before the "," or ")" behind the value, which is read below to decide
    // whether another parameter follows.
    env_.CompileExpression(value, scanner, true);
    if (value.Root() == nullptr) Sintax(L::kParamValue);
    out.AddArg(name, value);
    std::string symbol;
    if (scanner.ReadToken(symbol) != kTokenSymbol) Sintax(L::kParamNoSymbolAfterValue);
    if (symbol == ")") return;
    if (symbol == ",") continue;
    if (symbol == ";") Sintax(L::kParamSemicolon);
    Sintax(L::kParamBadSymbol);
  }
}

void EpisodeParser::ParseCondition(TextScanner& scanner, Expression& out) {
  if (scanner.ExpectSymbol("(") != kScanOk) Sintax(L::kConditionNoOpenParen);
  ParseExpression(scanner, out);
  // The type is known once the expression is compiled, so a condition such as a plain number is
  // rejected at load time.
  if (!out.type.IsPlain(TypeKind::Bool)) Sintax(L::kConditionNotBool);
  if (scanner.ExpectSymbol(")") != kScanOk) Sintax(L::kConditionNoCloseParen);
}

// An expression without a root counts as a failed compilation. The result type is left unchecked
// here; ParseCondition adds its own test.
void EpisodeParser::ParseExpression(TextScanner& scanner, Expression& out) {
  env_.CompileExpression(out, scanner, true);
  if (out.Root() == nullptr) Sintax(L::kExpression);
}

void EpisodeParser::ExpectSemicolon(TextScanner& scanner) {
  if (scanner.ExpectSymbol(";") != kScanOk) Sintax(L::kNoSemicolon);
}

// Replaces what out held before. The base folder is the directory of the episode file with a
// trailing backslash, and relative base paths in the text are combined with it.
void LoadEpisodeFile(const Path& path, ScriptEnvironment& env, const SystemTables* tables, EpisodeFile& out) {
  out.elements.clear();
  out.baseFolder = path.GetDirectory() + "\\";
  out.basePath = out.baseFolder;
  const ErrorFileScope reading(path);
  File file;
  const int32_t result = file.OpenRead(path, false);
  if (result != 0) ShowLoadErrorAndExit(kSourceEpisode, episode_line::kOpenFailed, static_cast<uint32_t>(result));
  FreeFormScanner scanner(reinterpret_cast<const char*>(file.GetData()), static_cast<int32_t>(file.GetSize()), true);
  // The operators are registered and given to the scanner before parsing begins, as the parser
  // relies on symbols such as "{" and "=" being recognised.
  OperatorTable symbols;  // a handle to the process's one table
  symbols.RegisterDefaults();
  scanner.SetOperatorTable(symbols);
  EpisodeParser parser(env, tables, out.baseFolder);
  parser.ParseFile(scanner, out.elements);
  // Taken over only after the whole text is parsed, because a "#base_path" line may stand anywhere
  // between the declarations.
  out.basePath = parser.BasePath();
}
