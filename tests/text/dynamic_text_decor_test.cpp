// The dynamic text decor over the tests' bitmap font (half-width
// characters size / 2 wide, full-width ones size wide, all size high):
// layout, the typing clock with W stops and appended segments, reports to
// the host, pictures, shadows, ruby, the operations and the Edit interface.
// Expected values are worked out by hand from the layout and clock rules.
#include "text/DynamicTextDecor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/Error.h"
#include "core/String.h"
#include "decor/ControlFactories.h"
#include "decor/Node.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"
#include "script/vm/DecorOperations.h"
#include "text/TextCommands.h"
#include "text/text_support.h"

namespace {

class DynamicTextDecorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texttest::ResetBoxes();
    texttest::UseHandFont("dynamic_text");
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
  // A decor with the hand font at 24 px, interval 100, speed 0, effect
  // Normal, quality 1; set up under the root, hidden.
  DynamicTextDecor* Make(int32_t w = 400, int32_t h = 300,
                         const std::function<void(DynamicTextDecor&)>& configure = nullptr) {
    auto* d = new DynamicTextDecor(0, 0, 0, w, h);
    TextStyle s;
    s.size = 24;
    s.face = "M";
    s.color = 0xFFFFFFFFu;
    s.interval = 100;
    s.speed = 0;
    s.effect = kEffectNormal;
    d->SetStyle(s);
    d->SetQuality(1);
    if (configure) configure(*d);
    root_->AttachAt("T" + std::to_string(count_++), d);
    d->Setup();
    return d;
  }
  static std::vector<size_t> Visual(const DynamicTextDecor& d) {
    std::vector<size_t> out;
    for (size_t i = 0; i < d.Elements().size(); ++i) {
      const int32_t k = d.Elements()[i]->Kind();
      if (k == kMarkupChar || k == kMarkupImage || k == kMarkupObject) out.push_back(i);
    }
    return out;
  }
  static std::string Cells(const DynamicTextDecor& d) {
    std::string s;
    for (size_t i : Visual(d)) {
      double x = 0, y = 0;
      EXPECT_EQ(d.GetCharPos(static_cast<int32_t>(i), &x, &y), 0);
      s += (s.empty() ? "" : " ") + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    }
    return s;
  }
  static std::string Kinds(const DynamicTextDecor& d) {
    std::string s;
    for (const auto& e : d.Elements()) s += (s.empty() ? "" : " ") + std::to_string(e->Kind());
    return s;
  }
  // The characters that the typing has made due (painted).
  std::string Painted(DynamicTextDecor& d) {
    std::string s;
    PixelBuffer target;
    EXPECT_EQ(target.CreateFilled(400, 300, 0xFF000000), 0);
    root_->DrawAll(target, Transform2D(), nullptr);
    for (size_t i : Visual(d)) {
      const auto* v = static_cast<const VisualElement*>(d.Elements()[i].get());
      const int32_t cx = v->box.left + v->box.Width() / 2, cy = v->box.top + v->box.Height() / 2;
      if (target.GetPixel(cx, cy) != 0xFF000000u && d.Elements()[i]->Kind() == kMarkupChar)
        s += static_cast<const CharElement*>(d.Elements()[i].get())->text;
    }
    return s;
  }

  texttest::TextHost host_;
  Node* root_ = nullptr;
  int count_ = 0;
};

// One text decor holds at most 16,384 characters (and 256 KiB of mark-up):
// a text appended without end ends with its "Script Error" box, not with
// all the memory (each character keeps some kilobytes of layout and glyphs).
TEST_F(DynamicTextDecorTest, ATextPastItsLimitIsAScriptError) {
  const std::string kBox = "Sorvane - Script Error|スクリプト処理中に不正な処理を行いました\nメッセージが長すぎます\n";
  const struct {
    std::vector<std::string> appends;
  } cases[] = {
      {{std::string(300000, 'a')}},                     // one message far too long
      {{std::string(16384, 'a'), "b"}},                 // one character past the limit
      {{std::string(200 * 1024, 'a') + "<BR>", std::string(60 * 1024, 'a')}},  // mark-up past 256 KiB
  };
  for (const auto& c : cases) {
    texttest::ResetBoxes();
    DynamicTextDecor* d = Make();
    bool threw = false;
    try {
      for (const std::string& text : c.appends) d->AppendText(text, "");
    } catch (const CException_Internal&) {
      threw = true;
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(texttest::LastBox().rfind(kBox, 0), 0u) << texttest::LastBox().substr(0, 80);
    EXPECT_TRUE(texttest::LastBoxIs("Script Error", 20043, 1201));
  }
  // 16,384 characters in two appends are taken.
  texttest::ResetBoxes();
  DynamicTextDecor* d = Make();
  d->AppendText(std::string(16000, 'a'), "");
  d->AppendText(std::string(384, 'a'), "");
  EXPECT_EQ(d->GetCharCount(), 16384);
  EXPECT_EQ(texttest::LastBox(), "");
}

TEST_F(DynamicTextDecorTest, LinesWrapAtTheWidthWithTheirIndents) {
  DynamicTextDecor* d = Make(100, 300, [](DynamicTextDecor& t) {
    t.SetIndentHead(3);
    t.SetIndentNext(10);
  });
  d->AppendText("あいうえお<BR>か", "");
  // Line 1 at indent_head 3: 3, 27, 51, 75 (75 + 24 = 99 fits); the fifth
  // wraps to indent_next; the BR goes back to indent_head. Lines are
  // line_space 10 + 24 apart.
  EXPECT_EQ(Cells(*d), "3,0 27,0 51,0 75,0 10,34 3,68");
  EXPECT_EQ(d->GetLineCount(), 3);
  EXPECT_EQ(d->GetFirstLineHeight(), 24);
  // Without fixed width nothing wraps; Center centres each line in
  // max(text width, decor width).
  DynamicTextDecor* wide = Make(100, 300, [](DynamicTextDecor& t) {
    t.SetFixedWidth(false);
    t.SetHAlign(kAlignCenter);
  });
  wide->AppendText("あいうえお<BR>か", "");
  EXPECT_EQ(Cells(*wide), "0,0 24,0 48,0 72,0 96,0 0,34");
  // The cells stay; the boxes move: the second line (24 wide) by
  // (120 - 24) / 2.
  const auto* last = static_cast<const VisualElement*>(wide->Elements()[Visual(*wide).back()].get());
  EXPECT_EQ(last->box.left, 48);
  const auto* first = static_cast<const VisualElement*>(wide->Elements()[Visual(*wide).front()].get());
  EXPECT_EQ(first->box.left, 0);
}

TEST_F(DynamicTextDecorTest, AWStopHoldsTheTypingUntilNext) {
  DynamicTextDecor* d = Make();
  d->ShowAndEnter();
  d->AppendText("a<W>b", "m1");
  EXPECT_EQ(d->GetTypingState(), kDynamicTyping);
  root_->Update(50);
  EXPECT_EQ(Painted(*d), "a");
  root_->Update(50);
  EXPECT_EQ(d->GetTypingState(), kDynamicStopped);
  // A wait on the decor ends at the stop.
  EXPECT_FALSE(d->IsOperationRunning(kOperationAny));
  root_->Update(4900);
  EXPECT_EQ(Painted(*d), "a");
  EXPECT_TRUE(host_.log.empty());
  d->OnMessage(CommandValue("Next"));
  EXPECT_EQ(d->GetTypingState(), kDynamicTyping);
  const StopElement* stop = nullptr;
  for (const auto& e : d->Elements())
    if (e->Kind() == kMarkupStop) stop = static_cast<const StopElement*>(e.get());
  ASSERT_NE(stop, nullptr);
  EXPECT_TRUE(stop->released);
  EXPECT_EQ(stop->held, 4900);
  EXPECT_EQ(d->GetTotalTime(), 5100);
  root_->Update(0);
  EXPECT_EQ(Painted(*d), "ab");
  root_->Update(100);
  EXPECT_EQ(d->GetTypingState(), kDynamicFinished);
  EXPECT_EQ(host_.log, std::vector<std::string>{"m1|ab||0"});
  ASSERT_EQ(host_.events.size(), 2u);
  EXPECT_EQ(host_.events[0], "begin");
  EXPECT_EQ(host_.events[1].rfind("end ", 0), 0u);
  EXPECT_EQ(host_.events[1].substr(host_.events[1].size() - 2), " 2");
}

TEST_F(DynamicTextDecorTest, ANextBeforeTheStopLetsTheTypingRunThrough) {
  DynamicTextDecor* d = Make();
  d->ShowAndEnter();
  d->AppendText("a<W>b", "");
  d->OnMessage(CommandValue("Next"));
  root_->Update(100);
  EXPECT_EQ(d->GetTypingState(), kDynamicTyping);
  root_->Update(100);
  EXPECT_EQ(d->GetTypingState(), kDynamicFinished);
}

TEST_F(DynamicTextDecorTest, ASegmentAppendedLaterStartsTypingAtOnce) {
  DynamicTextDecor* d = Make();
  d->ShowAndEnter();
  d->AppendText("ab", "");
  root_->Update(200);
  EXPECT_EQ(d->GetTypingState(), kDynamicFinished);
  root_->Update(3000);
  d->AppendText("c", "");
  EXPECT_EQ(d->GetTypingState(), kDynamicTyping);
  // A 3000 ms wait stands in front of the new segment.
  const auto& list = d->Elements();
  size_t waitAt = list.size();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->Kind() == kMarkupWait) waitAt = i;
  ASSERT_LT(waitAt, list.size());
  EXPECT_EQ(static_cast<const WaitElement*>(list[waitAt].get())->ms, 3000u);
  EXPECT_EQ(list[waitAt + 1]->Kind(), kMarkupSegmentStart);
  root_->Update(0);
  EXPECT_EQ(Painted(*d), "abc");
  root_->Update(100);
  EXPECT_EQ(d->GetTypingState(), kDynamicFinished);
  // An empty text changes nothing, not even the log.
  const size_t count = list.size();
  d->AppendText("", "x");
  EXPECT_EQ(d->Elements().size(), count);
  EXPECT_TRUE(host_.log.empty());
}

TEST_F(DynamicTextDecorTest, TypeOutReportsTheLogAndTheEndAtOnce) {
  DynamicTextDecor* d = Make();
  d->ShowAndEnter();
  d->AppendText("ab<W>cd", "m1");
  d->AppendText("ef", "m1");
  // The second entry carries "same id".
  std::vector<bool> same;
  for (const auto& e : d->Elements())
    if (e->Kind() == kMarkupLog) same.push_back(static_cast<const LogElement*>(e.get())->sameId);
  EXPECT_EQ(same, (std::vector<bool>{false, true}));
  root_->Update(50);
  d->TypeOut();
  EXPECT_EQ(d->GetTypingState(), kDynamicFinished);
  EXPECT_EQ(Painted(*d), "abcdef");
  ASSERT_EQ(host_.log.size(), 2u);
  // The log form leaves the stop out.
  EXPECT_EQ(host_.log[0], "m1|abcd||0");
  EXPECT_EQ(host_.log[1], "m1|ef||0");
  // A Clear right after loses nothing and reports nothing twice.
  d->Clear();
  root_->Update(1000);
  EXPECT_EQ(host_.log.size(), 2u);
  EXPECT_EQ(d->GetTypingState(), kDynamicIdle);
  EXPECT_EQ(Painted(*d), "");
}

TEST_F(DynamicTextDecorTest, TheBaseMarkupOpensEverySegmentAfterAClear) {
  DynamicTextDecor* d = Make(400, 300, [](DynamicTextDecor& t) { t.SetBaseMarkup("<FONT size=20>"); });
  d->AppendText("a", "");
  d->Clear();
  d->AppendText("b", "");
  int32_t size = 0;
  for (const auto& e : d->Elements())
    if (e->Kind() == kMarkupStyle) size = static_cast<const StyleElement*>(e.get())->style.size;
  EXPECT_EQ(size, 20);
  EXPECT_EQ(d->GetAccumulatedMarkup(), "<FONT size=20>b");
}

TEST_F(DynamicTextDecorTest, EscapedMarkupCharactersShowAsTyped) {
  DynamicTextDecor* d = Make();
  d->SetInterval(0);
  d->ShowAndEnter();
  d->AppendText(TextDecor::EscapeText(")(<,.&"), "");
  std::string shown;
  for (size_t i : Visual(*d)) shown += static_cast<const CharElement*>(d->Elements()[i].get())->text;
  EXPECT_EQ(shown, ")(<,.&");
}

TEST_F(DynamicTextDecorTest, PicturesScaleToTheFontSize) {
  texttest::UseHandFont("dynamic_text_pictures", {{"icon.png", texttest::PngOf(48, 32, 0xFF00FF00, false)}});
  DynamicTextDecor* d = Make(400, 300, [](DynamicTextDecor& t) { t.SetBasePath("System\\"); });
  d->AppendText("<IMG src='icon.png' font_size=true>", "");
  const auto* img = static_cast<const ImageElement*>(d->Elements()[Visual(*d).front()].get());
  EXPECT_EQ(img->advanceWidth, 36);
  EXPECT_EQ(img->advanceHeight, 24);
  ASSERT_NE(img->glyph, nullptr);
  EXPECT_EQ(img->glyph->Width(), 36);
  EXPECT_EQ(img->glyph->Height(), 24);
  EXPECT_EQ(img->glyph->GetPixel(18, 12), 0xFF00FF00u);
  // A picture that cannot be loaded is an Internal Error.
  texttest::ResetBoxes();
  EXPECT_THROW(d->AppendText("<IMG src='missing.png'>", ""), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 20043, 76));
}

TEST_F(DynamicTextDecorTest, ASoftShadowIsTwiceTheThicknessLarger) {
  DynamicTextDecor* d = Make(400, 300, [](DynamicTextDecor& t) {
    t.SetShadowColor(0x80000000u);
    t.SetShadowThick(8);
  });
  d->AppendText("あ", "");
  const auto* c = static_cast<const VisualElement*>(d->Elements()[Visual(*d).front()].get());
  ASSERT_NE(c->glyph, nullptr);
  ASSERT_NE(c->shadow, nullptr);
  EXPECT_EQ(c->shadow->Width(), c->glyph->Width() + 16);
  EXPECT_EQ(c->shadow->Height(), c->glyph->Height() + 16);
  EXPECT_EQ(c->shadowBox.Width(), c->box.Width() + 16);
  // Half-transparent black: at the glyph's centre the blurred coverage of a
  // solid glyph stays full, so alpha = 255 x 128 >> 8 = 127 (at most 192).
  const uint32_t centre = c->shadow->GetPixel(8 + 12, 8 + 12);
  EXPECT_EQ(centre >> 24, 127u);
  EXPECT_EQ(centre & 0xFFFFFF, 0u);
  // Far from the glyph the shadow is empty.
  EXPECT_EQ(c->shadow->GetPixel(0, 0) >> 24, 0u);
  // Alpha 0: no shadow at all.
  DynamicTextDecor* none = Make(400, 300, [](DynamicTextDecor& t) { t.SetShadowColor(0x00FFFFFFu); });
  none->AppendText("あ", "");
  const auto* n = static_cast<const VisualElement*>(none->Elements()[Visual(*none).front()].get());
  EXPECT_EQ(n->shadow, nullptr);
  EXPECT_TRUE(n->shadowBox.IsEmpty());
}

TEST_F(DynamicTextDecorTest, RubyChildrenSpanTheirBaseCharacters) {
  DynamicTextDecor* d = Make(400, 300, [](DynamicTextDecor& t) {
    t.SetRubySize(8);
    t.SetRubyFace("M");
  });
  d->AppendText("(漢字/かんじ)", "");
  // B = 48, n = 2, m = 3: pad 24, L = max(24, 48 - 24 + 8) = 32, at
  // x = (48 - 32) / 2 = 8, y = 0 - 8.
  auto* child = dynamic_cast<DynamicTextDecor*>(d->FindChild("RUBY000"));
  ASSERT_NE(child, nullptr);
  double x = 0, y = 0;
  child->GetPosition(x, y);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, -8);
  EXPECT_EQ(child->GetAccumulatedMarkup(), "かんじ");
  // Timing: A = 2 x 100; interval (200 - 100) / 2 = 50.
  EXPECT_EQ(child->GetStyle().interval, 50u);
  EXPECT_FALSE(child->IsVisible());
  // The typing reaches the ruby element and starts the child.
  d->ShowAndEnter();
  root_->Update(0);
  EXPECT_TRUE(child->IsVisible());
  EXPECT_EQ(child->GetTypingState(), kDynamicTyping);
  d->OnMessage(CommandValue("TypeOut"));
  EXPECT_EQ(child->GetTypingState(), kDynamicFinished);
  // Clear removes the ruby children.
  d->Clear();
  EXPECT_EQ(d->FindChild("RUBY000"), nullptr);
}

TEST_F(DynamicTextDecorTest, TimeScaleZeroShowsTheSegmentInTheNextUpdate) {
  DynamicTextDecor* d = Make(400, 300, [](DynamicTextDecor& t) { t.SetTimeScale(0.0); });
  d->ShowAndEnter();
  d->AppendText("abc", "x");
  root_->Update(0);
  EXPECT_EQ(d->GetTypingState(), kDynamicFinished);
  EXPECT_EQ(host_.log.size(), 1u);
}

TEST_F(DynamicTextDecorTest, TheTextAddOperationAppendsAndHiddenTextWaitsForTyping) {
  DynamicTextDecor* d = Make();
  TextAddOperation add("hi", "id1");
  d->ApplyOperation(add);
  EXPECT_EQ(d->GetAccumulatedMarkup(), "hi");
  // Hidden: laid out, not started.
  EXPECT_EQ(d->GetTypingState(), kDynamicIdle);
  d->OnMessage(CommandValue("Typing"));
  EXPECT_EQ(d->GetTypingState(), kDynamicTyping);
  d->OnMessage(CommandValue("Erase"));
  EXPECT_EQ(d->GetTypingState(), kDynamicIdle);
}

TEST_F(DynamicTextDecorTest, TheEditTextChildIsTheDynamicText) {
  InstallTextCommandHandlers();
  Decor* made = MakeEditTextChild(300, 40);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetTypeId(), 3002);
  auto* text = dynamic_cast<EditTextChild*>(made);
  ASSERT_NE(text, nullptr);
  text->SetBaseMarkup("<FONT size=24>");
  text->SetInterval(0);
  root_->AttachAt("Edit", made);
  made->Setup();
  made->ShowAndEnter();
  text->AppendText(EscapeMarkupText("a)<"), "");
  text->AppendLineBreak();
  text->AppendText("b", "");
  // Half-width characters at 24 px are 12 wide.
  auto* d = static_cast<DynamicTextDecor*>(made);
  EXPECT_EQ(Cells(*d), "0,0 12,0 24,0 0,34");
  const std::vector<size_t> v = Visual(*d);
  EXPECT_EQ(text->NextVisualIndex(static_cast<int32_t>(v[0])), static_cast<int32_t>(v[1]));
  EXPECT_EQ(text->PrevVisualIndex(static_cast<int32_t>(v[1])), static_cast<int32_t>(v[0]));
  EXPECT_EQ(text->NextVisualIndex(static_cast<int32_t>(v.back())), -1);
  EXPECT_EQ(text->PrevVisualIndex(static_cast<int32_t>(v[0])), -1);
  double x = 0, y = 0;
  EXPECT_TRUE(text->GetCharPos(static_cast<int32_t>(v[1]), &x, &y));
  EXPECT_EQ(x, 12);
  EXPECT_FALSE(text->GetCharPos(0, &x, &y));
  root_->Update(0);
  d->SetHitMode(kHitRect);
  EXPECT_EQ(text->HitTestElement(14, 5, Transform2D()), static_cast<int32_t>(v[1]));
  EXPECT_EQ(text->HitTestElement(200, 200, Transform2D()), -1);
  RegisterEditTextChildFactory(nullptr);
}

}  // namespace

namespace {

TEST_F(DynamicTextDecorTest, VerticalColumnsRunFromTheRight) {
  DynamicTextDecor* d = Make(400, 60, [](DynamicTextDecor& t) {
    t.SetHorizontal(false);
    t.SetHAlign(kAlignBaseLine);
    t.SetRubySize(8);
    t.SetRubyFace("M");
  });
  // Column 1: 漢字 (48 of the 60), column 2: あい after the wrap, 24 + 10
  // to the right before mirroring.
  d->AppendText("(漢字/かんじ)あい", "");
  const std::vector<size_t> v = Visual(*d);
  ASSERT_EQ(v.size(), 4u);
  auto box = [&](size_t k) { return static_cast<const VisualElement*>(d->Elements()[v[k]].get())->box; };
  // E = 58: the first column stands at 34..58, the second at 0..24.
  EXPECT_EQ(box(0).left, 34);
  EXPECT_EQ(box(0).top, 0);
  EXPECT_EQ(box(1).top, 24);
  EXPECT_EQ(box(2).left, 0);
  // The reading stands right of its column, along its base characters:
  // L = max(24, 48 - 24 + 8) = 32 at y = (48 - 32) / 2.
  Decor* ruby = d->FindChild("RUBY000");
  ASSERT_NE(ruby, nullptr);
  double x = 0, y = 0;
  ruby->GetPosition(x, y);
  EXPECT_EQ(x, 58);
  EXPECT_EQ(y, 8);
  d->ShowAndEnter();
  d->TypeOut();
  root_->Update(0);
  PixelBuffer target;
  ASSERT_EQ(target.CreateFilled(100, 80, 0xFF000000), 0);
  root_->DrawAll(target, Transform2D(), nullptr);
  int lit = 0;
  for (int32_t py = 8; py < 40; ++py)
    for (int32_t px = 58; px < 66; ++px) lit += target.GetPixel(px, py) != 0xFF000000u;
  EXPECT_GT(lit, 0);
}

}  // namespace

namespace {

TEST_F(DynamicTextDecorTest, OnlyCharactersStillAppearingAreRepainted) {
  DynamicTextDecor* d = Make(400, 300, [](DynamicTextDecor& t) {
    t.SetEffect(kEffectFade);
    t.SetSpeed(300);
  });
  d->ShowAndEnter();
  d->AppendText("abc", "");
  root_->CommitFrame();
  // At 150 ms: a (since 150) and b (since 50) fade in; c is not due.
  root_->Update(150);
  EXPECT_EQ(d->GetFrameDirtyRect(), RectI(0, 0, 24, 24));
  root_->CommitFrame();
  // At 700 ms every fade is over: their final places are repainted once...
  root_->Update(550);
  EXPECT_EQ(d->GetFrameDirtyRect(), RectI(0, 0, 36, 24));
  EXPECT_EQ(d->GetTypingState(), kDynamicFinished);
  root_->CommitFrame();
  // ...and no more.
  d->OnMessage(CommandValue("Typing"));
  root_->CommitFrame();
  root_->Update(16);
  EXPECT_TRUE(d->GetFrameDirtyRect().IsEmpty());
  // The total time holds the last fade: 200 + 300.
  EXPECT_EQ(d->GetTotalTime(), 500);
}

TEST_F(DynamicTextDecorTest, HitTestsFindTheElementUnderThePoint) {
  DynamicTextDecor* d = Make();
  d->AppendText("abc", "");
  // Idle: nothing is hit.
  d->SetVisible(true, false);
  EXPECT_EQ(d->HitTestElement(14, 5, Transform2D(), false), -1);
  d->OnMessage(CommandValue("Typing"));
  root_->Update(0);
  const std::vector<size_t> v = Visual(*d);
  // Typing: only due characters count (a at 0; b at 100).
  d->SetHitMode(kHitRect);
  EXPECT_EQ(d->HitTestElement(5, 5, Transform2D(), false), static_cast<int32_t>(v[0]));
  EXPECT_EQ(d->HitTestElement(14, 5, Transform2D(), false), -1);
  d->TypeOut();
  EXPECT_EQ(d->HitTestElement(14, 5, Transform2D(), false), static_cast<int32_t>(v[1]));
  // Placed by a transform.
  Transform2D t;
  t.SetTranslation(100, 50);
  EXPECT_EQ(d->HitTestElement(126, 60, t, false), static_cast<int32_t>(v[2]));
  // Ellipse: the corner of a box misses.
  d->SetHitMode(kHitEllipse);
  EXPECT_EQ(d->HitTestElement(12.5, 0.5, Transform2D(), false), -1);
  EXPECT_EQ(d->HitTestElement(18, 12, Transform2D(), false), static_cast<int32_t>(v[1]));
  // None.
  d->SetHitMode(kHitNone);
  EXPECT_EQ(d->HitTestElement(18, 12, Transform2D(), false), -1);
  EXPECT_FALSE(d->HitTestSelf(18, 12, Transform2D(), false));
}

}  // namespace


#include "decor/HeadlessStage.h"
#include "sound/SoundDevice.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"

namespace {

std::string SilentWav(int ms) {
  const uint32_t bytes = static_cast<uint32_t>(22050 * 2 * ms / 1000);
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

TEST_F(DynamicTextDecorTest, TypingSoundsPlayOnTheFirstEffectChannel) {
  texttest::UseHandFont("dynamic_text_sounds", {{"type.wav", SilentWav(50)}, {"bell.wav", SilentWav(80)}});
  SoundAvailable = true;
  SoundDeviceReference device;
  ASSERT_EQ(device->GetInitResult(), 0);
  {
    HeadlessStage stage;
    auto* d = new DynamicTextDecor(0, 0, 0, 200, 50);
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
    d->AppendText("ab<SOUND src='bell.wav'><WAIT time=300>c", "");
    stage.Frame(0);
    SoundChannelGroup& se = stage.GetSoundManager()->SE();
    ASSERT_TRUE(se.HasChannel(0));
    EXPECT_EQ(se.FindChannel(0)->GetHandle().GetPath().RelativeString(), "system\\type.wav");
    EXPECT_TRUE(se.FindChannel(0)->IsPlayingFlag());
    // The SOUND element comes due at 200 ms and loads its own file on the
    // same channel; "c" at 500 ms takes the typing sound back.
    stage.Frame(150);
    EXPECT_EQ(se.FindChannel(0)->GetHandle().GetPath().RelativeString(), "system\\type.wav");
    stage.Frame(50);
    EXPECT_EQ(se.FindChannel(0)->GetHandle().GetPath().RelativeString(), "system\\bell.wav");
    stage.Frame(300);
    EXPECT_EQ(se.FindChannel(0)->GetHandle().GetPath().RelativeString(), "system\\type.wav");
    EXPECT_EQ(se.ChannelCount(), 1u);
  }
  SoundAvailable = false;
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
    if (clip != nullptr && !IntersectRect(r, r, *clip)) return;
    target.Fill(0xFF000000u, &r);
  }
};

TEST_F(DynamicTextDecorTest, PartialRedrawsEqualFullRedrawsWhileTyping) {
  HeadlessStage stage;
  stage.Add("Backdrop", new Backdrop);
  auto* d = new DynamicTextDecor(30, 40, 0, 200, 200);
  TextStyle s;
  s.face = "Hand";
  s.size = 16;
  s.color = 0xFFFFFFFF;
  s.interval = 60;
  s.speed = 0;
  d->SetStyle(s);
  d->SetQuality(1);
  d->SetShadowColor(0xC0FF0000u);
  d->SetShadowThick(3);
  stage.Root().AttachAt("Text", d);
  d->Setup();
  d->ShowAndEnter();
  d->AppendText("ab<FONT effect='Jump' speed=300>cd</FONT>(漢字/かんじ),<BR>eね<W>", "");
  PixelBuffer full;
  for (int frame = 0; frame < 90; ++frame) {
    if (frame == 40) d->SetPosition(35, 38);
    if (frame == 50) d->AppendText("<FONT effect='Fade' speed=200>続き</FONT>", "");
    if (frame == 60) d->OnMessage(CommandValue("Next"));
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
  EXPECT_EQ(d->GetTypingState(), kDynamicFinished);
}

}  // namespace

namespace {

// Runs a step in each update after the decors attached before it (by name)
// have updated, as a script does after the stage's update.
class UpdateHook : public Node {
 public:
  explicit UpdateHook(std::function<void()> step) : Node(0, 0, 0), step_(std::move(step)) {}
  void OnUpdate(int32_t ms) override {
    Node::OnUpdate(ms);
    if (step_) step_();
  }

 private:
  std::function<void()> step_;
};

// Whatever takes the typed characters away (a new message, hiding, leaving,
// a move of the window) repaints where they were, however the typing
// stood: characters still appearing, all placed but the typing not yet
// over, or over in the very update that takes them. Each case against a
// full redraw of the same tree, every frame.
TEST_F(DynamicTextDecorTest, WhatTakesTheTypedCharactersAwayRepaintsWhereTheyWere) {
  struct Case {
    const char* what;
    int frame;  // the frame the change comes in (-1: the update the typing ends in)
    std::function<void(Node& window, DynamicTextDecor& text)> change;
  };
  const auto next = [](Node&, DynamicTextDecor& t) {
    t.Clear();
    t.AppendText("x", "");
  };
  const Case cases[] = {
      {"a new message while the first line types", 8, next},
      {"a new message while the second line types", 17, next},
      {"a new message in the update the typing ends", -1, next},
      {"a new message after the typing ended", 30, next},
      {"the text hidden while typing", 8, [](Node&, DynamicTextDecor& t) { t.SetVisible(false, false); }},
      {"the text deleted while typing", 8, [](Node& w, DynamicTextDecor&) { w.DeleteMatching("Text"); }},
      {"the window moved while typing", 8, [](Node& w, DynamicTextDecor&) { w.SetPosition(60, 90); }},
      {"the window hidden in the update the typing ends", -1,
       [](Node& w, DynamicTextDecor&) { w.SetVisible(false, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessStage stage;
    stage.Add("Backdrop", new Backdrop);
    auto* window = static_cast<Node*>(stage.Add("A", new Node(30, 40, 0)));
    auto* d = new DynamicTextDecor(0, 0, 0, 200, 200);
    TextStyle s;
    s.face = "Hand";
    s.size = 16;
    s.color = 0xFFFFFFFF;
    s.interval = 40;
    s.speed = 0;
    d->SetStyle(s);
    d->SetQuality(1);
    d->SetShadowColor(0xC0FF0000u);
    d->SetShadowThick(3);
    window->AttachAt("Text", d);
    d->Setup();
    d->ShowAndEnter();
    // A long line and a short one: a character every 40 ms, frames of
    // 24 ms; "k" comes due at 400 ms (frame 16), the typing ends after "l".
    d->AppendText("abcdefghij<BR>kl", "");
    int frame = 0;
    bool changed = false;
    DynamicTextDecor* text = d;
    stage.Add("B", new UpdateHook([&] {
      if (changed) return;
      if (c.frame >= 0 ? frame != c.frame : text->GetTypingState() != kDynamicFinished) return;
      changed = true;
      c.change(*window, *text);
    }));
    PixelBuffer full;
    for (frame = 0; frame < 40; ++frame) {
      stage.Frame(24);
      stage.RenderFull(full);
      std::string first;
      for (int32_t y = 0; y < full.Height() && first.empty(); ++y) {
        if (std::memcmp(full.Row(y), stage.BackBuffer().Row(y), static_cast<size_t>(full.Width()) * 4u) == 0) continue;
        for (int32_t x = 0; x < full.Width() && first.empty(); ++x)
          if (full.GetPixel(x, y) != stage.BackBuffer().GetPixel(x, y))
            first = std::to_string(x) + "," + std::to_string(y);
      }
      EXPECT_EQ(first, "") << "frame " << frame;
      if (!first.empty()) break;
    }
    EXPECT_TRUE(changed);
  }
}

}  // namespace

namespace {

TEST_F(DynamicTextDecorTest, TheReportedEndFollowsTheAlignment) {
  DynamicTextDecor* d = Make(100, 300, [](DynamicTextDecor& t) { t.SetHAlign(kAlignCenter); });
  d->AppendText("ab", "m");
  // The line (24 wide) moves by (100 - 24) / 2 = 38; the layout's own end
  // point stays.
  double x = 0, y = 0;
  d->GetEndPoint(&x, &y);
  EXPECT_EQ(x, 24);
  EXPECT_EQ(y, 12);
  // Hidden text that is typed out at once reports its log entry and end.
  d->TypeOut();
  EXPECT_EQ(host_.log, std::vector<std::string>{"m|ab||0"});
  EXPECT_EQ(host_.events, std::vector<std::string>{"end 62,12 2"});
  EXPECT_EQ(d->GetTypingState(), kDynamicFinished);
}

}  // namespace

namespace {

TEST_F(DynamicTextDecorTest, LayoutFaultsAreInternalErrors) {
  struct Case {
    std::function<void(DynamicTextDecor&)> configure;
    const char* text;
    int source;
    int line;
  };
  const Case cases[] = {
      {[](DynamicTextDecor& t) { t.SetHAlign(7); }, "a", 20044, 86},
      {[](DynamicTextDecor& t) { t.SetVAlign(0); }, "a", 20044, 86},
      {[](DynamicTextDecor& t) {
         t.SetHorizontal(false);
         t.SetHAlign(6);
       },
       "a", 20044, 619},
      {[](DynamicTextDecor& t) { t.SetRubySize(0); }, "(漢/かん)", 20043, 422},
      {[](DynamicTextDecor& t) { t.SetEffect(14); }, "a", 20042, 1098},
  };
  for (const Case& c : cases) {
    DynamicTextDecor* d = Make(400, 300, c.configure);
    texttest::ResetBoxes();
    EXPECT_THROW(d->AppendText(c.text, ""), CException_Internal) << c.text;
    EXPECT_TRUE(texttest::LastBoxIs("Internal Error", c.source, c.line)) << c.source << " " << c.line;
  }
}

}  // namespace

#include "commands/CommandHandlers.h"
#include "decor/ObjectBase.h"

namespace {

// OBJECT children on the headless stage, whose script cache reads the
// object scripts: "Icon" makes a 30 x 20 hit area below itself when it is
// built and sends the order "IconEntered" when it enters; "Blank" makes
// nothing.
class DynamicTextObjectsTest : public DynamicTextDecorTest {
 protected:
  void SetUp() override {
    DynamicTextDecorTest::SetUp();
    InstallObjectCommandHandlers();
    texttest::AddPack("Script", {{"Obj.txt",
                                  "class Icon {\r\n"
                                  "  method Icon() { CreateHit(name = \"H\", w = 30, h = 20); }\r\n"
                                  "  method OnEnter() { System(order = @IconEntered()); }\r\n"
                                  "}\r\n"
                                  "class Blank { }\r\n"
                                  "motion Main() { }\r\n"}});
    stage_ = std::make_unique<HeadlessStage>();
  }
  void TearDown() override {
    stage_.reset();
    DynamicTextDecorTest::TearDown();
  }
  // A decor of the hand font at 24 px (interval 100, speed 0), its objects
  // built from "Script\Obj.txt"; set up on the stage, hidden.
  DynamicTextDecor* MakeOnStage(int32_t w = 400, int32_t h = 300) {
    auto* d = new DynamicTextDecor(0, 0, 0, w, h);
    TextStyle s;
    s.size = 24;
    s.face = "M";
    s.interval = 100;
    s.speed = 0;
    d->SetStyle(s);
    d->SetQuality(1);
    d->SetObjectScriptPath(Path("Script\\Obj.txt"));
    stage_->Root().AttachAt("T", d);
    d->Setup();
    return d;
  }
  int Orders(const std::string& name) const {
    int n = 0;
    for (const std::string& line : stage_->log) n += line == "System:" + name ? 1 : 0;
    return n;
  }
  static const VisualElement* Element(const DynamicTextDecor& d, size_t visual) {
    return static_cast<const VisualElement*>(d.Elements()[Visual(d)[visual]].get());
  }

  std::unique_ptr<HeadlessStage> stage_;
};

TEST_F(DynamicTextObjectsTest, AnObjectIsAChildSizedByWhatItShows) {
  DynamicTextDecor* d = MakeOnStage();
  d->AppendText("あ<OBJECT src=@Icon()>い", "");
  EXPECT_EQ(Kinds(*d).find(std::to_string(kMarkupObject)) != std::string::npos, true) << Kinds(*d);
  // The object counts as a character.
  EXPECT_EQ(d->GetCharCount(), 3);
  // Built at once under the decor, named by the object counter, from the
  // element's command and the decor's object script, and set up: its
  // constructor made its hit area.
  auto* o = dynamic_cast<ObjectBase*>(d->FindChild("OBJECT000"));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetTypeId(), 3009);
  EXPECT_EQ(o->GetClassCommand().Name(), "Icon");
  EXPECT_EQ(o->GetScriptPath().RelativeString(), "script\\obj.txt");
  EXPECT_NE(o->FindChild("H"), nullptr);
  // It takes the 30 x 20 that it covers on screen: the next character
  // starts 30 further on.
  EXPECT_EQ(Cells(*d), "0,0 24,0 54,0");
  const VisualElement* v = Element(*d, 1);
  EXPECT_EQ(v->advanceWidth, 30);
  EXPECT_EQ(v->advanceHeight, 20);
  EXPECT_EQ(v->ascent, 20);
  EXPECT_EQ(v->descent, 0);
  // BaseLine alignment: the line's largest ascent is the characters' 22, so
  // the object's box starts at 22 - 20 = 2; the child stands at its box.
  EXPECT_EQ(v->box, RectI(24, 2, 54, 22));
  double x = 0, y = 0;
  o->GetPosition(x, y);
  EXPECT_EQ(x, 24);
  EXPECT_EQ(y, 2);
  // Its text form in the mark-up.
  EXPECT_NE(d->GetMarkup(false).find("<OBJECT src=@Icon()>"), std::string::npos) << d->GetMarkup(false);
}

TEST_F(DynamicTextObjectsTest, AnObjectEntersWhenTheTypingReachesIt) {
  DynamicTextDecor* d = MakeOnStage();
  d->ShowAndEnter();
  d->AppendText("あ<OBJECT src=@Icon()>い", "");
  Decor* o = d->FindChild("OBJECT000");
  ASSERT_NE(o, nullptr);
  // "あ" is due at 0, the object at 100, "い" at 200.
  stage_->Frame(0);
  stage_->Frame(60);
  EXPECT_FALSE(o->IsVisible());
  EXPECT_EQ(Orders("IconEntered"), 0);
  stage_->Frame(40);
  EXPECT_TRUE(o->IsVisible());
  EXPECT_EQ(Orders("IconEntered"), 1);
  // Once only.
  stage_->Frame(200);
  EXPECT_EQ(d->GetTypingState(), kDynamicFinished);
  EXPECT_EQ(Orders("IconEntered"), 1);
}

TEST_F(DynamicTextObjectsTest, TypeOutShowsTheObjectsAtOnce) {
  DynamicTextDecor* d = MakeOnStage();
  d->AppendText("<OBJECT src=@Icon()>あ<W>い<OBJECT src=@Icon()>", "");
  d->ShowAndEnter();
  stage_->Frame(0);
  ASSERT_EQ(d->GetTypingState(), kDynamicTyping);
  EXPECT_FALSE(d->FindChild("OBJECT001")->IsVisible());
  d->TypeOut();
  EXPECT_TRUE(d->FindChild("OBJECT000")->IsVisible());
  EXPECT_TRUE(d->FindChild("OBJECT001")->IsVisible());
  EXPECT_EQ(Orders("IconEntered"), 2);
  stage_->Frame(16);
  EXPECT_EQ(Orders("IconEntered"), 2);
}

TEST_F(DynamicTextObjectsTest, ObjectsAreNumberedUntilAClear) {
  DynamicTextDecor* d = MakeOnStage();
  d->AppendText("<OBJECT src=@Icon()>", "");
  d->AppendText("あ<OBJECT src=@Blank()>", "");
  ASSERT_NE(d->FindChild("OBJECT000"), nullptr);
  ASSERT_NE(d->FindChild("OBJECT001"), nullptr);
  // An object that shows nothing takes no room: the segment's end is where
  // "あ" ends.
  EXPECT_EQ(Cells(*d), "0,0 30,0 54,0");
  // A clear removes them and numbers from 0 again.
  d->Clear();
  EXPECT_EQ(d->FindChild("OBJECT000"), nullptr);
  EXPECT_EQ(d->FindChild("OBJECT001"), nullptr);
  d->AppendText("<OBJECT src=@Blank()>", "");
  auto* o = dynamic_cast<ObjectBase*>(d->FindChild("OBJECT000"));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetClassCommand().Name(), "Blank");
  EXPECT_EQ(d->FindChild("OBJECT001"), nullptr);
}

TEST_F(DynamicTextObjectsTest, AnObjectWrapsLikeACharacter) {
  // Width 50: "あ" (24) fits, the object (24 + 30 > 50) starts the next
  // line at indent_next, line_space 10 + line height 24 below.
  DynamicTextDecor* d = MakeOnStage(50, 300);
  d->SetIndentNext(4);
  d->AppendText("あ<OBJECT src=@Icon()>", "");
  EXPECT_EQ(Cells(*d), "0,0 4,34");
  double x = 0, y = 0;
  d->FindChild("OBJECT000")->GetPosition(x, y);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 34);
  EXPECT_EQ(d->GetLineCount(), 2);
}

}  // namespace
