#pragma once
// The expression parser: a recursive-descent parser with one token of
// lookahead that turns the tokens of one expression into an ExprNode tree.
// Types are checked afterwards by the environment that called it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/TextScanner.h"
#include "script/values/Expression.h"

class ExpressionParser {
 public:
  enum ErrorCode : int { kNoError = 0, kStoppedEarly = 2, kAborted = 3 };

  explicit ExpressionParser(bool allowSingleQuoted) : allowSingleQuoted_(allowSingleQuoted) {}
  ExpressionParser(const ExpressionParser&) = delete;
  ExpressionParser& operator=(const ExpressionParser&) = delete;

  // One expression from the source's current position; the source is left
  // at the first token that does not belong to it. Null after a syntax
  // error (its box was shown). The caller owns the tree.
  ExprNode* Parse(TextScanner& source);
  // The same with the nodes made in memory: the caller releases the tree
  // with ExprNodeDeleter, or hands it to an Expression with that memory.
  ExprNode* Parse(TextScanner& source, ExprNodeMemory& memory);
  // Over a text with comments and the standard operators. An empty text is
  // a syntax error reported outside the parse (its exception leaves here).
  ExprNode* ParseText(const char* text, size_t length);
  ExprNode* ParseText(const std::string& text);

  std::string GetErrorText() const;
  // The same into out (whose storage is reused).
  void CopyErrorText(std::string& out) const;
  int ErrorCode() const { return errorCode_; }
  bool HasError() const { return error_; }

 private:
  // A symbol of up to four bytes as one number, computed when the parser is
  // built (a longer one stops the build), so that testing the current token
  // against a symbol is one comparison.
  struct Symbol {
    consteval Symbol(const char* s) : code(0) {
      size_t n = 0;
      while (s[n] != '\0') ++n;
      if (n > 4) throw "a symbol of the expression grammar has at most four bytes";
      for (size_t i = 0; i < n; ++i) code |= static_cast<uint32_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    }
    uint32_t code;
  };

  // A node, in the parse's node memory when it has one.
  template <typename Node, typename... Args>
  Node* Make(Args&&... args) {
    if (memory_ != nullptr) return memory_->Make<Node>(std::forward<Args>(args)...);
    return new Node(std::forward<Args>(args)...);
  }
  void Advance();
  bool IsSymbol(Symbol s) const { return tokenSymbol_ != 0 && tokenSymbol_ == s.code; }
  [[noreturn]] void SyntaxError(int line);
  ExprNode* Checked(ExprNode* node, int line);

  ExprNode* ParseAssignment();
  ExprNode* ParseConditional();
  // Precedence levels of the binary operators, loosest first.
  enum : int { kOrLevel = 0, kAndLevel, kComparisonLevel, kAdditiveLevel, kMultiplicativeLevel };
  // The current token as a binary operator: its level and node code.
  bool BinaryOperator(int& level, int& code) const;
  // The binary operators of minLevel and tighter levels over unary operands.
  ExprNode* ParseBinary(int minLevel);
  ExprNode* ParseUnary();
  ExprNode* ParseIncrement();
  // What follows an operand's primary (taken): members, indexes and a
  // postfix increment.
  ExprNode* ParseOperandAfter(ExprNode* primary);
  // The same where one of them follows.
  ExprNode* ParseOperandTail(ExprNode* primary);
  // The members and indexes after a primary (taken).
  ExprNode* ParsePostfixAfter(ExprNode* primary);
  ExprNode* ParseGroup();
  ExprNode* ParsePrimary();
  ExprNode* ParseCommandLiteral();
  ExprNode* ParseListLiteral();
  ExprNode* ParseCall();
  ExprNode* RequireExpression(int line);
  // The leaves: shared in the parse's node memory when it has one.
  ExprNode* MakeVariable();
  ExprNode* MakeConstant(Variant&& value);
  // An integer token and what follows it read straight from a
  // TextScannerBase when it is a plain int ("12") or float ("0.5"); null,
  // with the scanner back at the integer, for everything else (the literal
  // parser reads those and reports their errors).
  ExprNode* ParsePlainNumber();
  // The constant of a plain int (int32_t) or float (double): the one
  // already shared in the parse's node memory, else a new one.
  template <typename Number>
  ExprNode* NumberConstant(Number number);
  // The token just peeked becomes the current one (Advance without the
  // peek).
  void TakeToken(int kind, std::string_view text);
  // Moves the scanner past the current token (a plain one read by
  // PeekPlain, or the one PeekView gave).
  void SkipCurrent();
  // The token after the current one (once skipped): a plain one read by
  // PeekPlain (plainEnd_ set), or what PeekView gives.
  int PeekNext(std::string_view& text);

  bool allowSingleQuoted_;
  // The current token's text: a view into the scanner's text (valid until
  // the next Advance), or into tokenBuffer_ for a scanner that only copies.
  std::string_view tokenText_;
  std::string tokenBuffer_;
  int tokenKind_ = 1;
  // The current token as a symbol code (0 when it is not a symbol).
  uint32_t tokenSymbol_ = 0;
  bool error_ = false;
  bool atEnd_ = false;
  int errorCode_ = kNoError;
  // The message of the report that aborted the parse. The text of an
  // expression that stopped early is a fixed one, made only when asked for:
  // every expression inside a statement stops early (at its ";").
  std::string errorText_;
  TextScanner* source_ = nullptr;
  // source_ when it is a TextScannerBase (its calls are not virtual).
  TextScannerBase* scannerBase_ = nullptr;
  ExprNodeMemory* memory_ = nullptr;
  // Where the current token ends when PeekPlain read it (the scanner's
  // cursor is still at its beginning); null when PeekView gave it.
  const char* plainEnd_ = nullptr;
  int nesting_ = 0;
  // The key of a shared leaf (storage reused).
  std::string leafKey_;
};

// True for the 19 words that read as literal values (true, false and the
// colour names) in an expression.
bool IsReservedExpressionWord(std::string_view word);
