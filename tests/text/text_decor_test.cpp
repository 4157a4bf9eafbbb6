// The typing text decor over a bitmap font whose metrics the test sets:
// half-width characters size / 2 wide, full-width ones size wide, all of
// the same height; expected boxes, times and ruby placements are worked
// out from the layout rules by hand.
#include "text/TextDecor.h"

#include <gtest/gtest.h>

#include "core/Error.h"
#include "decor/HeadlessStage.h"
#include "decor/ImageEffectOperation.h"
#include "decor/Node.h"
#include "graphics/PixelBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"
#include "graphics/kernels/Draw.h"
#include "text/text_support.h"

namespace {

class TextDecorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texttest::ResetBoxes();
    texttest::UseHandFont("text_decor");
    root_ = new Node(0, 0, 0);
    root_->SetScriptHostTree(&host_);
    root_->Setup();
    root_->SetVisible(true, false);
  }
  void TearDown() override {
    root_->Teardown();
    root_->Dispose();
    delete root_;
  }
  // A text decor with the hand font at 16 px, set up under the root (not
  // yet entered).
  TextDecor* Make(const std::string& text, int32_t w = 400, int32_t h = 300, bool enter = false,
                  const std::function<void(TextDecor&)>& configure = nullptr) {
    auto* d = new TextDecor(0, 0, 0, w, h, text);
    d->SetFontSize(16);
    d->SetQuality(1);
    if (configure) configure(*d);
    root_->AttachAt("T" + std::to_string(count_++), d);
    d->Setup();
    if (enter) d->ShowAndEnter();
    return d;
  }
  static std::vector<RectI> Boxes(const TextDecor& d) {
    std::vector<RectI> out;
    for (const auto& e : d.Elements())
      if (e->Kind() == kMarkupChar || e->Kind() == kMarkupImage) out.push_back(static_cast<VisualElement*>(e.get())->box);
    return out;
  }
  static std::string Str(const RectI& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
  static std::string BoxList(const TextDecor& d) {
    std::string s;
    for (const RectI& r : Boxes(d)) s += (s.empty() ? "" : " ") + Str(r);
    return s;
  }
  // Indexes of the reached characters.
  static std::string Reached(const TextDecor& d) {
    std::string s;
    for (size_t i = 0; i < d.Elements().size(); ++i)
      if (d.IsReached(i) && d.Elements()[i]->Kind() == kMarkupChar)
        s += static_cast<CharElement*>(d.Elements()[i].get())->text;
    return s;
  }

  texttest::TextHost host_;
  Node* root_ = nullptr;
  int count_ = 0;
};

TEST_F(TextDecorTest, HorizontalLinesWrapAtTheWidthWithTheirIndents) {
  TextDecor* d = Make("ab漢");
  EXPECT_EQ(BoxList(*d), "0,0,8,16 8,0,16,16 16,0,32,16");
  int32_t w = 0, h = 0;
  d->GetSize(&w, &h);
  EXPECT_EQ(w, 400);  // a fixed box wider than the text widens the surface
  EXPECT_EQ(h, 16);
  double ex = 0, ey = 0;
  d->GetEndPoint(&ex, &ey);
  EXPECT_EQ(ex, 32);
  EXPECT_EQ(ey, 8);  // end y + (bottom - end y) / 2

  TextDecor* wrap = Make("abc", 20, 100, false, [](TextDecor& t) { t.SetIndent(2, 4); });
  EXPECT_EQ(BoxList(*wrap), "2,0,10,16 10,0,18,16 4,24,12,40");
  TextDecor* br = Make("a<BR>b", 20, 100, false, [](TextDecor& t) { t.SetIndent(2, 4); });
  EXPECT_EQ(BoxList(*br), "2,0,10,16 2,24,10,40");
  // Without fixed width nothing wraps and the surface is the text's size.
  TextDecor* loose = Make("abc", 20, 100, false, [](TextDecor& t) { t.SetFixedWidth(false); });
  EXPECT_EQ(BoxList(*loose), "0,0,8,16 8,0,16,16 16,0,24,16");
  loose->GetSize(&w, &h);
  EXPECT_EQ(w, 24);
  // Character space and line space.
  TextDecor* spaced = Make("ab<BR>c", 400, 100, false, [](TextDecor& t) {
    t.SetCharSpace(3);
    t.SetLineSpace(2);
  });
  EXPECT_EQ(BoxList(*spaced), "0,0,8,16 11,0,19,16 0,18,8,34");
}

TEST_F(TextDecorTest, ItemsOfALineAlignAcrossAndAlong) {
  // "A" at 24 px (12 x 24, ascent 22) beside "b" at 16 px (8 x 16, ascent 14).
  struct Case {
    int32_t v;
    int32_t bTop;
  } cases[] = {{kAlignTop, 0}, {kAlignMiddle, 4}, {kAlignBaseLine, 8}, {kAlignBottom, 8}, {kAlignJustFit, 4}};
  for (const Case& c : cases) {
    TextDecor* d = Make("<FONT size=24>A</FONT>b", 400, 100, false, [&](TextDecor& t) {
      t.SetVAlign(c.v);
      t.SetFixedWidth(false);
    });
    EXPECT_EQ(BoxList(*d), "0,0,12,24 12," + std::to_string(c.bTop) + ",20," + std::to_string(c.bTop + 16)) << c.v;
  }
  struct HCase {
    int32_t h;
    const char* text;
    const char* boxes;
  } hcases[] = {
      {kAlignCenter, "ab", "12,0,20,16 20,0,28,16"},
      {kAlignRight, "ab", "24,0,32,16 32,0,40,16"},
      {kAlignJustFit, "a", "16,0,24,16"},
      {kAlignJustFit, "abc", "0,0,8,16 16,0,24,16 32,0,40,16"},
      {kAlignJustFit, "a<BR>bc", "16,0,24,16 0,24,8,40 32,24,40,40"},
  };
  for (const HCase& c : hcases) {
    TextDecor* d = Make(c.text, 40, 100, false, [&](TextDecor& t) { t.SetHAlign(c.h); });
    EXPECT_EQ(BoxList(*d), c.boxes) << c.text << " " << c.h;
  }
}

TEST_F(TextDecorTest, VerticalColumnsRunFromRightToLeft) {
  TextDecor* two = Make("漢漢", 100, 20, false, [](TextDecor& t) { t.SetHorizontal(false); });
  EXPECT_EQ(BoxList(*two), "24,0,40,16 0,0,16,16");
  double ex = 0, ey = 0;
  two->GetEndPoint(&ex, &ey);
  EXPECT_EQ(ex, 40 - 24);
  // A narrow character with h align Left stands at the left of its column.
  TextDecor* left = Make("a漢", 100, 300, false, [](TextDecor& t) {
    t.SetHorizontal(false);
    t.SetFixedWidth(false);
    t.SetHAlign(kAlignLeft);
  });
  EXPECT_EQ(BoxList(*left), "0,0,8,16 0,16,16,32");
  TextDecor* right = Make("a漢", 100, 300, false, [](TextDecor& t) {
    t.SetHorizontal(false);
    t.SetFixedWidth(false);
    t.SetHAlign(kAlignRight);
  });
  EXPECT_EQ(BoxList(*right), "8,0,16,16 0,16,16,32");
  // JustFit spreads a column over the box's height: gap (80 - 48) / 2.
  TextDecor* spread = Make("漢漢漢", 100, 80, false, [](TextDecor& t) {
    t.SetHorizontal(false);
    t.SetVAlign(kAlignJustFit);
  });
  EXPECT_EQ(BoxList(*spread), "0,0,16,16 0,32,16,48 0,64,16,80");
  // Middle moves the column down by half the free height of the box.
  TextDecor* middle = Make("a", 100, 40, false, [](TextDecor& t) {
    t.SetHorizontal(false);
    t.SetVAlign(kAlignMiddle);
  });
  EXPECT_EQ(BoxList(*middle), "0,12,8,28");
}

TEST_F(TextDecorTest, TypingFollowsIntervalsAndPauses) {
  TextDecor* d = Make("a,b.c", 400, 100, false, [](TextDecor& t) { t.SetInterval(100); });
  EXPECT_EQ(d->GetTypingDuration(), 900);  // three intervals, a long and a short pause
  EXPECT_EQ(d->GetTypingState(), kTextHidden);
  d->ShowAndEnter();
  EXPECT_EQ(d->GetTypingState(), kTextTyping);
  EXPECT_EQ(Reached(*d), "a");
  const struct {
    int ms;
    const char* reached;
  } steps[] = {{99, "a"}, {1, "a"}, {500, "ab"}, {199, "ab"}, {1, "abc"}};
  for (const auto& s : steps) {
    root_->Update(s.ms);
    EXPECT_EQ(Reached(*d), s.reached) << d->GetClock();
  }
  EXPECT_EQ(d->GetTypingState(), kTextTyping);
  EXPECT_TRUE(host_.events.size() == 1 && host_.events[0] == "begin");
  root_->Update(99);
  EXPECT_EQ(d->GetTypingState(), kTextTyping);
  root_->Update(1);
  EXPECT_EQ(d->GetTypingState(), kTextTyped);
  ASSERT_EQ(host_.events.size(), 2u);
  EXPECT_EQ(host_.events[1], "end 24,0 3");

  // The host's speed and the time scale multiply every time.
  host_.speed = 0.5;
  TextDecor* half = Make("a,b.c", 400, 100, false, [](TextDecor& t) {
    t.SetInterval(100);
    t.SetTimeScale(2.0);
  });
  EXPECT_EQ(half->GetTypingDuration(), 900);
  TextDecor* fast = Make("a,b.c", 400, 100, false, [](TextDecor& t) { t.SetInterval(100); });
  EXPECT_EQ(fast->GetTypingDuration(), 450);
}

TEST_F(TextDecorTest, TimeScaleZeroShowsEverythingInTheFirstFrame) {
  TextDecor* d = Make("ab,cd", 400, 100, false, [](TextDecor& t) {
    t.SetInterval(100);
    t.SetTimeScale(0.0);
  });
  EXPECT_EQ(d->GetTypingDuration(), 0);
  d->ShowAndEnter();
  EXPECT_EQ(d->GetTypingState(), kTextTyped);
  // Effects still run their time: a Fade of 300 ms at scale 0 lasts 0 too.
  TextDecor* fade = Make("ab", 400, 100, false, [](TextDecor& t) {
    t.SetInterval(100);
    t.SetEffect(kEffectFade);
    t.SetSpeed(300);
  });
  EXPECT_EQ(fade->GetTypingDuration(), 100 + 300);  // the tail of the last character's effect
}

TEST_F(TextDecorTest, RubyChildrenArePlacedAndTimedOverTheirBase) {
  // Two reading characters over four base characters 16 wide: bw 64, per 16,
  // w = 64 - 32 = 32, rw = max(16, 32 + 8) = 40, x = (64 - 40) / 2.
  TextDecor* d = Make("(漢字漢字/よみ)", 400, 100, false, [](TextDecor& t) { t.SetInterval(100); });
  auto* child = dynamic_cast<TextDecor*>(d->FindChild("RUBY0000"));
  ASSERT_NE(child, nullptr);
  double x = 0, y = 0;
  child->GetPosition(x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, -8);  // ruby offset 0 - ruby size 8
  // n > 1 over count > 1: (400 - 100) / (2 - 1).
  EXPECT_EQ(child->GetStyle().interval, 300u);
  EXPECT_EQ(child->GetStyle().size, 8);
  EXPECT_EQ(child->GetStyle().face, "G");
  EXPECT_FALSE(child->IsVisible());

  // One reading character over four base characters waits half their time.
  TextDecor* one = Make("(あいうえ/よ)", 400, 100, false, [](TextDecor& t) { t.SetInterval(100); });
  auto* r = dynamic_cast<TextDecor*>(one->FindChild("RUBY0000"));
  ASSERT_NE(r, nullptr);
  ASSERT_GE(r->Elements().size(), 3u);
  ASSERT_EQ(r->Elements()[1]->Kind(), kMarkupWait);
  EXPECT_EQ(static_cast<WaitElement*>(r->Elements()[1].get())->ms, 200u);
  one->ShowAndEnter();
  EXPECT_TRUE(r->IsVisible());
  root_->Update(199);
  EXPECT_EQ(Reached(*r), "");
  EXPECT_EQ(r->GetTypingState(), kTextTyping);
  root_->Update(1);
  // Its one character appears at 200 ms, which ends its typing.
  EXPECT_EQ(r->GetTypingState(), kTextTyped);

  // Centred lines take their ruby along: three reading characters over two
  // base characters of 16 (w = 32 - 16, rw = max(24, 16 + 8)) at
  // (32 - 24) / 2, moved by (100 - 32) / 2.
  TextDecor* centred = Make("(漢字/かんじ)", 100, 100, false, [](TextDecor& t) { t.SetHAlign(kAlignCenter); });
  centred->FindChild("RUBY0000")->GetPosition(x, y);
  EXPECT_EQ(x, 4 + 34);
  EXPECT_EQ(BoxList(*centred), "34,0,50,16 50,0,66,16");

  // A second layout makes its ruby anew under the same names.
  one->Rebuild();
  EXPECT_NE(one->FindChild("RUBY0000"), nullptr);
}

TEST_F(TextDecorTest, TypeOutShowsEverythingAndReportsOnce) {
  TextDecor* d = Make("こん にちは(漢/かん)", 400, 100, false, [](TextDecor& t) {
    t.SetInterval(100);
    t.SetLogAndVoice("m1", Path(), 3, 0, 1.0f, 0.0f, 1.0f);
  });
  d->ShowAndEnter();
  root_->Update(50);
  auto* ruby = dynamic_cast<TextDecor*>(d->FindChild("RUBY0000"));
  ASSERT_NE(ruby, nullptr);
  EXPECT_FALSE(ruby->IsVisible());
  d->OnMessage(CommandValue("TypeOut"));
  EXPECT_EQ(d->GetTypingState(), kTextTyped);
  EXPECT_TRUE(ruby->IsVisible());
  EXPECT_EQ(ruby->GetTypingState(), kTextTyped);
  d->OnMessage(CommandValue("TypeOut"));
  ASSERT_EQ(host_.log.size(), 1u);
  EXPECT_EQ(host_.log[0], "m1|「こんにちは<RUBY text='かん'>漢</RUBY>」||1");
  EXPECT_EQ(d->ToMarkup(true), "「こん にちは<RUBY text='かん'>漢</RUBY>」");
  int ends = 0;
  for (const std::string& e : host_.events) ends += e.rfind("end", 0) == 0;
  EXPECT_EQ(ends, 1);
  // "Erase" hides, "Typing" types again from the start.
  d->OnMessage(CommandValue("Erase"));
  EXPECT_EQ(d->GetTypingState(), kTextHidden);
  d->OnMessage(CommandValue("Typing"));
  EXPECT_EQ(d->GetTypingState(), kTextTyping);
  root_->Teardown();
  EXPECT_EQ(host_.events.back(), "removed");
  root_->Setup();
}

TEST_F(TextDecorTest, PaintingDrawsTheTypedCharactersOnly) {
  TextDecor* d = Make("ab", 400, 100, false, [](TextDecor& t) {
    t.SetInterval(100);
    t.SetStyle([] {
      TextStyle s;
      s.face = "M";
      s.size = 16;
      s.color = 0xFF102030;
      s.interval = 100;
      s.speed = 0;
      return s;
    }());
  });
  d->SetPosition(10, 5);
  d->ShowAndEnter();
  PixelBuffer target;
  ASSERT_EQ(target.CreateFilled(60, 30, 0xFFFFFFFF), 0);
  root_->DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(target.GetPixel(10, 5), 0xFF102030u);   // a
  EXPECT_EQ(target.GetPixel(17, 20), 0xFF102030u);  // a, last pixel
  EXPECT_EQ(target.GetPixel(18, 5), 0xFFFFFFFFu);   // b not yet
  EXPECT_EQ(target.GetPixel(9, 5), 0xFFFFFFFFu);
  root_->Update(100);
  root_->DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(target.GetPixel(18, 5), 0xFF102030u);
  EXPECT_EQ(target.GetPixel(26, 5), 0xFFFFFFFFu);
  // Hit tests: inside a box, and outside every box.
  d->SetHitMode(kHitRect);
  EXPECT_TRUE(d->HitTest(12, 8, Transform2D(), false));
  EXPECT_FALSE(d->HitTest(40, 8, Transform2D(), false));
}

TEST_F(TextDecorTest, AnEmptyTextDrawsNothingAndNeverHits) {
  TextDecor* d = Make("", 400, 100, true);
  EXPECT_EQ(d->GetTypingState(), kTextTyped);
  RectI r;
  d->GetContentRect(&r);
  EXPECT_TRUE(r.IsEmpty());
  PixelBuffer target;
  ASSERT_EQ(target.CreateFilled(20, 20, 0xFF000000), 0);
  root_->DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF000000u);
  EXPECT_FALSE(d->HitTest(0, 0, Transform2D(), true));
}

TEST_F(TextDecorTest, CopiesLayOutAgainAndSharedValuesDimTheText) {
  SharedDecorValue shared;
  host_.shared = &shared;
  TextDecor* d = Make("ab(漢/かん)", 40, 100, false, [](TextDecor& t) {
    t.SetHAlign(kAlignCenter);
    t.SetCharSpace(2);
  });
  EXPECT_EQ(shared.Count(), 2u);  // the decor and its ruby child
  std::unique_ptr<TextDecor> copy(static_cast<TextDecor*>(d->Clone()));
  EXPECT_TRUE(copy->Elements().empty());
  root_->AttachAt("Copy", copy.get());
  TextDecor* c = copy.release();
  c->Setup();
  EXPECT_EQ(BoxList(*c), BoxList(*d));
  EXPECT_NE(c->FindChild("RUBY0000"), nullptr);
  EXPECT_EQ(shared.Count(), 4u);
  shared.SetValue(0.5);
  Transform2D lt;
  c->GetLocalTransform(&lt);
  EXPECT_DOUBLE_EQ(lt.opacity, 0.5);
  c->Teardown();
  EXPECT_EQ(shared.Count(), 2u);
  host_.shared = nullptr;
  d->Teardown();
}

TEST_F(TextDecorTest, PicturesAreLaidOutAndRenderedAsTheyAre) {
  // An opaque picture (read with a filler alpha) is made opaque in the
  // surface.
  texttest::UseHandFont("text_decor_pictures", {{"p.png", texttest::PngOf(10, 6, 0xFF00FF00, false)}});
  TextDecor* d = Make("a<IMG src='p.png'>b", 400, 100, false, [](TextDecor& t) {
    t.SetBasePath("System\\");
    t.SetTimeScale(0.0);
    t.SetLogBracket(1);
  });
  // Baseline: the picture's ascent is its height (6) against the
  // characters' 14.
  EXPECT_EQ(BoxList(*d), "0,0,8,16 8,8,18,14 18,0,26,16");
  // The log names the picture by the engine's relative form (lower case).
  EXPECT_EQ(d->ToMarkup(true), "a<IMG src=\"system/p.png\">b");
  d->ShowAndEnter();
  PixelBuffer target;
  ASSERT_EQ(target.CreateFilled(40, 20, 0xFF000000), 0);
  root_->DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(target.GetPixel(8, 8), 0xFF00FF00u);
  EXPECT_EQ(target.GetPixel(17, 13), 0xFF00FF00u);
  EXPECT_EQ(target.GetPixel(17, 14), 0xFF000000u);
}

TEST_F(TextDecorTest, LayoutFaults) {
  // A ruby while the ruby size is below 1.
  texttest::ResetBoxes();
  EXPECT_THROW(Make("(漢/かん)", 400, 100, false, [](TextDecor& t) { t.SetRubySize(0); }), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 20111, 281));
  texttest::ResetBoxes();
  EXPECT_THROW(Make("<IMG src='missing.png'>"), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 20111, 68));
  // Mark-up errors of the typing parser.
  texttest::ResetBoxes();
  EXPECT_THROW(Make("<W>"), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Sintax Error", 20109, 787));
  EXPECT_EQ(TextDecor::EscapeText(")(<,."), "&)&(&<&,&.");
}

// An image effect that runs for a number of milliseconds and draws the
// picture at half opacity.
class HalfEffect : public ImageEffectOperation {
 public:
  explicit HalfEffect(int32_t ms) : rest_(ms) {}
  TimedOperation* CloneTimed() const override { return new HalfEffect(*this); }
  uint32_t ClassId() const override { return 50999; }
  bool Begin(DecorObject&) override { return true; }
  void Update(DecorObject&, int32_t ms) override { rest_ = ms >= rest_ ? 0 : rest_ - ms; }
  bool IsRunning() const override { return rest_ > 0; }
  int32_t Remaining() const override { return rest_; }
  void Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t, const RectI* source,
            const RectI* clip, int32_t blend, uint8_t sampling, uint32_t colour) override {
    Transform2D half = t;
    half.opacity *= 0.5;
    DrawImage(target, bitmap, half, source, clip, blend, sampling, 0, 0, colour);
  }

 private:
  int32_t rest_;
};

TEST_F(TextDecorTest, ImageEffectsTakeOverThePaintingUntilTheyEnd) {
  TextDecor* d = Make("ab", 400, 100, false, [](TextDecor& t) { t.SetInterval(100); });
  d->ShowAndEnter();
  EXPECT_TRUE(d->IsOperationRunning(kOperationEffect));
  EXPECT_EQ(d->GetRestOperationTime(kOperationAny), 200u);  // typing: duration - clock
  root_->Update(50);
  EXPECT_EQ(d->GetRestOperationTime(kOperationEffect), 150u);
  HalfEffect effect(100);
  d->ApplyOperation(effect);
  EXPECT_EQ(d->GetTypingState(), kTextImageEffect);
  EXPECT_EQ(d->GetRestOperationTime(kOperationEffect), 100u);
  PixelBuffer target;
  ASSERT_EQ(target.CreateFilled(40, 20, 0xFF000000), 0);
  root_->DrawAll(target, Transform2D(), nullptr);
  // Every character shows, at half opacity: white over black.
  EXPECT_EQ(target.GetPixel(2, 2), 0xFF000000u);  // the default colour is black
  root_->Update(100);
  EXPECT_FALSE(d->IsOperationRunning(kOperationEffect));
  EXPECT_EQ(d->GetTypingState(), kTextImageEffect);  // drawn plainly from now on
  RectI r;
  d->GetContentRect(&r);
  EXPECT_EQ(r.right, 400);
}

TEST_F(TextDecorTest, VoiceBeginsWithTheTextAndReparseChecksTheMarkup) {
  TextDecor* d = Make("a", 400, 100, false, [](TextDecor& t) {
    t.SetLogAndVoice("id7", Path("Voice\\v1.ogg"), 1, 0, 1.0f, 0.0f, 1.0f);
    t.SetInterval(100);
  });
  d->ShowAndEnter();
  ASSERT_GE(host_.events.size(), 2u);
  EXPECT_EQ(host_.events[0], "voice id7 Voice\\v1.ogg");
  EXPECT_EQ(host_.events[1], "begin");
  // Without an id no voice is asked for and the log gets nothing. Text that
  // is typed at once reports its beginning before its end.
  host_.events.clear();
  Make("b", 400, 100, true);
  ASSERT_EQ(host_.events.size(), 2u);
  EXPECT_EQ(host_.events[0], "begin");
  EXPECT_EQ(host_.events[1], "end 8,0 1");
  EXPECT_TRUE(host_.log.empty());
  texttest::ResetBoxes();
  TextDecor check(0, 0, 0, 100, 100, "a<FONT size=-1>");
  EXPECT_THROW(check.Reparse(), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Sintax Error", 20109, 439));
}

TEST_F(TextDecorTest, DetailHitsFollowTheSurfaceAlpha) {
  TextDecor* d = Make("a b", 400, 100, true, [](TextDecor& t) { t.SetTimeScale(0.0); });
  ASSERT_EQ(d->GetTypingState(), kTextTyped);
  EXPECT_TRUE(d->HitTest(3, 3, Transform2D(), false));    // inside "a" (solid)
  EXPECT_FALSE(d->HitTest(11, 3, Transform2D(), false));  // the space has no pixels
  d->SetOpacity(0.2);  // 255 x 0.2 = 51, not above 64
  EXPECT_FALSE(d->HitTest(3, 3, Transform2D(), false));
}

// A WAV file of silence: 16-bit mono at 22050 Hz, ms long.
std::string SilentWav(int ms) {
  const uint32_t bytes = 22050u * 2u * static_cast<uint32_t>(ms) / 1000u;
  std::string w;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w += static_cast<char>(v >> (8 * i));
  };
  auto u16 = [&](uint16_t v) {
    w += static_cast<char>(v);
    w += static_cast<char>(v >> 8);
  };
  w += "RIFF";
  u32(36 + bytes);
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(22050 * 2);
  u16(2);
  u16(16);
  w += "data";
  u32(bytes);
  w.append(bytes, '\0');
  return w;
}

TEST_F(TextDecorTest, TypingSoundsPlayOnTheFirstEffectChannel) {
  texttest::UseHandFont("text_decor_sounds", {{"type.wav", SilentWav(50)}, {"bell.wav", SilentWav(80)}});
  SoundAvailable = true;
  SoundDeviceReference device;
  ASSERT_EQ(device->GetInitResult(), 0);
  {
    HeadlessStage stage;
    auto* d = new TextDecor(0, 0, 0, 200, 50, "ab<SOUND src='bell.wav'><WAIT time=300>c");
    TextStyle s;
    s.face = "Hand";
    s.size = 16;
    s.interval = 100;
    s.speed = 0;
    s.sound = Path("System\\type.wav");
    d->SetStyle(s);
    d->SetBasePath("System\\");
    stage.Root().AttachAt("Text", d);
    d->Setup();
    d->ShowAndEnter();
    SoundChannelGroup& se = stage.GetSoundManager()->SE();
    ASSERT_TRUE(se.HasChannel(0));
    EXPECT_EQ(se.FindChannel(0)->GetHandle().GetPath().RelativeString(), "system\\type.wav");
    EXPECT_TRUE(se.FindChannel(0)->IsPlayingFlag());
    // The SOUND element is reached at 200 ms: it loads its own file on the
    // same channel; "c" at 500 ms takes the typing sound back.
    stage.Frame(150);
    EXPECT_EQ(se.FindChannel(0)->GetHandle().GetPath().RelativeString(), "system\\type.wav");
    stage.Frame(50);
    EXPECT_EQ(se.FindChannel(0)->GetHandle().GetPath().RelativeString(), "system\\bell.wav");
    EXPECT_TRUE(se.FindChannel(0)->IsPlayingFlag());
    stage.Frame(300);
    EXPECT_EQ(se.FindChannel(0)->GetHandle().GetPath().RelativeString(), "system\\type.wav");
    EXPECT_EQ(se.ChannelCount(), 1u);
  }
}

// An opaque black backdrop over the whole stage (the stage repaints only
// what decors cover).
class Backdrop : public Node {
 public:
  Backdrop() : Node(0, 0, -1000) {}
  void GetContentRect(RectI* r) override { *r = RectI(0, 0, 800, 600); }
  bool HasVisibleContent(const Transform2D&) override { return IsEffectivelyVisible(); }
  void ComputeDirtyBounds(const Transform2D& t, const RectI*) override {
    if (HasVisibleContent(t)) AddPendingBounds(RectI(0, 0, 800, 600));
  }
  void Paint(PixelBuffer& target, const Transform2D&, const RectI* clip) override {
    RectI r(0, 0, 800, 600);
    if (clip != nullptr) {
      r.left = std::max(r.left, clip->left);
      r.top = std::max(r.top, clip->top);
      r.right = std::min(r.right, clip->right);
      r.bottom = std::min(r.bottom, clip->bottom);
    }
    if (!r.IsEmpty()) target.Fill(0xFF000000u, &r);
  }
};

TEST_F(TextDecorTest, PartialRedrawsEqualFullRedrawsWhileTyping) {
  HeadlessStage stage;
  stage.Add("Backdrop", new Backdrop);
  auto* d = new TextDecor(30, 40, 0, 200, 200, "ab<FONT effect='Jump' speed=300>cd</FONT>(漢字/かんじ),<BR>eね");
  d->SetStyle([] {
    TextStyle s;
    s.face = "Hand";
    s.size = 16;
    s.color = 0xFFFFFFFF;
    s.interval = 60;
    s.speed = 0;
    return s;
  }());
  d->SetQuality(1);
  stage.Root().AttachAt("Text", d);
  d->Setup();
  d->ShowAndEnter();
  PixelBuffer full;
  for (int frame = 0; frame < 80; ++frame) {
    if (frame == 40) d->SetPosition(35, 38);
    stage.Frame(16);
    stage.RenderFull(full);
    std::string first;
    for (int32_t y = 0; y < full.Height() && first.empty(); ++y)
      for (int32_t x = 0; x < full.Width() && first.empty(); ++x)
        if (full.GetPixel(x, y) != stage.BackBuffer().GetPixel(x, y))
          first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(full.GetPixel(x, y)) + " vs " +
                  std::to_string(stage.BackBuffer().GetPixel(x, y));
    EXPECT_EQ(first, "") << "frame " << frame;
  }
  EXPECT_EQ(d->GetTypingState(), kTextTyped);
}

}  // namespace

namespace {

// The message windows' limits hold for this decor too: a text of more than
// 16,384 characters (or 256 KiB of mark-up), given when the decor is built
// or set later, ends with the "Script Error" box of the decor's layout
// (source 20111, line 1201) before anything is laid out or drawn.
TEST_F(TextDecorTest, ATextPastTheMessageWindowLimitIsAScriptError) {
  const std::string kBox = "Sorvane - Script Error|スクリプト処理中に不正な処理を行いました\nメッセージが長すぎます\n";
  std::string breaks;
  for (int i = 0; i < 65537; ++i) breaks += "<BR>";  // 256 KiB and 4 bytes of mark-up, no character
  const std::string cases[] = {
      std::string(300000, 'a'),  // far too long
      std::string(16385, 'a'),   // one character past the limit
      breaks,
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    texttest::ResetBoxes();
    EXPECT_THROW(Make(cases[i]), CException_Internal);
    EXPECT_EQ(texttest::LastBox().rfind(kBox, 0), 0u) << texttest::LastBox().substr(0, 80);
    EXPECT_TRUE(texttest::LastBoxIs("Script Error", 20111, 1201));
  }
  // At the limit the text is taken; set past it afterwards, it is refused.
  texttest::ResetBoxes();
  TextDecor* d = Make(std::string(16384, 'a'), 400, 300);
  EXPECT_EQ(d->GetCharCount(), 16384);
  EXPECT_EQ(texttest::LastBox(), "");
  EXPECT_THROW(d->SetText(std::string(16385, 'b')), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Script Error", 20111, 1201));
}

}  // namespace
