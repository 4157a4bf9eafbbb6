// Episode files: the element list with its distances, the base path, the
// file's loading and every syntax error of the reader (source file 80134).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Path.h"
#include "episode_support.h"
#include "game/episode/EpisodeParser.h"

namespace {

// One element in a few letters: S(label:KIND), C<skip>, J<offset>, E, O,
// T(name).
std::string Describe(const EpisodeElementList& list) {
  std::string out;
  for (const auto& e : list) {
    if (!out.empty()) out += " ";
    // Kind() picks the class for the static_casts, which are not checked at run time, so a case
    // must name the class that belongs to its constant.
    switch (e->Kind()) {
      case kEpisodeScene:
        out += "S(" + e->Name() + ":" + static_cast<const SceneElement&>(*e).SceneKind() + ")";
        break;
      case kEpisodeCondition:
        out += "C" + std::to_string(static_cast<const ConditionElement&>(*e).SkipCount());
        break;
      case kEpisodeJump:
        out += "J" + std::to_string(static_cast<const JumpElement&>(*e).Offset());
        break;
      case kEpisodeEnd: out += "E"; break;
      case kEpisodeOperate: out += "O"; break;
      case kEpisodeTitle:
        out += "T(" + static_cast<const EpisodeTitleElement&>(*e).EpisodeName() + ")";
        break;
      // A kind without a letter shows as its number, so an unexpected element makes the comparison
      // fail instead of vanishing from the text.
      default: out += "?" + std::to_string(e->Kind());
    }
  }
  return out;
}

class EpisodeParserTest : public EpisodeTest {
 protected:
  // The text's elements; base_ gets the base path the file leaves.
  EpisodeElementList Parse(const std::string& text) { return ParseText(text, &base_); }
  std::string Flow(const std::string& statements) { return Describe(ParseStatements(statements)); }

  std::string base_;
};

// C and J numbers count from the element after them. A false condition passes over that many; a
// jump adds its offset to the next index. In "C2 S(a:QZR) J1 S(b:QZR)" a false condition at 0 goes
// to 1 + 2 = 3, the else scene, and the jump at 2 goes to 3 + 1 = 4, the end. In "C1 J-2" the jump
// at 1 goes to 2 - 2 = 0, where the condition is tested again. An empty else adds no jump.
TEST_F(EpisodeParserTest, ControlStatementsBecomeSkipsAndJumps) {
  const struct {
    const char* statements;
    const char* elements;
  } cases[] = {
      {"if ($f) [a]QZR(); else [b]QZR();", "C2 S(a:QZR) J1 S(b:QZR)"},
      {"if ($f) [a]QZR();", "C1 S(a:QZR)"},
      {"if ($f) {}", "C0"},
      {"if ($f) [a]QZR(); else {}", "C1 S(a:QZR)"},
      {"if ($f) {} else [b]QZR();", "C1 J1 S(b:QZR)"},
      {"while ($f) {}", "C1 J-2"},
      {"while ($f) { [a]QZR(); [b]ADV_MSG(); }", "C3 S(a:QZR) S(b:ADV_MSG) J-4"},
      // The else belongs to the inner if.
      {"if ($f) if ($g) [a]QZR(); else [b]QZR();", "C4 C2 S(a:QZR) J1 S(b:QZR)"},
      {"if ($f) { if ($g) [a]QZR(); } else [b]QZR();", "C3 C1 S(a:QZR) J1 S(b:QZR)"},
      {"while ($f) if ($g) [a]QZR(); else end;", "C5 C2 S(a:QZR) J1 E J-6"},
      {"{ [a]QZR(); { [b]QZR(); } } operate $n = $n + 1; end; episode \"Ep1\";", "S(a:QZR) S(b:QZR) O E T(Ep1)"},
      {"[]ADV_QZR(script = \"a.txt\", call = @Go(), auto_fade = true, scene = 3);", "S(:ADV_QZR)"},
      {"[開始]System(order = @InitializePlayData());", "S(開始:System)"},
      // Kinds and names are checked when the scene runs, not here.
      {"[x]Movie(whatever = 1);", "S(x:Movie)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    EXPECT_EQ(Flow(c.statements), c.elements);
  }
  // None of the texts may raise an error box, so one check after the loop covers the whole table.
  ExpectBoxes({});
}

TEST_F(EpisodeParserTest, DeclarationsJoinOneListAndCommentsAreBlank) {
  EXPECT_EQ(Describe(Parse("")), "");
  EXPECT_EQ(Describe(Parse("// only a comment\r\n/* and\r\n a block */\r\n")), "");
  // Declaration names and borders leave no trace in the list: the empty B adds nothing, and C's
  // scene follows A's directly.
  EXPECT_EQ(Describe(Parse("scene A() { [a]QZR(); }\r\nscene B() { } scene C() { [c]QZR(); // x\r\n }")),
            "S(a:QZR) S(c:QZR)");
  const EpisodeElementList list = Parse("scene A() { [a]QZR(script = \"s.txt\", skip = $f); }");
  // The list stays in a local variable because scene refers to an element that the list owns.
  const auto& scene = static_cast<const SceneElement&>(*list.at(0));
  ASSERT_EQ(scene.Args().ParamCount(), 2);
  EXPECT_EQ(scene.Args().ParamAt(0)->Name(), "script");
  EXPECT_EQ(scene.Args().ParamAt(1)->Name(), "skip");
}

TEST_F(EpisodeParserTest, TheLastBasePathHoldsForTheWholeFile) {
  Parse("scene A() { [a]QZR(); }");
  EXPECT_EQ(base_, "SVScript\\SC\\");
  // The second directive stands after the scene and still decides the path. It is joined to the
  // default folder, not to "first", so the directives replace each other rather than add up.
  Parse("#base_path \"first\"\r\nscene A() { [a]QZR(); }\r\n#base_path \"../second\"\r\n");
  EXPECT_EQ(base_, CombinePath("SVScript\\SC\\", "../second"));
  EXPECT_NE(base_, CombinePath("SVScript\\SC\\", "first"));
}

TEST_F(EpisodeParserTest, ClonesOwnTheirElements) {
  EpisodeElementList list = Parse("scene A() { if ($f) [a]QZR(); else end; operate $n = 2; episode \"Ep1\"; }");
  EpisodeElementList copy = CloneEpisodeElements(list);
  ASSERT_EQ(copy.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) EXPECT_NE(copy[i].get(), list[i].get());
  list.clear();  // the copy lives on alone
  EXPECT_EQ(Describe(copy), "C2 S(a:QZR) J1 E O T(Ep1)");
  // The result is an index into the flat list: the condition is element 0 and the scene element 1.
  // A label that is not there, the empty one included, gives -1.
  EXPECT_EQ(FindEpisodeScene(copy, "a"), 1);
  EXPECT_EQ(FindEpisodeScene(copy, ""), -1);
  EXPECT_EQ(FindEpisodeScene(copy, "b"), -1);
}

// Each text breaks one rule of the reader, and the box has to carry the constant of the place that
// refused it. These are line numbers of the reader's source, not of the script text, so mistakes
// that look alike are told apart, such as a missing "(" after a declaration's name and after a
// scene's kind.
TEST_F(EpisodeParserTest, EverySyntaxErrorEndsWithItsLine) {
  namespace L = episode_line;
  const struct {
    const char* text;
    int32_t line;
    bool literalBox = false;  // the literal reader refuses the value first, with its own box
  } cases[] = {
      {"`", L::kBadCharacter},
      {"scene (", L::kSceneNoName},
      {"scene A {", L::kSceneNoOpenParen},
      {"scene A ( {", L::kSceneNoCloseParen},
      {"scene A ( ) [", L::kSceneNoOpenBrace},
      {"episode \"Ep1\";", L::kTopUnknownWord},
      {"#base_path 12", L::kBasePathNoString},
      {"#base_path \"\"", L::kBasePathEmpty},
      {"#path \"a\"", L::kHashNotBasePath},
      {"{ }", L::kTopUnknownSymbol},
      {"\"text\"", L::kTopOtherToken},
      {"12", L::kTopOtherToken},
      {"scene A() {", L::kBlockUnclosed},
      {"scene A() { [a]QZR();", L::kBlockUnclosed},
      {"scene A() { while ($f)", L::kBlockUnclosed},
      {"scene A() { episode Ep1; }", L::kEpisodeNoString},
      {"scene A() { episode \"Nope\"; }", L::kEpisodeUnknown},
      {"scene A() { scene; }", L::kStatementUnknownWord},
      {"scene A() { else; }", L::kStatementUnknownWord},
      {"scene A() { ; }", L::kStatementSemicolon},
      {"scene A() { , }", L::kStatementComma},
      {"scene A() { ( }", L::kStatementSymbol},
      {"scene A() { if ($f) }", L::kStatementSymbol},
      {"scene A() { \"x\" }", L::kStatementOtherToken},
      {"scene A() { 7 }", L::kStatementOtherToken},
      {"scene A() { [1]QZR(); }", L::kSceneLabelNotWord},
      {"scene A() { [a b]QZR(); }", L::kSceneLabelNoBracket},
      {"scene A() { [a]\"QZR\"(); }", L::kSceneKindNotWord},
      {"scene A() { [a]QZR() }", L::kNoSemicolon},
      {"scene A() { end }", L::kNoSemicolon},
      {"scene A() { operate $n = 1 }", L::kNoSemicolon},
      {"scene A() { episode \"Ep1\" }", L::kNoSemicolon},
      {"scene A() { [a]QZR; }", L::kParamsNoOpenParen},
      {"scene A() { [a]QZR(", L::kParamsNothingAfterParen},
      {"scene A() { [a]QZR(1 = 2); }", L::kParamNameNotWord},
      {"scene A() { [a]QZR(x = 1,", L::kParamNameAtEnd},
      {"scene A() { [a]QZR(x 1); }", L::kParamNoEquals},
      {"scene A() { [a]QZR(x = ); }", L::kParamValue, true},
      {"scene A() { [a]QZR(x = 1", L::kParamNoSymbolAfterValue},
      {"scene A() { [a]QZR(x = 1 \"s\"); }", L::kParamNoSymbolAfterValue},
      {"scene A() { [a]QZR(x = 1;); }", L::kParamSemicolon},
      {"scene A() { [a]QZR(x = 1 ]; }", L::kParamBadSymbol},
      {"scene A() { if $f [a]QZR(); }", L::kConditionNoOpenParen},
      {"scene A() { if ($n) [a]QZR(); }", L::kConditionNotBool},
      {"scene A() { while (1) {} }", L::kConditionNotBool},
      {"scene A() { if ($f end; }", L::kConditionNoCloseParen},
      {"scene A() { if () end; }", L::kExpression, true},
      {"scene A() { operate ; }", L::kExpression, true},
      {"scene A() { operate $missing = 1; }", L::kExpression},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Boxes pile up over the rows, so the old ones go before each parse.
    ClearBoxes();
    EXPECT_TRUE(Fails([&] { Parse(c.text); }));
        // A missing value is met first by the literal reader and then by the parser, so two boxes
        // are expected in that order.
        if (c.literalBox) {
      ExpectBoxes({{"Sintax Error", 20119, 0}, {"Sintax Error", kSourceEpisode, c.line}});
    } else {
      ExpectBoxes({{"Sintax Error", kSourceEpisode, c.line}});
    }
  }
}

TEST_F(EpisodeParserTest, NestingHasALimit) {
  const auto nested = [](int depth) {
    // The braces are balanced at every depth, so only the depth can make the parse fail.
    return "scene A() { " + std::string(static_cast<size_t>(depth), '{') + std::string(static_cast<size_t>(depth), '}') + " }";
  };
  EXPECT_EQ(Describe(Parse(nested(255))), "");  // the declaration's block and 255 more
  // With the declaration's own block this makes 257 open blocks; 1 + 255 = 256 is the deepest that
  // passes.
  EXPECT_TRUE(Fails([&] { Parse(nested(256)); }));
  ExpectBoxes({{"Sintax Error", kSourceEpisode, episode_line::kNestedTooDeep}});
}

TEST_F(EpisodeParserTest, LoadsTheFileFromItsPack) {
  Put("SVScript/SC/Main.txt", "#base_path \"../Scene\"\r\nscene Main() {\r\n  [s1]ADV_MSG(script = \"s1.txt\");\r\n}\r\n");
  WritePacks();
  ScriptEnvironment env(&variables_, nullptr);
  EpisodeFile file;
  // A leftover element: if the load appended instead of replacing, the description below would
  // begin with "E".
  file.elements.push_back(std::make_unique<EndElement>());  // emptied first
  LoadEpisodeFile(Path("SVScript\\SC\\Main.txt"), env, &tables_, file);
  EXPECT_EQ(Describe(file.elements), "S(s1:ADV_MSG)");
  // baseFolder keeps the script's own folder with a closing backslash, whatever the directive
  // says; only basePath follows "../Scene".
  EXPECT_EQ(file.baseFolder, Path("SVScript\\SC\\Main.txt").GetDirectory() + "\\");
  EXPECT_EQ(file.basePath, CombinePath(file.baseFolder, "../Scene"));

  ClearBoxes();
  EXPECT_TRUE(Fails([&] { LoadEpisodeFile(Path("SVScript\\SC\\Gone.txt"), env, &tables_, file); }));
  ExpectBoxes({{"Load Error", kSourceEpisode, episode_line::kOpenFailed}});
}

}  // namespace
