// The scenario compiler: pages and markers, labels, directives and base
// paths, includes (and the refused include cycle), message bodies and the
// block readers.

#include <initializer_list>

#include "ScenarioTestSupport.h"
#include "core/CrlfScanner.h"
#include "core/OperatorTable.h"
#include "scenario/ScenarioCommandTables.h"
#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioGraphicsCommands.h"

namespace {

// Ends each line with CR LF, the last one too, so L({"a", "b"}) gives "a\r\nb\r\n" and an empty
// list gives an empty string. Cases that need a file without a final line end pass a plain literal
// to CompileText instead. The tests then compare the listed entries of the compiled unit.
std::string L(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) out += std::string(line) + "\r\n";
  return out;
}

using V = std::vector<std::string>;

// White space, line comments and a block comment that runs over two lines add no entry, so the
// second text compiles to the same three entries as the empty one. The command inside the comment
// is not read.
TEST_F(ScenarioFixture, EmptyFileHasOnlyThePageMarkersAndThePageWaitCall) {
  ASSERT_TRUE(CompileText(""));
  EXPECT_EQ(Entries(), (V{"PageBegin 0", "FarCall PageWait", "PageEnd 0"}));
  ASSERT_TRUE(CompileText(L({"   ", "// @wait time=5", "/* a", "  b */", "\t// x"})));
  EXPECT_EQ(Entries(), (V{"PageBegin 0", "FarCall PageWait", "PageEnd 0"}));
  const auto* far = dynamic_cast<const FarCallNode*>(Unit().EntryAt(1)->GetInstruction());
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->Script().Text(), "SVGeneral/Script/AdventureSub.txt");
  const auto* begin = dynamic_cast<const PageBeginNode*>(Unit().EntryAt(0)->GetInstruction());
  ASSERT_NE(begin, nullptr);
  EXPECT_EQ(begin->FileNumber(), 100u);
  EXPECT_EQ(begin->File().Text(), "SC\\Main.txt");
  EXPECT_EQ(begin->Category(), 33);
}

// A label closes the open page and starts the next, even when the open page is still empty, as
// page 0 is here. The page wait call is added only where the file ends, so pages 0 and 1 close
// without it.
TEST_F(ScenarioFixture, IndentedCommandsAndLabelsStartPages) {
  ASSERT_TRUE(CompileText(L({"*start", "  @wait time=5", "\t*next", "@wait"})));
  EXPECT_EQ(Entries(), (V{"PageBegin 0", "PageEnd 0", "PageBegin 1", "Wait 5", "PageEnd 1", "PageBegin 2", "Wait 0",
                          "FarCall PageWait", "PageEnd 2"}));
  // A label stands for the index of its page's PageBegin entry. "start" opens page 1 behind the
  // two markers of page 0, so it is 2. Page 1 takes entries 2 to 4, so "next" is 5.
  EXPECT_EQ(Unit().FindLabel("start"), 2);
  EXPECT_EQ(Unit().FindLabel("next"), 5);
}

TEST_F(ScenarioFixture, IncludeTakesPagesOfItsOwnAndCarriesTheTopFile) {
  // Three labels bring the top file to page 3 before the include.
  ASSERT_TRUE(CompileText(L({"*a", "*b", "*c", "@wait time=1", "#include \"Sub.txt\"", "@wait time=2"}),
                          {{"Sub.txt", L({"@wait time=9"})}}));
  const V all = Entries();
  // The include closes page 3 without a page wait. The included file gets page 4 with a wait at
  // its own end, and the lines after the include go on in page 5.
  const V expected = {"PageBegin 0", "PageEnd 0", "PageBegin 1", "PageEnd 1", "PageBegin 2", "PageEnd 2",
                      "PageBegin 3", "Wait 1", "PageEnd 3", "PageBegin 4", "Wait 9", "FarCall PageWait",
                      "PageEnd 4", "PageBegin 5", "Wait 2", "FarCall PageWait", "PageEnd 5"};
  EXPECT_EQ(all, expected);
  for (int i = 0; i < Unit().EntryCount(); ++i) {
    // Begin and end markers share this base class, and entries of other classes give null and are
    // passed over. Page 4 comes from Sub.txt, yet its markers must name Main.txt as well.
    if (auto* m = dynamic_cast<const PageMarkerNode*>(Unit().EntryAt(i)->GetInstruction())) {
      EXPECT_EQ(m->File().Text(), "SC\\Main.txt");
      EXPECT_EQ(m->FileNumber(), 100u);
    }
  }
}

TEST_F(ScenarioFixture, BasePathsJoinTheTopFilesFolderAndOutliveTheInclude) {
  // The included file sets the back path; a back picture after the include
  // is found under it.
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "SC'").c_str()), 0);
  // The back command looks the picture up while compiling, so the pack must be there first. The
  // content "x" is enough because no picture is decoded at that point.
  WritePack("SC/Pic", {{"room.png", "x"}});
  ASSERT_TRUE(CompileText(L({"#include \"Sub.txt\"", "@back obj=\"room.png\", time=0"}),
                          {{"Sub.txt", L({"#base_path_back \"Pic\""})}}))
      << ::testing::PrintToString(RecordedCodes());
  // The included file holds nothing but a directive and still makes a page of its own, page 1.
  // That puts the back picture at entry 6, after two entries of page 0, three of page 1 and the
  // PageBegin of page 2.
  EXPECT_EQ(Entries(), (V{"PageBegin 0", "PageEnd 0", "PageBegin 1", "FarCall PageWait", "PageEnd 1", "PageBegin 2",
                          "Back \"" + Path("SC\\Pic\\room.png").String() + "\" \"Center\" \"Middle\" \"Default\" \"Default\"",
                          "FarCall PageWait", "PageEnd 2"}));
  const auto* back = dynamic_cast<const BackNode*>(Unit().EntryAt(6)->GetInstruction());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Obj().Text(), Path("SC\\Pic\\room.png").String());
}

TEST_F(ScenarioFixture, UnknownDirectivesArePassedOverAndTheirRestIsALine) {
  // Only the unknown name is consumed. What follows it is read as a line of its own, so the
  // command runs here, while the quoted text below is refused as text outside a body.
  ASSERT_TRUE(CompileText(L({"#nothing", "#nothing @wait time=3"})));
  EXPECT_EQ(Body(), (V{"Wait 3"}));
  EXPECT_FALSE(CompileText(L({"#nothing \"x\""})));
  EXPECT_EQ(RecordedCodes(), (Codes{"80096-190"}));
}

TEST_F(ScenarioFixture, ActionBlockEndsBeforeACommandLine) {
  // The empty line does not end the block, but the "@" line does and is left for the line loop.
  // The closing WaitDecor and ActionEnd therefore come before Wait 7. The move gives no time and
  // no y, so 500 and "Intact" are the defaults.
  ASSERT_TRUE(CompileText(L({"@action", "", "-move name=\"a\", x=5", "@wait time=7"})));
  EXPECT_EQ(Body(), (V{"UiCall ActionBegin", "@Space/a Move 500 5 \"Intact\" abs Linear", "WaitDecor Space 1",
                       "UiCall ActionEnd", "Wait 7"}));
}

TEST_F(ScenarioFixture, ActionAndFlipBlocksAtTheEndOfTheFile) {
  // There is no line end after the command, so the end of the text itself must close the block.
  ASSERT_TRUE(CompileText("@action"));
  EXPECT_EQ(Body(), (V{"UiCall ActionBegin", "WaitDecor Space 1", "UiCall ActionEnd"}));
  ASSERT_TRUE(CompileText(L({"@flip"})));
  EXPECT_EQ(Body(), (V{"FlipBegin", "FlipEnd Fade 500 Linear"}));
}

// The message body reader, run directly (its commands come with the rest of
// the scenario engine).
struct BodyCase {
  const char* text;
  const char* expected;  // null: refused
  // The one box expected when the text is refused, and null when it is read.
  const char* code;
};

TEST(ScenarioMessageBody, ReadsLinesUpToTheBackslashLine) {
  // Lines are joined with <BR> and lose their leading blanks, but a "//" after text stays part of
  // it. A line that is empty or only a comment is refused. "#" may start a line of text, while
  // "@", "-", "*" and "[" may not, each with its own code. The end of the text closes a body just
  // as the backslash line does, and a body without lines is refused.
  const BodyCase cases[] = {
      {"a\r\n  b // c\r\n\\ rest\r\n@x\r\n", "a<BR>b // c", nullptr},
      {"#not a directive\r\n\\\r\n", "#not a directive", nullptr},
      {"last line at the end", "last line at the end", nullptr},
      {"a\r\n\r\n\\\r\n", nullptr, "80096-634"},
      {"a\r\n// only a comment\r\n", nullptr, "80096-634"},
      {"a\r\n@wait\r\n", nullptr, "80096-635"},
      {"a\r\n-x\r\n", nullptr, "80096-636"},
      {"a\r\n*x\r\n", nullptr, "80096-637"},
      {"a\r\n[x\r\n", nullptr, "80096-638"},
      {"\\\r\n", nullptr, "80096-663"},
      {"", nullptr, "80096-663"},
  };
  OperatorTable table;
  table.RegisterDefaults();
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.text);
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    const std::string text = c.text;
    CrlfScanner scanner(text, true);
    scanner.SetOperatorTable(table);
    ScenarioParseContext context;
    std::string body;
    bool refused = false;
    // A refusal arrives as an exception after its box was recorded. Noting it in a flag lets one
    // call serve both kinds of row.
    try {
      body = context.ReadMessageText(scanner);
    } catch (CException&) {
      refused = true;
    }
    if (c.expected != nullptr) {
      EXPECT_FALSE(refused);
      EXPECT_EQ(body, c.expected);
    } else {
      EXPECT_TRUE(refused);
      EXPECT_EQ(RecordedCodes(), (Codes{c.code}));
    }
  }
  // After the "\" line the scanner stands on the next line.
  const std::string text = "a\r\n\\\r\n@x\r\n";
  CrlfScanner scanner(text, true);
  scanner.SetOperatorTable(table);
  ScenarioParseContext context;
  EXPECT_EQ(context.ReadMessageText(scanner), "a");
  // The backslash line is consumed with its line end and nothing more, so the command after the
  // body can still be read.
  EXPECT_EQ(*scanner.Cursor(), '@');
}

TEST(ScenarioTables, HoldEveryNameOfTheFourContexts) {
  // The sizes count refused names too, so adding or removing a name in a table means changing the
  // number here.
  EXPECT_EQ(ScenarioCommandNames(kScenarioTopLevel).size(), 42u);
  EXPECT_EQ(ScenarioCommandNames(kScenarioBlock).size(), 8u);
  EXPECT_EQ(ScenarioCommandNames(kScenarioAction).size(), 51u);
  EXPECT_EQ(ScenarioCommandNames(kScenarioFlip).size(), 47u);
  // Known but refused, and known with a handler.
  EXPECT_TRUE(FindScenarioCommand(kScenarioTopLevel, "call")->refused);
  EXPECT_TRUE(FindScenarioCommand(kScenarioBlock, "oselect")->refused);
  EXPECT_FALSE(FindScenarioCommand(kScenarioAction, "wait_action")->refused);
  // Null means the name is unknown in that context, while an entry with refused set means it is
  // known but not allowed there. The two lead to different boxes: "-balloon" gives 80096-578 in an
  // action block and 80096-616 in a flip block.
  EXPECT_EQ(FindScenarioCommand(kScenarioAction, "balloon"), nullptr);
  EXPECT_TRUE(FindScenarioCommand(kScenarioFlip, "balloon")->refused);
  EXPECT_EQ(FindScenarioCommand(kScenarioAction, "node")->handler, FindScenarioCommand(kScenarioTopLevel, "node")->handler);
}

TEST_F(ScenarioFixture, InstalledHandlersOfTheRestOfTheEngineAreCalled) {
  // A static can be used in the lambda without a capture, and a lambda without captures converts
  // to the plain function pointer the table stores.
  static int calls = 0;
  RegisterScenarioCommands();
  // Kept so that the handler can be put back, since the table is shared with the tests that run
  // later.
  const ScenarioCommandHandler own = FindScenarioCommand(kScenarioTopLevel, "trace")->handler;
  InstallScenarioCommand(kScenarioTopLevel, "trace", [](ScenarioParseContext& c, const CommandValue&, ScriptFunction&) {
    ++calls;
    (void)c;
  });
  // The result is only stored here and asserted after the old handler is back. A failing ASSERT
  // leaves the test at once and would otherwise leave the counting handler in the table.
  const bool compiled = CompileText(L({"@trace"}));
  InstallScenarioCommand(kScenarioTopLevel, "trace", own);
  ASSERT_TRUE(compiled);
  EXPECT_EQ(calls, 1);
}

}  // namespace
