// What the picture, transform, decor, action and flip commands append.

#include <initializer_list>

#include "ScenarioTestSupport.h"
#include "decor/Decor.h"
#include "decors/ColorDecor.h"
#include "scenario/ScenarioGraphicsCommands.h"

namespace {

using V = std::vector<std::string>;

// Ends each line with CR LF, the last one too, so L({"a", "b"}) gives "a\r\nb\r\n". An empty list
// gives an empty text.
std::string L(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) out += std::string(line) + "\r\n";
  return out;
}

// The index counts all entries of the unit, the page's own included, so where "PageBegin 0" is
// entry 0 the first entry that Body() lists is entry 1. The result is null when the entry holds
// another kind of instruction.
const InsertChildOperation* InsertAt(const ScriptFunction& unit, int index) {
  return dynamic_cast<const InsertChildOperation*>(unit.EntryAt(index)->GetInstruction());
}

// With nothing around it "@reset" still gives three pages: it ends page 0, has page 1 to itself
// and opens page 2. The defaults are a black background and a fade of 1000.
TEST_F(ScenarioFixture, ResetIsABackgroundBetweenTwoPageBreaks) {
  ASSERT_TRUE(CompileText(L({"@reset"})));
  EXPECT_EQ(Entries(), (V{"PageBegin 0", "PageEnd 0", "PageBegin 1", "Clear", "FlipBegin", "UiCall Reset",
                          "Back RGBA(0,0,0,255) \"Center\" \"Middle\" \"Default\" \"Default\"",
                          "FlipEnd Fade 1000 Linear", "PageEnd 1", "PageBegin 2", "FarCall PageWait", "PageEnd 2"}));
  // Entry 5 in the full list: the two entries of page 0, "PageBegin 1", "Clear" and "FlipBegin"
  // come before it.
  const auto* call = dynamic_cast<const UiCallNode*>(Unit().EntryAt(5)->GetInstruction());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->File().Text(), "SVGeneral/Script/AdventureSub.txt");
  EXPECT_EQ(call->Command().ParamCount(), 0);
  // The effect is checked also when time 0 leaves it unused.
  // time 0 still runs the transition.
  ASSERT_TRUE(CompileText(L({"@reset back=\"bg1\", time=0, effect=\"CircleCenter\", step=\"Acc2\""})));
  // The entries stand at the same places as above, so 7 is the flip's end and 6 the background.
  EXPECT_EQ(Entries()[7], "FlipEnd CircleCenter 0 Acc2");
  EXPECT_EQ(Entries()[6], "Back \"bg1\" \"Center\" \"Middle\" \"Default\" \"Default\"");
}

// A time other than 0 puts the command between "FlipBegin" and "FlipEnd", which carries effect,
// time and step. With time 0 the command stands alone.
TEST_F(ScenarioFixture, BackCharAndSpriteWrapOnlyWithTime) {
  ASSERT_TRUE(CompileText(L({"@back obj=#102030, x=\"L\""})));
  // The colour's hex pairs become decimal, 10 20 30 giving 16, 32, 48, with a full alpha of 255.
  // No time is given, so the default of 500 brings the flip.
  EXPECT_EQ(Body(), (V{"FlipBegin", "Back RGBA(16,32,48,255) \"L\" \"Middle\" \"Default\" \"Default\"",
                       "FlipEnd Fade 500 Linear"}));
  // Time 0 would drop the flip and its effect with it, yet an unknown effect name still fails the
  // compile.
  ASSERT_FALSE(CompileText(L({"@back obj=\"room.png\", time=0, effect=\"Nope\""})));
  ASSERT_TRUE(CompileText(L({"@back obj=\"room.png\", time=0"})));
  // A picture's file name is resolved against the scenario's own folder, here SC, while a defined
  // name such as "bg1" stays as written.
  EXPECT_EQ(Body(), (V{"Back \"" + Path("SC\\room.png").String() + "\" \"Center\" \"Middle\" \"Default\" \"Default\""}));
  // A definition's named positions pass; "L" passes as x for every form.
  ASSERT_TRUE(CompileText(L({"@char name=\"A\", obj=\"smile\", x=\"Left1\", z=-5, time=0"})));
  EXPECT_EQ(Body(), (V{"Char A smile \"Left1\" \"Intact\" -5 \"Default\" \"Default\""}));
  ASSERT_TRUE(CompileText(L({"@char name=\"A\", ox=\"Left\", time=200, step=\"DecSin\""})));
  // Values left out differ by kind: the picture becomes Default, the position "Intact". The given
  // ox takes the first of the two origin places at the end.
  EXPECT_EQ(Body(), (V{"FlipBegin", "Char A Default \"Intact\" \"Intact\" \"Intact\" \"Left\" \"Default\"",
                       "FlipEnd Fade 200 DecSin"}));
  ASSERT_TRUE(CompileText(L({"@sprite obj=\"spr\", x=\"R\", y=\"Top1\", z=\"Intact\", time=0"})));
  // The sprite has no name, and its empty place leaves two spaces after "Sprite".
  EXPECT_EQ(Body(), (V{"Sprite  spr \"R\" \"Top1\" \"Intact\" \"Default\" \"Default\""}));
  ASSERT_TRUE(CompileText(L({"@sprite obj=\"room.png\", time=0"})));
  EXPECT_EQ(Body(), (V{"Sprite  " + Path("SC\\room.png").String() +
                       " \"Intact\" \"Intact\" \"Intact\" \"Default\" \"Default\""}));
  // A y_define name of another definition is no y keyword.
  EXPECT_FALSE(CompileText(L({"@sprite obj=\"bg1\", y=\"Top1\""})));
}

// Each of these commands appends its operation and then a "Wait" of the same time, so the next
// line starts when the change is over. The wait is appended for time 0 as well.
TEST_F(ScenarioFixture, TransformCommandsWaitForTheirTime) {
  ASSERT_TRUE(CompileText(L({"@move"})));
  // Without a name the target is "@Space" itself, and a coordinate that is not given stays
  // "Intact".
  EXPECT_EQ(Body(), (V{"@Space Move 500 \"Intact\" \"Intact\" abs Linear", "Wait 500"}));
  ASSERT_TRUE(CompileText(L({"@move name=\"a\", x=10, y=50%, rel=true, time=0, step=\"AccDec3\""})));
  // A percentage keeps its kind, so 50% is printed as 50.0% beside the plain 10.
  EXPECT_EQ(Body(), (V{"@Space/a Move 0 10 50.0% rel AccDec3", "Wait 0"}));
  ASSERT_TRUE(CompileText(L({"@zoom name=\"a\", sx=150, sy=50%"})));
  EXPECT_EQ(Body(), (V{"@Space/a Zoom 500 150 50.0% abs Linear", "Wait 500"}));
  ASSERT_TRUE(CompileText(L({"@rotate angle=45.5, time=100"})));
  EXPECT_EQ(Body(), (V{"@Space Rotate 100 45.5 abs", "Wait 100"}));
  ASSERT_TRUE(CompileText(L({"@opaque name=\"b\", alpha=30%"})));
  EXPECT_EQ(Body(), (V{"@Space/b Opacity 500 30.0% abs", "Wait 500"}));
  // Opacity takes a percentage: the plain number 30 is refused where 30% passes above.
  EXPECT_FALSE(CompileText(L({"@opaque alpha=30"})));
}

// These commands differ in what their time does: "@depth" puts it on a flip, "@delete" needs a
// flip just for a time other than 0, and "@wait" is the time itself.
TEST_F(ScenarioFixture, DepthDeleteWaitRequestAndEffect) {
  ASSERT_TRUE(CompileText(L({"@depth name=\"a\", z=3, rel=true, time=0"})));
  // The depth operation has no time of its own, so the flip is kept for time 0 too, unlike with
  // "@back".
  EXPECT_EQ(Body(), (V{"FlipBegin", "@Space/a Depth 3 rel", "FlipEnd Fade 0 Linear"}));
  // A negative time is shown as an instant change.
  ASSERT_TRUE(CompileText(L({"@depth time=-20, effect=\"LinearDown\""})));
  EXPECT_EQ(Body(), (V{"FlipBegin", "@Space Depth 0 abs", "FlipEnd LinearDown 0 Linear"}));
  ASSERT_TRUE(CompileText(L({"@delete name=\"a\", time=0"})));
  EXPECT_EQ(Body(), (V{"Delete a Instant 0 Linear"}));
  ASSERT_TRUE(CompileText(L({"@delete name=\"a\", effect=\"CircleCenter\", time=300, step=\"Acc2\""})));
  // Inside the flip the delete is instant, and the effect, time and step go to "FlipEnd", which
  // shows the change.
  EXPECT_EQ(Body(), (V{"FlipBegin", "Delete a Instant 0 Linear", "FlipEnd CircleCenter 300 Acc2"}));
  ASSERT_TRUE(CompileText(L({"@wait", "@wait time=250"})));
  EXPECT_EQ(Body(), (V{"Wait 0", "Wait 250"}));
  ASSERT_TRUE(CompileText(L({"@request", "@request name=\"a*\", at=@Shake(time=100)"})));
  // Both parts may be left out, which leaves blanks in the entry. The "*" of a name is passed on
  // as written and not resolved by the compile.
  EXPECT_EQ(Body(), (V{"Request Space/ ", "Request Space/a* Shake"}));
  ASSERT_TRUE(CompileText(L({"@effect", "@effect at=@Jump(height=3)"})));
  EXPECT_EQ(Body(), (V{"UiCall ", "UiCall Jump"}));
  // Entry 1 is the call of the bare "@effect", so the one with the Jump command is entry 2.
  const auto* call = dynamic_cast<const UiCallNode*>(Unit().EntryAt(2)->GetInstruction());
  ASSERT_NE(call, nullptr);
  // The calls of "@effect" go to the talk effect script, not to the general script that "@reset"
  // uses.
  EXPECT_EQ(call->File().Text(), "SVSystem/TalkEffect.txt");
  ASSERT_EQ(call->Command().ParamCount(), 1);
  EXPECT_EQ(call->Command().ParamAt(0)->Value().IntValue(), 3);
}

// A decor command appends an insert holding a prototype, then the operations that place the new
// decor, and "Enter" last, so that the decor is in place before it shows.
TEST_F(ScenarioFixture, DecorCommandsInsertPlaceAndShow) {
  ASSERT_TRUE(CompileText(L({"@node name=\"a\""})));
  EXPECT_EQ(Body(), (V{"Insert Space/a", "@Space/a Enter 1"}));
  const InsertChildOperation* insert = InsertAt(Unit(), 1);
  ASSERT_NE(insert, nullptr);
  // The cast serves reading alone; the prototype belongs to the compiled operation and must not be
  // changed here.
  Decor* proto = const_cast<Decor*>(insert->GetPrototype());
  EXPECT_EQ(proto->GetOwnerMode(), 500);
  EXPECT_EQ(proto->GetHitMode(), 4);
  EXPECT_TRUE(proto->HasAllTransformFlags());
  // The insert names the new child's path itself and has no target, while the operations after it
  // address the decor as "@Space/a".
  EXPECT_FALSE(Unit().EntryAt(1)->HasTarget());

  // Only values that differ from the defaults, by kind too.
  ASSERT_TRUE(CompileText(L({"@image name=\"a\", image=\"p.png\", x=10"})));
  // One changed coordinate brings the whole "Move": x is the given 10 and y its default 0.
  EXPECT_EQ(Body(), (V{"Insert Space/a", "@Space/a Move 0 10 0 abs Linear", "@Space/a Enter 1"}));
  // x=0.0 equals the default 0 but is a number and not an integer, so a "Move" is appended. In the
  // same way sx=100 is not the default 100.0% and brings a "Zoom".
  ASSERT_TRUE(CompileText(L({"@node name=\"a\", x=0.0, sx=100, angle=5, alpha=50%, ox=\"Center\", tempo=50%, z=2, "
                              "propagation=false, hit=\"Rect\""})));
  // The operations come in a fixed order, not in that of the line: ox is written after x, yet
  // "Origin" stands before "Move". The tempo of 50% arrives as the factor 0.5.
  EXPECT_EQ(Body(), (V{"Insert Space/a", "@Space/a Origin \"Center\" 0", "@Space/a Move 0 0.0 0 abs Linear",
                       "@Space/a Zoom 0 100 100.0% abs Linear", "@Space/a Rotate 0 5 abs", "@Space/a Opacity 0 50.0% abs",
                       "@Space/a Tempo 0.5", "@Space/a Enter 1"}));
  proto = const_cast<Decor*>(InsertAt(Unit(), 1)->GetPrototype());
  // Depth, hit mode and propagation are set on the prototype, so the list above has no operations
  // for them.
  EXPECT_EQ(proto->GetDepth(), 2);
  EXPECT_EQ(proto->GetHitMode(), 2);
  EXPECT_FALSE(proto->HasAllTransformFlags());

  ASSERT_TRUE(CompileText(L({"@color name=\"c\""})));
  auto* colour = dynamic_cast<const ColorDecor*>(InsertAt(Unit(), 1)->GetPrototype());
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->GetTypeId(), 1004);
}

// The pieces are bits joined by OR: "Left,Top" gives 3, "Right,Bottom" 4 + 8 = 12, and "All,Left"
// stays 15 because Left is already in All. Spaces around a piece are ignored.
TEST(ScenarioOutlineParts, MasksOfThePieces) {
  const std::pair<const char*, int32_t> ok[] = {
      {"Left,Top", 3}, {"Left, Top", 3}, {"All,Left", 15}, {"", 0}, {"Bottom", 8}, {" Right ,Bottom", 12}};
  for (const auto& [text, mask] : ok) {
    // Starting from -1 shows that the parser writes the 0 of the empty text itself.
    int32_t got = -1;
    EXPECT_TRUE(ParseOutlinePartMask(text, got)) << text;
    EXPECT_EQ(got, mask) << text;
  }
  // Case counts and the comma is the one separator accepted here. An empty piece between two
  // commas fails, though a wholly empty text passes.
  for (const char* bad : {"left", "Left,,Top", "Left;Top", "Middle"}) {
    int32_t got = 0;
    EXPECT_FALSE(ParseOutlinePartMask(bad, got)) << bad;
  }
}

// The outline values of a frame add no operations, so its entries are just the insert and "Enter".
// The prototype's type id tells the three commands apart.
TEST_F(ScenarioFixture, FrameOutlineAndWindowTakeTheirOwnValues) {
  ASSERT_TRUE(CompileText(L({"@frame name=\"f\", outline_part=\"Left, Top\", outline_shape=\"Flicker\""})));
  EXPECT_EQ(Body(), (V{"Insert Space/f", "@Space/f Enter 1"}));
  EXPECT_EQ(InsertAt(Unit(), 1)->GetPrototype()->GetTypeId(), 3001);
  ASSERT_TRUE(CompileText(L({"@outline name=\"o\", w=10, h=20, part=\"\""})));
  EXPECT_EQ(InsertAt(Unit(), 1)->GetPrototype()->GetTypeId(), 3000);
  ASSERT_TRUE(CompileText(L({"@window name=\"w\", w=10, h=20"})));
  EXPECT_EQ(InsertAt(Unit(), 1)->GetPrototype()->GetTypeId(), 2001);
}

// Inside "@action" the transforms keep their times but lose the "Wait" that follows them
// elsewhere, so they run side by side. Just "-wait" and "-wait_action" hold the lines after them.
TEST_F(ScenarioFixture, ActionLinesStartTogether) {
  ASSERT_TRUE(CompileText(L({"@action", "-move name=\"a\", x=5", "-wait time=200", "-zoom name=\"b\", sx=2, time=0",
                             "-wait_action name=\"a\", action=\"Move\"", "-wait_action",
                             "-back obj=\"bg1\", time=0", "-char name=\"A\", effect=\"LinearDown\"",
                             "-sprite obj=\"spr\"", "-delete name=\"a\", time=30", "-clear", "-depth name=\"a\", z=1",
                             "-rotate angle=3", "-opaque alpha=20%", "-request name=\"x\", at=@Go()", "-effect",
                             "-node name=\"n\""})));
  // Pictures use Action forms that carry effect, time and step themselves, since there is no flip
  // around them. The "WaitDecor Space 1" before "ActionEnd" belongs to no line: the block closes
  // with the same wait as a bare "-wait_action".
  EXPECT_EQ(Body(),
            (V{"UiCall ActionBegin", "@Space/a Move 500 5 \"Intact\" abs Linear", "Wait 200",
               "@Space/b Zoom 0 2 \"Intact\" abs Linear", "WaitDecor Space/a 2", "WaitDecor Space 1",
               "ActionBack \"bg1\" \"Center\" \"Middle\" \"Default\" \"Default\" Fade 0 Linear",
               "ActionChar A Default \"Intact\" \"Intact\" \"Intact\" \"Default\" \"Default\" LinearDown 500 Linear",
               "ActionSprite  spr \"Intact\" \"Intact\" \"Intact\" \"Default\" \"Default\" Fade 500 Linear",
               "Delete a Fade 30 Linear", "Clear", "ClearSpace Fade 200 Linear", "@Space/a Depth 1 abs",
               "@Space Rotate 500 3 abs", "@Space Opacity 500 20.0% abs", "Request Space/x Go", "UiCall ",
               "Insert Space/n", "@Space/n Enter 1", "WaitDecor Space 1", "UiCall ActionEnd"}));
}

// The whole block shares one flip, whose end takes effect, time and step from the "@flip" line.
// The lines inside get time 0 and no waits, so "-move" has 0 where it would otherwise have 500.
TEST_F(ScenarioFixture, FlipLinesAreInstant) {
  ASSERT_TRUE(CompileText(L({"@flip effect=\"BlindSlant\", time=0, step=\"Dec2\"", "-back obj=\"bg1\"",
                             "-char name=\"A\"", "-sprite obj=\"spr\"", "-move name=\"a\", x=3", "-zoom sx=50%",
                             "-rotate angle=1", "-opaque alpha=1%", "-delete name=\"a\"", "-depth z=2",
                             "-color name=\"c\""})));
  EXPECT_EQ(Body(), (V{"FlipBegin", "Back \"bg1\" \"Center\" \"Middle\" \"Default\" \"Default\"",
                       "Char A Default \"Intact\" \"Intact\" \"Intact\" \"Default\" \"Default\"",
                       "Sprite  spr \"Intact\" \"Intact\" \"Intact\" \"Default\" \"Default\"",
                       "@Space/a Move 0 3 \"Intact\" abs Linear", "@Space Zoom 0 50.0% \"Intact\" abs Linear",
                       "@Space Rotate 0 1 abs", "@Space Opacity 0 1.0% abs", "Delete a Instant 0 Linear",
                       "@Space Depth 2 abs", "Insert Space/c", "@Space/c Enter 1", "FlipEnd BlindSlant 0 Dec2"}));
}

// A null definition leaves just the built-in keywords, while a definition adds its own names for
// the axis they are listed under.
TEST(ScenarioChecks, DepthOriginAndNamedPositions) {
  for (const Variant& ok : {MakeIntValue(0), MakeIntValue(-5), MakeStringValue("Intact")}) {
    EXPECT_NO_THROW(CheckDepthValue(nullptr, ok)) << ok.ToString();
  }
  for (const Variant& bad : {MakeStringValue("Front"), MakePercentValue(50.0), MakeNumberValue(1.5)}) {
    // Boxes and error flags are cleared on each pass, so that the codes compared below are those
    // of this value alone.
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    EXPECT_THROW(CheckDepthValue(nullptr, bad), CException) << bad.ToString();
    EXPECT_EQ(RecordedCodes(), (Codes{"80101-68"}));
  }
  EXPECT_NO_THROW(CheckOriginValues(MakeStringValue("Left"), MakeStringValue("Default")));
  // The first value is a good one, so the throw comes from the second: both are checked.
  EXPECT_THROW(CheckOriginValues(MakeStringValue("Default"), MakeStringValue("Nope")), CException);
  EXPECT_NO_THROW(CheckNamedPositionX(nullptr, MakeStringValue("L")));
  EXPECT_THROW(CheckNamedPositionY(nullptr, MakeStringValue("L")), CException);
  ScenarioDefinitionTable tables;
  tables.AddDefinition("d").yDefines.insert("Up");
  EXPECT_NO_THROW(CheckNamedPositionY(tables.Find("d"), MakeStringValue("Up")));
  // "Up" is listed for y alone and does not pass as an x position.
  EXPECT_THROW(CheckNamedPositionX(tables.Find("d"), MakeStringValue("Up")), CException);
}

}  // namespace
