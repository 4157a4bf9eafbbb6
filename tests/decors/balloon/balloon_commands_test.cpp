// CreateBalloon through the compiler: the balloon's values and the embedded
// text's settings in the order that decides which value wins, the padding
// list, tail and seed forms, the SetOrigin entry of the text, every check
// (also while only checking), the entry listing and a balloon built and
// placed on the headless stage by its entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/CommandHandlers.h"
#include "commands/OperationDescriber.h"
#include "commands/TreeOperations.h"
#include "decor/HeadlessStage.h"
#include "decors/balloon/BalloonDecor.h"
#include "decors/create_support.h"
#include "decors/motion_support.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "text/TextDecor.h"
#include "text/TextStyle.h"
#include "text/style_support.h"

namespace {

using createtest::Compile;
using createtest::Entries;
using createtest::EntryInstructions;
using createtest::Fails;

// The cast gives null when the module holds no prototype, as after a compile that only checks, or
// when the prototype is of another type. Tests that use the result without a null check first
// assert that the compile succeeded.
BalloonDecor* Balloon(ProgramModule& m) { return dynamic_cast<BalloonDecor*>(createtest::Prototype(m)); }

// The style table is a single instance shared by the whole process, so each test fills it before
// compiling and empties it afterwards; otherwise styles from here would reach other suites in the
// same run.
class BalloonCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    texttest::UseBigStyleTable();
  }
  void TearDown() override { TextStyleTable::Instance().Clear(); }
};

TEST_F(BalloonCommands, DefaultsBuildAnAutoSizedPolyRect) {
  ProgramModule m;
  ASSERT_TRUE(Compile("CreateBalloon(name = \"B\");", m));
  // The part before the arrow is the path of the target, empty for the stage root, and the part
  // after it is the operation. With no position and no text origin given, the insertion is the
  // only entry.
  EXPECT_EQ(Entries(m), std::vector<std::string>({"->40000"}));
  BalloonDecor* b = Balloon(m);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetTypeId(), 1006);
  EXPECT_EQ(b->GetShape().Name(), "PolyRect");
  EXPECT_EQ(b->GetShape().ParamCount(), 0);
  EXPECT_TRUE(b->IsAutoWidth());
  EXPECT_TRUE(b->IsAutoHeight());
  // With both automatic flags on, the stored size stays 0 at compile time; nothing is measured
  // yet.
  EXPECT_EQ(b->GetWidth(), 0);
  EXPECT_EQ(b->GetHeight(), 0);
  EXPECT_FALSE(b->IsTailOn());
  // An angle of 0 is also what a real tail at 0 reports, so only the flag above tells the two
  // apart. The seed works the same way, since 0 is an accepted seed.
  EXPECT_EQ(b->GetTailAngle(), 0);
  EXPECT_FALSE(b->IsSeedGiven());
  EXPECT_EQ(b->GetSeed(), 0u);
  EXPECT_EQ(b->GetRimStyle(), 3);  // Fade
  // Colours are held with alpha in the top byte: the rim is opaque black, and the body is white
  // with alpha F5, which is 245 of 255.
  EXPECT_EQ(b->GetRimColor(), 0xFF000000u);
  EXPECT_EQ(b->GetBodyColor(), 0xF5FFFFFFu);
  EXPECT_EQ(b->GetTextEnter(), 2);  // After
  EXPECT_EQ(b->GetPadding(), (BalloonPadding{0, 0, 0, 0}));
  EXPECT_EQ(b->GetBlend(), 1);
  EXPECT_FALSE(b->GetSampling());
  EXPECT_EQ(b->GetOwnerMode(), 500);
  // The embedded text with CreateText's defaults and no fixed-width
  // setting of its own.
  TextDecor* t = b->GetText();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetStyle().size, 16);
  EXPECT_EQ(t->GetStyle().effect, kEffectNormal);
  EXPECT_EQ(t->GetStyle().interval, 100u);
  EXPECT_EQ(t->GetStyle().speed, 200);
  EXPECT_EQ(t->GetLineSpace(), 8);
  EXPECT_EQ(t->GetLineMin(), 16);
  EXPECT_EQ(t->GetCharSpace(), 0);
  EXPECT_EQ(t->GetHAlign(), 3);
  EXPECT_EQ(t->GetVAlign(), 3);
  EXPECT_TRUE(t->IsHorizontal());
  EXPECT_EQ(t->GetRubySize(), 8);
  EXPECT_EQ(t->GetRubyOffset(), 0);
  EXPECT_EQ(t->GetLogBracket(), 3);  // Key
  EXPECT_EQ(t->GetVoiceFlow(), 0);
  EXPECT_FLOAT_EQ(t->GetVoiceVolume(), 1.0f);
  EXPECT_FLOAT_EQ(t->GetVoicePan(), 0.0f);
  EXPECT_FLOAT_EQ(t->GetVoiceFrequency(), 1.0f);
  EXPECT_EQ(t->GetShortWait(), 100);
  EXPECT_EQ(t->GetLongWait(), 500);
  EXPECT_EQ(t->GetOwnerMode(), 500);
}

TEST_F(BalloonCommands, ValuesReachTheBalloonAndItsText) {
  ProgramModule m;
  // The values differ from the defaults pinned in the test above, so a parameter lost on its way
  // to the balloon or the text shows up. Where the number is the same, as with tail = 0, the flag
  // beside it makes the difference.
  ASSERT_TRUE(Compile("CreateBalloon(name = \"B\", z = 4, ox = \"Center\", oy = 3, w = 200, h = 120, "
                      "shape = @Star(vertex = 9, depth = 0.5), tail = 0, seed = 7, rim_shape = \"Vivide\", "
                      "rim_color = #FF0000, body_color = #10203040, blend = \"Add\", sampling = \"BieLinear\", "
                      "text_base = \"<B>\", text = \"Hello\", text_enter = \"None\", "
                      "text_line_space = 3, text_line_min = 20, text_char_space = 2, text_blend = \"Add\", "
                      "text_sampling = \"BieLinear\", text_h_align = \"Right\", text_v_align = \"Top\", "
                      "text_direction = \"Vertical\", text_ruby_size = 10, text_ruby_offset = -2, "
                      "id = \"k1\", voice = \"v.ogg\", voice_volume = 50%, voice_pan = -20%, "
                      "voice_frequency = 150%, voice_flow = \"Repeat\", log_bracket = \"DQuote\", "
                      "text_base_size = 20, text_base_interval = 30, text_base_speed = 40, "
                      "text_short_wait = 11, text_long_wait = 22);",
                      m))
      << (motiontest::TakeBoxes().empty() ? "" : "box");
  BalloonDecor* b = Balloon(m);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetDepth(), 4);
  EXPECT_FALSE(b->IsAutoWidth());
  EXPECT_FALSE(b->IsAutoHeight());
  EXPECT_EQ(b->GetWidth(), 200);
  EXPECT_EQ(b->GetHeight(), 120);
  // The command value is handed over with its named parameters.
  EXPECT_EQ(b->GetShape().Name(), "Star");
  // The two are vertex and depth; a shape given as a plain word carries none. The count is
  // asserted, so a lost parameter ends the test here.
  ASSERT_EQ(b->GetShape().ParamCount(), 2);
  // Tail 0 is a tail at 0, not "None".
  EXPECT_TRUE(b->IsTailOn());
  EXPECT_EQ(b->GetTailAngle(), 0);
  EXPECT_TRUE(b->IsSeedGiven());
  EXPECT_EQ(b->GetSeed(), 7u);
  EXPECT_EQ(b->GetRimStyle(), 2);
  // Six digits get full alpha, so #FF0000 becomes FFFF0000. With eight digits the last pair is the
  // alpha and moves to the front: #10203040 becomes 40102030.
  EXPECT_EQ(b->GetRimColor(), 0xFFFF0000u);
  EXPECT_EQ(b->GetBodyColor(), 0x40102030u);
  // The number for "Add" is not pinned, only that it is not the default. The text was given the
  // same word and is compared with this value further down.
  EXPECT_NE(b->GetBlend(), 1);
  EXPECT_TRUE(b->GetSampling());
  EXPECT_EQ(b->GetTextEnter(), 3);
  // The balloon keeps copies of its own origin values.
  EXPECT_EQ(b->GetOriginValueX().Text(), "Center");
  EXPECT_EQ(b->GetOriginValueY().IntValue(), 3);

  TextDecor* t = b->GetText();
  // The base text goes in front of the text, with its mark-up left as written.
  EXPECT_EQ(t->GetText(), "<B>Hello");
  EXPECT_EQ(t->GetLineSpace(), 3);
  EXPECT_EQ(t->GetLineMin(), 20);
  EXPECT_EQ(t->GetCharSpace(), 2);
  EXPECT_EQ(t->GetBlend(), b->GetBlend());
  EXPECT_TRUE(t->GetSampling());
  EXPECT_EQ(t->GetHAlign(), 4);
  EXPECT_EQ(t->GetVAlign(), 1);
  EXPECT_FALSE(t->IsHorizontal());
  EXPECT_EQ(t->GetRubySize(), 10);
  EXPECT_EQ(t->GetRubyOffset(), -2);
  EXPECT_EQ(t->GetLogId(), "k1");
  EXPECT_EQ(t->GetLogBracket(), 8);
  EXPECT_EQ(t->GetVoiceFlow(), 1);
  // Percentages arrive as fractions: 50% is 0.5, -20% is -0.2 and 150% is 1.5.
  EXPECT_FLOAT_EQ(t->GetVoiceVolume(), 0.5f);
  EXPECT_FLOAT_EQ(t->GetVoicePan(), -0.2f);
  EXPECT_FLOAT_EQ(t->GetVoiceFrequency(), 1.5f);
  // The base values also set the current style's size, speed and interval.
  EXPECT_EQ(t->GetStyle().size, 20);
  EXPECT_EQ(t->GetStyle().interval, 30u);
  EXPECT_EQ(t->GetStyle().speed, 40);
  EXPECT_EQ(t->GetShortWait(), 11);
  EXPECT_EQ(t->GetLongWait(), 22);
  // The base path is the compiling script's folder.
  const std::string base = t->GetBasePath();
  // The expected ending is 8 characters long, six letters and two backslashes. A shorter path is
  // compared whole, because substr throws when its start lies past the end of the string.
  EXPECT_EQ(base.substr(base.size() < 8 ? 0 : base.size() - 8), "\\Script\\") << base;
}

TEST_F(BalloonCommands, AStyleGivesTheTextAllButSizeEffectIntervalAndSpeed) {
  ProgramModule m;
  ASSERT_TRUE(Compile("CreateBalloon(name = \"B\", text_style = \"Big\");", m));
  // No text_base value is written in the script, so the defaults of those four settings must win
  // over what the style says, while the rest comes from the style. The expected mix is kept in the
  // shared text helper.
  texttest::ExpectBigUnderTheDefaultBases(Balloon(m)->GetText()->GetStyle());
}

TEST_F(BalloonCommands, PaddingLists) {
  struct Case {
    const char* padding;
    // This order is not the order of the script. Two values are horizontal then vertical, so "4,8"
    // sets left and right to 4 and top and bottom to 8. Four values are left, right, top, bottom,
    // so "1,2,3,4" is stored as {1, 3, 2, 4}.
    BalloonPadding want;  // left, top, right, bottom
  };
  const Case cases[] = {
      {"4,8", {4, 8, 4, 8}},
      {"1,2,3,4", {1, 3, 2, 4}},
      {"", {0, 0, 0, 0}},
      {"-3,5", {-3, 5, -3, 5}},
  };
  for (const Case& c : cases) {
    // A fresh module for each case, so the prototype looked up below can only come from this
    // compile.
    ProgramModule m;
    const std::string s = std::string("CreateBalloon(name = \"B\", padding = \"") + c.padding + "\");";
    ASSERT_TRUE(Compile(s, m)) << s;
    EXPECT_EQ(Balloon(m)->GetPadding(), c.want) << s;
  }
  // One, three or five values, or a missing comma, are the list parser's
  // syntax errors ("a,b" is refused by the integer scanner under it).
  for (const char* bad : {"1", "1,2,3", "1,2,3,4,5", "1 2", "a,b"}) {
    const std::string s = std::string("CreateBalloon(name = \"B\", padding = \"") + bad + "\");";
    ProgramModule m;
    EXPECT_FALSE(Compile(s, m)) << s;
    const std::vector<std::string> boxes = motiontest::TakeBoxes();
    ASSERT_FALSE(boxes.empty()) << s;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix and yields 0 on success.
    EXPECT_EQ(boxes.front().rfind("Sorvane - Sintax Error|", 0), 0u) << boxes.front();
    // The code is searched with a dash on both sides, so that it cannot match as part of a longer
    // number. "a,b" is left out because its error comes from another scanner with another code.
    if (std::string(bad) != "a,b") {
      EXPECT_NE(boxes.front().find("-" + std::to_string(kSourceParamFormats) + "-"), std::string::npos) << boxes.front();
    }
  }
}

TEST_F(BalloonCommands, TheTextOriginBecomesAnEntryForTheText) {
  ProgramModule m;
  ASSERT_TRUE(Compile("CreateBalloon(name = \"B\", text_ox = 0, text_oy = 10);", m));
  EXPECT_EQ(Entries(m), std::vector<std::string>({"->40000", "B/Text->40019"}));
  // Index 0 is the insertion of the balloon, index 1 the origin entry aimed at its text child.
  auto* op = dynamic_cast<SetOriginOperation*>(EntryInstructions(m)[1]);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->OriginX().IntValue(), 0);
  EXPECT_EQ(op->OriginY().IntValue(), 10);
  EXPECT_TRUE(op->Save());

  // After the finisher's own entries.
  ProgramModule after;
  ASSERT_TRUE(Compile("CreateBalloon(name = \"B\", x = 5, text_ox = \"Center\");", after));
  // The order matters when the entries run: the balloon must be inserted before the paths "B" and
  // "B/Text" can be found.
  EXPECT_EQ(Entries(after), std::vector<std::string>({"->40000", "B->40003", "B/Text->40019"}));
  // Both the integer 0: none; a real 0 is not the integer 0.
  ProgramModule none, real;
  ASSERT_TRUE(Compile("CreateBalloon(name = \"B\", text_ox = 0, text_oy = 0);", none));
  EXPECT_EQ(Entries(none), std::vector<std::string>({"->40000"}));
  // text_oy is left out and counts as the integer 0, so the real 0.0 alone is enough to bring the
  // entry about.
  ASSERT_TRUE(Compile("CreateBalloon(name = \"B\", text_ox = 0.0);", real));
  EXPECT_EQ(Entries(real), std::vector<std::string>({"->40000", "B/Text->40019"}));
}

TEST_F(BalloonCommands, RefusedValues) {
  struct Case {
    const char* params;
    // The number identifies the check that must refuse the value, so a case fails if another check
    // gets there first. Words are matched with their exact case, and fractions for tail and seed
    // are refused, not rounded.
    int line;
  };
  const Case cases[] = {
      {"shape = 5", 1100},
      {"shape = \"ellipse\"", 1102},
      {"shape = @Blob(vertex = 3)", 1102},
      {"rim_shape = \"Glow\"", 1110},
      {"tail = \"none\"", 1120},
      {"tail = 1.5", 1120},
      {"w = \"auto\"", 1130},
      {"w = -1", 1130},
      {"h = 10%", 1132},
      {"text_h_align = \"left\"", 2001},
      {"text_v_align = \"Centre\"", 2002},
      {"text_direction = \"Horizontal\"", 2003},
      {"voice_flow = \"Twice\"", 2004},
      {"text_enter = \"after\"", 1140},
      {"seed = \"random\"", 1150},
      {"seed = 2.5", 1150},
      {"log_bracket = \"Curly\"", 2007},
      {"text_style = \"Nope\"", 2008},
  };
  for (const Case& c : cases) {
    const std::string s = std::string("CreateBalloon(name = \"B\", ") + c.params + ");";
    EXPECT_TRUE(Fails(s, c.line)) << s;
    // The same checks while only checking (a name known only when run).
    const std::string checked = std::string("string $n = \"B\"; CreateBalloon(name = $n, ") + c.params + ");";
    EXPECT_TRUE(Fails(checked, c.line)) << checked;
  }
  // An origin word the text cannot take, and a mark-up error of the text.
  EXPECT_TRUE(Fails("CreateBalloon(name = \"B\", text_oy = \"Left\");", 0));
  // The text's mark-up is parsed during the compile, so the error appears there and not when the
  // balloon is first shown.
  EXPECT_TRUE(Fails("CreateBalloon(name = \"B\", text = \"<W>\");", 0));
  // Accepted forms.
  const char* good[] = {
      "shape = \"None\", tail = -30, seed = 0, rim_shape = \"Shadow\", text_enter = \"Before\"",
      "shape = @Cloud(), w = 0, h = \"Auto\", rim_shape = \"None\", text_h_align = \"JustFit\"",
      "text_ox = 50%, text_oy = \"Bottom\", text_style = \"Big\"",
  };
  for (const char* params : good) {
    ProgramModule m;
    const std::string s = std::string("CreateBalloon(name = \"B\", ") + params + ");";
    EXPECT_TRUE(Compile(s, m)) << s;
  }
  // While only checking nothing is built.
  ProgramModule checked;
  ASSERT_TRUE(Compile("string $n = \"B\"; CreateBalloon(name = $n, shape = \"Ellipse\");", checked));
  EXPECT_EQ(createtest::Prototype(checked), nullptr);
}

TEST_F(BalloonCommands, TheListingShowsTheBalloonsSettings) {
  ProgramModule m;
  ASSERT_TRUE(Compile("CreateBalloon(name = \"B\", padding = \"4,8\", tail = 30, seed = 7, shape = \"Ellipse\", "
                      "h = 90);",
                      m));
  const std::string line = DescribeCommandOperation(*EntryInstructions(m)[0]);
  EXPECT_NE(line.find("InsertChild name=\"B\" type=1006"), std::string::npos) << line;
  // The listing groups by axis, left and right before top and bottom, unlike the order of the
  // stored record.
  EXPECT_NE(line.find("padding=\"L4 R4 T8 B8\""), std::string::npos) << line;
  EXPECT_NE(line.find("tail=30 seed=7"), std::string::npos) << line;
  // The width was left out and shows as the word Auto, while the given height shows as its number.
  EXPECT_NE(line.find("w=Auto h=90"), std::string::npos) << line;
  EXPECT_NE(line.find("shape=@Ellipse"), std::string::npos) << line;
}

TEST_F(BalloonCommands, EntriesBuildAndPlaceTheBalloonOnTheStage) {
  // The handlers must be in place before the stage executes an entry, since they carry the
  // operations out.
  InstallObjectCommandHandlers();
  ProgramModule m;
  ASSERT_TRUE(Compile("CreateBalloon(name = \"B\", x = 40, y = 30, w = 200, h = 100, shape = \"Rectangle\", "
                      "seed = 7, rim_shape = \"None\", text_ox = 0, text_oy = 10);",
                      m));
  HeadlessStage stage;
  const std::vector<std::string> names = Entries(m);
  const std::vector<Instruction*> entries = EntryInstructions(m);
  // Insertion, position and text origin; each later check relies on all three having run.
  ASSERT_EQ(entries.size(), 3u);
  // The text before the arrow is cut out as the target path, which is empty for the root. Entries
  // run in compiled order, because the second and third address objects that the first one
  // creates.
  for (size_t i = 0; i < entries.size(); ++i) stage.Execute(names[i].substr(0, names[i].find("->")), entries[i]);
  auto* b = dynamic_cast<BalloonDecor*>(stage.Root().FindChild("B"));
  ASSERT_NE(b, nullptr);
  double x = 0, y = 0;
  b->GetPosition(x, y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  int32_t w = 0, h = 0;
  b->GetSize(&w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(b->GetSeed(), 7u);
  // The text's origin moved to (0, 10) and the text with it, so it stays
  // where the layout put it on screen, centred in the fixed size.
  TextDecor* t = b->FindTextChild();
  ASSERT_NE(t, nullptr);
  double ox = 0, oy = 0, tx = 0, ty = 0;
  int32_t tw = 0, th = 0;
  t->GetOrigin(&ox, &oy);
  t->GetPosition(tx, ty);
  t->GetSize(&tw, &th);
  EXPECT_EQ(ox, 0);
  EXPECT_EQ(oy, 10);
  // Half the text size is an integer division, so an odd size rounds down. The middle of 200 x 100
  // is (100, 50), and moving the origin down by 10 adds 10 to the position: a text 21 high gives
  // 50 - 10 + 10 = 50.
  EXPECT_EQ(tx, 100 - tw / 2);
  EXPECT_EQ(ty, 50 - th / 2 + 10);
}

}  // namespace
