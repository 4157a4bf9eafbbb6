// The millisecond clock and the frame pacer, on the virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "core/FramePacer.h"
#include "core/NowMs.h"
#include "platform/Clock.h"
#include "platform/ClockCaps.h"

namespace {

struct PacerTest : ::testing::Test {
  void SetUp() override {
    platform::UseVirtualClock(true);
    platform::SetVirtualClock(5000);
    ResetClockForTesting(nullptr);
  }
  void TearDown() override { ResetClockForTesting(nullptr); }

  // Runs n idle frames and gives the gaps between successive frame starts.
  static std::vector<uint32_t> IdleGaps(FramePacer& pacer, int n) {
    std::vector<uint32_t> gaps;
    uint32_t last = pacer.FrameStart();
    for (int i = 0; i < n; ++i) {
      pacer.Wait();
      gaps.push_back(pacer.FrameStart() - last);
      last = pacer.FrameStart();
      EXPECT_EQ(NowMs(), pacer.FrameStart());  // the wait ended on the frame boundary
    }
    return gaps;
  }
};

TEST_F(PacerTest, SixtyFramesCarryTheFraction) {
  FramePacer pacer;
  EXPECT_EQ(pacer.Fps(), 60u);
  EXPECT_EQ(pacer.FrameTime(), 1092266u);
  pacer.SetFps(60);
  std::vector<uint32_t> gaps = IdleGaps(pacer, 12);
  EXPECT_EQ(gaps, (std::vector<uint32_t>{16, 17, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16}));
  EXPECT_EQ(NowMs(), 5000u + 199u);
  // Over a long run the average is 1000/60 ms.
  pacer.SetFps(60);
  uint32_t begin = NowMs();
  IdleGaps(pacer, 600);
  EXPECT_EQ(NowMs() - begin, 9999u);  // 600 frames of 16.666... ms, fractions carried
}

TEST_F(PacerTest, ThirtyFramesAndBusyFrames) {
  FramePacer pacer;
  pacer.SetFps(30);
  EXPECT_EQ(pacer.FrameTime(), 2184533u);  // 65536000 / 30, truncated
  std::vector<uint32_t> gaps = IdleGaps(pacer, 6);
  EXPECT_EQ(gaps, (std::vector<uint32_t>{33, 33, 33, 34, 33, 33}));

  // A frame whose work took 10 ms waits only the rest.
  pacer.SetFps(60);
  platform::AdvanceVirtualClock(10);
  uint32_t start = pacer.FrameStart();
  pacer.Wait();
  EXPECT_EQ(NowMs(), start + 16);
}

TEST_F(PacerTest, LateFrameRestartsFromNow) {
  FramePacer pacer;
  pacer.SetFps(60);
  platform::AdvanceVirtualClock(40);  // the frame took 40 ms
  uint32_t before = NowMs();
  pacer.Wait();
  EXPECT_EQ(NowMs(), before);  // no wait at all
  EXPECT_EQ(pacer.FrameStart(), before);
  pacer.Wait();  // the next frame waits its full time again
  EXPECT_EQ(NowMs(), before + 17);  // the carry of the late frame's 16 ms

  // Exactly on time is not early: no wait.
  uint32_t s = pacer.FrameStart();
  platform::AdvanceVirtualClock(16);
  pacer.Wait();
  EXPECT_EQ(NowMs(), s + 16);
  EXPECT_EQ(pacer.FrameStart(), s + 16);
}

TEST_F(PacerTest, PacingOffAndResets) {
  FramePacer pacer;
  pacer.SetFps(0);
  EXPECT_EQ(pacer.FrameTime(), 1092266u);  // kept
  uint32_t t = NowMs();
  for (int i = 0; i < 5; ++i) pacer.Wait();
  EXPECT_EQ(NowMs(), t);
  platform::AdvanceVirtualClock(1000);
  pacer.SetFps(60);  // timing restarts from the current time
  EXPECT_EQ(pacer.FrameStart(), NowMs());
  pacer.Wait();
  EXPECT_EQ(NowMs(), t + 1000 + 16);

  // Reset: time spent inactive is not made up, the carry continues.
  platform::AdvanceVirtualClock(5000);
  pacer.Reset();
  uint32_t r = NowMs();
  pacer.Wait();
  EXPECT_EQ(NowMs(), r + 17);
}

TEST_F(PacerTest, ClockWrapIsHandledByUnsignedDifferences) {
  platform::SetVirtualClock(0xFFFFFFF0u);
  FramePacer pacer;
  pacer.SetFps(60);
  pacer.Wait();
  EXPECT_EQ(NowMs(), 0xFFFFFFF0u + 16u);  // wrapped past zero
  EXPECT_EQ(NowMs(), 0u);
  pacer.Wait();
  EXPECT_EQ(NowMs(), 17u);
}

// An idle frame is slept to its due time in one absolute sleep: on the
// virtual clock (where the sleep lands exactly) nothing is left to spin, and
// the frame sequence is the one above.
TEST_F(PacerTest, IdleFramesSleepToTheDueTimeWithoutSpinning) {
  FramePacer pacer;
  pacer.SetFps(60);
  uint64_t spins = platform::SpinPauseCount();
  std::vector<uint32_t> gaps = IdleGaps(pacer, 12);
  EXPECT_EQ(gaps, (std::vector<uint32_t>{16, 17, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16}));
  EXPECT_EQ(platform::SpinPauseCount() - spins, 0u);

  // A frame that did 14 ms of work sleeps the rest the same way.
  uint32_t start = pacer.FrameStart();
  platform::AdvanceVirtualClock(14);
  spins = platform::SpinPauseCount();
  pacer.Wait();
  EXPECT_EQ(NowMs(), start + 17);
  EXPECT_EQ(platform::SpinPauseCount() - spins, 0u);
}

// On the real clock a wait never ends before its due millisecond, and the
// frame starts keep the carried sequence while the frames keep up.
TEST_F(PacerTest, RealClockWaitsReachTheDueMillisecond) {
  platform::UseVirtualClock(false);
  FramePacer pacer;
  pacer.SetFps(60);
  uint32_t carry = 0;
  for (int i = 0; i < 12; ++i) {
    uint32_t start = pacer.FrameStart();
    carry = 1092266u + (carry & 0xFFFFu);
    uint32_t due = carry >> 16;
    pacer.Wait();
    uint32_t end = NowMs();
    EXPECT_GE(static_cast<uint32_t>(end - start), due) << "frame " << i;
    // The next frame starts one frame time after this one's start, or, when
    // a busy machine made this frame late, when the lateness was seen.
    uint32_t next = pacer.FrameStart() - start;
    EXPECT_GE(next, due) << "frame " << i;
    EXPECT_LE(next, static_cast<uint32_t>(end - start)) << "frame " << i;
  }
  platform::UseVirtualClock(true);
}

// The absolute sleep of the platform clock.
TEST_F(PacerTest, SleepUntilTheDueMillisecond) {
  // Virtual: time moves to the due time, never back.
  platform::SetVirtualClock(1000);
  platform::SleepUntilMs(1040, 200);
  EXPECT_EQ(platform::NowMs(), 1040u);
  platform::SleepUntilMs(1000, 0);  // passed: no change
  EXPECT_EQ(platform::NowMs(), 1040u);
  platform::SetVirtualClock(0xFFFFFFF0u);
  platform::SleepUntilMs(0x10u, 0);  // across the wrap
  EXPECT_EQ(platform::NowMs(), 0x10u);

  // Real: with no early margin the clock reads the due time on return; with
  // one it is at most one millisecond short of it.
  platform::UseVirtualClock(false);
  uint32_t due = platform::NowMs() + 5;
  platform::SleepUntilMs(due, 0);
  EXPECT_GE(static_cast<int32_t>(platform::NowMs() - due), 0);
  due = platform::NowMs() + 5;
  platform::SleepUntilMs(due, 300);
  EXPECT_GE(static_cast<int32_t>(platform::NowMs() - (due - 1)), 0);
  uint32_t before = platform::NowMs();
  platform::SleepUntilMs(before - 10, 0);  // passed: returns at once
  EXPECT_LE(static_cast<uint32_t>(platform::NowMs() - before), 1000u);
  platform::UseVirtualClock(true);
}

TEST_F(PacerTest, GlobalPacerStartsAtSixty) {
  EXPECT_EQ(GetFramePacer().Fps(), 60u);
  EXPECT_EQ(&GetFramePacer(), &GetFramePacer());
}

// --- the clock's resolution probe ----------------------------------------

uint32_t g_probeMin = 1;
bool g_probeOk = true;
bool TestProbe(uint32_t& minPeriod, uint32_t& maxPeriod) {
  minPeriod = g_probeMin;
  maxPeriod = 1000000;
  return g_probeOk;
}

TEST_F(PacerTest, CoarseTimerUsesTheTickCountAndNeverRaisesResolution) {
  platform::ResetTimerPeriodRequestsForTesting();
  g_probeOk = true;
  g_probeMin = 10;
  ResetClockForTesting(TestProbe);
  EXPECT_FALSE(IsFineClockInUse());
  EXPECT_EQ(TimerMinimumPeriod(), 1u);
  EXPECT_EQ(BeginTimerResolution(), 1u);
  EXPECT_EQ(BeginTimerResolution(), 1u);
  EXPECT_EQ(TimerResolutionRequests(), 2u);
  EXPECT_EQ(platform::TimerPeriodRequests(), 0u);
  EXPECT_EQ(NowMs(), platform::TickCountMs());
}

TEST_F(PacerTest, FineTimerRaisesResolutionOnce) {
  platform::ResetTimerPeriodRequestsForTesting();
  g_probeOk = true;
  g_probeMin = 2;
  ResetClockForTesting(TestProbe);
  EXPECT_TRUE(IsFineClockInUse());
  EXPECT_EQ(BeginTimerResolution(), 2u);
  EXPECT_EQ(BeginTimerResolution(), 2u);
  EXPECT_EQ(BeginTimerResolution(), 2u);
  EXPECT_EQ(platform::TimerPeriodRequests(), 1u);
  EXPECT_EQ(TimerResolutionRequests(), 3u);
  EXPECT_EQ(NowMs(), platform::NowMs());

  // A failed probe means the fine clock at 1 ms.
  platform::ResetTimerPeriodRequestsForTesting();
  g_probeOk = false;
  ResetClockForTesting(TestProbe);
  EXPECT_TRUE(IsFineClockInUse());
  EXPECT_EQ(BeginTimerResolution(), 1u);
  EXPECT_EQ(platform::TimerPeriodRequests(), 1u);
}

TEST_F(PacerTest, SystemProbeAndRealClock) {
  // The system's clock: some resolution, and readings that never go back.
  platform::TimerCaps caps;
  ASSERT_TRUE(platform::ProbeTimerCaps(caps));
  EXPECT_GE(caps.minPeriod, 1u);
  platform::UseVirtualClock(false);
  uint32_t a = NowMs(), b = NowMs();
  EXPECT_LE(static_cast<uint32_t>(b - a), 1000u);
  uint32_t ta = platform::TickCountMs(), tb = platform::TickCountMs();
  EXPECT_LE(static_cast<uint32_t>(tb - ta), 1000u);
  platform::UseVirtualClock(true);
}

}  // namespace
