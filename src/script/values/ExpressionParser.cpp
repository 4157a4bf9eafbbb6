#include "script/values/ExpressionParser.h"

#include <cstring>
#include <set>
#include <type_traits>

#include "core/Error.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/String.h"
#include "core/TextScannerBase.h"
#include "script/values/ExprNodes.h"
#include "script/values/LiteralParser.h"
#include "script/values/ScriptEnvironment.h"

namespace {

const char kSintaxCaption[] = "Sintax Error";
const char kSintaxMessage[] = "スクリプト解析中に不正な処理を行いました";
const char kIncompleteText[] = "式を完全に解析できませんでした";

// Report sites.
enum : int {
  kLineNoToken = 201,
  kLineVariableName = 210,
  kLineCallOpen = 220,
  kLineCallSeparator = 221,
  kLineCommandName = 230,
  kLineCommandOpen = 231,
  kLineCommandParam = 232,
  kLineCommandRepeat = 233,
  kLineCommandEquals = 234,
  kLineCommandSeparator = 235,
  kLineMemberName = 240,
  kLineMethodSeparator = 241,
  kLineIndexClose = 250,
  kLineGroupClose = 251,
  kLineConditionalColon = 252,
  kLineListSeparator = 260,
  kLineNoValue = 270,
  kLineMissingExpression = 280,
  kLineEmptyText = 290,
  kLineTooDeep = 291,
};

// Nested sub-expressions ("(((...", "- - - ...") deeper than this are a
// syntax error, so that a damaged or hostile text cannot exhaust the stack.
constexpr int kMaxNesting = 200;

// The current token's text as a symbol code (see ExpressionParser::Symbol);
// 0 for a text longer than four bytes, which no test asks for.
uint32_t SymbolCode(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  switch (text.size()) {
    case 1: return p[0];
    case 2: return p[0] | (uint32_t{p[1]} << 8);
    case 3: return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
    case 4: return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    default: return 0;
  }
}

// The binary operators of one byte by that byte: the level plus one (0 for
// none) and the node code.
struct OneByteOperators {
  unsigned char level[256] = {};
  unsigned char code[256] = {};
  constexpr void Set(char symbol, int lv, int c) {
    level[static_cast<unsigned char>(symbol)] = static_cast<unsigned char>(lv + 1);
    code[static_cast<unsigned char>(symbol)] = static_cast<unsigned char>(c);
  }
};
// Levels as ExpressionParser numbers them: 2 comparison, 3 additive, 4
// multiplicative.
constexpr OneByteOperators kOneByteOperators = [] {
  OneByteOperators t;
  t.Set('>', 2, 7);
  t.Set('<', 2, 8);
  t.Set('+', 3, 1);
  t.Set('-', 3, 2);
  t.Set('*', 4, 3);
  t.Set('/', 4, 4);
  return t;
}();

// The bits a plain int or float constant is shared under (a float's own,
// so that 0.0 and -0.0 stay apart).
uint64_t NumberBits(int32_t value) { return static_cast<uint32_t>(value); }
uint64_t NumberBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Whether a symbol code can begin what follows an operand's primary: ".",
// "[", "++" or "--".
bool IsPostfixCode(uint32_t code) {
  return code == '.' || code == '[' || code == ('+' | ('+' << 8)) || code == ('-' | ('-' << 8));
}

}  // namespace

bool IsReservedExpressionWord(std::string_view word) {
  if (word == "true" || word == "false") return true;
  uint32_t argb = 0;
  return LookUpColorName(word, argb);
}

std::string ExpressionParser::GetErrorText() const {
  std::string text;
  CopyErrorText(text);
  return text;
}

void ExpressionParser::CopyErrorText(std::string& out) const {
  if (errorCode_ == kStoppedEarly) {
    out = kIncompleteText;
  } else {
    out = errorText_;
  }
}

void ExpressionParser::SyntaxError(int line) {
  ReportFatalError(kSourceExpressionParser, line, 0, kSintaxCaption, kSintaxMessage);
}

ExprNode* ExpressionParser::Checked(ExprNode* node, int line) {
  if (node != nullptr && node->Depth() > kMaxExpressionDepth) {
    ExprNodeDeleter()(node);
    SyntaxError(line);
  }
  return node;
}

void ExpressionParser::SkipCurrent() {
  if (plainEnd_ != nullptr) {
    scannerBase_->TakePlain(plainEnd_);
    plainEnd_ = nullptr;
  } else {
    scannerBase_->SkipPeeked();
  }
}

inline int ExpressionParser::PeekNext(std::string_view& text) {
  // The plain tokens are read here (nothing remembered in the scanner); the
  // others through PeekView.
  plainEnd_ = nullptr;
  int kind;
  if (scannerBase_->PeekPlain(text, kind, plainEnd_)) return kind;
  return scannerBase_->PeekView(text);
}

void ExpressionParser::TakeToken(int kind, std::string_view text) {
  tokenKind_ = kind;
  tokenText_ = text;
  tokenSymbol_ = tokenKind_ == kTokenSymbol ? SymbolCode(tokenText_) : 0;
  if (tokenKind_ == kScanEnd) atEnd_ = true;
  if (tokenKind_ == kScanMismatch) SyntaxError(kLineNoToken);
}

void ExpressionParser::Advance() {
  if (scannerBase_ != nullptr) {
    if (tokenKind_ != 1) SkipCurrent();
    tokenKind_ = PeekNext(tokenText_);
  } else {
    if (tokenKind_ != 1) source_->Skip();
    tokenKind_ = source_->Peek(tokenBuffer_);
    tokenText_ = tokenBuffer_;
  }
  tokenSymbol_ = tokenKind_ == kTokenSymbol ? SymbolCode(tokenText_) : 0;
  if (tokenKind_ == kScanEnd) atEnd_ = true;
  if (tokenKind_ == kScanMismatch) SyntaxError(kLineNoToken);
}

ExprNode* ExpressionParser::Parse(TextScanner& source, ExprNodeMemory& memory) {
  struct MemoryInUse {
    ExprNodeMemory*& slot;
    ~MemoryInUse() { slot = nullptr; }
  } inUse{memory_};
  memory_ = &memory;
  return Parse(source);
}

ExprNode* ExpressionParser::Parse(TextScanner& source) {
  tokenKind_ = 1;
  tokenSymbol_ = 0;
  error_ = false;
  errorCode_ = kNoError;
  errorText_.clear();
  atEnd_ = false;
  nesting_ = 0;
  source_ = &source;
  scannerBase_ = source.AsScannerBase();
  tokenText_ = std::string_view();
  plainEnd_ = nullptr;
  ExprNode* root = nullptr;
  try {
    Advance();
    root = ParseAssignment();
    // The token after the expression, as a peek would have left it: the
    // caller reads it next.
    if (plainEnd_ != nullptr) scannerBase_->RememberPlain(tokenKind_, tokenText_, plainEnd_);
  } catch (const CException& e) {
    source_ = nullptr;
    scannerBase_ = nullptr;
    error_ = true;
    errorText_ = e.Message();
    errorCode_ = kAborted;
    return nullptr;
  }
  source_ = nullptr;
  scannerBase_ = nullptr;
  if (!atEnd_) {
    error_ = true;
    errorCode_ = kStoppedEarly;
  }
  return root;
}

ExprNode* ExpressionParser::ParseText(const char* text, size_t length) {
  static OperatorTable table;
  table.RegisterDefaults();
  FreeFormScanner scanner(text, static_cast<int32_t>(length > 0x7FFFFFFF ? 0x7FFFFFFF : length), true);
  scanner.SetOperatorTable(table);
  return Parse(scanner);
}

ExprNode* ExpressionParser::ParseText(const std::string& text) {
  if (text.empty()) SyntaxError(kLineEmptyText);
  return ParseText(text.data(), text.size());
}

namespace {
struct NestingGuard {
  explicit NestingGuard(int& n) : count(n) { ++count; }
  ~NestingGuard() { --count; }
  int& count;
};
}  // namespace

ExprNode* ExpressionParser::RequireExpression(int line) {
  ExprNode* node = ParseAssignment();
  if (node == nullptr) SyntaxError(line);
  return node;
}

ExprNode* ExpressionParser::ParseAssignment() {
  NestingGuard guard(nesting_);
  if (nesting_ > kMaxNesting) SyntaxError(kLineTooDeep);
  ExprPtr left(ParseConditional());
  if (!left) return nullptr;
  int code = 0;
  if (IsSymbol("=")) code = 1;
  else if (IsSymbol("+=")) code = 2;
  else if (IsSymbol("-=")) code = 3;
  else if (IsSymbol("*=")) code = 4;
  else if (IsSymbol("/=")) code = 5;
  if (code == 0) return left.release();
  Advance();
  ExprPtr right(ParseAssignment());
  if (!right) return nullptr;
  return Checked(Make<AssignmentExpr>(code, left.release(), right.release()), kLineTooDeep);
}

ExprNode* ExpressionParser::ParseConditional() {
  ExprPtr condition(ParseBinary(kOrLevel));
  if (!condition || !IsSymbol("?")) return condition.release();
  Advance();
  ExprPtr thenBranch(ParseBinary(kOrLevel));
  if (!thenBranch) SyntaxError(kLineMissingExpression);
  if (!IsSymbol(":")) SyntaxError(kLineConditionalColon);
  Advance();
  ExprPtr elseBranch(ParseBinary(kOrLevel));
  if (!elseBranch) SyntaxError(kLineMissingExpression);
  return Checked(Make<ConditionalExpr>(condition.release(), thenBranch.release(), elseBranch.release()), kLineTooDeep);
}

bool ExpressionParser::BinaryOperator(int& level, int& code) const {
  static_assert(kComparisonLevel == 2 && kAdditiveLevel == 3 && kMultiplicativeLevel == 4);
  if (tokenSymbol_ < 256) {
    const int l = kOneByteOperators.level[tokenSymbol_];
    if (l == 0) return false;
    level = l - 1;
    code = kOneByteOperators.code[tokenSymbol_];
    return true;
  }
  switch (tokenSymbol_) {
    case Symbol("||").code: level = kOrLevel; code = 11; return true;
    case Symbol("&&").code: level = kAndLevel; code = 12; return true;
    case Symbol("==").code: level = kComparisonLevel; code = 5; return true;
    case Symbol("!=").code: level = kComparisonLevel; code = 6; return true;
    case Symbol(">").code: level = kComparisonLevel; code = 7; return true;
    case Symbol("<").code: level = kComparisonLevel; code = 8; return true;
    case Symbol(">=").code: level = kComparisonLevel; code = 9; return true;
    case Symbol("<=").code: level = kComparisonLevel; code = 10; return true;
    case Symbol("+").code: level = kAdditiveLevel; code = 1; return true;
    case Symbol("-").code: level = kAdditiveLevel; code = 2; return true;
    case Symbol("*").code: level = kMultiplicativeLevel; code = 3; return true;
    case Symbol("/").code: level = kMultiplicativeLevel; code = 4; return true;
    default: return false;
  }
}

// Most operands end with their primary: no member, index or postfix
// increment follows.
inline ExprNode* ExpressionParser::ParseOperandAfter(ExprNode* primary) {
  if (primary == nullptr || !IsPostfixCode(tokenSymbol_)) return primary;
  return ParseOperandTail(primary);
}

// Operators of a level group to the left; a comparison takes no second
// comparison ("$a < $b < $c" stops before the second "<"). So after an
// operator only operators of its own level or looser ones may follow (only
// looser ones after a comparison): a tighter one here is one that an
// operand refused, and it ends the expression as it would have ended the
// operand.
ExprNode* ExpressionParser::ParseBinary(int minLevel) {
  ExprPtr left(ParseUnary());
  int ceiling = kMultiplicativeLevel;
  int level = 0;
  int code = 0;
  while (left && BinaryOperator(level, code) && level >= minLevel && level <= ceiling) {
    Advance();
    ExprPtr right(level == kMultiplicativeLevel ? ParseUnary() : ParseBinary(level + 1));
    if (!right) return nullptr;
    left.reset(Checked(Make<BinaryExpr>(code, left.release(), right.release()), kLineTooDeep));
    ceiling = level == kComparisonLevel ? level - 1 : level;
  }
  return left.release();
}

ExprNode* ExpressionParser::ParseUnary() {
  // The commonest operands, a variable and a number, go straight to
  // ParsePrimary (the prefix operators and the group, which ParseIncrement
  // and ParseGroup look for first, cannot begin with them).
  if (tokenSymbol_ == Symbol("$").code || tokenKind_ == kTokenInteger) return ParseOperandAfter(ParsePrimary());
  int code = 0;
  if (IsSymbol("+")) code = 1;
  else if (IsSymbol("-")) code = 2;
  else if (IsSymbol("!")) code = 3;
  if (code == 0) return ParseIncrement();
  NestingGuard guard(nesting_);
  if (nesting_ > kMaxNesting) SyntaxError(kLineTooDeep);
  Advance();
  ExprPtr operand(ParseUnary());
  if (!operand) return nullptr;
  return Checked(Make<UnaryExpr>(code, operand.release()), kLineTooDeep);
}

ExprNode* ExpressionParser::ParseIncrement() {
  int code = 0;
  if (IsSymbol("++")) code = 1;
  else if (IsSymbol("--")) code = 2;
  if (code != 0) {
    NestingGuard guard(nesting_);
    if (nesting_ > kMaxNesting) SyntaxError(kLineTooDeep);
    Advance();
    ExprPtr operand(ParseIncrement());
    if (!operand) return nullptr;
    return Checked(Make<IncrementExpr>(code, operand.release()), kLineTooDeep);
  }
  return ParseOperandAfter(ParseGroup());
}

ExprNode* ExpressionParser::ParseOperandTail(ExprNode* primary) {
  ExprPtr operand(ParsePostfixAfter(primary));
  if (!operand) return nullptr;
  int code = 0;
  if (IsSymbol("++")) code = 3;
  else if (IsSymbol("--")) code = 4;
  if (code == 0) return operand.release();
  Advance();
  return Checked(Make<IncrementExpr>(code, operand.release()), kLineTooDeep);
}

ExprNode* ExpressionParser::ParsePostfixAfter(ExprNode* primary) {
  ExprPtr node(primary);
  while (node) {
    if (IsSymbol(".")) {
      Advance();
      if (tokenKind_ != kTokenIdentifier) SyntaxError(kLineMemberName);
      const std::string name(tokenText_);
      Advance();
      if (IsSymbol("(")) {
        Advance();
        std::unique_ptr<MethodCallExpr, ExprNodeDeleter> call(Make<MethodCallExpr>(node.release(), name));
        if (IsSymbol(")")) {
          Advance();
        } else {
          for (;;) {
            call->AddArgument(RequireExpression(kLineMissingExpression));
            if (IsSymbol(")")) {
              Advance();
              break;
            }
            if (!IsSymbol(",")) SyntaxError(kLineMethodSeparator);
            Advance();
          }
        }
        node.reset(Checked(call.release(), kLineTooDeep));
      } else {
        node.reset(Checked(Make<MemberExpr>(node.release(), name), kLineTooDeep));
      }
    } else if (IsSymbol("[")) {
      Advance();
      ExprPtr index(RequireExpression(kLineMissingExpression));
      if (!IsSymbol("]")) SyntaxError(kLineIndexClose);
      Advance();
      node.reset(Checked(Make<IndexExpr>(node.release(), index.release()), kLineTooDeep));
    } else {
      break;
    }
  }
  return node.release();
}

ExprNode* ExpressionParser::ParseGroup() {
  if (!IsSymbol("(")) return ParsePrimary();
  Advance();
  ExprPtr inner(RequireExpression(kLineMissingExpression));
  if (!IsSymbol(")")) SyntaxError(kLineGroupClose);
  Advance();
  return inner.release();
}

ExprNode* ExpressionParser::ParseCall() {
  std::unique_ptr<CallExpr, ExprNodeDeleter> call(Make<CallExpr>(std::string(tokenText_)));
  Advance();
  if (!IsSymbol("(")) SyntaxError(kLineCallOpen);
  Advance();
  if (IsSymbol(")")) {
    Advance();
    return call.release();
  }
  for (;;) {
    call->AddArgument(RequireExpression(kLineMissingExpression));
    if (IsSymbol(")")) {
      Advance();
      break;
    }
    if (!IsSymbol(",")) SyntaxError(kLineCallSeparator);
    Advance();
  }
  return Checked(call.release(), kLineTooDeep);
}

ExprNode* ExpressionParser::ParseCommandLiteral() {
  Advance();
  if (tokenKind_ != kTokenIdentifier) SyntaxError(kLineCommandName);
  std::unique_ptr<CommandLiteralExpr, ExprNodeDeleter> literal(Make<CommandLiteralExpr>(std::string(tokenText_)));
  Advance();
  if (!IsSymbol("(")) SyntaxError(kLineCommandOpen);
  Advance();
  if (IsSymbol(")")) {
    Advance();
    return literal.release();
  }
  for (;;) {
    if (tokenKind_ != kTokenIdentifier) SyntaxError(kLineCommandParam);
    const std::string name(tokenText_);
    if (literal->HasArgument(name)) SyntaxError(kLineCommandRepeat);
    Advance();
    if (!IsSymbol("=")) SyntaxError(kLineCommandEquals);
    Advance();
    literal->SetArgument(name, RequireExpression(kLineMissingExpression));
    if (IsSymbol(")")) {
      Advance();
      break;
    }
    if (!IsSymbol(",")) SyntaxError(kLineCommandSeparator);
    Advance();
  }
  return Checked(literal.release(), kLineTooDeep);
}

ExprNode* ExpressionParser::ParseListLiteral() {
  Advance();
  std::unique_ptr<ListLiteralExpr, ExprNodeDeleter> list(Make<ListLiteralExpr>());
  if (IsSymbol("}")) {
    Advance();
    return list.release();
  }
  for (;;) {
    list->Add(RequireExpression(kLineMissingExpression));
    if (IsSymbol("}")) {
      Advance();
      break;
    }
    if (!IsSymbol(",")) SyntaxError(kLineListSeparator);
    Advance();
  }
  return Checked(list.release(), kLineTooDeep);
}

// Leaves made in node memory are shared by the trees made there: one node
// for every "$name" of one name, one for every constant of one plain value.
ExprNode* ExpressionParser::MakeVariable() {
  if (memory_ == nullptr) return new VariableExpr(std::string(tokenText_));
  if (ExprNode* shared = memory_->SharedVariable(tokenText_)) return shared;
  ExprNode* node = memory_->Make<VariableExpr>(std::string(tokenText_));
  memory_->ShareVariable(tokenText_, node);
  return node;
}

ExprNode* ExpressionParser::MakeConstant(Variant&& value) {
  if (memory_ == nullptr) return new ConstantExpr(std::move(value));
  // The key: the kind and the value's bytes (a float's bits, so that 0.0
  // and -0.0 stay apart); only plain bool, int, float and string values.
  const TypeSpec& type = value.Type();
  const int32_t kind = type.Kind();
  const bool plain = !type.HasParts() && !type.HasLvalueMark();
  if (plain && (kind == TypeKind::Int || kind == TypeKind::Float) && value.Text().empty()) {
    const uint64_t bits = kind == TypeKind::Int ? NumberBits(value.IntValue()) : NumberBits(value.NumberValue());
    if (ExprNode* shared = memory_->SharedNumber(kind, bits)) return shared;
    ExprNode* node = memory_->Make<ConstantExpr>(std::move(value));
    memory_->ShareNumber(kind, bits, node);
    return node;
  }
  bool shareable = plain;
  leafKey_.assign(1, '#');
  leafKey_ += static_cast<char>('0' + kind);
  switch (kind) {
    case TypeKind::Bool:
      leafKey_ += static_cast<char>(value.BoolByte());
      break;
    case TypeKind::Int: {
      const int32_t i = value.IntValue();
      leafKey_.append(reinterpret_cast<const char*>(&i), sizeof i);
      break;
    }
    case TypeKind::Float: {
      const double d = value.NumberValue();
      leafKey_.append(reinterpret_cast<const char*>(&d), sizeof d);
      break;
    }
    case TypeKind::String:
      leafKey_ += value.Text();
      break;
    default:
      shareable = false;
      break;
  }
  if (!shareable || (kind != TypeKind::String && !value.Text().empty())) {
    return memory_->Make<ConstantExpr>(std::move(value));
  }
  if (ExprNode* shared = memory_->SharedLeaf(leafKey_)) return shared;
  ExprNode* node = memory_->Make<ConstantExpr>(std::move(value));
  memory_->ShareLeaf(leafKey_, node);
  return node;
}

template <typename Number>
ExprNode* ExpressionParser::NumberConstant(Number number) {
  constexpr int32_t kind = std::is_same_v<Number, double> ? TypeKind::Float : TypeKind::Int;
  if (memory_ != nullptr) {
    if (ExprNode* shared = memory_->SharedNumber(kind, NumberBits(number))) return shared;
  }
  // The value is made only for a number not yet shared.
  Variant value;
  if constexpr (kind == TypeKind::Float) {
    value.SetNumber(number);
  } else {
    value.SetInt(number);
  }
  return MakeConstant(std::move(value));
}

ExprNode* ExpressionParser::ParsePrimary() {
  if (IsSymbol("$")) {
    Advance();
    if (tokenKind_ != kTokenIdentifier) SyntaxError(kLineVariableName);
    ExprPtr v(MakeVariable());
    Advance();
    return v.release();
  }
  if (IsSymbol("@")) return ParseCommandLiteral();
  if (IsSymbol("{")) return ParseListLiteral();
  if (tokenKind_ == kTokenIdentifier && !IsReservedExpressionWord(tokenText_)) return ParseCall();
  if (tokenKind_ == kTokenInteger && scannerBase_ != nullptr) {
    if (ExprNode* number = ParsePlainNumber()) return number;
  }
  // A literal value: the literal parser reads it from the scanner itself,
  // starting at the token shown last.
  Variant value;
  ParseValueExpression(*source_, value, allowSingleQuoted_, false);
  if (value.Kind() == TypeKind::None) SyntaxError(kLineNoValue);
  ExprPtr constant(MakeConstant(std::move(value)));
  tokenKind_ = 1;
  Advance();
  return constant.release();
}

ExprNode* ExpressionParser::ParsePlainNumber() {
  // What the literal parser makes of an integer token: "." and an integer
  // make a float, a "%" after either a percent. Only the int and the float
  // without "%" are read here, and only digits that read without an error
  // (no leading zero, nine digits at most, within the int range).
  TextScannerBase& scanner = *scannerBase_;
  const std::string_view digits = tokenText_;
  if (digits.empty() || digits.size() > 9 || (digits.size() >= 2 && digits[0] == '0')) return nullptr;
  int32_t whole = 0;
  for (char c : digits) whole = whole * 10 + (c - '0');
  const ScanPosition start = scanner.GetPosition();
  // Back to the integer for the literal parser.
  auto giveUp = [&]() -> ExprNode* {
    scanner.SetPosition(start);
    plainEnd_ = nullptr;
    return nullptr;
  };
  SkipCurrent();
  std::string_view next;
  int kind = PeekNext(next);
  if (kind == kTokenSymbol && next == ".") {
    SkipCurrent();
    std::string_view fraction;
    if (PeekNext(fraction) != kTokenInteger) return giveUp();
    double f = 0.0;
    ParseFractionDigits(std::string(fraction), f);
    SkipCurrent();
    kind = PeekNext(next);
    if (kind == kTokenSymbol && next == "%") return giveUp();
    ExprPtr constant(NumberConstant(static_cast<double>(whole) + f));
    TakeToken(kind, next);
    return constant.release();
  }
  if (kind == kTokenSymbol && next == "%") return giveUp();
  ExprPtr constant(NumberConstant(whole));
  TakeToken(kind, next);
  return constant.release();
}
