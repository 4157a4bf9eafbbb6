// The expression parser: grammar, precedence, text forms and syntax errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ExprTestSupport.h"
#include "ValuesTestSupport.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "script/values/ExprNodes.h"
#include "script/values/ExpressionParser.h"

namespace {

const char kSintax[] = "Sintax Error";
const char kSintaxText[] = "スクリプト解析中に不正な処理を行いました";

// The tree's text form, or "ERROR(code)" after a syntax error.
std::string Tree(const std::string& text, int* code = nullptr) {
  platform::ClearRecordedBoxes();
  ExpressionParser parser(false);
  std::unique_ptr<ExprNode> root(parser.ParseText(text));
  if (code != nullptr) *code = parser.ErrorCode();
  if (!root) return "ERROR(" + std::to_string(parser.ErrorCode()) + ")";
  return root->ToString();
}

TEST(ExprParser, PrecedenceAndGrouping) {
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"1 - 2 - 3", "((1-2)-3)"},
      {"2 * 3 / 4", "((2*3)/4)"},
      {"1 + 2 * 3", "(1+(2*3))"},
      {"$a = $b = 1", "($a=($b=1))"},
      {"$a += 1", "($a+=1)"},
      {"-$x++", "(-($x++))"},
      {"!$a && $b", "((!$a)&&$b)"},
      {"-2", "(-2)"},
      {"- - 2", "(-(-2))"},
      {"++--$x", "(++(--$x))"},
      {"$a || $b && $c", "($a||($b&&$c))"},
      {"$a == $b || $c < $d", "(($a==$b)||($c<$d))"},
      {"$a && $b || $c && $d", "(($a&&$b)||($c&&$d))"},
      {"$a * $b + $c * $d - $e", "((($a*$b)+($c*$d))-$e)"},
      {"$a / $b / $c * $d", "((($a/$b)/$c)*$d)"},
      {"$a + $b < $c * $d || !$e", "((($a+$b)<($c*$d))||(!$e))"},
      {"$a < $b && $c >= $d + 1", "(($a<$b)&&($c>=($d+1)))"},
      {"$c ? 1 : ($d ? 2 : 3)", "($c?1:($d?2:3))"},
      {"$v[1][2].n", "$v[1][2].n"},
      {"$x-- - 1", "(($x--)-1)"},
      {"$a[0]++", "($a[0]++)"},
      {"$s.n++ * 2", "(($s.n++)*2)"},
      {"2 + $a--", "(2+($a--))"},
      {"$l.size()", "$l.size()"},
      {"$l.at(1, 2).x", "$l.at(1,2).x"},
      {"f()", "f()"},
      {"f(1, $a + 1)", "f(1,($a+1))"},
      {"@Name()", "@Name()"},
      {"@Cmd(b = 1, a = 2 + 3)", "@Cmd(a=(2+3),b=1)"},
      {"{}", "{}"},
      {"{1, {2}}", "{1,{2}}"},
      {"red", "RGBA(255,0,0,255)"},
      {"true", "true"},
      {"\"ab\"", "\"ab\""},
      {"1.5", "1.5"},
      {"50%", "50.0%"},
      {"#0f08", "RGBA(0,240,0,128)"},
      {"RGB(1, 2, 3)", "RGB(1,2,3)"},
      {"(((1)))", "1"},
      {"1 /* note */ + // rest\r\n 2", "(1+2)"},
  };
  for (const auto& c : cases) {
    int code = -1;
    EXPECT_EQ(Tree(c.text, &code), c.tree) << c.text;
    EXPECT_EQ(code, 0) << c.text;
  }
}

// Number literals: an integer, an integer "." digits (a float), either
// followed by "%" (a percent); blanks may stand between the parts. Digits
// with a leading zero or beyond the int range are a syntax error, as is a
// "." without digits after it. Also at the very end of the text and before
// a line end or a comment.
TEST(ExprParser, NumberLiterals) {
  const struct {
    const char* text;
    int32_t kind;  // TypeKind::None: a syntax error
    double value;
  } cases[] = {
      {"12", TypeKind::Int, 12},
      {"0", TypeKind::Int, 0},
      {"7\r\n", TypeKind::Int, 7},
      {"7 // seven", TypeKind::Int, 7},
      {"999999999", TypeKind::Int, 999999999},
      {"2147483647", TypeKind::Int, 2147483647.0},
      {"0.5", TypeKind::Float, 0.5},
      {"1.05", TypeKind::Float, 1.05},
      {"3 . 25", TypeKind::Float, 3.25},
      {"1000000000.5", TypeKind::Float, 1000000000.5},
      {"7%", TypeKind::Percent, 7},
      {"12.5%", TypeKind::Percent, 12.5},
      {"12.5 %", TypeKind::Percent, 12.5},
      {"007", TypeKind::None, 0},
      {"00.5", TypeKind::None, 0},
      {"2147483648", TypeKind::Int, -2147483648.0},  // 32-bit digits taken as signed
      {"4294967301", TypeKind::Int, 5},
      {"3000000000.5", TypeKind::Float, 3000000000.5},
      {"5.", TypeKind::None, 0},
      {"5.x", TypeKind::None, 0},
      {"5.\"x\"", TypeKind::None, 0},
      {"1e5", TypeKind::None, 0},
  };
  for (const auto& c : cases) {
    platform::ClearRecordedBoxes();
    ExpressionParser parser(false);
    std::unique_ptr<ExprNode> root(parser.ParseText(c.text));
    if (c.kind == TypeKind::None) {
      EXPECT_EQ(root, nullptr) << c.text;
      EXPECT_EQ(parser.ErrorCode(), ExpressionParser::kAborted) << c.text;
      continue;
    }
    ASSERT_NE(root, nullptr) << c.text;
    EXPECT_EQ(parser.ErrorCode(), 0) << c.text;
    const auto* constant = dynamic_cast<const ConstantExpr*>(root.get());
    ASSERT_NE(constant, nullptr) << c.text;
    EXPECT_EQ(constant->Value().Kind(), c.kind) << c.text;
    if (c.kind == TypeKind::Int) {
      EXPECT_EQ(constant->Value().IntValue(), static_cast<int32_t>(c.value)) << c.text;
    } else {
      EXPECT_DOUBLE_EQ(constant->Value().NumberValue(), c.value) << c.text;
    }
  }
  // What follows a number is read on as the expression's next token.
  EXPECT_EQ(Tree("2*3.5-1%"), "((2*3.5)-1.0%)");
  int code = -1;
  EXPECT_EQ(Tree("12 x", &code), "12");
  EXPECT_EQ(code, ExpressionParser::kStoppedEarly);
  EXPECT_EQ(Tree("0.5 ;", &code), "0.5");
  EXPECT_EQ(code, ExpressionParser::kStoppedEarly);
}

// Parsed into one node memory, every constant of one plain value is one
// node: the same int or float again gives the node made first; an int and a
// float of equal value, or two different values, stay apart. Also when the
// number ends the text and when a token follows it.
TEST(ExprParser, NumbersOfOneValueShareTheirNodeInNodeMemory) {
  static OperatorTable table;
  table.RegisterDefaults();
  ExprNodeMemory* memory = ExprNodeMemory::Create();
  std::vector<std::unique_ptr<ExprNode, ExprNodeDeleter>> roots;
  const char* const texts[] = {"2", "2 ;", "2.0", "2.0;", "3", "2", "2.0", "0.5", "0.50"};
  for (const char* text : texts) {
    const std::string source = text;
    FreeFormScanner scanner(source, true);
    scanner.SetOperatorTable(table);
    ExpressionParser parser(false);
    roots.emplace_back(parser.Parse(scanner, *memory));
    ASSERT_NE(roots.back(), nullptr) << text;
  }
  EXPECT_EQ(roots[0].get(), roots[1].get());
  EXPECT_EQ(roots[0].get(), roots[5].get());
  EXPECT_EQ(roots[2].get(), roots[3].get());
  EXPECT_EQ(roots[2].get(), roots[6].get());
  EXPECT_EQ(roots[7].get(), roots[8].get());  // 0.5 and 0.50: one value
  EXPECT_NE(roots[0].get(), roots[2].get());
  EXPECT_NE(roots[0].get(), roots[4].get());
  EXPECT_EQ(roots[0]->ToString(), "2");
  EXPECT_EQ(roots[4]->ToString(), "3");
  const auto* two = dynamic_cast<const ConstantExpr*>(roots[2].get());
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Value().Kind(), TypeKind::Float);
  roots.clear();
  memory->DropShare();
}

TEST(ExprParser, StopsBeforeWhatCannotContinue) {
  int code = -1;
  EXPECT_EQ(Tree("$a < $b < $c", &code), "($a<$b)");
  EXPECT_EQ(code, 2);
  // Nor after a looser operator that took the first comparison.
  EXPECT_EQ(Tree("$x && $a == $b != $c", &code), "($x&&($a==$b))");
  EXPECT_EQ(code, 2);
  EXPECT_EQ(Tree("$x || $y + $a <= $b > $c", &code), "($x||(($y+$a)<=$b))");
  EXPECT_EQ(code, 2);
  EXPECT_EQ(Tree("$c ? 1 : $d ? 2 : 3", &code), "($c?1:$d)");
  EXPECT_EQ(code, 2);
  EXPECT_EQ(Tree("1 2", &code), "1");
  EXPECT_EQ(code, 2);
  ExpressionParser parser(false);
  std::unique_ptr<ExprNode> root(parser.ParseText("1 2"));
  EXPECT_EQ(parser.GetErrorText(), "式を完全に解析できませんでした");
  EXPECT_TRUE(parser.HasError());
  // The same parser over a complete text: no error text is left over.
  std::string text = "left over";
  root.reset(parser.ParseText("1"));
  parser.CopyErrorText(text);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(parser.HasError());
}

// Expressions read one after another from one source, with tabs, line ends
// and comments among their tokens and numbers, words and symbols of one and
// more bytes: each gives its tree, and the source stands at the token after
// it, on its line, for whoever reads next (Skip, ExpectSymbol, ReadToken).
TEST(ExprParser, ExpressionsInARowLeaveTheSourceWhereTheirNextTokenIs) {
  static OperatorTable table;
  table.RegisterDefaults();
  const std::string text =
      "$a\t+\t12 * $bc ;\r\n"
      "$x >= 2.5 && $y/* c */!= 3 ,\r\n"
      "// line\r\n"
      "  $v[1] - 2 ; $w\r\n"
      "  + 7 )\r\n"
      "$z";
  FreeFormScanner scanner(text, true);
  scanner.SetOperatorTable(table);
  ExpressionParser parser(false);
  const struct {
    const char* tree;
    const char* next;  // the symbol read after it ("" for the end)
    int line;          // the line that symbol is on
  } steps[] = {
      {"($a+(12*$bc))", ";", 1},
      {"(($x>=2.5)&&($y!=3))", ",", 2},
      {"($v[1]-2)", ";", 4},
      {"($w+7)", ")", 5},
      {"$z", "", 6},
  };
  for (const auto& step : steps) {
    std::unique_ptr<ExprNode> root(parser.Parse(scanner));
    ASSERT_TRUE(root) << step.tree;
    EXPECT_EQ(root->ToString(), step.tree);
    if (step.next[0] == '\0') {
      EXPECT_TRUE(scanner.IsAtEnd());
      break;
    }
    EXPECT_TRUE(scanner.PeekIsSymbol(step.next)) << step.tree;
    EXPECT_EQ(scanner.ExpectSymbol(step.next), kScanOk) << step.tree;
    EXPECT_EQ(scanner.GetLine(), step.line) << step.tree;
  }
  // A symbol of two bytes, a quoted string and a word next: read as a
  // reader that never saw the parse reads them.
  const std::string more = "$a * 2 == 4 \"s\" word";
  FreeFormScanner second(more, true);
  second.SetOperatorTable(table);
  std::unique_ptr<ExprNode> root(parser.Parse(second));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->ToString(), "(($a*2)==4)");
  std::string t;
  EXPECT_EQ(second.ReadToken(t), kTokenString);
  EXPECT_EQ(t, "s");
  second.Skip();
  EXPECT_TRUE(second.IsAtEnd());
}

TEST(ExprParser, LeavesTheSourceAtTheNextToken) {
  static OperatorTable table;
  table.RegisterDefaults();
  const std::string text = "$x + 1 ; next";
  FreeFormScanner scanner(text, true);
  scanner.SetOperatorTable(table);
  ExpressionParser parser(false);
  std::unique_ptr<ExprNode> root(parser.Parse(scanner));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->ToString(), "($x+1)");
  std::string t;
  EXPECT_EQ(scanner.ReadToken(t), kTokenSymbol);
  EXPECT_EQ(t, ";");
  // The same parser parses again from there.
  std::unique_ptr<ExprNode> second(parser.Parse(scanner));
  EXPECT_FALSE(second);  // "next" on its own is a call without "("
}

TEST(ExprParser, SyntaxErrorsShowTheBoxAndGiveNoTree) {
  const struct {
    const char* text;
    int line;
    int file;
  } cases[] = {
      {"foo", 220, kSourceExpressionParser},
      {"Red", 220, kSourceExpressionParser},
      {"1 +", 131, kSourceLiteralParser},
      {"$", 210, kSourceExpressionParser},
      {"$1", 210, kSourceExpressionParser},
      {"f(1 2)", 221, kSourceExpressionParser},
      {"@", 230, kSourceExpressionParser},
      {"@Cmd", 231, kSourceExpressionParser},
      {"@Cmd(1 = 2)", 232, kSourceExpressionParser},
      {"@Cmd(a = 1, a = 2)", 233, kSourceExpressionParser},
      {"@Cmd(a 1)", 234, kSourceExpressionParser},
      {"@Cmd(a = 1; b = 2)", 235, kSourceExpressionParser},
      {"$a.", 240, kSourceExpressionParser},
      {"$a.f(1 2)", 241, kSourceExpressionParser},
      {"$a[1", 250, kSourceExpressionParser},
      {"(1", 251, kSourceExpressionParser},
      {"$c ? 1", 252, kSourceExpressionParser},
      {"{1 2}", 260, kSourceExpressionParser},
      {"1 + `", 201, kSourceExpressionParser},
      {"'a'", 102, kSourceLiteralParser},
  };
  for (const auto& c : cases) {
    int code = -1;
    EXPECT_EQ(Tree(c.text, &code), "ERROR(3)") << c.text;
    std::vector<std::string> boxes = platform::RecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.text;
    EXPECT_EQ(boxes[0], FatalBoxRecord(kSintax, kSintaxText, c.file, c.line)) << c.text;
  }
  ExpressionParser parser(false);
  std::unique_ptr<ExprNode> root(parser.ParseText("foo"));
  EXPECT_EQ(parser.GetErrorText(), "");
  EXPECT_EQ(parser.ErrorCode(), 3);
}

TEST(ExprParser, EmptyTextIsReportedOutsideTheParse) {
  platform::ClearRecordedBoxes();
  ExpressionParser parser(false);
  EXPECT_THROW(parser.ParseText(std::string()), CException_Internal);
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  ScriptEnvironment env(nullptr, nullptr);
  Expression e;
  EXPECT_THROW(env.CompileExpressionText(e, "", false), CException_Internal);
}

TEST(ExprParser, SingleQuotedStringsOnlyWhenAllowed) {
  ExpressionParser allowed(true);
  std::unique_ptr<ExprNode> root(allowed.ParseText("'abc' + \"d\""));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->ToString(), "(\"abc\"+\"d\")");
}

TEST(ExprParser, NodeKindsAndConstness) {
  const struct {
    const char* text;
    int kind;
    bool constant;
  } cases[] = {
      {"1", kExprConstant, true},     {"$a", kExprVariable, false},     {"$a[0]", kExprIndex, false},
      {"f()", kExprCall, false},      {"@C(a=1)", kExprCommandLiteral, true},
      {"@C(a=$x)", kExprCommandLiteral, false},
      {"{1,2}", kExprListLiteral, true}, {"{1,$x}", kExprListLiteral, false},
      {"$a.b", kExprMember, false},   {"$a.b()", kExprMethodCall, false},
      {"$a++", kExprIncrement, false}, {"-1", kExprUnary, true},
      {"$a = 1", kExprAssignment, false}, {"1 + 2", kExprBinary, true},
      {"true ? 1 : 2", kExprConditional, false},
  };
  for (const auto& c : cases) {
    ExpressionParser parser(false);
    std::unique_ptr<ExprNode> root(parser.ParseText(c.text));
    ASSERT_TRUE(root) << c.text;
    EXPECT_EQ(root->Kind(), c.kind) << c.text;
    EXPECT_EQ(root->IsConstant(), c.constant) << c.text;
  }
}

TEST(ExprParser, DeepNestingIsASyntaxErrorNotACrash) {
  std::string open(5000, '(');
  EXPECT_EQ(Tree(open + "1" + std::string(5000, ')')), "ERROR(3)");
  EXPECT_EQ(Tree(std::string(5000, '-') + "1"), "ERROR(3)");
  EXPECT_EQ(Tree(std::string(5000, '!') + "true"), "ERROR(3)");
  std::string index = "$v";
  for (int i = 0; i < 5000; ++i) index += "[0]";
  EXPECT_EQ(Tree(index), "ERROR(3)");
  // Ordinary nesting is well within the limits.
  std::string fine = "1";
  for (int i = 0; i < 300; ++i) fine += "+1";
  EXPECT_EQ(EvalText(fine), "301");
  EXPECT_EQ(EvalText(std::string(100, '(') + "2" + std::string(100, ')')), "2");
}

// The language has no limit on the length of an operator chain: a chain is
// walked by loops, so it parses, checks, evaluates, prints and is released
// however long it is; only nesting (parentheses, calls, prefixes) is limited.
TEST(ExprParser, LongOperatorChainsHaveNoLimit) {
  const int n = 20000;
  std::string sum = "1";
  for (int i = 2; i <= n; ++i) sum += " + " + std::to_string(i);
  EXPECT_EQ(EvalText(sum), std::to_string(static_cast<long long>(n) * (n + 1) / 2));

  // Mixed levels and kinds along one chain, left to right.
  std::string mixed = "0";
  for (int i = 0; i < n; ++i) mixed += (i % 2 == 0) ? " + 3 * 2" : " - 4";
  EXPECT_EQ(EvalText(mixed), std::to_string((n / 2) * 6 - (n / 2) * 4));
  std::string floats = "0.5";
  for (int i = 0; i < n; ++i) floats += " + 0.5";
  EXPECT_EQ(EvalText(floats), "10000.5");
  std::string all = "true", any = "false";
  for (int i = 0; i < n; ++i) {
    all += " && 1 < 2";
    any += " || 2 < 1";
  }
  EXPECT_EQ(EvalText(all), "true");
  EXPECT_EQ(EvalText(all + " && 2 < 1"), "false");
  EXPECT_EQ(EvalText(any), "false");
  EXPECT_EQ(EvalText(any + " || 1 < 2"), "true");
  std::string text = "\"a\"";
  for (int i = 0; i < 500; ++i) text += " + \"b\"";
  EXPECT_EQ(EvalText(text), "\"a" + std::string(500, 'b') + "\"");

  // The text form of a long chain is the recursive one.
  std::string five = "1";
  for (int i = 0; i < 40; ++i) five += "-1";
  std::string expected = std::string(40, '(') + "1";
  for (int i = 0; i < 40; ++i) expected += "-1)";
  EXPECT_EQ(Tree(five), expected);

  // A type fault deep in a long chain is still found.
  EXPECT_EQ(EvalText(sum + " + 1.0").rfind("COMPILE-FAIL", 0), 0u);
  // So is a constant zero divisor, and a run-time one.
  EXPECT_EQ(EvalText(sum + " / 0").rfind("COMPILE-FAIL", 0), 0u);
}

}  // namespace
