// The scenario node records: class ids, category, and copies that stay
// whole after the node copied is gone.

#include <memory>

#include "ScenarioTestSupport.h"

namespace {

// Holds one node of each listed kind beside the class id it must answer and runs the same checks
// over all rows, so a further kind needs only a further row. The source is still alive when its
// clone is compared, which shows equal fields but not that the two share nothing. The tests that
// delete the source before reading the copy cover that.
TEST(ScenarioNodes, ClassIdsAndCategory) {
  CommandValue command;
  command.SetName("Reset");
  const Variant v = MakeStringValue("Center");
  // The vector owns the nodes through unique_ptr. Its constructor from a raw pointer is explicit,
  // so emplace_back can build the pair in place where a braced push_back would not compile.
  std::vector<std::pair<std::unique_ptr<AdvNode>, uint32_t>> nodes;
  nodes.emplace_back(new PageBeginNode(Path("a.txt"), 100, 0), 0x80000004u);
  nodes.emplace_back(new PageEndNode(Path("a.txt"), 100, 0), 0x80000005u);
  nodes.emplace_back(new UiCallNode(command), 0x80000009u);
  nodes.emplace_back(new FlipBeginNode(), 0x8000000Du);
  nodes.emplace_back(new FlipEndNode("Fade", 1, EaseLinear), 0x8000000Eu);
  nodes.emplace_back(new BackNode(v, v, v, v, v), 0x8000000Fu);
  nodes.emplace_back(new CharNode("n", "o", v, v, v, v, v), 0x80000010u);
  nodes.emplace_back(new SpriteNode("n", "o", v, v, v, v, v), 0x80000011u);
  nodes.emplace_back(new ActionBackNode(v, v, v, v, v, "Fade", 1, EaseLinear), 0x80000012u);
  nodes.emplace_back(new ActionCharNode("n", "o", v, v, v, v, v, "Fade", 1, EaseLinear), 0x80000013u);
  nodes.emplace_back(new ActionSpriteNode("n", "o", v, v, v, v, v, "Fade", 1, EaseLinear), 0x80000014u);
  nodes.emplace_back(new DeleteNode("n", "Fade", 1, EaseLinear), 0x80000015u);
  nodes.emplace_back(new ClearSpaceNode("Fade", 1, EaseLinear), 0x80000016u);
  // The two empty strings are the id and the voice, which leave both lists of the node empty.
  nodes.emplace_back(new BalloonNode("", "", "t", "b", "l", "n", v, v, v, v, v, v, v, "Fade", 1, 2, 3, false),
                     0x8000001Bu);
  nodes.emplace_back(new ClearNode(), 0x8000001Fu);
  nodes.emplace_back(new SystemMarkNode(Path("a.txt"), 1, 2), 0x80000002u);
  nodes.emplace_back(new SelectItemNode(1), 0x8000000Au);
  nodes.emplace_back(new SoundNode(3, 1, "Theme", Path("a.ogg"), 1.0f, 0.0f, 1.0f, true, 0), 0x8000000Cu);
  nodes.emplace_back(new TextNode("", "", "t", "b", "l", "n", v, v, 2000), 0x80000017u);
  nodes.emplace_back(new MessageNode({"A"}, "t", {"v"}, "b", "l", "m", "l"), 0x80000018u);
  nodes.emplace_back(new MessageBackNode("Night"), 0x80000019u);
  nodes.emplace_back(new FaceNode("A", "Default"), 0x8000001Au);
  nodes.emplace_back(new LogBorderNode(), 0x8000001Cu);
  nodes.emplace_back(new LogTextNode("A", "t"), 0x8000001Du);
  nodes.emplace_back(new LogTitleNode("Ep"), 0x8000001Eu);
  // Bound by const reference because a unique_ptr cannot be copied out of the pair.
  for (const auto& [node, id] : nodes) {
    // The class name goes into the failure text because the loop runs the same line for each row
    // and would not show which node failed.
    EXPECT_EQ(node->ClassId(), id) << node->ClassName();
    EXPECT_EQ(node->Category(), 33) << node->ClassName();
    // Clone hands back a new object that the caller must free, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<Instruction> copy(node->Clone());
    EXPECT_EQ(copy->ClassId(), id);
    // The clone arrives as an Instruction, which is why it is cast down before its fields are
    // read. The cast is unchecked and relies on Clone giving a node of the source's own class.
    EXPECT_EQ(static_cast<AdvNode*>(copy.get())->DescribeFields(), node->DescribeFields());
  }
}

// Each source is copied, deleted, and only then is the copy read. A copy that still pointed into
// its source would read freed memory here, so the order of these three steps is what gives the
// test its meaning.
TEST(ScenarioNodes, CopiesAreDeep) {
  CommandValue command;
  command.SetName("Jump");
  command.AddValue("h", MakeIntValue(3));
  auto* call = new UiCallNode(command);
  std::unique_ptr<AdvNode> copy(call->Duplicate());
  delete call;
  // dynamic_cast gives null when the copy is of another class, and the ASSERT then leaves the test
  // before the pointer is used.
  const auto* c = dynamic_cast<const UiCallNode*>(copy.get());
  ASSERT_NE(c, nullptr);
  // The constructor was given only the command, so the script path is one the node fills in by
  // itself, and the copy must have it too.
  EXPECT_EQ(c->File().Text(), "SVGeneral/Script/AdventureSub.txt");
  // Fatal on a wrong count, because the next check reads parameter 0.
  ASSERT_EQ(c->Command().ParamCount(), 1);
  EXPECT_EQ(c->Command().ParamAt(0)->Value().IntValue(), 3);

  // The first three values differ in kind, an integer, a percentage and a string, so a copy that
  // mixed up x, y and z would fail the checks below.
  auto* figure = new ActionCharNode("a", "b", MakeIntValue(1), MakePercentValue(2), MakeStringValue("Intact"),
                                    MakeStringValue("Left"), MakeStringValue("Top"), "LinearDown", 40, EaseAcc2);
  std::unique_ptr<AdvNode> figureCopy(figure->Duplicate());
  delete figure;
  const auto* f = dynamic_cast<const ActionCharNode*>(figureCopy.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Name(), "a");
  EXPECT_EQ(f->X().IntValue(), 1);
  EXPECT_EQ(f->Y().Kind(), TypeKind::Percent);
  EXPECT_EQ(f->Z().Text(), "Intact");
  EXPECT_EQ(f->Effect(), "LinearDown");
  EXPECT_EQ(f->Time(), 40);
  EXPECT_EQ(f->Curve(), EaseAcc2);
}

// The two nodes of the adventure sub-script answer category 32.
TEST(ScenarioNodes, AdventureSubNodes) {
  // The ids 0x80000000 and 0x80000001 lie just below the 0x80000002 of SystemMarkNode, which
  // answers category 33. The category therefore cannot be worked out from the high bit of the id
  // and is checked on its own.
  std::vector<std::pair<std::unique_ptr<AdventureSubNode>, uint32_t>> nodes;
  nodes.emplace_back(new LogNode(101, "t", "i"), 0x80000000u);
  nodes.emplace_back(new WaitVoiceNode(), 0x80000001u);
  for (const auto& [node, id] : nodes) {
    EXPECT_EQ(node->ClassId(), id);
    EXPECT_EQ(node->Category(), 32);
    std::unique_ptr<Instruction> copy(node->Clone());
    EXPECT_EQ(copy->ClassId(), id);
    EXPECT_EQ(static_cast<AdventureSubNode*>(copy.get())->DescribeFields(), node->DescribeFields());
  }
}

TEST(ScenarioNodes, ChoiceAndMessageCopiesAreDeep) {
  // The 2 is what Number() gives back. The constructor adds no items, so the list has size 2 only
  // because of the two AddItem calls.
  auto* items = new SelectItemNode(2);
  items->AddItem("One", "Select/Item1");
  items->AddItem("Two", "Select/Item2");
  std::unique_ptr<AdvNode> copy(items->Duplicate());
  delete items;
  const auto* c = dynamic_cast<const SelectItemNode*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Number(), 2);
  // Fatal on a wrong size, because index 1 is read next. That index is the item added last, so its
  // text and name also show that the order was kept.
  ASSERT_EQ(c->Items().size(), 2u);
  EXPECT_EQ(c->Items()[1].text, "Two");
  EXPECT_EQ(c->Items()[1].name, "Select/Item2");
  // Ids and voices are compared as whole lists, so a lost, added or swapped entry fails. The last
  // three arguments are the same text, so the name checks show that the values survive, not which
  // argument fills which field.
  auto* message = new MessageNode({"A", "B"}, "t", {"a.ogg", "b.ogg"}, "SC\\", "None", "None", "None");
  std::unique_ptr<AdvNode> messageCopy(message->Duplicate());
  delete message;
  const auto* m = dynamic_cast<const MessageNode*>(messageCopy.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Ids(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(m->Voices(), (std::vector<std::string>{"a.ogg", "b.ogg"}));
  EXPECT_EQ(m->MessageName(), "None");
  EXPECT_EQ(m->SecondLogName(), "None");
}

// The balloon takes one id and one voice but keeps lists. An empty string adds no element, so
// Ids() is empty instead of holding one empty text, while "id1" gives a list of exactly one.
TEST(ScenarioNodes, MessageHeadKeepsOnlyGivenIdsAndVoices) {
  const Variant v = MakeIntValue(0);
  BalloonNode none("", "", "text", "base\\", "log", "n", v, v, v, v, v, v, v, "Fade", 1, 0xFF000000u, 0xFFFFFFFFu,
                   false);
  EXPECT_TRUE(none.Ids().empty());
  EXPECT_TRUE(none.Voices().empty());
  // The two colours are 2 and 3, so the check on RimColor() also shows that it is the first of
  // them.
  BalloonNode both("id1", "v.ogg", "text", "base\\", "log", "n", v, v, v, v, v, v, v, "Fade", 1, 2, 3, false);
  EXPECT_EQ(both.Ids(), (std::vector<std::string>{"id1"}));
  EXPECT_EQ(both.Voices(), (std::vector<std::string>{"v.ogg"}));
  // The source lives on here, so this part checks the copied values only.
  std::unique_ptr<AdvNode> copy(both.Duplicate());
  const auto* b = dynamic_cast<const BalloonNode*>(copy.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Text(), "text");
  EXPECT_EQ(b->BasePath(), "base\\");
  EXPECT_EQ(b->RimColor(), 2u);
  EXPECT_FALSE(b->Flag());
}

}  // namespace

#include "scenario/ScenarioDump.h"

namespace {

// The listing's form: class id, class name, fields in script text form.
TEST(ScenarioListing, DescribesNodesOfTheScenarioAndTheScriptMachine) {
  // The command carried by the Request row, which the listing prints inline as @Go(n=1).
  CommandValue order;
  order.SetName("Go");
  order.AddValue("n", MakeIntValue(1));
  struct Row {
    std::unique_ptr<Instruction> in;
    const char* text;
  };
  // Row holds a unique_ptr and can only be moved, so the rows are pushed one at a time. An
  // initializer list would have to copy them.
  std::vector<Row> rows;
  // Ids with the high bit set are listed in hexadecimal, the smaller ones of the script machine in
  // decimal, such as 30036. The easing function is turned back into its script name, here Acc2.
  rows.push_back({std::make_unique<FlipEndNode>("Fade", 1000, EaseAcc2),
                  "0x8000000E FlipEnd effect=\"Fade\" time=1000 step=Acc2"});
  // The top byte of the colour is its alpha and is printed last, so 0xFF000000 becomes
  // RGBA(0,0,0,255). Strings are quoted and integers are bare, which keeps 3 distinct from "3".
  rows.push_back({std::make_unique<BackNode>(MakeColorValue(0xFF000000u), MakeStringValue("Center"),
                                             MakeStringValue("Middle"), MakeStringValue("Default"), MakeIntValue(3)),
                  "0x8000000F Back obj=RGBA(0,0,0,255) x=\"Center\" y=\"Middle\" ox=\"Default\" oy=3"});
  rows.push_back({std::make_unique<LabelJumpNode>("next"), "30036 LabelJump label=\"next\""});
  rows.push_back({std::make_unique<RequestNode>("Space/a", order), "30012 Request target=\"Space/a\" command=@Go(n=1)"});
  rows.push_back({std::make_unique<SetDepthOperation>(-2, true), "40021 SetDepth z=-2 relative=true"});
  rows.push_back({std::make_unique<WaitDecorNode>("Space", 1), "30005 WaitDecor target=\"Space\" action=1"});
  for (const Row& row : rows) EXPECT_EQ(DescribeScenarioInstruction(*row.in), row.text);
}

}  // namespace
