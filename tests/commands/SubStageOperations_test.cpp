// The sub-stage's own operations: screen opacity, the shared text value and
// the timer that holds its script.
#include "commands/SubStageOperations.h"
#include "commands_support.h"
#include "decor/SubStage.h"

namespace {

class SubStageOps : public ::testing::Test {
 protected:
  SubStageOps() : stage_(0, 0, 0, Path("Script\\Layer.txt"), CommandValue("Main")) {
    stage_.SetScriptHostTree(&host_);
  }
  // Declared before the stage, so it is built first and destroyed last. The stage is given its
  // address and must not outlive it.
  cmdtest::RecordingHost host_;
  SubStage stage_;
};

// A zero time must neither deactivate the stage nor leave a timer behind, or the script would
// stand still until a later update.
TEST_F(SubStageOps, ZeroTimeTimerLosesNoStep) {
  stage_.SetActive(true);
  SubStageTimerOperation timer(0);
  EXPECT_EQ(timer.Category(), kCategorySubStageOperation);
  stage_.Execute("", &timer);
  EXPECT_TRUE(stage_.IsActive());
  EXPECT_FALSE(stage_.IsTimerRunning());
}

TEST_F(SubStageOps, TimerHoldsTheScriptForItsTime) {
  stage_.SetActive(true);
  SubStageTimerOperation timer(100);
  stage_.Execute("", &timer);
  EXPECT_FALSE(stage_.IsActive());
  EXPECT_TRUE(stage_.IsTimerRunning());
  // The test drives the timer held by the stage, not the local object it passed to Execute.
  auto* running = static_cast<SubStageTimerOperation*>(stage_.GetTimerOperation());
  running->Update(stage_, 100);
  EXPECT_TRUE(stage_.IsActive());
  EXPECT_TRUE(running->Done());
  // Stopping a timer that has run out does not activate a second time.
  stage_.SetActive(false);
  stage_.StopTimer();
  EXPECT_FALSE(stage_.IsActive());
  // Running out is signalled by making the stage active again; the host gets no notice for it.
  EXPECT_TRUE(host_.notices.empty());

  SubStageTimerOperation early(1000);
  stage_.Execute("", &early);
  // Stopping a timer that still has time left releases the script at once.
  stage_.StopTimer();
  EXPECT_TRUE(stage_.IsActive());
}

// The first fade goes from 1.0 towards 0.0 and is left at 0.5. The second reads that value in
// Begin, so half of its way to 1.0 is 0.75.
TEST_F(SubStageOps, ScreenOpacityFadeContinuesFromTheCurrentValue) {
  SubStageValueOperation op(1000, 0.0, nullptr);
  op.Begin(stage_);
  op.Update(stage_, 500);
  EXPECT_DOUBLE_EQ(stage_.GetScreenOpacity(), 0.5);
  SubStageValueOperation back(100, 1.0, nullptr);
  back.Begin(stage_);
  back.Update(stage_, 50);
  EXPECT_DOUBLE_EQ(stage_.GetScreenOpacity(), 0.75);
  // The second fade is only half done and has sent nothing, so the single notice comes from this
  // call.
  op.Apply(stage_);
  EXPECT_EQ(host_.notices, std::vector<int32_t>({kOperationEffect}));
}

TEST_F(SubStageOps, ChildValueFadesTheSharedTextValue) {
  stage_.GetSharedTextValue()->SetValue(0.2);
  SubStageChildValueOperation op(1000, 1.0, nullptr);
  op.Begin(stage_);
  op.Update(stage_, 500);
  // Halfway from 0.2 to 1.0 is 0.2 + 0.8 * 0.5 = 0.6.
  EXPECT_DOUBLE_EQ(stage_.GetSharedTextValue()->GetValue(), 0.6);
  op.Update(stage_, 500);
  EXPECT_FALSE(op.IsRunning());
  EXPECT_DOUBLE_EQ(stage_.GetSharedTextValue()->GetValue(), 1.0);
}

}  // namespace
