// The object-command handlers through the compiler: what each command
// appends, its keyword checks with their lines, and check-only mode.
#include "commands/CommandHandlers.h"
#include "commands/EnterExit.h"
#include "commands/ImageEffects.h"
#include "commands/Movers.h"
#include "commands/PropertyOperations.h"
#include "commands/Transitions.h"
#include "commands/TreeOperations.h"
#include "commands_support.h"
#include "decor/ControlFactories.h"
#include "script/vm/compiler/ScriptCompiler.h"

using cmdtest::CompileMotion;
using cmdtest::EntriesOf;
using cmdtest::EntryInstruction;
using cmdtest::HasReport;
using cmdtest::TakeBoxes;

namespace {

// An entry is written as target, arrow, class id: Enter with to = "A" gives "A->40015". The target
// is empty when the statement has no to, as for MoveBSpline, and also for Delete, whose to is the
// pattern "Face*".
TEST(CommandHandlers, EachCommandAppendsItsEntry) {
  struct Case {
    const char* statement;
    const char* entry;
  };
  // The two Color rows differ just in the color argument. Without it the operation 40023 is
  // appended for A; with RGBA the entry is 30021 and its target is empty, although to = "A" is
  // still written.
  const Case cases[] = {
      {"Enter(to = \"A\");", "A->40015"},
      {"Exit(to = \"A\", effect = \"Shock\", subject = \"Group\");", "A->40016"},
      {"Delete(to = \"Face*\");", "->40001"},
      {"Move(to = \"A\", x = \"Center\", relative = \"y\");", "A->40003"},
      {"Zoom(sx = 50%, relative = \"sy\");", "->40009"},
      {"Rotate(to = \"A\", angle = 25%);", "A->40010"},
      {"RotateDirective(to = \"A\", speed = 100);", "A->40012"},
      {"Opaque(to = \"A\", alpha = 50%, time = 100);", "A->40013"},
      {"Shake(to = \"A\", x = 3, y = 2);", "A->40030"},
      {"MoveShake(to = \"A\", h_begin = 3, h_end = 3);", "A->40004"},
      {"MoveHermite(points = \"(0,0){10,0}(10,10){0,10}\");", "->40006"},
      {"MoveBezier(points = \"(0,0){0,100}{100,100}(100,0)\", uniform = true);", "->40005"},
      {"MoveBSpline(points = \"(0,0)(5,5)\");", "->40007"},
      {"MoveHoming(to = \"A\", target = \"B\");", "A->40008"},
      {"Color(to = \"A\");", "A->40023"},
      // RGBA and Command are evaluated at run time: the command is deferred.
      {"Color(to = \"A\", color = RGBA(1,2,3,4));", "->30021"},
      {"Tempo(to = \"A\", tempo = 50%);", "A->40020"},
      {"SetHitMode(to = \"A\", hit = \"Ellipse\");", "A->40014"},
      {"SetDepth(to = \"A\", z = 3);", "A->40021"},
      {"SetBlend(to = \"A\", blend = \"Normal\");", "A->40025"},
      {"SetSampling(to = \"A\", sampling = \"BieLinear\");", "A->40026"},
      {"SetFlip(to = \"A\", flip_h = true);", "A->40027"},
      {"SetOrigin(to = \"A\", ox = \"Center\");", "A->40019"},
      {"Rename(old = \"A\", new = \"B\");", "->40002"},
      {"Request(to = \"Btn*\");", "->30012"},
      {"Lock(to = \"A\");", "A->40017"},
      {"Unlock(to = \"A\");", "A->40018"},
      {"Transform(to = \"A\", effect = \"CircleCenter\");", "A->50016"},
      {"Transit(to = \"A\", image = \"Image/B.png\");", "A->50022"},
      {"UniversalTransit(to = \"A\", mask = \"Image/M.png\", fade = 32);", "A->50017"},
      {"MapTransform(to = \"A\", begin = \"a.map\", end = \"b.map\");", "A->50019"},
      {"Blur(to = \"A\", type = \"Gaus\", w_end = 8);", "A->50018"},
  };
  for (const Case& c : cases) {
    ProgramModule m;
    ASSERT_TRUE(CompileMotion(c.statement, m)) << c.statement << " " << (TakeBoxes().empty() ? "" : "boxes");
    // Comparing the whole list also catches a handler that appends something besides the expected
    // entry. The module is new for each case, so nothing is carried over from the statement
    // before.
    EXPECT_EQ(EntriesOf(m), std::vector<std::string>({c.entry})) << c.statement;
  }
}

// The statements share one module, and the index given to EntryInstruction is the statement's
// position: Enter is 0, Blur 3, MoveHoming 7. SetFlip at 6 only has to compile. Inserting a
// statement shifts the indices after it.
TEST(CommandHandlers, ValuesReachTheOperations) {
  ProgramModule m;
  ASSERT_TRUE(CompileMotion(
      "Enter(to = \"A\"); Move(x = 5, relative = \"y\", pitch = 100, time = 1000); Tempo(tempo = 50%);"
      " Blur(begin = 20%, end = 80%, type = \"Stack\", overflow = true); RotateDirective(speed = 250);"
      " Opaque(); SetFlip(flip_v = false); MoveHoming(speed = 120, angle_speed = 60);",
      m));
  auto* enter = dynamic_cast<EnterOperation*>(EntryInstruction(m, 0));
  // Each cast is asserted before use, because a wrong entry at that index gives null and the calls
  // below would dereference it.
  ASSERT_NE(enter, nullptr);
  EXPECT_EQ(enter->Code(), 1);
  EXPECT_EQ(enter->Progress().Total(), 0u);  // Instant: a zero-time show
  EXPECT_FALSE(enter->Group());
  auto* move = dynamic_cast<MoveOperation*>(EntryInstruction(m, 1));
  ASSERT_NE(move, nullptr);
  // relative = "y" marks one axis only, so x = 5 stays absolute.
  EXPECT_FALSE(move->RelativeX());
  EXPECT_TRUE(move->RelativeY());
  EXPECT_EQ(move->Progress().Step(), 100u);
  // The y argument is omitted, and the operation receives the string value "Intact" rather than a
  // number, even though relative names that axis.
  EXPECT_EQ(move->Y(), MakeStringValue("Intact"));
  auto* tempo = dynamic_cast<TempoOperation*>(EntryInstruction(m, 2));
  ASSERT_NE(tempo, nullptr);
  EXPECT_DOUBLE_EQ(tempo->Tempo(), 0.5);
  auto* blur = dynamic_cast<BlurOperation*>(EntryInstruction(m, 3));
  ASSERT_NE(blur, nullptr);
  // Percentages arrive as fractions, 20% as 0.2. The tolerance is there because 0.2 and 0.8 have
  // no exact binary form.
  EXPECT_NEAR(blur->BeginValue(), 0.2, 1e-6);
  EXPECT_NEAR(blur->EndValue(), 0.8, 1e-6);
  EXPECT_EQ(blur->Kind(), 2);
  EXPECT_TRUE(blur->Overflow());
  auto* directive = dynamic_cast<RotateDirectiveOperation*>(EntryInstruction(m, 4));
  ASSERT_NE(directive, nullptr);
  EXPECT_FALSE(directive->Instant());
  // A numeric speed makes the operation not instant, and the step is a hundredth of the argument:
  // 250 gives 2.5.
  EXPECT_DOUBLE_EQ(directive->StepSpeed(), 2.5);
  auto* opaque = dynamic_cast<OpacityOperation*>(EntryInstruction(m, 5));
  ASSERT_NE(opaque, nullptr);
  // Opaque() without arguments aims at full opacity, 100 %.
  EXPECT_EQ(opaque->Alpha(), MakePercentValue(100));
  auto* homing = dynamic_cast<MoveHomingOperation*>(EntryInstruction(m, 7));
  ASSERT_NE(homing, nullptr);
  // Both speeds are divided by 60 on the way in: 120 becomes 2.0 and 60 becomes 1.0. This differs
  // from RotateDirective above, which divides by 100.
  EXPECT_DOUBLE_EQ(homing->Speed(), 2.0);
  EXPECT_DOUBLE_EQ(homing->AngleSpeed(), 1.0);
}

// Each statement must fail to compile and report the given caption, source number and line.
// Because the lines are compared exactly, moving a check within its source changes the expected
// number here.
TEST(CommandHandlers, KeywordChecksReportTheirLines) {
  struct Case {
    const char* statement;
    const char* caption;
    int source;
    int line;
  };
  // A wrong word and a wrong kind of value are separate checks with separate lines: Move's
  // relative = "z" reports 164, relative = 1 reports 171. Keywords must match whole: "Gaussian" is
  // refused where "Gaus" compiles, and "Circle" where "CircleCenter" does. The last Transform and
  // Blur rows carry the caption "Internal Error" and other source numbers, so a bad value is not
  // reported the same way everywhere.
  const Case cases[] = {
      {"Enter(effect = \"Fly\");", "Sintax Error", 20505, 40},
      {"Enter(subject = \"All\");", "Sintax Error", 20505, 47},
      {"Exit(effect = \"TapSoft\");", "Sintax Error", 20505, 83},
      {"Exit(subject = \"unit\");", "Sintax Error", 20505, 92},
      {"Move(relative = \"z\");", "Sintax Error", 20505, 164},
      {"Move(relative = 1);", "Sintax Error", 20505, 171},
      {"MoveShake(relative = \"sx\");", "Sintax Error", 20505, 259},
      {"MoveShake(relative = 2.0);", "Sintax Error", 20505, 266},
      {"Zoom(relative = \"x\");", "Sintax Error", 20505, 433},
      {"Zoom(relative = 5%);", "Sintax Error", 20505, 440},
      {"RotateDirective(speed = \"Fast\");", "Sintax Error", 20505, 499},
      {"RotateDirective(speed = true);", "Sintax Error", 20505, 516},
      {"SetHitMode(hit = \"Box\");", "Sintax Error", 20505, 614},
      {"SetFlip(flip_h = \"Yes\");", "Sintax Error", 20505, 702},
      {"SetFlip(flip_h = 1);", "Sintax Error", 20505, 714},
      {"SetFlip(flip_v = \"No\");", "Sintax Error", 20505, 730},
      {"SetFlip(flip_v = 0.5);", "Sintax Error", 20505, 742},
      {"Blur(type = \"Gaussian\");", "Sintax Error", 20505, 973},
      {"Transform(effect = \"Circle\");", "Internal Error", 20176, 28},
      {"Blur(end = 150%);", "Internal Error", 20172, 25},
      {"MoveBezier(points = \"(0,0){1,1}(2,2)\");", "Sintax Error", 20533, 0},
  };
  for (const Case& c : cases) {
    ProgramModule m;
    EXPECT_FALSE(CompileMotion(c.statement, m)) << c.statement;
    const std::vector<std::string> boxes = TakeBoxes();
    if (c.line == 0) {
      EXPECT_FALSE(boxes.empty()) << c.statement;
      EXPECT_EQ(boxes.front().rfind("Sorvane - Sintax Error|", 0), 0u) << c.statement;
    } else {
      EXPECT_TRUE(HasReport(boxes, c.caption, c.source, c.line)) << c.statement;
    }
  }
}

// A zero interval, a negative x and a negative y are all refused by one check, so the three
// statements expect the same source and line. The third shows that a valid interval does not
// excuse a negative distance.
TEST(CommandHandlers, ShakeRefusesWhatTheEndlessShakeCannotRun) {
  for (const char* statement : {"Shake(interval = 0);", "Shake(x = -1);", "Shake(y = -3, interval = 5);"}) {
    ProgramModule m;
    EXPECT_FALSE(CompileMotion(statement, m)) << statement;
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front().rfind("Sorvane - Sintax Error|", 0), 0u) << statement;
    EXPECT_NE(boxes.front().find(cmdtest::Code(20505, 1012)), std::string::npos) << boxes.front();
  }
  ProgramModule ok;
  // These are the smallest accepted values: zero distance on both axes is allowed, and the
  // interval may go down to 1.
  EXPECT_TRUE(CompileMotion("Shake(x = 0, y = 0, interval = 1);", ok));
}

TEST(CommandHandlers, CheckOnlyAppendsNothing) {
  ProgramModule m;
  // The target comes from a variable, so Move and Exit can't be built while compiling. Each leaves
  // a 30021 entry in place of its own 40003 or 40016, which is what the same commands append for a
  // constant target.
  ASSERT_TRUE(CompileMotion("string $t = \"A\"; Move(to = $t, x = 10); Exit(to = $t);", m));
  const std::vector<std::string> entries = EntriesOf(m);
  // The declaration and the two commands deferred to run time.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1], "->30021");
  EXPECT_EQ(entries[2], "->30021");
  // Keyword checks still run on constant arguments.
  ProgramModule bad;
  EXPECT_FALSE(CompileMotion("string $t = \"A\"; Exit(to = $t, effect = \"TapSoft\");", bad));
  EXPECT_TRUE(HasReport(TakeBoxes(), "Sintax Error", 20505, 83));
}

TEST(CommandHandlers, InstalledForEveryName) {
  InstallObjectCommandHandlers();
  // The names match the commands compiled in EachCommandAppendsItsEntry; a new command belongs in
  // both lists.
  for (const char* name : {"Enter", "Exit", "Delete", "Move", "Zoom", "Rotate", "RotateDirective", "Opaque", "Shake",
                           "MoveShake", "MoveHermite", "MoveBezier", "MoveBSpline", "MoveHoming", "Color", "Tempo",
                           "SetHitMode", "SetDepth", "SetBlend", "SetSampling", "SetFlip", "SetOrigin", "Rename",
                           "Request", "Lock", "Unlock", "Transform", "Transit", "UniversalTransit", "MapTransform",
                           "Blur"}) {
    EXPECT_NE(FindCommandHandler(name), nullptr) << name;
  }
}

}  // namespace

namespace {

TEST(CommandHandlers, ControlsFadeWithTheOpacityOperation) {
  InstallObjectCommandHandlers();
  // The factory is asserted first, since MakeOpacityOperation below relies on the one the install
  // call registers.
  ASSERT_TRUE(HasOpacityOperationFactory());
  std::unique_ptr<NodeOperation> op = MakeOpacityOperation(200, 0.25, "DecSin");
  auto* opacity = dynamic_cast<OpacityOperation*>(op.get());
  ASSERT_NE(opacity, nullptr);
  EXPECT_EQ(opacity->ClassId(), 40013u);
  // The factory takes alpha as a fraction and the operation holds it as a percent value: 0.25
  // becomes 25 %. The change is absolute, as Relative() is false.
  EXPECT_EQ(opacity->Alpha(), MakePercentValue(25));
  EXPECT_FALSE(opacity->Relative());
  EXPECT_EQ(opacity->Progress().Total(), 200u);
  // The easing name is resolved to the same curve that EasingFromName returns, so the two results
  // can be compared directly.
  EXPECT_EQ(opacity->Progress().Curve(), EasingFromName("DecSin"));
  std::unique_ptr<NodeOperation> linear = MakeOpacityOperation(0, 1.0, "");
  EXPECT_EQ(static_cast<OpacityOperation*>(linear.get())->Progress().Curve(), nullptr);
}

}  // namespace
