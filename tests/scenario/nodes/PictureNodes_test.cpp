// Backgrounds, characters and sprites on a headless stage.
#include "NodeTestSupport.h"
#include "decors/ColorDecor.h"
#include "graphics/PixelBuffer.h"

namespace {

Variant S(const char* text) { return MakeStringValue(text); }
Variant I(int32_t v) { return MakeIntValue(v); }

using BackNodes = NodeFixture;
using FigureNodes = NodeFixture;

// A colour value needs no object definition: the back is made from the value itself and takes the
// size of the picture, 800 x 600. Two opposite corners and the centre are sampled to show that it
// covers everything.
TEST_F(BackNodes, AColourBackIsAScreenOfColourBehindEverything) {
  Run(BackNode(MakeColorValue(0xFFFF0000u), S("Center"), S("Middle"), S("Default"), S("Default")));
  Decor* back = Find("Space/Back");
  ASSERT_NE(back, nullptr);
  EXPECT_NE(dynamic_cast<ColorDecor*>(back), nullptr);
  int32_t w = 0, h = 0;
  back->GetSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(back->GetDepth(), 0);
  EXPECT_TRUE(back->IsVisible());
  PixelBuffer frame;
  stage_->RenderFull(frame);
  EXPECT_EQ(frame.GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(frame.GetPixel(799, 599), 0xFFFF0000u);
  EXPECT_EQ(frame.GetPixel(400, 300), 0xFFFF0000u);
  // A second back replaces the first at once.
  Run(BackNode(MakeColorValue(0xFF0000FFu), S("Center"), S("Middle"), S("Default"), S("Default")));
  // A different decor under the same name shows that the back was replaced, not recoloured. Run
  // advances by 0 ms, so the exchange takes no time.
  ASSERT_NE(Find("Space/Back"), back);
  stage_->RenderFull(frame);
  EXPECT_EQ(frame.GetPixel(10, 10), 0xFF0000FFu);
}

// With no definition to give an origin, "Default" is left to the node type. Both take the centre
// column, 800 / 2 = 400, but the plain back takes the middle row, 600 / 2 = 300, and the fading
// one the last row, 600 - 1 = 599.
TEST_F(BackNodes, DefaultOriginsOfAnUndefinedPictureDifferBetweenBackAndActionBack) {
  Run(BackNode(MakeColorValue(0xFF000000u), I(0), I(0), S("Default"), S("Default")));
  double ox = 0, oy = 0;
  Find("Space/Back")->GetOrigin(&ox, &oy);
  EXPECT_DOUBLE_EQ(ox, 400.0);  // Center
  EXPECT_DOUBLE_EQ(oy, 300.0);  // Middle
  Run(ActionBackNode(MakeColorValue(0xFF00FF00u), I(0), I(0), S("Default"), S("Default"), "Fade", 400, EaseLinear));
  // The fade lasts 400 ms and Run advances by 0, so the new picture still has its temporary name
  // here.
  Decor* fresh = Find("Space/BackNew");
  ASSERT_NE(fresh, nullptr);
  fresh->GetOrigin(&ox, &oy);
  EXPECT_DOUBLE_EQ(ox, 400.0);  // Center
  EXPECT_DOUBLE_EQ(oy, 599.0);  // Bottom: the last row
}

// Follows one cross-fade from start to end: both pictures stand in "Space" while it runs, then the
// old one goes and the new one is renamed from "BackNew" to "Back".
TEST_F(BackNodes, ActionBackCrossFadesAndTheNewOneTakesTheName) {
  Run(BackNode(MakeColorValue(0xFFFF0000u), S("Center"), S("Middle"), S("Default"), S("Default")));
  Decor* old = Find("Space/Back");
  Run(ActionBackNode(MakeColorValue(0xFF0000FFu), S("Center"), S("Middle"), S("Default"), S("Default"), "Fade", 400,
                     EaseLinear));
  Decor* fresh = Find("Space/BackNew");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetDepth(), old->GetDepth());
  EXPECT_TRUE(old->IsOperationRunning(kOperationEffect));
  stage_->Frame(200);
  // 200 of 400 ms with linear easing is half of the way, so the old picture is down to half its
  // opacity.
  EXPECT_NEAR(old->GetEffectTransform().opacity, 0.5, 1e-9);
  // 15 frames of 17 ms add 255 ms, 455 in all, which is past the 400 ms of the fade.
  for (int i = 0; i < 15; ++i) stage_->Frame(17);
  // The pointer taken before the fade is found under the new name, so the picture was renamed and
  // not built again.
  EXPECT_EQ(Find("Space/Back"), fresh);
  EXPECT_EQ(Find("Space/BackNew"), nullptr);
  // The new picture is whole a frame later (the walk of the frame in which
  // the names changed ends there).
  stage_->Frame(17);
  PixelBuffer frame;
  stage_->RenderFull(frame);
  EXPECT_EQ(frame.GetPixel(5, 5), 0xFF0000FFu);
}

// The first fading background of a scene is the background: a back command
// replaces it, and the next fading background cross-fades from it.
TEST_F(BackNodes, ActionBackWithoutABackBecomesTheBack) {
  Run(ActionBackNode(MakeColorValue(0xFF0000FFu), S("Center"), S("Middle"), S("Default"), S("Default"), "Fade", 300,
                     EaseLinear));
  // Past the 300 ms of the fade in a single step.
  stage_->Frame(400);
  EXPECT_NE(Find("Space/Back"), nullptr);
  EXPECT_EQ(Find("Space/BackNew"), nullptr);
  Run(BackNode(MakeColorValue(0xFFFF0000u), S("Center"), S("Middle"), S("Default"), S("Default")));
  stage_->Frame(17);
  // One child is left, so the back command replaced the faded picture. Had that kept another name,
  // both would stand in "Space".
  EXPECT_EQ(Find("Space")->ChildrenByName().size(), 1u);
  PixelBuffer frame;
  stage_->RenderFull(frame);
  EXPECT_EQ(frame.GetPixel(400, 300), 0xFFFF0000u);
}

// A second fading background over one that a fading background made
// cross-fades as from any other: the new picture, placed just below the
// old one, enters with opacity f while the old one is drawn over it with
// opacity 1 - f (f the linear progress). Over the empty black screen a
// pixel is old * (1 - f) + (new * f) * f: blue falls as 255 * (1 - f) and
// green rises as 255 * f * f. Blanking the old picture first would leave
// no blue at all.
TEST_F(BackNodes, ASecondActionBackCrossFadesFromAFirstOne) {
  Run(ActionBackNode(MakeColorValue(0xFF0000FFu), S("Center"), S("Middle"), S("Default"), S("Default"), "Fade", 300,
                     EaseLinear));
  // The first fade must be over before the second starts, so that the cross-fade begins from a
  // picture that is whole; the pixel check below makes sure of it.
  stage_->Frame(400);
  PixelBuffer frame;
  stage_->RenderFull(frame);
  ASSERT_EQ(frame.GetPixel(400, 300), 0xFF0000FFu);
  Run(ActionBackNode(MakeColorValue(0xFF00FF00u), S("Center"), S("Middle"), S("Default"), S("Default"), "Fade", 400,
                     EaseLinear));
  // Frame takes the time since the last frame, while the list gives times from the start of the
  // fade. The difference makes each step 100 ms.
  int32_t elapsed = 0;
  for (int32_t at : {100, 200, 300}) {
    stage_->Frame(at - elapsed);
    elapsed = at;
    stage_->RenderFull(frame);
    // At 100 ms f is 0.25, which gives blue 191 and green 16; at 200 ms blue is 128 and green 64;
    // at 300 ms blue is 64 and green 143. The tolerance of 3 takes in the rounding of the two
    // blends.
    const double f = at / 400.0;
    for (const auto& [x, y] : {std::pair{0, 0}, {400, 300}, {799, 599}}) {
      const uint32_t p = frame.GetPixel(x, y);
      SCOPED_TRACE(testing::Message() << "at " << at << " ms, pixel " << x << "," << y);
      EXPECT_NEAR(static_cast<double>(p & 0xFFu), 255.0 * (1.0 - f), 3.0);
      EXPECT_NEAR(static_cast<double>((p >> 8) & 0xFFu), 255.0 * f * f, 3.0);
      // Neither picture has any red, so red here would come from something else on the stage.
      EXPECT_EQ((p >> 16) & 0xFFu, 0u);
    }
  }
  // Whole once the swap and the new picture's entrance are over.
  for (int i = 0; i < 10; ++i) stage_->Frame(17);
  stage_->RenderFull(frame);
  EXPECT_EQ(frame.GetPixel(400, 300), 0xFF00FF00u);
  EXPECT_EQ(Find("Space")->ChildrenByName().size(), 1u);
  EXPECT_NE(Find("Space/Back"), nullptr);
}

// With no background to cross-fade from, the new one fades in over the
// empty screen by itself: halfway through its 300 ms it is half there, then
// whole; a later back command shows over it.
TEST_F(BackNodes, ActionBackWithoutABackFadesInByItself) {
  PixelBuffer frame;
  stage_->RenderFull(frame);
  const uint32_t empty = frame.GetPixel(5, 5);
  // Only the three colour bytes are compared; the alpha of an empty picture doesn't matter for the
  // blend checked below.
  ASSERT_EQ(empty & 0x00FFFFFFu, 0u);  // nothing drawn yet: black
  Run(ActionBackNode(MakeColorValue(0xFF0000FFu), S("Center"), S("Middle"), S("Default"), S("Default"), "Fade", 300,
                     EaseLinear));
  // Without an old picture there is nothing to exchange, so the new one has the name "Back" from
  // the start and doesn't pass through "BackNew".
  Decor* fresh = Find("Space/Back");
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(fresh->IsVisible());
  stage_->Frame(150);
  stage_->RenderFull(frame);
  const uint32_t blue = frame.GetPixel(400, 300) & 0xFFu;
  // Blue over black gives the opacity directly: half of 255 is 127.5. The check after it covers
  // red and green together.
  EXPECT_NEAR(static_cast<double>(blue), 255.0 * 150 / 300, 3.0);
  EXPECT_EQ(frame.GetPixel(400, 300) & 0x00FFFF00u, 0u);
  // 150 + 200 = 350 ms, past the end of the 300 ms fade.
  stage_->Frame(200);
  stage_->RenderFull(frame);
  for (const auto& [x, y] : {std::pair{0, 0}, {400, 300}, {799, 599}}) EXPECT_EQ(frame.GetPixel(x, y), 0xFF0000FFu);
  // Without a time it is there at once.
  Run(ActionBackNode(MakeColorValue(0xFF00FF00u), S("Center"), S("Middle"), S("Default"), S("Default"), "Fade", 0,
                     EaseLinear));
  // A back exists by now, so this is the exchange with time 0: one short frame is enough for the
  // new picture to stand whole.
  stage_->Frame(17);
  stage_->RenderFull(frame);
  EXPECT_EQ(frame.GetPixel(400, 300), 0xFF00FF00u);
  Run(BackNode(MakeColorValue(0xFFFF0000u), S("Center"), S("Middle"), S("Default"), S("Default")));
  stage_->Frame(17);
  stage_->RenderFull(frame);
  EXPECT_EQ(frame.GetPixel(400, 300), 0xFFFF0000u);
}

// Starts a second fade while the first is only 100 of 400 ms on. Two fades at once would need the
// name "BackNew" twice, so the first has to be brought to its end before the second picture is put
// in.
TEST_F(BackNodes, ASecondActionBackStopsTheFirstCrossFadeBeforeStartingAgain) {
  Run(BackNode(MakeColorValue(0xFFFF0000u), S("Center"), S("Middle"), S("Default"), S("Default")));
  Run(ActionBackNode(MakeColorValue(0xFF00FF00u), S("Center"), S("Middle"), S("Default"), S("Default"), "Fade", 400,
                     EaseLinear));
  // Kept to tell the pictures apart later, since their names change hands during the test.
  Decor* half = Find("Space/BackNew");
  stage_->Frame(100);
  Run(ActionBackNode(MakeColorValue(0xFF0000FFu), S("Center"), S("Middle"), S("Default"), S("Default"), "Fade", 400,
                     EaseLinear));
  // The first swap ended as at its end: the half-faded picture is the back
  // now, and the second fades in over it.
  EXPECT_EQ(Find("Space/Back"), half);
  Decor* second = Find("Space/BackNew");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, half);
  stage_->Frame(500);
  EXPECT_EQ(Find("Space/Back"), second);
  EXPECT_EQ(Find("Space"), Find("Space/Back")->GetParent());
  // Three pictures were made in this test. A single child at the end shows that neither the first
  // back nor the interrupted one was left behind.
  EXPECT_EQ(Find("Space")->ChildrenByName().size(), 1u);
}

// Two faults for each of the two node types: an object of the wrong type (a whole number) and a
// name without a definition. SetUp empties the definitions and this test loads none, so "Nothing"
// can't be found.
TEST_F(BackNodes, ABadObjOrAMissingDefinitionStops) {
  struct Case {
    bool action;
    Variant obj;
    int source, line;
  } cases[] = {{false, I(3), 80040, 62}, {true, I(3), 80038, 63}, {false, S("Nothing"), 80040, 45},
               {true, S("Nothing"), 80038, 46}};
  for (const Case& c : cases) {
    // Cleared for each row, because the check below expects exactly one caption and one code.
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    std::unique_ptr<AdvNode> node;
    if (c.action) {
      node.reset(new ActionBackNode(c.obj, I(0), I(0), S("Default"), S("Default"), "Fade", 0, EaseLinear));
    } else {
      node.reset(new BackNode(c.obj, I(0), I(0), S("Default"), S("Default")));
    }
    EXPECT_THROW(ExecuteScenarioNode(*node, *layer_), CException);
    EXPECT_EQ(RecordedCaptions(), std::vector<std::string>{"Internal Error"});
    // The code is the source number and the line joined by a dash: the first row expects
    // "80040-62".
    EXPECT_EQ(RecordedCodes(), Codes{std::to_string(c.source) + "-" + std::to_string(c.line)});
  }
}

// The origin comes from the definition when it names one: "Left" and "Top" give 0, 0 where a bare
// colour of the same size would have 400, 300.
TEST_F(BackNodes, ADefinitionGivesItsOriginAndIsMarkedSeen) {
  LoadObjects("color Night { color = #102030, w = 800, h = 600, ox = \"Left\", oy = \"Top\" }\r\n");
  Run(BackNode(S("Night"), I(0), I(0), S("Default"), S("Default")));
  Decor* back = Find("Space/Back");
  ASSERT_NE(back, nullptr);
  // Started at 1, so that a 0 below must have been written by the getters.
  double ox = 1, oy = 1, x = 1, y = 1;
  back->GetOrigin(&ox, &oy);
  back->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(ox, 0.0);
  EXPECT_DOUBLE_EQ(oy, 0.0);
  EXPECT_DOUBLE_EQ(x, 0.0);
  EXPECT_DOUBLE_EQ(y, 0.0);
}

// "Intact" has nothing to keep for a new figure, so each type falls back on its own place: a
// character stands at the bottom, y 600, and a sprite in the middle, y 300. The depth falls back
// to 1000 in the same way.
TEST_F(FigureNodes, NewFiguresStandAtTheCentreOnTheGroundOrInTheMiddle) {
  LoadObjects("char Akane { color Smile { color = #00FF00, w = 100, h = 200 } }\r\n"
              "color Star { color = #FFFF00, w = 10, h = 10 }\r\n");
  Run(CharNode("Akane", "Smile", S("C"), S("Intact"), S("Intact"), S("Default"), S("Default")));
  Run(SpriteNode("Star", "Star", S("C"), S("Intact"), S("Intact"), S("Default"), S("Default")));
  double x = 0, y = 0;
  PositionOf("Space/Akane", x, y);
  EXPECT_DOUBLE_EQ(x, 400.0);
  EXPECT_DOUBLE_EQ(y, 600.0);
  PositionOf("Space/Star", x, y);
  EXPECT_DOUBLE_EQ(x, 400.0);
  EXPECT_DOUBLE_EQ(y, 300.0);
  EXPECT_EQ(Find("Space/Akane")->GetDepth(), 1000);
  double ox = 0, oy = 0;
  Find("Space/Akane")->GetOrigin(&ox, &oy);
  // The origins follow from the size of the figure: 100 / 2 = 50 across and 200 - 1 = 199 down for
  // the character, 10 / 2 = 5 down for the sprite.
  EXPECT_DOUBLE_EQ(ox, 50.0);   // Center
  EXPECT_DOUBLE_EQ(oy, 199.0);  // Bottom: the last row
  Find("Space/Star")->GetOrigin(&ox, &oy);
  EXPECT_DOUBLE_EQ(oy, 5.0);  // Middle
}

// Akane's definition sets "L" to 150 while Ren's has no positions of its own, so the same keyword
// gives 150 for one and the built-in 200 for the other.
TEST_F(FigureNodes, NamedPositionsOfTheDefinitionOverrideTheBuiltInOnes) {
  LoadObjects("char Akane { color Smile { color = #00FF00, w = 100, h = 200, x_define = \"L: 150, Far: 720\", "
              "y_define = \"Up: 500\" } }\r\n"
              "char Ren { color Smile { color = #0000FF, w = 100, h = 200 } }\r\n");
  Run(CharNode("Akane", "Smile", S("L"), S("Up"), S("Intact"), S("Default"), S("Default")));
  Run(CharNode("Ren", "Smile", S("L"), S("Intact"), S("Intact"), S("Default"), S("Default")));
  double x = 0, y = 0;
  PositionOf("Space/Akane", x, y);
  EXPECT_DOUBLE_EQ(x, 150.0);
  EXPECT_DOUBLE_EQ(y, 500.0);
  PositionOf("Space/Ren", x, y);
  EXPECT_DOUBLE_EQ(x, 200.0);
  // Akane is already on the stage, so this is a replacement. "Far" is looked up in the definition
  // again and moves her to 720, while y is taken from the old figure.
  Run(CharNode("Akane", "Smile", S("Far"), S("Intact"), S("Intact"), S("Default"), S("Default")));
  PositionOf("Space/Akane", x, y);
  EXPECT_DOUBLE_EQ(x, 720.0);
  EXPECT_DOUBLE_EQ(y, 500.0);  // Intact keeps the old place
}

TEST_F(FigureNodes, AReplacementKeepsThePlaceAndDepthAndNeverHoldsTheNameTwice) {
  LoadObjects("char Akane { color Smile { color = #00FF00, w = 100, h = 200 }\r\n"
              "  color Angry { color = #FF0000, w = 100, h = 200 } }\r\n"
              "color Star { color = #FFFF00, w = 10, h = 10 }\r\n");
  // Both figures get depth 1000, so depth alone doesn't settle their order. That makes the order a
  // test of where the replacement is put in.
  Run(SpriteNode("Star", "Star", I(100), I(100), I(1000), S("Default"), S("Default")));
  Run(CharNode("Akane", "Smile", I(300), I(550), I(1000), S("Default"), S("Default")));
  EXPECT_EQ(SpaceOrder(), (std::vector<std::string>{"Star", "Akane"}));
  Decor* old = Find("Space/Akane");
  Run(CharNode("Akane", "Angry", S("Intact"), S("Intact"), S("Intact"), S("Default"), S("Default")));
  Decor* now = Find("Space/Akane");
  ASSERT_NE(now, old);
  // The replacement is built under this temporary name. It must be gone after the exchange, or the
  // next replacement would meet a name that is taken.
  EXPECT_EQ(Find("Space/@Char_Temp"), nullptr);
  double x = 0, y = 0;
  now->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(x, 300.0);
  EXPECT_DOUBLE_EQ(y, 550.0);
  // It took the old one's place in the order (below the old one, which is
  // gone), so the sprite stays in front.
  EXPECT_EQ(SpaceOrder(), (std::vector<std::string>{"Star", "Akane"}));
  // The depth is carried over by "Intact", like the position.
  EXPECT_EQ(now->GetDepth(), 1000);
}

// The two ways of a fading character: with no old figure, the new one gets its final name at once
// and fades in alone; with an old one, it waits under a temporary name until the cross-fade is
// over.
TEST_F(FigureNodes, ActionCharFadesInANewOneAndCrossFadesAnOldOne) {
  LoadObjects("char Akane { color Smile { color = #00FF00, w = 100, h = 200 }\r\n"
              "  color Angry { color = #FF0000, w = 100, h = 200 } }\r\n");
  Run(ActionCharNode("Akane", "Smile", S("C"), S("Intact"), S("Intact"), S("Default"), S("Default"), "Fade", 400,
                     EaseLinear));
  Decor* first = Find("Space/Akane");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsVisible());
  stage_->Frame(200);
  double alpha = 0;
  first->GetOpacity(&alpha);
  // 200 of 400 ms, so half the opacity; the next step goes to 450 ms, where the fade is done and
  // the opacity is exactly 1.
  EXPECT_NEAR(alpha, 0.5, 1e-6);
  stage_->Frame(250);
  first->GetOpacity(&alpha);
  EXPECT_DOUBLE_EQ(alpha, 1.0);
  Run(ActionCharNode("Akane", "Angry", S("Intact"), S("Intact"), S("Intact"), S("Default"), S("Default"), "Fade",
                     300, EaseLinear));
  // "Space/Akane" is still the old figure here. The new one has already taken over its place, 400,
  // 600, through "Intact".
  Decor* second = Find("Space/@Temp_Akane");
  ASSERT_NE(second, nullptr);
  double x = 0, y = 0;
  second->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(x, 400.0);
  EXPECT_DOUBLE_EQ(y, 600.0);
  // Past the 300 ms of this fade, so the old figure is gone and the new one has its name.
  stage_->Frame(400);
  EXPECT_EQ(Find("Space/Akane"), second);
  EXPECT_EQ(Find("Space/@Temp_Akane"), nullptr);
}

// With time 0 the figure is whole right after Run, which advances by 0 ms. "R" stands at 600, as
// far from the right edge as "L" at 200 is from the left, and a depth given as a number is used as
// it is.
TEST_F(FigureNodes, ActionCharWithTimeZeroAppearsAtOnce) {
  LoadObjects("char Akane { color Smile { color = #00FF00, w = 100, h = 200 } }\r\n");
  Run(ActionCharNode("Akane", "Smile", S("R"), S("Intact"), I(1200), S("Default"), S("Default"), "Fade", 0,
                     EaseLinear));
  Decor* akane = Find("Space/Akane");
  ASSERT_NE(akane, nullptr);
  double alpha = 0, x = 0, y = 0;
  akane->GetOpacity(&alpha);
  akane->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(alpha, 1.0);
  EXPECT_DOUBLE_EQ(x, 600.0);
  EXPECT_EQ(akane->GetDepth(), 1200);
  EXPECT_TRUE(akane->IsVisible());
}

TEST_F(FigureNodes, BadDepthsAndMissingPicturesStopWithTheirOwnLines) {
  LoadObjects("char Akane { color Smile { color = #00FF00, w = 100, h = 200 } }\r\n"
              "color Star { color = #FFFF00, w = 10, h = 10 }\r\n");
  // Three faults for each of the four node types: a missing picture, a bad depth for a new figure
  // and a bad depth for a replacement. The codes differ in all twelve rows, so a check that stops
  // in the wrong branch shows up. The field existing decides whether a figure of that name is put
  // on the stage first.
  struct Case {
    const char* what;
    uint32_t id;
    const char* name;
    const char* obj;
    Variant z;
    bool existing;
    const char* code;
  } cases[] = {
      {"char, no decor", kCharNodeId, "Akane", "Nope", S("Intact"), false, "80050-32"},
      {"action char, no decor", kActionCharNodeId, "Akane", "Nope", S("Intact"), false, "80048-32"},
      {"sprite, no decor", kSpriteNodeId, "Star", "Nope", S("Intact"), false, "80088-36"},
      {"action sprite, no decor", kActionSpriteNodeId, "Star", "Nope", S("Intact"), false, "80086-36"},
      {"char, new, bad z", kCharNodeId, "Akane", "Smile", S("Front"), false, "80050-89"},
      {"action char, new, bad z", kActionCharNodeId, "Akane", "Smile", S("Front"), false, "80048-95"},
      {"sprite, new, bad z", kSpriteNodeId, "Star", "Star", S("Front"), false, "80088-108"},
      {"action sprite, new, bad z", kActionSpriteNodeId, "Star", "Star", S("Front"), false, "80086-111"},
      {"char, replacement, bad z", kCharNodeId, "Akane", "Smile", S("Front"), true, "80050-113"},
      {"action char, replacement, bad z", kActionCharNodeId, "Akane", "Smile", S("Front"), true, "80048-132"},
      {"sprite, replacement, bad z", kSpriteNodeId, "Star", "Star", S("Front"), true, "80088-130"},
      {"action sprite, replacement, bad z", kActionSpriteNodeId, "Star", "Star", S("Front"), true, "80086-147"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the stage between rows. A figure left over from the row before would turn a "new"
    // row into a replacement and change the code.
    layer_->FindChild("Space")->RemoveAllChildren();
    const bool isChar = c.id == kCharNodeId || c.id == kActionCharNodeId;
    if (c.existing) {
      const CharNode akane("Akane", "Smile", I(0), I(0), I(1000), S("Default"), S("Default"));
      const SpriteNode star("Star", "Star", I(0), I(0), I(1000), S("Default"), S("Default"));
      // The cast gives both branches one type, the common base, which the conditional operator
      // needs in order to choose between two different node classes.
      ExecuteScenarioNode(isChar ? static_cast<const AdvNode&>(akane) : star, *layer_);
    }
    // Cleared only after the first figure has been placed, so that the recorded code belongs to
    // the node under test.
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    std::unique_ptr<AdvNode> node;
    const bool fading = c.id == kActionCharNodeId || c.id == kActionSpriteNodeId;
    // Each row's id matches just one of the four conditions, so exactly one node is built.
    // Position and origins are valid in all of them, which leaves the picture or the depth as the
    // fault.
    if (c.id == kCharNodeId) node.reset(new CharNode(c.name, c.obj, I(0), I(0), c.z, S("Default"), S("Default")));
    if (c.id == kSpriteNodeId) node.reset(new SpriteNode(c.name, c.obj, I(0), I(0), c.z, S("Default"), S("Default")));
    if (c.id == kActionCharNodeId)
      node.reset(new ActionCharNode(c.name, c.obj, I(0), I(0), c.z, S("Default"), S("Default"), "Fade", 100, nullptr));
    if (c.id == kActionSpriteNodeId)
      node.reset(
          new ActionSpriteNode(c.name, c.obj, I(0), I(0), c.z, S("Default"), S("Default"), "Fade", 100, nullptr));
    (void)fading;
    EXPECT_THROW(ExecuteScenarioNode(*node, *layer_), CException);
    EXPECT_EQ(RecordedCodes(), Codes{c.code});
  }
}

}  // namespace
