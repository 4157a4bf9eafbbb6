/*
 * Checks how style blocks are parsed, how a parsed style is laid over a TextStyle, and how the
 * character effects move, scale and fade a box. Styles come from a string or from a pack written
 * for the test, and land in process-wide tables that the fixture empties before and after each
 * test. A fault is checked by its exception and by the recorded message box, whose code identifies
 * the place that reported it. The effect tests map two box corners through the resulting
 * transform, so that plain arithmetic can state what is expected.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Error.h"
#include "core/FreeFormScanner.h"
#include "core/MersenneTwister.h"
#include "core/OperatorTable.h"
#include "graphics/Transform2D.h"
#include "platform/MessageBox.h"
#include "text/FontDefinitions.h"
#include "text/TextStyle.h"
#include "text/text_support.h"

namespace {

class TextStyleTest : public ::testing::Test {
 protected:
  // Leftovers would leak between tests: a style name still in the table counts as a duplicate, and
  // loaded font definitions restrict which faces are accepted.
  void SetUp() override {
    texttest::ResetBoxes();
    TextStyleTable::Instance().Clear();
    FontDefinitionTable::Instance().Clear();
    operators_.RegisterDefaults();
  }
  void TearDown() override {
    TextStyleTable::Instance().Clear();
    FontDefinitionTable::Instance().Clear();
  }
  // Adds to the table without clearing it, so a test that parses the same style name twice must
  // clear in between. The text is kept in a member that outlives the scanner.
  void Parse(const std::string& text) {
    text_ = text;
    FreeFormScanner scanner(text_, true);
    scanner.SetOperatorTable(operators_);
    ParseTextStyles(TextStyleTable::Instance(), scanner);
  }
  OperatorTable operators_;
  std::string text_;
};

TEST_F(TextStyleTest, DefaultsAndEmptyBlocksChangeNothing) {
  Parse("style A { }");
  const TextStyleDef* a = TextStyleTable::Instance().Find("A");
  ASSERT_NE(a, nullptr);
  for (uint8_t g : a->given) EXPECT_EQ(g, 0);
  TextStyle t;
  EXPECT_EQ(t.size, 16);
  EXPECT_EQ(t.color, 0xFF000000u);
  EXPECT_EQ(t.face, "M");
  EXPECT_EQ(t.effect, 1);
  EXPECT_EQ(t.interval, 100u);
  EXPECT_EQ(t.speed, 200);
  // Values unlike the defaults 16 and "M", so that an empty style copying its own defaults over
  // them would be noticed.
  t.size = 40;
  t.face = "G";
  a->ApplyTo(t);
  EXPECT_EQ(t.size, 40);
  EXPECT_EQ(t.face, "G");
}

TEST_F(TextStyleTest, DerivedStylesTakeTheirBaseAndSetTheirOwnKeys) {
  // The text also mixes in a comment, CRLF line ends and blocks without spaces, none of which may
  // disturb the parsing.
  Parse("// styles\r\nstyle A { color = red, bold = true, effect = \"Fade\", size = 20 }\r\n"
        "style B : A { size = 30 }\r\nstyle C:B{shadow=#10203080,rim=clear,italic=false,speed=-5,interval=7,"
        "strike=true,under=true,size=1,size=2}");
  const TextStyleTable& table = TextStyleTable::Instance();
  const TextStyleDef* b = table.Find("B");
  ASSERT_NE(b, nullptr);
  // B replaces the 20 inherited from A, while colour, bold and effect come through from A
  // unchanged.
  EXPECT_EQ(b->style.size, 30);
  EXPECT_EQ(b->style.color, 0xFFFF0000u);
  EXPECT_EQ(b->style.bold, 1);
  EXPECT_EQ(b->style.effect, kEffectFade);
  TextStyle t;
  t.italic = 1;
  b->ApplyTo(t);
  EXPECT_EQ(t.size, 30);
  EXPECT_EQ(t.color, 0xFFFF0000u);
  EXPECT_EQ(t.bold, 1);
  EXPECT_EQ(t.effect, kEffectFade);
  EXPECT_EQ(t.italic, 1);  // not given: kept
  const TextStyleDef* c = table.Find("C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->style.size, 2);  // the last assignment wins
  // The text gives red, green, blue, alpha, but the stored value has alpha on top: #10203080
  // becomes 0x80102030.
  EXPECT_EQ(c->style.shadow, 0x80102030u);
  EXPECT_EQ(c->style.speed, -5);
  EXPECT_EQ(c->style.interval, 7u);
  // A key set to false or clear still counts as given; the flag, not the value, decides whether
  // ApplyTo writes it.
  EXPECT_TRUE(c->given[kStyleRim] && c->given[kStyleItalic] && c->given[kStyleStrike] && c->given[kStyleUnder]);
  EXPECT_FALSE(c->given[kStyleFace] || c->given[kStyleSound]);
  EXPECT_EQ(c->style.bold, 1);  // from A through B
  t = TextStyle();
  c->ApplyTo(t);
  EXPECT_EQ(t.italic, 0);
  EXPECT_EQ(t.rim, 0u);
}

TEST_F(TextStyleTest, SoundsLieInTheFolderOfTheFileAndFacesMustBeKnown) {
  texttest::MakeSystemPack("style_load", {{"TextStyle.def", "style S { sound = \"type.wav\", face = \"Any\" }"},
                                          {"Font.def", "\"Body\", \"System\", \"M\""}});
  LoadTextStyles(TextStyleTable::Instance(), Path("System/TextStyle.def"));
  const TextStyleDef* s = TextStyleTable::Instance().Find("S");
  ASSERT_NE(s, nullptr);
  // The file says only "type.wav"; the folder of the .def file is put in front of it.
  EXPECT_EQ(s->style.sound.Text(), "System\\type.wav");
  EXPECT_EQ(s->style.face, "Any");  // no Font.def loaded yet: every face is known
  // From here on a face must be one of the three names in Font.def, so "Body" passes and "Any" is
  // refused.
  LoadFontDefinitions(Path("System/Font.def"));
  Parse("style T { face = \"Body\" }");
  EXPECT_EQ(TextStyleTable::Instance().Find("T")->style.face, "Body");
  EXPECT_THROW(Parse("style U { face = \"Any\" }"), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Sintax Error", 20583, 203));
  // A missing file asks and leaves the table empty.
  texttest::ResetBoxes();
  // The answer must be queued before the load, since the box is asked during it. With Yes the load
  // returns instead of throwing, and the styles parsed earlier are gone as well.
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  LoadTextStyles(TextStyleTable::Instance(), Path("System/Missing.def"));
  EXPECT_TRUE(texttest::LastBoxIs("Load Error", 20583, 38));
  EXPECT_EQ(TextStyleTable::Instance().Count(), 0u);
}

TEST_F(TextStyleTest, EachGrammarFaultReportsItsLine) {
  struct Case {
    const char* text;
    const char* caption;
    // The last number in the box's code, not a line of the parsed text, which is a single line in
    // each case. Zero skips the box check and leaves only the exception.
    int line;
  } cases[] = {
      {"\"style\" A {}", "Sintax Error", 96},
      {"styles A {}", "Sintax Error", 98},
      {"style 1 {}", "Sintax Error", 103},
      {"style A {} style A {}", "Internal Error", 73},
      {"style B : {}", "Sintax Error", 119},
      {"style B : Nope {}", "Sintax Error", 123},
      {"style A size = 3 }", "Sintax Error", 129},
      {"style A { size = 3,", "Sintax Error", 143},
      {"style A { size = 3, }", "Sintax Error", 147},
      {"style A { \"size\" = 3 }", "Sintax Error", 147},
      {"style A { size 3 }", "Sintax Error", 152},
      {"style A { color = 3 }", "Sintax Error", 263},
      {"style A { rim = \"red\" }", "Sintax Error", 263},
      {"style A { size = red }", "Sintax Error", 270},
      {"style A { speed = 1.5 }", "Sintax Error", 270},
      {"style A { bold = 1 }", "Sintax Error", 291},
      {"style A { face = 3 }", "Sintax Error", 249},
      {"style A { effect = \"Explode\" }", "Sintax Error", 344},
      {"style A { effect = Fade }", "Sintax Error", 0},  // a bare word is no value (the value reader's report)
      {"style A { sound = 5 }", "Sintax Error", 256},
      {"style A { colour = red }", "Sintax Error", 225},
      {"style A { size = 3 size = 4 }", "Sintax Error", 240},
      {"style A { size = 3 ; }", "Sintax Error", 236},
  };
  for (const Case& c : cases) {
    texttest::ResetBoxes();
    // Most cases reuse the name A, so a style left by an earlier case could raise the duplicate
    // error instead of the expected one.
    TextStyleTable::Instance().Clear();
    EXPECT_THROW(Parse(c.text), CException_Internal) << c.text;
    if (c.line != 0) {
      EXPECT_TRUE(texttest::LastBoxIs(c.caption, 20583, c.line)) << c.text << " -> " << texttest::LastBox();
    }
  }
  texttest::ResetBoxes();
  // Effect names are case-sensitive. The list below is in code order, so index 0, "Normal", must
  // give 1 and "Splash" 13.
  EXPECT_THROW(ParseCharEffect("normal"), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Sintax Error", 20583, 344));
  const char* names[] = {"Normal",  "Spit",      "Bang", "Jump", "Fade",   "Shutter", "Flicker",
                         "Stretch", "OffCenter", "Rise", "Wave", "Spring", "Splash"};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(ParseCharEffect(names[i]), i + 1);
}

// Where the effect puts the box's corners, and its opacity.
struct Placed {
  // The top left and bottom right corners after the transform, measured from the box's own top
  // left corner.
  double x0, y0, x1, y1, opacity;
  int32_t remaining;
};

// The default box has its centre at (10, 15), which the expected values below rely on.
Placed Effect(int32_t code, uint32_t t, int32_t speed, double factor = 1.0, RectI box = RectI(0, 0, 20, 30),
           int32_t size = 24, uint32_t seed = 7) {
  Transform2D tr;
  Placed p;
  p.remaining = ApplyCharEffect(code, t, speed, factor, box, size, seed, tr);
  p.x0 = 0, p.y0 = 0, p.x1 = box.right - box.left, p.y1 = box.bottom - box.top;
  tr.MapPoint(p.x0, p.y0);
  tr.MapPoint(p.x1, p.y1);
  p.opacity = tr.opacity;
  return p;
}

TEST_F(TextStyleTest, EffectsScaleAboutTheCentreAndCountTheirTime) {
  const double pi = 3.14159265358979323846;
  // Normal still takes its time; speed 0 shows the character plain at once.
  Placed n = Effect(kEffectNormal, 50, 200);
  EXPECT_EQ(n.remaining, 150);
  EXPECT_DOUBLE_EQ(n.x0, 0);
  EXPECT_DOUBLE_EQ(n.y1, 30);
  for (int code = 1; code <= 13; ++code) {
    // This includes Bang, whose extra shaking time is dropped as well when the speed is zero.
    EXPECT_EQ(Effect(code, 0, 0).remaining, 0) << code;
    EXPECT_EQ(Effect(code, 5, 1, 0.5).remaining, 0) << code;  // trunc(0.5) = 0
  }
  EXPECT_EQ(Effect(kEffectFade, 300, 200).remaining, 0);
  // 200 * 2.0 gives 400 in all, less the 100 elapsed.
  EXPECT_EQ(Effect(kEffectFade, 100, 200, 2.0).remaining, 300);  // the factor stretches the time
  // Spit at the start: three times the size about the centre, invisible.
  Placed spit = Effect(kEffectSpit, 0, 200);
  // The half sizes 10 and 15 are tripled about the centre, so x0 is -20 and y1 is 60.
  EXPECT_DOUBLE_EQ(spit.x0, 10 - 3 * 10);
  EXPECT_DOUBLE_EQ(spit.y1, 15 + 3 * 15);
  EXPECT_NEAR(spit.opacity, 0, 1e-12);
  Placed fade = Effect(kEffectFade, 100, 200);
  // Halfway through, the opacity is about 0.29, not 0.5: the fade follows a cosine and starts
  // slowly.
  EXPECT_NEAR(fade.opacity, 1 - std::cos(pi / 4), 1e-12);
  Placed jump = Effect(kEffectJump, 100, 200);
  EXPECT_DOUBLE_EQ(jump.y0, -8);
  Placed rise = Effect(kEffectRise, 0, 200);
  EXPECT_DOUBLE_EQ(rise.y0, 30);  // a whole box height down
  Placed wave = Effect(kEffectWave, 50, 200);
  EXPECT_DOUBLE_EQ(wave.y0, -3);
  Placed shutter = Effect(kEffectShutter, 100, 200);
  // Only the width opens, to about 14.1 of 20 at half time; the height stays whole.
  EXPECT_NEAR(shutter.x1 - shutter.x0, 20 * std::sin(pi / 4), 1e-9);
  EXPECT_DOUBLE_EQ(shutter.y1 - shutter.y0, 30);
  Placed splash = Effect(kEffectSplash, 100, 200);
  // The offset is applied first, then the scaling about the centre, so
  // the offset is scaled too: x0 = (dx - hw) sx + hw.
  EXPECT_NEAR(splash.x0, (24 * 0.25 - 10) * 1.3 + 10, 1e-9);
  // With size 24 the offset is 6 to the right and 6 up, which gives x0 = 4.8 and y0 = -12.3.
  EXPECT_NEAR(splash.y0, (-24 * 0.25 - 15) * 1.3 + 15, 1e-9);
  Placed spring = Effect(kEffectSpring, 100, 200);
  EXPECT_NEAR(spring.x0, (24 * 0.2 - 10) * 2.2 + 10, 1e-9);
  EXPECT_DOUBLE_EQ(spring.y0, 0);
  texttest::ResetBoxes();
  Transform2D tr;
  // 14 is one past the last effect code. The time lies inside the effect, so the unknown code is
  // reached and reported.
  EXPECT_THROW(ApplyCharEffect(14, 10, 200, 1.0, RectI(0, 0, 4, 4), 16, 1, tr), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 20108, 815));
}

TEST_F(TextStyleTest, BangShakesForAQuarterSecondAfterItsScaling) {
  // While scaling: 2 - p^2 times, no shake.
  Placed mid = Effect(kEffectBang, 100, 200);
  // Halfway, p is 0.5 and the factor 1.75, so the width is 35. The time left already counts the
  // shake: 100 of scaling plus 250.
  EXPECT_NEAR(mid.x1 - mid.x0, 20 * (2 - 0.25), 1e-9);
  EXPECT_EQ(mid.remaining, 100 + 250);
  bool moved = false;
  for (uint32_t t = 200; t < 450; t += 10) {
    const uint32_t seed = CharEffectSeed(3, t);
    Placed p = Effect(kEffectBang, t, 200, 1.0, RectI(0, 0, 20, 30), 24, seed);
    EXPECT_EQ(p.remaining, 450 - int32_t(t));
    EXPECT_DOUBLE_EQ(p.x1 - p.x0, 20);  // scaling has ended
    // A second generator with the same seed repeats the effect's draws. The order matters: the
    // first draw moves x, the second y. A draw of 9 gives 9 % 5 - 2 = 2 and shifts the box by -2.
    MersenneTwister mt;
    mt.Seed(seed);
    const int32_t r1 = mt.Next(), r2 = mt.Next();
    EXPECT_DOUBLE_EQ(p.x0, -(r1 % 5 - 2));
    EXPECT_DOUBLE_EQ(p.y0, -(r2 % 5 - 2));
    // A single draw may well give no shift, so movement is required only once over the whole
    // shake.
    moved |= p.x0 != 0 || p.y0 != 0;
  }
  EXPECT_TRUE(moved);
  // 450 is 200 of scaling plus 250 of shaking, the first moment at which the box must rest again.
  Placed after = Effect(kEffectBang, 450, 200);
  EXPECT_EQ(after.remaining, 0);
  EXPECT_DOUBLE_EQ(after.x0, 0);
  EXPECT_DOUBLE_EQ(after.y0, 0);
}

TEST_F(TextStyleTest, OffCenterDrawsItsOffsetsFromTheSeed) {
  const uint32_t seed = CharEffectSeed(11, 40);
  Placed p = Effect(kEffectOffCenter, 50, 200, 1.0, RectI(0, 0, 20, 30), 24, seed);
  MersenneTwister mt;
  mt.Seed(seed);
  // At 50 of 200 a quarter has passed, so q is the 0.75 left. That makes m 25 and k 12: a draw of
  // 30 gives 30 % 25 - 12 = -7. The scatter shrinks as q falls.
  const double q = 0.75;
  const int32_t m = 1 + int32_t(32 * q), k = int32_t(16 * q);
  const int32_t r1 = mt.Next(), r2 = mt.Next();
  EXPECT_DOUBLE_EQ(p.x0, r1 % m - k);
  EXPECT_DOUBLE_EQ(p.y0, r2 % m - k);
  EXPECT_DOUBLE_EQ(p.opacity, 0.25);
  // The seed changes with the decor and with its clock.
  EXPECT_NE(CharEffectSeed(11, 40), CharEffectSeed(12, 40));
  EXPECT_NE(CharEffectSeed(11, 40), CharEffectSeed(11, 41));
}

}  // namespace
