// The small commands (System, Draw, text, Trace, FlipDirection, focus and
// control groups) through the compiler: what each appends.
#include "commands/CommandHandlers.h"
#include "commands_support.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/ScriptNodes.h"

using cmdtest::CompileMotion;
using cmdtest::EntriesOf;
using cmdtest::EntryInstruction;
using cmdtest::TakeBoxes;

namespace {

// Each entry is written as the target, an arrow and the class id. Text and flip commands put their
// target before the arrow, while Focus leaves that part empty even when "to" is given. Trace
// compiles but appends nothing.
TEST(SystemCommands, EachAppendsItsEntry) {
  struct Case {
    const char* statement;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"System(order = @Title());", {"->30013"}},
      {"Draw();", {"->30004"}},
      {"TextAdd(to = \"T\", text = \"a\");", {"T->50020"}},
      {"TextClear(to = \"T\");", {"T->50021"}},
      {"Trace(text = \"here\", sound = \"Beep\");", {}},
      {"FlipDirection(to = \"P\", flip_h = true);", {"P->50015"}},
      {"Focus(to = \"Menu/Ok\");", {"->30035"}},
      {"Focus();", {"->30035"}},
      {"SetControlGroup(group = \"G\");", {"->30039"}},
      {"PushControlGroup(group = \"G\");", {"->30040"}},
      {"PopControlGroup();", {"->30041"}},
  };
  for (const Case& c : cases) {
    ProgramModule m;
    ASSERT_TRUE(CompileMotion(c.statement, m)) << c.statement;
    EXPECT_EQ(EntriesOf(m), c.entries) << c.statement;
  }
  ProgramModule text;
  ASSERT_TRUE(CompileMotion("TextAdd(to = \"T\", text = \"a\", id = \"k\");", text));
  // The entry holds the operation itself, with no node around it as the sound commands have, so
  // the cast goes straight to TextAddOperation.
  auto* add = dynamic_cast<TextAddOperation*>(EntryInstruction(text, 0));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->Text(), "a");
  EXPECT_EQ(add->Id(), "k");
  EXPECT_EQ(add->Category(), 16);
  ProgramModule clear;
  ASSERT_TRUE(CompileMotion("TextClear(to = \"T\");", clear));
  EXPECT_EQ(EntryInstruction(clear, 0)->Category(), 16);
  // Two kinds of refusal: a number where a string is expected (Trace, Focus), and a parameter the
  // command does not know (Draw, PopControlGroup). The boxes are emptied each time so that no
  // report reaches a later test.
  for (const char* statement : {"Trace(text = 3);", "Draw(now = true);", "Focus(to = 1);", "PopControlGroup(group = \"G\");"}) {
    ProgramModule m;
    EXPECT_FALSE(CompileMotion(statement, m)) << statement;
    TakeBoxes();
  }
}

}  // namespace
