// Flip begin and end, delete, the two clears and the block call.
#include "NodeTestSupport.h"
#include "decors/balloon/BalloonDecor.h"
#include "text/TextDecor.h"

namespace {

using FlipNodes = NodeFixture;

// The layer records each block call as text, so the expected strings also fix the order and the
// spelling of the arguments. A curve is passed on by name: EaseAccSin arrives as "AccSin".
TEST_F(FlipNodes, FlipsCallTheirBlocksOnlyWithEffectsOnAndNoSkip) {
  Run(FlipBeginNode());
  Run(FlipEndNode("Fade", 700, EaseAccSin));
  EXPECT_EQ(layer_->calls, (std::vector<std::string>{
                               "AdventureSub.txt:@FlipBegin()",
                               "AdventureSub.txt:@FlipEnd(time=700, effect=\"Fade\", step=\"AccSin\")"}));
  EXPECT_EQ(layer_->yields, 0);
  layer_->calls.clear();
  // No curve reads "Linear".
  Run(FlipEndNode("Mosaic", 300, nullptr));
  EXPECT_EQ(layer_->calls,
            std::vector<std::string>{"AdventureSub.txt:@FlipEnd(time=300, effect=\"Mosaic\", step=\"Linear\")"});
  layer_->calls.clear();
  // Each round switches off one condition alone: first skipping with effects on, then no skipping
  // with effects off. Either is enough to suppress both calls.
  for (int variant = 0; variant < 2; ++variant) {
    layer_->skipping = variant == 0;
    GetGameConfig().SetIsADVEffect(variant != 0 ? false : true);
    Run(FlipBeginNode());
    Run(FlipEndNode("Fade", 700, EaseAccSin));
    EXPECT_TRUE(layer_->calls.empty());
    // The count is not reset between rounds. Begin and end together yield once a round, so it
    // reads 1 and then 2.
    EXPECT_EQ(layer_->yields, variant + 1);
  }
}

// Only the top speed of 10 cuts the time to zero. At 9.9 the full 700 is passed on, not a scaled
// value.
TEST_F(FlipNodes, AtTheTopActionSpeedFlipEndGetsTimeZero) {
  GetGameConfig().SetActionSpeed(10.0f);
  Run(FlipEndNode("Fade", 700, EaseLinear));
  GetGameConfig().SetActionSpeed(9.9f);
  Run(FlipEndNode("Fade", 700, EaseLinear));
  EXPECT_EQ(layer_->calls, (std::vector<std::string>{
                               "AdventureSub.txt:@FlipEnd(time=0, effect=\"Fade\", step=\"Linear\")",
                               "AdventureSub.txt:@FlipEnd(time=700, effect=\"Fade\", step=\"Linear\")"}));
}

// With time 0 the decor is gone as soon as the node has run. With a time the node only starts the
// fade, and the decor stays in the tree until a later frame ends it.
TEST_F(FlipNodes, DeleteRemovesAtOnceOrFadesOut) {
  Decor* space = Find("Space");
  layer_->AttachAndShow("Space/A", new StageRoot);
  layer_->AttachAndShow("Space/B", new StageRoot);
  Run(DeleteNode("A", "Fade", 0, EaseLinear));
  EXPECT_EQ(Find("Space/A"), nullptr);
  Decor* b = Find("Space/B");
  Run(DeleteNode("B", "Fade", 300, EaseLinear));
  EXPECT_EQ(Find("Space/B"), b);
  EXPECT_TRUE(b->IsOperationRunning(kOperationEffect));
  // 150 of 300 is half of a linear fade, hence opacity 0.5. The next 200 bring the total to 350,
  // past the end, and the decor is removed.
  stage_->Frame(150);
  EXPECT_NEAR(b->GetEffectTransform().opacity, 0.5, 1e-9);
  stage_->Frame(200);
  EXPECT_EQ(Find("Space/B"), nullptr);
  EXPECT_TRUE(space->ChildrenByName().empty());
  // One work page for each delete, whether it removed at once or faded.
  EXPECT_EQ(layer_->workPages, 2);
}

// What goes is not decided by a "Text" or "Balloon" prefix: "Note" is a TextDecor and is taken
// along with "Text0", while the StageRoot "Back" stays.
TEST_F(FlipNodes, ClearSpaceTakesTextsAndBalloonsAndLeavesPictures) {
  layer_->AttachAndShow("Space/Back", new StageRoot);
  layer_->AttachAndShow("Space/Text0", new TextDecor(0, 0, 2000, 0, 0, "a"));
  layer_->AttachAndShow("Space/Note", new TextDecor(0, 0, 2000, 0, 0, "b"));
  layer_->AttachAndShow("Space/Balloon0",
                        new BalloonDecor(0, 0, 1500, 0, 0, CommandValue("PolyRect"), true, 0, "c", 3, 0xF5FFFFFFu,
                                         0xFF000000u, 1, false, 2, false, 0));
  Run(ClearSpaceNode("Fade", 0, EaseLinear));
  std::vector<std::string> left;
  for (const auto& [name, d] : Find("Space")->ChildrenByName()) left.push_back(name);
  EXPECT_EQ(left, std::vector<std::string>{"Back"});
  // With a time they fade out and then go.
  Decor* text = new TextDecor(0, 0, 2000, 0, 0, "d");
  layer_->AttachAndShow("Space/Text1", text);
  Run(ClearSpaceNode("Fade", 200, EaseLinear));
  EXPECT_EQ(Find("Space/Text1"), text);
  // 250 is past the fade's 200, so a single frame both ends the fade and removes the text.
  stage_->Frame(250);
  EXPECT_EQ(Find("Space/Text1"), nullptr);
  EXPECT_NE(Find("Space/Back"), nullptr);
  // Neither clear asked for a work page, unlike the delete node, which takes one on each run.
  EXPECT_EQ(layer_->workPages, 0);
}

TEST_F(FlipNodes, ClearSpaceWithoutASpaceStops) {
  Find("Space")->GetParent()->RemoveChild(Find("Space"));
  // Boxes and error flags are reset first so that the list below holds only what this node
  // reports.
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  EXPECT_THROW(ExecuteScenarioNode(ClearSpaceNode("", 0, nullptr), *layer_), CException);
  EXPECT_EQ(RecordedCodes(), Codes{"80056-18"});
}

// Skipping does not suppress a clear as it does a flip. The call is still made, and the layer's
// state travels along as the skip argument. A UiCall passes its command on with its arguments,
// here wait=3.
TEST_F(FlipNodes, ClearAndUiCallHandTheirCommandsToTheSubScript) {
  Run(ClearNode());
  layer_->skipping = true;
  Run(ClearNode());
  CommandValue action("ActionBegin");
  action.AddInt("wait", 3);
  Run(UiCallNode(action));
  EXPECT_EQ(layer_->calls, (std::vector<std::string>{"AdventureSub.txt:@Clear(skip=false)",
                                                     "AdventureSub.txt:@Clear(skip=true)",
                                                     "AdventureSub.txt:@ActionBegin(wait=3)"}));
  // Page markers are the layer's own.
  EXPECT_FALSE(ExecuteScenarioNode(PageBeginNode(Path("SC\\Main.txt"), 100, 0), *layer_));
}

}  // namespace
