// The backlog's page over the hand bitmap font (full-width characters 16
// wide at 16 px, half-width 8): bands, deferred layout, wrapping with
// hanging characters, ruby placement, focus events and drawing from the
// glyph cache.
#include "text/StaticTextDecor.h"

#include <gtest/gtest.h>

#include "core/Error.h"
#include "decor/HeadlessStage.h"
#include "decor/Node.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "platform/MessageBox.h"
#include "script/vm/ScriptServices.h"
#include "text/GlyphCache.h"
#include "text/TextDecor.h"
#include "text/text_support.h"

namespace {

class StaticTextDecorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texttest::ResetBoxes();
    texttest::UseHandFont("static_text");
    SetGlyphCacheEnabled(true);
    ResetScriptSystemServicesForTesting();
    root_ = new Node(0, 0, 0);
    root_->SetScriptHostTree(&host_);
    root_->Setup();
    root_->SetVisible(true, false);
  }
  void TearDown() override {
    root_->Teardown();
    root_->Dispose();
    delete root_;
    ResetScriptSystemServicesForTesting();
  }
  StaticTextDecor* Make(int32_t widthLimit = 500) {
    auto* d = new StaticTextDecor(0, 0, 0, widthLimit, 0, 1);
    FontStyle s;
    s.face = "Hand";
    s.size = 16;
    s.color = 0xFF204060;
    d->SetStyle(100, s);
    root_->AttachAt("S" + std::to_string(count_++), d);
    d->Setup();
    d->SetVisible(true, false);
    return d;
  }
  static std::string Str(const RectI& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  }
  static StaticTextSpan& LastTextSpan(StaticTextDecor& d, int32_t band = 0) {
    return static_cast<StaticTextSpan&>(*d.Bands().at(band)->back());
  }
  static std::string Rects(const StaticTextSpan& span) {
    std::string s;
    for (const auto& e : span.elements)
      if (e->Kind() == kStaticChar || e->Kind() == kStaticImage) s += (s.empty() ? "" : " ") + Str(e->rect);
    return s;
  }

  texttest::TextHost host_;
  Node* root_ = nullptr;
  int count_ = 0;
};

// Line breaking with line rules, against a model of the rule written from
// its definition: over characters of one width, each line is the longest
// that (a) holds at most n characters, or n + 1 when the last is a hanging
// mark, (b) is not followed by a character no line may begin with, and (c)
// does not end with a character no line may end with; when no length
// keeps (b) and (c), the line breaks after n characters.
namespace {
std::vector<std::string> SjisChars(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = static_cast<uint8_t>(text[i]) >= 0x81 && static_cast<uint8_t>(text[i]) <= 0xFC ? 2 : 1;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::vector<std::string> ModelLines(const std::string& text, size_t n, const std::set<std::string>& hang,
                                    const StaticLineRules& rules) {
  const std::vector<std::string> c = SjisChars(text);
  auto noStart = [&](size_t k) { return hang.count(c[k]) != 0 || rules.noLineStart.count(c[k]) != 0; };
  std::vector<std::string> lines;
  for (size_t start = 0; start < c.size();) {
    size_t end = std::min(start + n, c.size());  // the fallback
    for (size_t e = std::min(start + n + 1, c.size()); e > start; --e) {
      const size_t len = e - start;
      if (len == n + 1 && hang.count(c[e - 1]) == 0) continue;
      if (e < c.size() && (noStart(e) || rules.noLineEnd.count(c[e - 1]) != 0)) continue;
      end = e;
      break;
    }
    std::string line;
    for (size_t k = start; k < end; ++k) line += c[k];
    lines.push_back(line);
    start = end;
  }
  return lines;
}

// The lines a laid-out span shows: its characters grouped by their top.
std::vector<std::string> LaidOutLines(const StaticTextSpan& span, const std::string& text) {
  const std::vector<std::string> c = SjisChars(text);
  std::vector<std::string> lines;
  int32_t top = INT32_MIN;
  size_t k = 0;
  for (const auto& e : span.elements) {
    if (e->Kind() != kStaticChar) continue;
    if (e->rect.top != top) lines.emplace_back();
    top = e->rect.top;
    lines.back() += c[k++];
  }
  return lines;
}
}  // namespace

TEST_F(StaticTextDecorTest, LineRulesKeepMarksOffTheLineEdges) {
  const std::set<std::string> hang = {"、", "。", "」"};
  const StaticLineRules rules = {{"っ", "ー", "…", "！"}, {"「", "（"}};
  const std::string texts[] = {
      "あいうえお。かき",          // a hanging mark stays past the edge
      "あいうえお。」かき",        // the second mark cannot hang: "お" goes along
      "あいうえおかきくけこ。」",  // the same at the end of the text
      "あいうえ「おか",            // an opening mark goes with what it opens
      "あいうえおっと",            // a small kana does not begin a line
      "あいう（「おか",            // two opening marks
      "あいうえお……か",            // an ellipsis stays in one piece
      "……………………………",          // no place to break but the edge
      "あいうえおかきくけこさしすせそたちつ",
      "「はい。」と、かれはいった。「そうだよ！」",
  };
  for (const std::string& text : texts) {
    StaticTextDecor* d = Make(80);  // five characters
    d->hangingEnabled = true;
    d->SetHangingChars(hang);
    d->lineRules = &rules;
    d->AddTextSpan(0, 0, text, nullptr, 100, 0);
    const StaticTextSpan& span = LastTextSpan(*d);
    EXPECT_EQ(LaidOutLines(span, text), ModelLines(text, 5, hang, rules)) << text;
    // Each line starts at the left edge and its characters follow on.
    int32_t top = INT32_MIN, x = 0, right = 0, bottom = 0;
    for (const auto& e : span.elements) {
      if (e->rect.top != top) x = 0;
      top = e->rect.top;
      EXPECT_EQ(e->rect.left, x) << text;
      x = e->rect.right;
      right = std::max(right, e->rect.right);
      bottom = std::max(bottom, e->rect.bottom);
    }
    // The span's rectangle holds its characters as they stand, and the
    // measure gives the same one.
    EXPECT_EQ(Str(span.rect), Str(RectI(0, 0, right, bottom))) << text;
    RectI measured;
    StaticTextDecor::MeasureText(&measured, 0, 0, text, 80, 0, d->styles[100], 8, 0, 0, &hang, &rules);
    EXPECT_EQ(Str(measured), Str(span.rect)) << text;
  }
}

TEST_F(StaticTextDecorTest, SpansAreFiledInBandsAndPassesVisitThree) {
  EXPECT_EQ(StaticTextDecor::BandOf(-1), 0);
  EXPECT_EQ(StaticTextDecor::BandOf(1023), 0);
  EXPECT_EQ(StaticTextDecor::BandOf(1024), 1);
  EXPECT_EQ(StaticTextDecor::BandOf(-1024), -1);
  EXPECT_EQ(StaticTextDecor::VisitedBands(-2048), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(StaticTextDecor::VisitedBands(0), (std::vector<int32_t>{-1, 0, 1}));

  StaticTextDecor* d = Make();
  const RectI a(0, -1, 10, 20), b(0, -1024, 10, -1000), c(0, 5000, 10, 5016);
  d->AddTextSpan(0, -1, "x", &a, 100, 1);
  d->AddTextSpan(0, -1024, "y", &b, 100, 2);
  d->AddTextSpan(0, 5000, "z", &c, 100, 3);
  EXPECT_EQ(d->Bands().count(0), 1u);
  EXPECT_EQ(d->Bands().count(-1), 1u);
  EXPECT_EQ(d->Bands().count(4), 1u);
  EXPECT_EQ(d->extentHeight, 5016);

  // A view at the top lays out what is in bands -1..1 only.
  d->Prefetch(Transform2D(), nullptr);
  EXPECT_TRUE(LastTextSpan(*d, 0).measured);
  EXPECT_TRUE(LastTextSpan(*d, -1).measured);
  EXPECT_FALSE(LastTextSpan(*d, 4).measured);
  // Laid out smaller than estimated, the span keeps its band (the layout's
  // extents start at 0, so a span above the page's origin reaches down to 0).
  EXPECT_EQ(Str(LastTextSpan(*d, -1).rect), "0,-1024,8,0");
  // With the page scrolled so that its point (0, 0) is at y -4096, band 4
  // comes into view.
  Transform2D scrolled;
  scrolled.SetTranslation(0, -4096);
  d->Prefetch(scrolled, nullptr);
  EXPECT_TRUE(LastTextSpan(*d, 4).measured);
}

TEST_F(StaticTextDecorTest, LayoutWrapsHangsAndIndents) {
  StaticTextDecor* d = Make(48);
  d->AddTextSpan(5, 7, "", nullptr, 100, 0);
  EXPECT_EQ(Str(LastTextSpan(*d).rect), "5,7,0,0");

  d->hangingEnabled = true;
  d->SetHangingChars({"、", "。"});
  d->AddTextSpan(0, 0, "あいう、、", nullptr, 100, 0);
  // The first "、" stays past the limit; the second starts a new line.
  EXPECT_EQ(Rects(LastTextSpan(*d)), "0,0,16,16 16,0,32,16 32,0,48,16 48,0,64,16 0,24,16,40");
  EXPECT_EQ(Str(LastTextSpan(*d).rect), "0,0,64,40");
  // Without hanging the first "、" already wraps.
  d->hangingEnabled = false;
  d->AddTextSpan(0, 100, "あいう、", nullptr, 100, 0);
  EXPECT_EQ(Rects(LastTextSpan(*d)), "0,100,16,116 16,100,32,116 32,100,48,116 0,124,16,140");

  d->headIndent = 3;
  d->wrapIndent = 7;
  d->AddTextSpan(10, 200, "a<BR>b", nullptr, 100, 0);
  EXPECT_EQ(Rects(LastTextSpan(*d)), "13,200,21,216 13,224,21,240");
  d->SetOwnerMode(400);
  d->AddTextSpan(10, 300, "a<BR>b", nullptr, 100, 0);
  EXPECT_EQ(Rects(LastTextSpan(*d)), "13,300,21,316 17,324,25,340");
  d->SetOwnerMode(500);
  // Wrapping always uses the wrap indent; lines share their top.
  d->AddTextSpan(0, 400, "abcdefg", nullptr, 100, 0);
  EXPECT_EQ(Rects(LastTextSpan(*d)), "3,400,11,416 11,400,19,416 19,400,27,416 27,400,35,416 35,400,43,416 "
                                     "7,424,15,440 15,424,23,440");
  // A span without a style has empty boxes for its characters.
  d->AddTextSpan(0, 500, "ab", nullptr, -1, 0);
  EXPECT_EQ(Rects(LastTextSpan(*d)), "3,500,3,500 3,500,3,500");
}

TEST_F(StaticTextDecorTest, RubyChildrenStandOverTheirBase) {
  StaticTextDecor* d = Make();
  d->rubyOffset = 1;
  d->rubyFace = "G";
  // n = 2 over four characters of 16: bw 64, per 16, w 32, rw = max(16, 40).
  d->AddTextSpan(0, 20, "<RUBY text='よみ'>漢字漢字</RUBY>", nullptr, 100, 0);
  auto* child = dynamic_cast<TextDecor*>(d->FindChild("RUBY0000"));
  ASSERT_NE(child, nullptr);
  double x = 0, y = 0;
  child->GetPosition(x, y);
  EXPECT_EQ(x, (64 - 40) / 2);
  EXPECT_EQ(y, 20 + 1 - 8);
  EXPECT_TRUE(child->IsVisible());
  EXPECT_EQ(child->GetTypingState(), kTextTyped);  // no typing time: shown at once
  EXPECT_EQ(child->GetStyle().face, "G");
  // n >= count: w = bw - per.
  d->AddTextSpan(0, 60, "<RUBY text='よみがな'>漢字</RUBY>", nullptr, 100, 0);
  auto* second = dynamic_cast<TextDecor*>(d->FindChild("RUBY0001"));
  ASSERT_NE(second, nullptr);
  second->GetPosition(x, y);
  // bw 32, per 16: max(measured 32, 16 + 8) = 32, x = (32 - 32) / 2.
  EXPECT_EQ(x, 0);

  // Measuring ignores ruby and makes no child.
  RectI withRuby, plain;
  FontStyle s = d->styles[100];
  StaticTextDecor::MeasureText(&withRuby, 5, 6, "<RUBY text='よみ'>漢字</RUBY>あ", 500, 0, s, 8, 0, 0, nullptr);
  StaticTextDecor::MeasureText(&plain, 5, 6, "漢字あ", 500, 0, s, 8, 0, 0, nullptr);
  EXPECT_EQ(Str(withRuby), Str(plain));
  EXPECT_EQ(Str(plain), "5,6,53,22");
  EXPECT_EQ(d->ChildrenByName().size(), 2u);
  std::set<std::string> hang{"、"};
  StaticTextDecor::MeasureText(&plain, 0, 0, "あいう、", 48, 0, s, 8, 0, 0, &hang);
  EXPECT_EQ(Str(plain), "0,0,64,16");

  // Nested ruby and ruby without a size are layout faults.
  texttest::ResetBoxes();
  EXPECT_THROW(d->AddTextSpan(0, 0, "<RUBY text='a'><RUBY text='b'>x", nullptr, 100, 0), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 20099, 266));
  d->rubySize = 0;
  texttest::ResetBoxes();
  EXPECT_THROW(d->AddTextSpan(0, 0, "<RUBY text='a'>x</RUBY>", nullptr, 100, 0), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 20099, 298));
}

TEST_F(StaticTextDecorTest, MissingStylesAreReportedWhereTheyAreNeeded) {
  StaticTextDecor* d = Make();
  texttest::ResetBoxes();
  EXPECT_THROW(d->AddTextSpan(0, 0, "a", nullptr, 7, 0), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 20099, 50));
  // Laid out while the style existed, drawn after it went.
  StaticTextDecor* e = Make();
  e->AddTextSpan(0, 0, "a", nullptr, 100, 0);
  e->styles.erase(100);
  PixelBuffer target;
  ASSERT_EQ(target.CreateFilled(40, 40, 0xFFFFFFFF), 0);
  texttest::ResetBoxes();
  EXPECT_THROW(e->Paint(target, Transform2D(), nullptr), CException_Internal);
  EXPECT_TRUE(texttest::LastBoxIs("Internal Error", 20096, 431));
  // A picture that cannot be read: a Load Error and an empty rectangle.
  texttest::ResetBoxes();
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  RectI r;
  StaticTextDecor::MeasureImage(&r, 3, 4, Path("System/none.png"));
  EXPECT_TRUE(texttest::LastBoxIs("Load Error", 20096, 702));
  EXPECT_EQ(Str(r), "3,4,3,4");
}

TEST_F(StaticTextDecorTest, DrawingCopiesGlyphsOfTheSpansInView) {
  StaticTextDecor* d = Make();
  RectI estimate(4, 2, 100, 18);
  d->AddTextSpan(4, 2, "a漢", &estimate, 100, 0);
  d->AddTextSpan(4, 3000, "b", nullptr, 100, 0);
  PixelBuffer target;
  ASSERT_EQ(target.CreateFilled(60, 30, 0xFFFFFFFF), 0);
  root_->DrawAll(target, Transform2D(), nullptr);
  EXPECT_TRUE(LastTextSpan(*d).measured);
  EXPECT_EQ(Str(LastTextSpan(*d).rect), "4,2,28,18");
  EXPECT_EQ(target.GetPixel(4, 2), 0xFF204060u);
  EXPECT_EQ(target.GetPixel(27, 17), 0xFF204060u);
  EXPECT_EQ(target.GetPixel(28, 17), 0xFFFFFFFFu);
  EXPECT_EQ(target.GetPixel(3, 2), 0xFFFFFFFFu);
  // Glyphs carry alpha: the pixels around a character's shape stay as they
  // were (the hand font's "a" covers its box, so ask the cache directly).
  std::shared_ptr<const PixelBuffer> glyph = GlyphCache::Instance().GetGlyph("Hand", 16, 0xFF204060, 'a');
  ASSERT_TRUE(glyph);
  EXPECT_TRUE(glyph->HasAlpha());
  // A clip outside the span draws nothing of it.
  PixelBuffer other;
  ASSERT_EQ(other.CreateFilled(60, 30, 0xFFFFFFFF), 0);
  const RectI clip(40, 0, 60, 30);
  d->Paint(other, Transform2D(), &clip);
  EXPECT_EQ(other.GetPixel(4, 2), 0xFFFFFFFFu);
}

TEST_F(StaticTextDecorTest, PicturesAsSpansAndInsideText) {
  texttest::UseHandFont("static_pictures", {{"p.png", texttest::PngOf(10, 6, 0xFF00FF00)}});
  StaticTextDecor* d = Make();
  RectI r;
  StaticTextDecor::MeasureImage(&r, 3, 4, Path("System/p.png"));
  EXPECT_EQ(Str(r), "3,4,13,10");
  EXPECT_EQ(GetImageCache().ReferencesOf(Path("System/p.png")), 0);  // measured and given back
  d->AddImageSpan(3, 4, Path("System/p.png"), nullptr);
  EXPECT_EQ(Str(d->Bands().at(0)->back()->rect), "3,4,13,10");
  // A picture among characters takes its own size on the line.
  d->AddTextSpan(0, 20, "a<IMG src='System/p.png'>b", nullptr, 100, 0);
  EXPECT_EQ(Rects(LastTextSpan(*d)), "0,20,8,36 8,20,18,26 18,20,26,36");
  // An estimated picture span is measured when drawn.
  const RectI estimate(30, 0, 31, 1);
  d->AddImageSpan(30, 0, Path("System/p.png"), &estimate);
  PixelBuffer target;
  ASSERT_EQ(target.CreateFilled(60, 40, 0xFF000000), 0);
  root_->DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(target.GetPixel(3, 4), 0xFF00FF00u);
  EXPECT_EQ(target.GetPixel(12, 9), 0xFF00FF00u);
  EXPECT_EQ(target.GetPixel(13, 9), 0xFF000000u);
  EXPECT_EQ(target.GetPixel(8, 20), 0xFF00FF00u);
  EXPECT_EQ(target.GetPixel(39, 5), 0xFF00FF00u);
  EXPECT_EQ(Str(d->Bands().at(0)->back()->rect), "30,0,40,6");
}

TEST_F(StaticTextDecorTest, ACopyHasSpansOfItsOwn) {
  StaticTextDecor* d = Make();
  d->AddTextSpan(0, 0, "<RUBY text='よ'>漢</RUBY>a", nullptr, 100, 9);
  RectI estimate(0, 40, 50, 56);
  d->AddTextSpan(0, 40, "b", &estimate, 100, 10);
  std::unique_ptr<StaticTextDecor> copy(static_cast<StaticTextDecor*>(d->Clone()));
  ASSERT_EQ(copy->Bands().at(0)->size(), 2u);
  EXPECT_FALSE(copy->Bands().at(0)->front()->measured);
  EXPECT_NE(copy->Bands().at(0)->front().get(), d->Bands().at(0)->front().get());
  // The original goes; the copy still lays out and draws its own spans.
  root_->RemoveChild(d);
  root_->DeleteRemovedChildren();
  root_->AttachAt("Copy", copy.get());
  StaticTextDecor* c = copy.release();
  c->Setup();
  c->SetVisible(true, false);
  PixelBuffer target;
  ASSERT_EQ(target.CreateFilled(60, 60, 0xFFFFFFFF), 0);
  root_->DrawAll(target, Transform2D(), nullptr);
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF204060u);
  EXPECT_NE(c->FindChild("RUBY0000"), nullptr);
}

TEST_F(StaticTextDecorTest, TheCursorOverASpanSendsItsNumber) {
  StaticTextDecor* d = Make();
  d->SetPosition(100, 50);
  d->AddTextSpan(0, 0, "abc", nullptr, 100, 7);
  d->AddTextSpan(0, 40, "<IMG src='none.png'>", nullptr, 100, 8);
  ASSERT_EQ(host_.listeners.size(), 1u);
  MessageListener* l = host_.listeners[0];
  GetScriptSystemServices().cursorX = 110;
  GetScriptSystemServices().cursorY = 60;
  EXPECT_EQ(l->OnMessage(nullptr, 0x200, 0, 0), 1);
  EXPECT_EQ(l->OnMessage(nullptr, 0x200, 0, 0), 1);  // every move sends again
  ASSERT_EQ(host_.orders.size(), 2u);
  EXPECT_EQ(host_.orders[0], "@OnStaticText_FocusText(data=7)");
  GetScriptSystemServices().cursorX = 125;  // past "abc" (24 wide)
  EXPECT_EQ(l->OnMessage(nullptr, 0x200, 0, 0), 0);
  EXPECT_EQ(host_.orders.size(), 2u);
  // Activation makes the next frame check.
  GetScriptSystemServices().cursorX = 101;
  EXPECT_EQ(l->OnMessage(nullptr, 0x06, 0, 0), 0);
  EXPECT_TRUE(d->IsFocusCheckPending());
  root_->Update(16);
  EXPECT_FALSE(d->IsFocusCheckPending());
  EXPECT_EQ(host_.orders.size(), 3u);
  // Torn down, the page stops listening.
  d->Teardown();
  EXPECT_TRUE(host_.listeners.empty());
  // Without a host a pending check does nothing.
  StaticTextDecor lone(0, 0, 0, 500, 0, 1);
  lone.Setup();
  lone.Resume();
  EXPECT_TRUE(lone.IsFocusCheckPending());
  lone.OnUpdate(0);
  EXPECT_FALSE(lone.CheckFocus());
  lone.Teardown();
  lone.Dispose();
}

// The keyboard in use (the input services' keyboard mode, which the main
// window keeps in the game and the headless player's input keeps without
// one): a pending check is dropped, so a resting cursor gives no focus; a
// mouse move still checks.
TEST_F(StaticTextDecorTest, InKeyboardModeAPendingCheckIsDropped) {
  StaticTextDecor* d = Make();
  d->AddTextSpan(0, 0, "abc", nullptr, 100, 7);
  ASSERT_EQ(host_.listeners.size(), 1u);
  MessageListener* l = host_.listeners[0];
  GetScriptSystemServices().cursorX = 5;
  GetScriptSystemServices().cursorY = 5;
  GetScriptSystemServices().keyboardMode = true;
  EXPECT_EQ(l->OnMessage(nullptr, 0x06, 0, 0), 0);
  EXPECT_TRUE(d->IsFocusCheckPending());
  root_->Update(16);
  EXPECT_FALSE(d->IsFocusCheckPending());
  EXPECT_TRUE(host_.orders.empty());
  EXPECT_EQ(l->OnMessage(nullptr, 0x200, 0, 0), 1);
  ASSERT_EQ(host_.orders.size(), 1u);
  EXPECT_EQ(host_.orders[0], "@OnStaticText_FocusText(data=7)");
  // Out of keyboard mode the next activation checks on the next frame.
  GetScriptSystemServices().keyboardMode = false;
  l->OnMessage(nullptr, 0x06, 0, 0);
  root_->Update(16);
  EXPECT_EQ(host_.orders.size(), 2u);
}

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

TEST_F(StaticTextDecorTest, PartialRedrawsEqualFullRedrawsWhileThePageScrolls) {
  // With Prefetch before each frame (as the backlog screen does, so ruby is
  // made before the frame is drawn), and without it (spans laid out while
  // they are painted, no ruby); the page moves on some frames only.
  for (bool prefetch : {true, false}) {
    HeadlessStage stage;
    stage.Add("Backdrop", new Backdrop);
    auto* d = new StaticTextDecor(10, 0, 0, 300, 0, 1);
    FontStyle s;
    s.face = "Hand";
    s.size = 16;
    s.color = 0xFFFFFFFF;
    d->SetStyle(100, s);
    stage.Add("Page", d);
    // Estimates smaller than the real text: the layout in view grows them.
    for (int i = 0; i < 60; ++i) {
      const RectI estimate(0, i * 40, 16, i * 40 + 8);
      const std::string ruby = prefetch ? "<RUBY text='よみ'>漢字</RUBY>" : "漢字";
      d->AddTextSpan(0, i * 40, "Line " + std::to_string(i) + " " + ruby + "あいうえおかきくけこ", &estimate, 100, i);
    }
    PixelBuffer full;
    for (int frame = 0; frame < 40; ++frame) {
      if (frame % 4 == 0) d->SetPosition(10 + frame % 3, -frame * 37);
      if (frame == 21) d->AddTextSpan(200, 900, "new", nullptr, 100, 99);
      const RectI view(0, 0, 800, 600);
      if (prefetch) d->Prefetch(Transform2D(), &view);
      stage.Frame(16);
      stage.RenderFull(full);
      std::string first;
      for (int32_t y = 0; y < full.Height() && first.empty(); ++y)
        for (int32_t x = 0; x < full.Width() && first.empty(); ++x)
          if (full.GetPixel(x, y) != stage.BackBuffer().GetPixel(x, y)) first = std::to_string(x) + "," + std::to_string(y);
      // Without Prefetch the first frame draws what the estimates cover; the
      // rest of a span laid out while painted shows from the next frame on.
      if (prefetch || frame > 0) {
        EXPECT_EQ(first, "") << "frame " << frame << (prefetch ? " with" : " without") << " Prefetch";
      }
    }
  }
}

}  // namespace

namespace {

// Each line of a static text page keeps to the message windows' limits: a
// line of more than 16,384 characters (or 256 KiB of mark-up) ends with the
// "Script Error" box of the page's layout (source 20099, line 1201).
TEST_F(StaticTextDecorTest, ALinePastTheMessageWindowLimitIsAScriptError) {
  StaticTextDecor* d = Make();
  std::string breaks;
  for (int i = 0; i < 65537; ++i) breaks += "<BR>";
  for (const std::string& text : {std::string(300000, 'a'), std::string(16385, 'a'), breaks}) {
    texttest::ResetBoxes();
    EXPECT_THROW(d->AddTextSpan(0, 0, text, nullptr, 100, 0), CException_Internal);
    EXPECT_TRUE(texttest::LastBoxIs("Script Error", 20099, 1201)) << texttest::LastBox().substr(0, 80);
  }
  texttest::ResetBoxes();
  d->AddTextSpan(0, 0, std::string(16384, 'a'), nullptr, 100, 0);
  EXPECT_EQ(texttest::LastBox(), "");
}

}  // namespace
