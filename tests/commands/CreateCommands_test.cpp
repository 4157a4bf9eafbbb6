// The Create commands of the command library through the compiler: the
// common sequence and its finisher, the node, the scriptable decors and the
// controls, check-only mode and the run-time attach.
#include "commands/CreateCommands.h"

#include "commands/CommandHandlers.h"
#include "commands/Movers.h"
#include "commands/PropertyOperations.h"
#include "commands/TreeOperations.h"
#include "commands_support.h"
#include "decor/Button.h"
#include "decor/Edit.h"
#include "decor/ObjectDecor.h"
#include "decor/Slider.h"
#include "script/vm/compiler/ScriptCompiler.h"

using cmdtest::CompileMotion;
using cmdtest::EntriesOf;
using cmdtest::EntryInstruction;
using cmdtest::HasReport;
using cmdtest::TakeBoxes;

namespace {

// Looks at entry 0 alone, so the create command must be the first statement and must be built at
// compile time. In a script that opens with a declaration, or whose create command is deferred,
// entry 0 is no insert and the result is null.
const Decor* PrototypeOf(ProgramModule& m) {
  auto* insert = dynamic_cast<InsertChildOperation*>(EntryInstruction(m, 0));
  return insert == nullptr ? nullptr : insert->GetPrototype();
}

// Leaving the common arguments out and spelling out their defaults must give the same result: a
// single insert and no operation for position, scale, opacity or the rest. The checks on the
// prototype therefore run on both forms.
TEST(CreateCommands, NodeWithDefaultsAppendsOnlyTheInsert) {
  for (const char* statement :
       {"CreateNode(name = \"A\");",
        "CreateNode(name = \"A\", x = 0, y = 0, ox = 0, oy = 0, sx = 100%, sy = 100%, alpha = 100%, angle = 0, "
        "tempo = 100%, propagation = true, follow = true, hit = \"Detail\");"}) {
    ProgramModule m;
    ASSERT_TRUE(CompileMotion(statement, m)) << statement;
    EXPECT_EQ(EntriesOf(m), std::vector<std::string>({"->40000"})) << statement;
    auto* insert = dynamic_cast<InsertChildOperation*>(EntryInstruction(m, 0));
    ASSERT_NE(insert, nullptr);
    // The name is carried by the insert itself, which has no target of its own: its entry is
    // "->40000".
    EXPECT_EQ(insert->GetChildName(), "A");
    const Decor* p = insert->GetPrototype();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(const_cast<Decor*>(p)->GetTypeId(), 1000);
    EXPECT_TRUE(p->FollowsTempo());
    EXPECT_TRUE(p->HasAllTransformFlags());
    // Hit mode 4 is "Detail", and the first statement shows that it is also the default. "Rect"
    // gives 2 in FollowPropagationAndHitSetThePrototype.
    EXPECT_EQ(const_cast<Decor*>(p)->GetHitMode(), 4);
    EXPECT_EQ(p->GetOwnerMode(), 500);
  }
}

// The insert comes first and the operations after it address the new child by name, so they need
// it to exist already. Their order is fixed, whatever the order of the arguments: origin, move,
// zoom, rotate, opacity, tempo. With "x = 10, ox = 5" the origin 40019 still precedes the move
// 40003.
TEST(CreateCommands, CommonValuesBecomeOperationsInTheirOrder) {
  struct Case {
    const char* args;
    std::vector<std::string> entries;
  };
  // An argument adds an operation when it differs from its default in kind or in value. So sy =
  // 100 appends a zoom because the default is 100 %, not the integer 100, and alpha = "Intact"
  // appends an opacity operation as well. Either of x and y, or of sx and sy, is enough for the
  // one operation they share.
  const Case cases[] = {
      {"x = 10", {"->40000", "A->40003"}},
      {"x = 10, ox = 5", {"->40000", "A->40019", "A->40003"}},
      {"ox = 1, x = 1, sx = 50%, angle = 30, alpha = 50%, tempo = 200%",
       {"->40000", "A->40019", "A->40003", "A->40009", "A->40010", "A->40013", "A->40020"}},
      // The integer 0 is the default; the real 0 and 0 % are not.
      {"x = 0.0", {"->40000", "A->40003"}},
      {"y = 0%", {"->40000", "A->40003"}},
      {"angle = 0.0", {"->40000", "A->40010"}},
      {"sy = 100", {"->40000", "A->40009"}},
      {"alpha = \"Intact\"", {"->40000", "A->40013"}},
      {"oy = \"Middle\"", {"->40000", "A->40019"}},
  };
  for (const Case& c : cases) {
    ProgramModule m;
    const std::string statement = std::string("CreateNode(name = \"A\", ") + c.args + ");";
    ASSERT_TRUE(CompileMotion(statement, m)) << statement;
    EXPECT_EQ(EntriesOf(m), c.entries) << statement;
  }
  ProgramModule m;
  ASSERT_TRUE(CompileMotion("CreateNode(name = \"A\", ox = 1, x = 1, sx = 50%, angle = 30, alpha = 50%, tempo = 200%);",
                            m));
  // With all six operations present the indices follow the fixed order: 1 origin, 2 move, 3 zoom,
  // 4 rotate, 5 opacity, 6 tempo.
  auto* origin = dynamic_cast<SetOriginOperation*>(EntryInstruction(m, 1));
  ASSERT_NE(origin, nullptr);
  EXPECT_FALSE(origin->Save());
  auto* move = dynamic_cast<MoveOperation*>(EntryInstruction(m, 2));
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->X().IntValue(), 1);
  // The omitted y reaches the move as the integer 0, the default of the create command. A plain
  // Move without y passes "Intact" instead, so the two commands can't share their defaults.
  EXPECT_EQ(move->Y().IntValue(), 0);
  EXPECT_FALSE(move->RelativeX());
  EXPECT_FALSE(move->All());
  auto* tempo = dynamic_cast<TempoOperation*>(EntryInstruction(m, 6));
  ASSERT_NE(tempo, nullptr);
  // The tempo is held as a factor: 200% becomes 2.0.
  EXPECT_DOUBLE_EQ(tempo->Tempo(), 2.0);
  EXPECT_FALSE(tempo->Relative());
}

// These three arguments are written into the prototype that the insert holds and append nothing,
// which is why the entry count must stay 1 even though none of them has its default value.
TEST(CreateCommands, FollowPropagationAndHitSetThePrototype) {
  ProgramModule m;
  ASSERT_TRUE(
      CompileMotion("CreateNode(name = \"A\", follow = \"NoTempo\", propagation = false, hit = \"Rect\");", m));
  const Decor* p = PrototypeOf(m);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->FollowsTempo());
  EXPECT_FALSE(p->HasAllTransformFlags());
  EXPECT_EQ(const_cast<Decor*>(p)->GetHitMode(), 2);
  EXPECT_EQ(EntriesOf(m).size(), 1u);
}

// A refused common value stops compilation, and the first box shown must be a "Sintax Error". For
// cases with a line of 0 the source number isn't compared either.
TEST(CreateCommands, RefusedCommonValues) {
  struct Case {
    const char* statement;
    int source;
    int line;  // 0: any "Sintax Error"
  };
  // The accepted values are narrow. follow takes true or "NoTempo" but refuses false, and
  // propagation refuses the string "true" and the number 1. Case counts, as "rect" fails where
  // "Rect" compiles. "Middle" is good for oy but not for x, alpha wants a percentage rather than
  // 5, and a name may not hold the * that Delete accepts as a pattern.
  const Case cases[] = {
      {"CreateNode(x = 10);", 20508, 120},
      {"CreateNode(name = \"A\", follow = false);", 20508, 175},
      {"CreateNode(name = \"A\", follow = \"Tempo\");", 20508, 175},
      {"CreateNode(name = \"A\", follow = 1);", 20508, 175},
      {"CreateNode(name = \"A\", propagation = \"true\");", 20508, 160},
      {"CreateNode(name = \"A\", propagation = 1);", 20508, 160},
      {"CreateNode(name = \"A\", hit = \"rect\");", 20508, 190},
      {"CreateNode(name = \"A\", x = \"Middle\");", 0, 0},
      {"CreateNode(name = \"A\", alpha = 5);", 0, 0},
      {"CreateNode(name = \"A\", width = 5);", 0, 0},
      {"CreateNode(name = \"A*\");", 0, 0},
  };
  for (const Case& c : cases) {
    ProgramModule m;
    EXPECT_FALSE(CompileMotion(c.statement, m)) << c.statement;
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_FALSE(boxes.empty()) << c.statement;
    EXPECT_EQ(boxes.front().rfind("Sorvane - Sintax Error|", 0), 0u) << c.statement << " " << boxes.front();
    if (c.line != 0) {
      EXPECT_TRUE(HasReport(boxes, "Sintax Error", c.source, c.line)) << c.statement;
    }
  }
}

// The command compiles to nothing at all. It needs no name and ignores unknown arguments and odd
// values without a box, unlike CreateNode, which refuses a missing name and the unknown argument
// width.
TEST(CreateCommands, ScrollBarCreatesNothing) {
  for (const char* statement : {"CreateScrollBar();", "CreateScrollBar(name = \"S\", anything = 3, x = \"?\");"}) {
    ProgramModule m;
    ASSERT_TRUE(CompileMotion(statement, m)) << statement;
    EXPECT_TRUE(EntriesOf(m).empty()) << statement;
    EXPECT_TRUE(TakeBoxes().empty());
  }
}

TEST(CreateCommands, CheckOnlyBuildsNothingAndTheRunBuilds) {
  ProgramModule m;
  // A run-time name: the statement is checked now and built when it runs.
  ASSERT_TRUE(CompileMotion("string $n = \"A\"; CreateNode(name = $n, x = 3);", m));
  const std::vector<std::string> entries = EntriesOf(m);
  ASSERT_EQ(entries.size(), 2u);
  // Entry 0 is the declaration. The create command is one deferred entry, so x = 3 gives no
  // separate move at this point.
  EXPECT_EQ(entries[1], "->30021");
}

// The insert leaves its prototype unused as a child and adds a different object, so the same entry
// can be applied again. What stops the second run is the name: the root already has a child A.
TEST(CreateCommands, RunningTheInsertTwiceRefusesTheTakenName) {
  ProgramModule m;
  ASSERT_TRUE(CompileMotion("CreateNode(name = \"A\", follow = \"NoTempo\");", m));
  auto* insert = dynamic_cast<InsertChildOperation*>(EntryInstruction(m, 0));
  ASSERT_NE(insert, nullptr);
  cmdtest::Stage stage;
  insert->Apply(stage.Root());
  Decor* a = stage.Root().FindChild("A");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->FollowsTempo());
  // If the prototype itself were inserted, a later change to the child would alter what the next
  // run starts from.
  EXPECT_NE(a, PrototypeOf(m));
  // Drops whatever the first run recorded, so the boxes read below come from the refused second
  // run.
  TakeBoxes();
  EXPECT_THROW(insert->Apply(stage.Root()), CException);
  const std::vector<std::string> boxes = TakeBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().rfind("Sorvane - Internal Error|", 0), 0u) << boxes.front();
}

TEST(CreateCommands, ControlsTabGroupsAndNeighbours) {
  struct Case {
    const char* tab;
    bool stop;
    uint32_t order;
  };
  // A missing tab leaves the control in the tab order with order 0. "Invalid" takes the stop away
  // and also leaves order 0, so the order alone can't tell the two apart; HasTabStop must be
  // asked. A whole number such as 3 sets the order and keeps the stop.
  const Case cases[] = {{nullptr, true, 0}, {"\"Invalid\"", false, 0}, {"3", true, 3}};
  for (const Case& c : cases) {
    ProgramModule m;
    std::string statement = "CreateButton(name = \"B\", group = \"G1,G2\", key_left = \"L\"";
    if (c.tab != nullptr) statement += std::string(", tab = ") + c.tab;
    statement += ");";
    ASSERT_TRUE(CompileMotion(statement, m)) << statement;
    auto* b = dynamic_cast<const Button*>(PrototypeOf(m));
    ASSERT_NE(b, nullptr) << statement;
    EXPECT_EQ(b->HasTabStop(), c.stop) << statement;
    EXPECT_EQ(const_cast<Button*>(b)->GetTabOrder(), c.order) << statement;
    EXPECT_EQ(b->GetGroupsField(), "G1,G2");
    EXPECT_EQ(const_cast<Button*>(b)->GetTypeId(), 3011);
  }
  // "Invalid" must be spelled exactly, and a real number such as 1.5 is no order. key_left is an
  // argument of the button but not of the edit.
  for (const char* statement : {"CreateButton(name = \"B\", tab = \"invalid\");", "CreateButton(name = \"B\", tab = 1.5);",
                                "CreateEdit(name = \"E\", key_left = \"L\");",
                                // Checked also when the statement is only checked.
                                "string $n = \"B\"; CreateButtonEx(name = $n, tab = \"Off\");"}) {
    ProgramModule m;
    EXPECT_FALSE(CompileMotion(statement, m)) << statement;
    TakeBoxes();
  }
  ProgramModule edit;
  ASSERT_TRUE(CompileMotion("CreateEdit(name = \"E\", w = 100, h = 20, tab = \"Invalid\", format = \"<b>\", default = \"x\");",
                            edit));
  auto* e = dynamic_cast<const Edit*>(PrototypeOf(edit));
  ASSERT_NE(e, nullptr);
  // The edit refuses key_left but does take tab, with the same meaning of "Invalid" as for the
  // button.
  EXPECT_FALSE(e->HasTabStop());
}

TEST(CreateCommands, SliderDirectionAndPitch) {
  ProgramModule v;
  ASSERT_TRUE(CompileMotion("CreateSlider(name = \"S\", direction = \"Vertical\", max = 10);", v));
  EXPECT_EQ(const_cast<Decor*>(PrototypeOf(v))->GetTypeId(), 3015);
  // The default length 0 and min = max stay accepted.
  ProgramModule flat;
  // Only the name is given here, so the prototype is built with the default range and length, and
  // neither may be rejected.
  EXPECT_TRUE(CompileMotion("CreateSlider(name = \"S\");", flat));
  // An unknown direction passes the check-only pass and fails when built.
  ProgramModule deferred;
  EXPECT_TRUE(CompileMotion("string $n = \"S\"; CreateSlider(name = $n, direction = \"Horizontal\");", deferred));
  struct Case {
    const char* statement;
    int line;
  };
  const Case cases[] = {{"CreateSlider(name = \"S\", direction = \"Horizontal\");", 420},
                        {"CreateSlider(name = \"S\", pitch = 0);", 425},
                        {"CreateSlider(name = \"S\", pitch = -2);", 425}};
  for (const Case& c : cases) {
    ProgramModule m;
    EXPECT_FALSE(CompileMotion(c.statement, m)) << c.statement;
    EXPECT_TRUE(HasReport(TakeBoxes(), "Sintax Error", 20508, c.line)) << c.statement;
  }
}

// These kinds have constant arguments throughout, so each insert is entry 0 and its prototype can
// be examined without running the script.
TEST(CreateCommands, ScriptableKinds) {
  ProgramModule obj;
  ASSERT_TRUE(CompileMotion("CreateObject(name = \"O\", class = @Foo(), silent = true);", obj));
  auto* o = dynamic_cast<const ObjectDecor*>(PrototypeOf(obj));
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(o->IsSilent());
  ProgramModule hit;
  ASSERT_TRUE(CompileMotion("CreateHit(name = \"H\", w = 10, h = 20);", hit));
  EXPECT_EQ(const_cast<Decor*>(PrototypeOf(hit))->GetTypeId(), 3005);
  ProgramModule stage;
  ASSERT_TRUE(CompileMotion("CreateSubStage(name = \"S\", script = \"Sub.txt\");", stage));
  EXPECT_EQ(const_cast<Decor*>(PrototypeOf(stage))->GetTypeId(), 3004);
  // CreateHit needs its width, and a percentage is no valid height. Both statements have a
  // constant name, so they are built and refused while compiling.
  for (const char* statement : {"CreateHit(name = \"H\", h = 20);", "CreateHit(name = \"H\", w = 10, h = 50%);"}) {
    ProgramModule m;
    EXPECT_FALSE(CompileMotion(statement, m)) << statement;
    TakeBoxes();
  }
  ProgramModule deferred;
  // The missing sizes pass here because the statement is only checked, not built. This differs
  // from a bad tab on a control, which is refused even in a deferred statement.
  EXPECT_TRUE(CompileMotion("string $n = \"H\"; CreateHit(name = $n);", deferred));
}

}  // namespace
