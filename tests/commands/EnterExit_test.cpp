// Enter and Exit: when they take the effect slot, the effect transform of
// each shape, the hooks and the leaving flag, and the cross-fade swap.
#include <cmath>

#include "commands/EnterExit.h"
#include "commands_support.h"
#include "decor/Decor.h"

using cmdtest::BoxDecor;
using cmdtest::Stage;

namespace {

// The effect transform applied to a point of the content.
void MapThrough(const Decor& d, double* x, double* y) { d.GetEffectTransform().MapPoint(*x, *y); }

// Enter is refused on a visible decor, and Add leaves its decor visible, so the tests below hide
// it first. The size still matters, since the scaling shapes work about the centre of the content.
BoxDecor* Hidden(Stage& s, const std::string& name, int32_t w, int32_t h) {
  BoxDecor* b = s.Add(name, 0, 0, w, h);
  b->SetVisible(false, false);
  return b;
}

// Enter and Exit look a name up in separate tables, so a code has no meaning without its
// direction. Expand is 3 for Exit, while 3 is the tap shape in EnterEffectTransform further down,
// and TapSoft is known to Enter but not to Exit. A name that is not found gives 0.
TEST(EnterEffects, NamesAndCodes) {
  EXPECT_EQ(EnterEffectCode("Instant"), 1);
  EXPECT_EQ(EnterEffectCode("TapSoft"), 4);
  EXPECT_EQ(EnterEffectCode("ShakeHard"), 26);
  EXPECT_EQ(EnterEffectCode("Circle"), 0);
  EXPECT_EQ(EnterEffectCode("fade"), 0);  // exact
  EXPECT_EQ(ExitEffectCode("Expand"), 3);
  EXPECT_EQ(ExitEffectCode("Tap"), 5);
  EXPECT_EQ(ExitEffectCode("TapSoft"), 0);
}

TEST(Enter, FadeDrawsThroughTheEffectOpacity) {
  Stage s;
  BoxDecor* a = Hidden(s, "A", 100, 50);
  EnterOperation fade(1000, EnterEffectCode("Fade"), false, nullptr);
  a->ApplyOperation(fade);
  EXPECT_TRUE(a->IsVisible());
  EXPECT_EQ(a->enters, 1);
  // 250 of 1000 ms gives a progress of 0.25, which is also the opacity of a linear fade in.
  s.Step(250);
  EXPECT_TRUE(a->IsEffectTransformOn());
  EXPECT_DOUBLE_EQ(a->GetEffectTransform().opacity, 0.25);
  // The fade is kept apart from the decor's own opacity. If it were written into that value, an
  // opacity set by a script would be lost when the effect ended.
  double own = 0;
  a->GetOpacity(&own);
  EXPECT_DOUBLE_EQ(own, 1.0);
  EXPECT_EQ(a->GetRestOperationTime(kOperationEffect), 750u);
  s.Step(750);
  // At 250 + 750 = 1000 ms the effect transform is switched off, the entered hook has run once and
  // a single notice has reached the host.
  EXPECT_FALSE(a->IsEffectTransformOn());
  EXPECT_EQ(a->entereds, 1);
  EXPECT_EQ(s.Host().notices, std::vector<int32_t>({kOperationEffect}));
}

TEST(Enter, OnAVisibleDecorNothingHappens) {
  Stage s;
  BoxDecor* a = Hidden(s, "A", 10, 10);
  EnterOperation fade(1000, 2, false, nullptr);
  a->ApplyOperation(fade);
  s.Step(100);
  EnterOperation again(50, 2, false, nullptr);
  a->ApplyOperation(again);  // refused: the first keeps running
  // 1000 - 100 = 900 ms left shows that the first fade still holds the slot. A replacement would
  // leave 50 ms and send a notice for the fade it cut short.
  EXPECT_EQ(a->GetRestOperationTime(kOperationEffect), 900u);
  EXPECT_TRUE(s.Host().notices.empty());
  EXPECT_EQ(a->enters, 1);

  // "Group" shows hidden descendants of a visible decor, still silently.
  BoxDecor* parent = s.Add("P", 0, 0, 10, 10);
  auto* child = new BoxDecor(0, 0, 5, 5);
  parent->AttachAt("C", child);
  child->Setup();
  EnterOperation group(500, 2, true, nullptr);
  parent->ApplyOperation(group);
  EXPECT_TRUE(child->IsVisible());
  // The parent is already visible, so it takes no operation and runs no hook; the group flag still
  // reaches down and shows the child without an effect.
  EXPECT_EQ(parent->GetSlot(kFamilyEffect), nullptr);
  EXPECT_EQ(parent->enters, 0);
}

TEST(Enter, InstantShowsAtOnce) {
  Stage s;
  BoxDecor* a = Hidden(s, "A", 10, 10);
  EnterOperation instant(500, 1, false, nullptr);
  // Code 1 drops the 500 ms passed in, so the total is 0. The operation then begins and ends
  // inside ApplyOperation, which is why the checks below need no Step.
  EXPECT_EQ(instant.Progress().Total(), 0u);
  a->ApplyOperation(instant);
  EXPECT_TRUE(a->IsVisible());
  EXPECT_FALSE(a->IsEffectTransformOn());
  EXPECT_EQ(a->entereds, 1);
  EXPECT_EQ(s.Host().notices.size(), 1u);
}

TEST(Enter, TakingOverAnExitEndsItsHookAndClearsTheFlag) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 10, 10);
  ExitOperation fadeOut(1000, 2, false, nullptr);
  a->ApplyOperation(fadeOut);
  EXPECT_TRUE(a->IsEnterExitActive());
  EXPECT_EQ(a->effectBegins, 1);
  s.Step(300);
  // The decor is still visible here, because an Exit hides it at its end and not at its start.
  // This Enter is accepted all the same: a running Exit lifts the refusal that a plainly visible
  // decor meets.
  EnterOperation fadeIn(200, 2, false, nullptr);
  a->ApplyOperation(fadeIn);
  EXPECT_EQ(s.Host().notices.size(), 1u);  // the Exit's, cut short
  EXPECT_EQ(a->effectEnds, 1);
  EXPECT_FALSE(a->IsEnterExitActive());
  // The new Enter runs its own 200 ms from zero and sends the second notice; the 300 ms spent in
  // the Exit do not count towards it.
  s.Step(200);
  EXPECT_TRUE(a->IsVisible());
  EXPECT_EQ(s.Host().notices.size(), 2u);
  // A later Enter on the visible decor replays nothing.
  EnterOperation later(200, 2, false, nullptr);
  a->ApplyOperation(later);
  EXPECT_EQ(a->GetSlot(kFamilyEffect), nullptr);
  EXPECT_EQ(a->enters, 1);
}

TEST(Exit, HidesAtTheEnd) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 40, 20);
  ExitOperation expand(1000, ExitEffectCode("Expand"), false, nullptr);
  a->ApplyOperation(expand);
  // The decor is hidden when the whole time has run, and the leaving flag is cleared in the same
  // step, so both can be checked together.
  s.Step(1000);
  EXPECT_FALSE(a->IsVisible());
  EXPECT_FALSE(a->IsEnterExitActive());
  EXPECT_EQ(a->effectEnds, 1);
  // On a hidden decor with "Group" the descendants are hidden at once.
  auto* child = new BoxDecor(0, 0, 5, 5);
  a->AttachAt("C", child);
  child->Setup();
  // The child's own flag is set while its parent is already hidden. Without this the check after
  // the group Exit would pass even if the Exit did nothing.
  child->SetVisible(true, false);
  ExitOperation group(1000, 2, true, nullptr);
  a->ApplyOperation(group);
  EXPECT_FALSE(child->IsVisible());
  // A hidden decor has nothing to fade, so the Exit takes no slot and the descendants are hidden
  // without waiting for the 1000 ms.
  EXPECT_EQ(a->GetSlot(kFamilyEffect), nullptr);
}

TEST(EffectShapes, ScaleAboutTheContentCentre) {
  // Expand starts at half size about the centre (50, 25) of a 100 x 50
  // content with origin (0, 0).
  const Transform2D start = EnterEffectTransform(12, 0.0, 100, 50, 0, 0, 1);
  // The content's corner (0, 0) is pulled halfway to the centre: 50 + (0 - 50) x 0.5 = 25 and 25 +
  // (0 - 25) x 0.5 = 12.5. Progress 0 also means opacity 0.
  double x = 0, y = 0;
  start.MapPoint(x, y);
  EXPECT_NEAR(x, 25.0, 1e-9);
  EXPECT_NEAR(y, 12.5, 1e-9);
  EXPECT_NEAR(start.opacity, 0.0, 1e-12);
  // Shrink starts at 1.5 times.
  const Transform2D shrink = EnterEffectTransform(15, 0.0, 100, 50, 0, 0, 1);
  // The opposite corner moves outwards: 50 + 50 x 1.5 = 125 and 25 + 25 x 1.5 = 62.5.
  x = 100, y = 50;
  shrink.MapPoint(x, y);
  EXPECT_NEAR(x, 125.0, 1e-9);
  EXPECT_NEAR(y, 62.5, 1e-9);
  // Tap of an empty content is the identity.
  const Transform2D tap = EnterEffectTransform(3, 0.3, 0, 0, 0, 0, 1);
  EXPECT_TRUE(tap.IsTranslateOnly());
  EXPECT_DOUBLE_EQ(tap.opacity, 1.0);
  const Transform2D exitTap = ExitEffectTransform(5, 0.3, 0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(exitTap.opacity, 1.0);
  // The tap at p = 0.33: t = 0.5, grows from b = 24 smaller with a bump.
  const Transform2D half = EnterEffectTransform(3, 0.33, 100, 100, 0, 0, 1);
  // With t at about 0.5 the terms are 0.08 + 0.1697 + 0.76, a scale of about 1.0097. The tap is
  // thus slightly larger than full size at this moment, and the point x = 100 lands near 100.49.
  const double t = 0.33 * 1.51515;
  const double expected = std::sin(t * M_PI) * 8 / 100 + std::sin(t * M_PI / 2) * 24 / 100 + 1 - 0.24;
  x = 100, y = 50;
  half.MapPoint(x, y);
  EXPECT_NEAR(x, 50 + 50 * expected, 1e-9);
}

TEST(EffectShapes, ShakeDependsOnProgressAndCopy) {
  // The offset is a function of progress and serial alone. Asking twice for the same frame has to
  // give the same place, or a redraw without a time step would make the picture jump.
  const Transform2D a1 = EnterEffectTransform(24, 0.3, 100, 100, 0, 0, 5);
  const Transform2D a2 = EnterEffectTransform(24, 0.3, 100, 100, 0, 0, 5);
  EXPECT_EQ(a1.TranslateX(), a2.TranslateX());
  EXPECT_EQ(a1.TranslateY(), a2.TranslateY());
  int differs = 0;
  for (uint32_t serial = 6; serial < 16; ++serial) {
    const Transform2D b = EnterEffectTransform(24, 0.3, 100, 100, 0, 0, serial);
    if (b.TranslateX() != a1.TranslateX() || b.TranslateY() != a1.TranslateY()) ++differs;
    // At progress 0.3 the part left is 0.7, so the offset may reach 0.7 x 12 = 8.4 at most.
    EXPECT_LE(std::fabs(b.TranslateX()), 0.7 * 12 + 1e-9);
  }
  // Ten other serials are tried and more than five must differ, which leaves room for a few that
  // happen to land on the same offset.
  EXPECT_GT(differs, 5);
  // Two copies of one Enter get their own numbers.
  EnterOperation shake(1000, 24, false, nullptr);
  // One prototype can be applied to many decors, and a number drawn per clone keeps them from
  // shaking in step. The caller owns what CloneTimed returns, hence the unique_ptr.
  std::unique_ptr<TimedOperation> c1(shake.CloneTimed()), c2(shake.CloneTimed());
  EXPECT_NE(static_cast<EnterOperation*>(c1.get())->Serial(), static_cast<EnterOperation*>(c2.get())->Serial());
}

TEST(EffectSwap, HiddenOldDecorSwapsAtOnce) {
  Stage s;
  BoxDecor* old = Hidden(s, "Face", 10, 10);
  BoxDecor* fresh = Hidden(s, "Face_new", 10, 10);
  EffectSwapOperation swap("Face_new", 500, nullptr);
  old->ApplyOperation(swap);
  // Nothing on screen needs fading, so the 500 ms are skipped: without a Step the new decor is
  // shown and takes over the name, and its former name finds nothing.
  EXPECT_EQ(s.Root().FindChild("Face"), fresh);
  EXPECT_EQ(s.Root().FindChild("Face_new"), nullptr);
  EXPECT_TRUE(fresh->IsVisible());
}

TEST(EffectSwap, VisibleOldDecorCrossFades) {
  Stage s;
  BoxDecor* old = s.Add("Face", 0, 0, 10, 10);
  BoxDecor* fresh = Hidden(s, "New", 10, 10);
  EffectSwapOperation swap("New", 400, nullptr);
  old->ApplyOperation(swap);
  s.Step(100);
  // 100 of 400 ms is a quarter of the way, so the old decor is at 1 - 0.25 and the new one at
  // 0.25. Both fades run on the same time.
  EXPECT_DOUBLE_EQ(old->GetEffectTransform().opacity, 0.75);
  EXPECT_DOUBLE_EQ(fresh->GetEffectTransform().opacity, 0.25);
  s.Step(300);
  EXPECT_EQ(s.Root().FindChild("Face"), fresh);
  // The old pointer is read after the swap has ended, so the test relies on the object outliving
  // that step, hidden and without its name.
  EXPECT_FALSE(old->IsVisible());
}

TEST(EmptyEffect, EndsARunningSwapAsItsEndWouldAndLeavesNothingRunning) {
  Stage s;
  BoxDecor* old = s.Add("Back", 0, 0, 10, 10);
  BoxDecor* fresh = Hidden(s, "BackNew", 10, 10);
  EffectSwapOperation swap("BackNew", 400, nullptr);
  old->ApplyOperation(swap);
  s.Step(100);
  // Without a running swap the checks after ApplyOperation would prove nothing, so the test stops
  // here if it did not start.
  ASSERT_TRUE(old->IsOperationRunning(kOperationEffect));
  EmptyEffectOperation empty;
  EXPECT_EQ(empty.ClassId(), 40031u);
  EXPECT_EQ(empty.Category(), kFamilyEffect);
  EXPECT_EQ(empty.OperationKind(), kOperationEffect);
  // Begin reports success although the operation is not running afterwards and has 0 ms left. That
  // pair lets it displace whatever is in the effect slot without staying there itself.
  EXPECT_TRUE(empty.Begin(*old));
  EXPECT_FALSE(empty.IsRunning());
  EXPECT_EQ(empty.Remaining(), 0);
  old->ApplyOperation(empty);
  // The swap ended as at its end: the new decor took the name, the old one
  // is gone, and the slot holds nothing.
  EXPECT_EQ(s.Root().FindChild("Back"), fresh);
  EXPECT_EQ(s.Root().FindChild("BackNew"), nullptr);
  EXPECT_FALSE(old->IsVisible());
  EXPECT_FALSE(old->IsEnterExitActive());
  EXPECT_FALSE(old->IsOperationRunning(kOperationEffect));
}

TEST(EmptyEffect, EndsAnEnterAndIsHarmlessOnAnIdleDecor) {
  Stage s;
  BoxDecor* d = Hidden(s, "A", 10, 10);
  EnterOperation fade(1000, 2, false, nullptr);
  d->ApplyOperation(fade);
  s.Step(100);
  ASSERT_TRUE(d->IsOperationRunning(kOperationEffect));
  EmptyEffectOperation empty;
  d->ApplyOperation(empty);
  EXPECT_FALSE(d->IsOperationRunning(kOperationEffect));
  EXPECT_FALSE(d->IsEnterExitActive());
  // An Enter shows its decor as it begins, so cutting it short at 100 of 1000 ms leaves the decor
  // visible and drops just the fade.
  EXPECT_TRUE(d->IsVisible());
  BoxDecor* idle = s.Add("B", 0, 0, 10, 10);
  // The same object is applied a second time, now to a decor with an empty slot: there is nothing
  // to end, and visibility is left as it was.
  idle->ApplyOperation(empty);
  EXPECT_TRUE(idle->IsVisible());
  EXPECT_FALSE(idle->IsOperationRunning(kOperationEffect));
}

}  // namespace
