// Character pictures shared between text decors: which characters share
// one picture (same look, code, box, quality and direction) and which do
// not, that what one decor does (tint, fade, deletion) leaves another's
// pixels alone, and that the story's text decor, drawing characters from
// their shared pictures, shows what the one picture of the whole text
// showed. The expected pictures are drawn here the plain way: every
// character by the rasterizer at its box into one picture (or a picture of
// its own), placed with DrawImage. And the layout record both typing decors
// share: each decor's defaults and described settings.
#include "text/GlyphPictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decor/DecorConstruction.h"
#include "decor/Node.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/BlendMode.h"
#include "graphics/kernels/Draw.h"
#include "text/DynamicTextDecor.h"
#include "text/FontDefinitions.h"
#include "text/GlyphCache.h"
#include "text/RasterFont.h"
#include "text/TextDecor.h"
#include "text/TextRasterizer.h"
#include "text/text_support.h"

namespace {

class GlyphPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The outline Gothic face: anti-aliased edges, so a wrong placement or
    // a blend over a neighbour shows.
    texttest::BindIpaFiles();
    texttest::ResetBoxes();
    FontDefinitionTable::Instance().Clear();
    SetGlyphCacheEnabled(false);
    GlyphPictures::Instance().Forget();
    GlyphPictures::Instance().SetRetainedBytes(GlyphPictures::kDefaultRetained);
    root_ = new Node(0, 0, 0);
    root_->Setup();
    root_->SetVisible(true, false);
  }
  void TearDown() override {
    root_->Teardown();
    root_->Dispose();
    delete root_;
    GlyphPictures::Instance().SetRetainedBytes(GlyphPictures::kDefaultRetained);
  }
  static TextStyle Style(int32_t size = 24, uint32_t colour = 0xFFFFFFFFu) {
    TextStyle s;
    s.size = size;
    s.face = "G";
    s.color = colour;
    s.interval = 100;
    s.speed = 0;
    s.effect = kEffectNormal;
    return s;
  }
  DynamicTextDecor* Dynamic(const std::string& text, const std::function<void(DynamicTextDecor&)>& configure = {}) {
    auto* d = new DynamicTextDecor(10, 10, 0, 400, 300);
    d->SetStyle(Style());
    d->SetQuality(1);
    if (configure) configure(*d);
    root_->AttachAt("D" + std::to_string(count_++), d);
    d->Setup();
    d->ShowAndEnter();
    d->AppendText(text, "");
    d->TypeOut();
    root_->Update(0);
    return d;
  }
  static const CharElement* FirstChar(const MarkupList& elements, int nth = 0) {
    for (const auto& e : elements)
      if (e->Kind() == kMarkupChar && nth-- == 0) return static_cast<const CharElement*>(e.get());
    return nullptr;
  }
  using Pixels = std::vector<uint32_t>;
  static Pixels Of(const PixelBuffer& b) {
    Pixels out;
    for (int32_t y = 0; y < b.Height(); ++y)
      for (int32_t x = 0; x < b.Width(); ++x) out.push_back(b.GetPixel(x, y));
    return out;
  }
  static Pixels Paint(Decor& d, const Transform2D& t = Transform2D(), uint32_t backdrop = 0xFF203040u) {
    PixelBuffer target;
    target.CreateFilled(480, 360, backdrop);
    d.Paint(target, t, nullptr);
    return Of(target);
  }
  static int64_t Differences(const Pixels& a, const Pixels& b) {
    if (a.size() != b.size()) return -1;
    int64_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
  static int64_t Lit(const Pixels& a, uint32_t backdrop = 0xFF203040u) {
    int64_t n = 0;
    for (uint32_t p : a) n += p != backdrop;
    return n;
  }

  Node* root_ = nullptr;
  int count_ = 0;
};

// Which pairs of characters share a picture.
TEST_F(GlyphPicturesTest, CharactersShareAPictureOnlyWhenTheyAreDrawnAlike) {
  struct Case {
    const char* what;
    std::function<void(DynamicTextDecor&)> other;
    const char* otherText;
    bool shared;
  };
  const Case cases[] = {
      {"the same character in another decor", {}, "あ", true},
      {"the same character later in a text", {}, "いあ", true},
      {"another character", {}, "い", false},
      {"another size", [](DynamicTextDecor& d) { d.SetStyle(Style(16)); }, "あ", false},
      {"another colour", [](DynamicTextDecor& d) { d.SetStyle(Style(24, 0xFFFF0000u)); }, "あ", false},
      {"another quality", [](DynamicTextDecor& d) { d.SetQuality(3); }, "あ", false},
      {"vertical writing", [](DynamicTextDecor& d) { d.SetHorizontal(false); }, "あ", false},
      {"a rim", [](DynamicTextDecor& d) {
         TextStyle s = Style();
         s.rim = 0xFF000000u;
         d.SetStyle(s);
       }, "あ", false},
      {"another face", [](DynamicTextDecor& d) {
         TextStyle s = Style();
         s.face = "M";
         d.SetStyle(s);
       }, "あ", false},
      {"bold", [](DynamicTextDecor& d) {
         TextStyle s = Style();
         s.bold = 1;
         d.SetStyle(s);
       }, "あ", false},
      // The decor's own settings that do not change the picture.
      {"another effect and speed", [](DynamicTextDecor& d) {
         TextStyle s = Style();
         s.effect = kEffectFade;
         s.speed = 300;
         d.SetStyle(s);
       }, "あ", true},
      {"a tinted, half-faded decor", [](DynamicTextDecor& d) {
         d.SetColor(0xFF00FF00u);
         d.SetOpacity(0.5);
       }, "あ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DynamicTextDecor* a = Dynamic("あ");
    DynamicTextDecor* b = Dynamic(c.otherText, c.other);
    const CharElement* ca = FirstChar(a->Elements());
    const CharElement* cb = FirstChar(b->Elements(), std::string(c.otherText) == "いあ" ? 1 : 0);
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    ASSERT_NE(ca->glyph, nullptr);
    ASSERT_NE(cb->glyph, nullptr);
    EXPECT_EQ(ca->glyph == cb->glyph, c.shared);
  }
}

// The blurred shadow is shared by its colour and thickness as well.
TEST_F(GlyphPicturesTest, ShadowsShareByColourAndThickness) {
  struct Case {
    const char* what;
    uint32_t colour;
    int32_t thick;
    bool shared;
  };
  const Case cases[] = {
      {"the same shadow", 0x80000000u, 4, true},
      {"another colour", 0x80FF0000u, 4, false},
      {"another thickness", 0x80000000u, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto shadow = [](uint32_t colour, int32_t thick) {
      return [=](DynamicTextDecor& d) {
        d.SetShadowColor(colour);
        d.SetShadowThick(thick);
      };
    };
    const CharElement* a = FirstChar(Dynamic("あ", shadow(0x80000000u, 4))->Elements());
    const CharElement* b = FirstChar(Dynamic("あ", shadow(c.colour, c.thick))->Elements());
    ASSERT_NE(a->shadow, nullptr);
    ASSERT_NE(b->shadow, nullptr);
    // The character itself is the same picture whatever its shadow.
    EXPECT_EQ(a->glyph, b->glyph);
    EXPECT_EQ(a->shadow == b->shadow, c.shared);
  }
}

// What happens to one decor leaves the other's picture and pixels alone.
TEST_F(GlyphPicturesTest, WhatOneDecorDoesLeavesTheOtherAlone) {
  struct Case {
    const char* what;
    std::function<void(DynamicTextDecor&)> act;
  };
  const Case cases[] = {
      {"tinted", [](DynamicTextDecor& d) { d.SetColor(0xFFFF0000u); }},
      {"faded", [](DynamicTextDecor& d) { d.SetOpacity(0.25); }},
      {"cleared and given other text", [](DynamicTextDecor& d) {
         d.Clear();
         d.AppendText("いう", "");
         d.TypeOut();
       }},
      {"deleted", [this](DynamicTextDecor& d) { root_->DeleteMatching(d.GetName()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DynamicTextDecor* a = Dynamic("ああ");
    DynamicTextDecor* b = Dynamic("ああ");
    // The plain path: each character drawn alone and placed.
    PixelBuffer expected;
    expected.CreateFilled(480, 360, 0xFF203040u);
    for (int nth = 0; nth < 2; ++nth) {
      const CharElement* ch = FirstChar(b->Elements(), nth);
      PixelBuffer glyph;
      glyph.CreateFilled(ch->box.Width(), ch->box.Height(), 0);
      glyph.SetHasAlpha(true);
      TextRasterizer().Draw(1, glyph, ch->code, RectI(0, 0, ch->box.Width(), ch->box.Height()), Style(), true);
      Transform2D t;
      t.SetTranslation(10 + ch->box.left, 10 + ch->box.top);
      DrawImage(expected, glyph, t, nullptr, nullptr, kBlendNormal, 0, 0, 0, 0xFFFFFFFFu);
    }
    const auto picture = FirstChar(b->Elements())->glyph;
    EXPECT_EQ(picture, FirstChar(a->Elements())->glyph);
    c.act(*a);
    root_->Update(0);
    root_->DeleteRemovedChildren();
    const Pixels painted = Paint(*b);
    EXPECT_GT(Lit(painted), 0);
    EXPECT_EQ(Differences(painted, Of(expected)), 0);
    EXPECT_EQ(FirstChar(b->Elements())->glyph, picture);
  }
}

// A picture lives while an element holds it or the table keeps it among
// the last used (up to its byte limit); then it is made afresh, with the
// same pixels.
TEST_F(GlyphPicturesTest, APictureGoesWithItsLastHolderAndComesBackTheSame) {
  struct Case {
    const char* what;
    uint64_t retained;     // in pictures of "え"
    bool firstKept, secondKept;  // "え" and then "お", both let go
  };
  const Case cases[] = {
      {"nothing kept", 0, false, false},
      {"room for one: the last used", 1, false, true},
      {"room for both", 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GlyphPictures::Instance().Forget();
    DynamicTextDecor* a = Dynamic("え");
    std::weak_ptr<const PixelBuffer> held = FirstChar(a->Elements())->glyph;
    const uint64_t bytes = held.lock()->ByteSize();
    GlyphPictures::Instance().SetRetainedBytes(c.retained * bytes);
    const Pixels copy = Of(*held.lock());
    const uint64_t drawn = GlyphPictures::Instance().DrawnCount();
    DynamicTextDecor* b = Dynamic("え");
    EXPECT_EQ(GlyphPictures::Instance().DrawnCount(), drawn);  // found, not drawn again
    DynamicTextDecor* other = Dynamic("お");
    std::weak_ptr<const PixelBuffer> second = FirstChar(other->Elements())->glyph;
    for (Decor* d : {static_cast<Decor*>(a), static_cast<Decor*>(b), static_cast<Decor*>(other)})
      root_->DeleteMatching(d->GetName());
    root_->DeleteRemovedChildren();
    EXPECT_EQ(!held.expired(), c.firstKept);
    EXPECT_EQ(!second.expired(), c.secondKept);
    const uint64_t before = GlyphPictures::Instance().DrawnCount();
    DynamicTextDecor* again = Dynamic("え");
    EXPECT_EQ(GlyphPictures::Instance().DrawnCount(), before + (c.firstKept ? 0 : 1));
    const auto picture = FirstChar(again->Elements())->glyph;
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Differences(Of(*picture), copy), 0);
    root_->DeleteMatching(again->GetName());
    root_->DeleteRemovedChildren();
  }
}

// The story's text decor draws characters from their shared pictures; what
// it shows is what the one picture of the whole text, made the plain way,
// shows: typed out and while typing, placed, faded, with another blend,
// tinted, scaled and with bilinear sampling (the last ones through the one
// picture).
TEST_F(GlyphPicturesTest, TheTextDecorShowsWhatItsOnePictureShowed) {
  struct Case {
    const char* what;
    int32_t quality;
    std::function<void(TextDecor&)> configure;
    Transform2D placement;
    bool typing;  // else typed out
  };
  Transform2D moved;
  moved.SetTranslation(7, 5);
  Transform2D outLeft;  // characters partly and wholly outside the picture
  outLeft.SetTranslation(-60, -20);
  Transform2D outBelow;
  outBelow.SetTranslation(100, 320);
  Transform2D half;
  half.opacity = 0.5;
  Transform2D between;
  between.SetTranslation(7.5, 5.25);
  Transform2D scaled;
  scaled.matrix.m00 = 1.5;
  scaled.matrix.m11 = 1.5;
  scaled.translate_only = false;
  auto rimmed = [](TextDecor& d) {
    TextStyle s = Style();
    s.rim = 0xFF800000u;
    s.shadow = 0xC0000000u;
    d.SetStyle(s);
  };
  const Case cases[] = {
      {"typed out, quality 1", 1, {}, Transform2D(), false},
      {"typed out, quality 3 with rim and shadow", 3, rimmed, Transform2D(), false},
      {"typed out, quality 2, moved", 2, {}, moved, false},
      {"typed out, half opacity", 3, {}, half, false},
      {"typed out, partly left of and above the picture", 3, {}, outLeft, false},
      {"typed out, partly below and right of the picture", 1, {}, outBelow, false},
      {"typed out, moved by part of a pixel", 3, {}, between, false},
      {"typed out, scaled", 3, {}, scaled, false},
      {"typed out, bilinear sampling", 3, [](TextDecor& d) { d.SetSampling(true); }, moved, false},
      {"typed out, additive blend", 3, [](TextDecor& d) { d.SetBlend(kBlendAdd); }, Transform2D(), false},
      {"typed out, tinted", 3, [](TextDecor& d) { d.SetColor(0xFF40C0FFu); }, Transform2D(), false},
      {"typing, Normal", 3, {}, Transform2D(), true},
      {"typing, Fade", 3, [](TextDecor& d) {
         TextStyle s = Style();
         s.effect = kEffectFade;
         s.speed = 400;
         d.SetStyle(s);
       }, Transform2D(), true},
      {"typing, Jump (moved by the effect)", 3, [](TextDecor& d) {
         TextStyle s = Style();
         s.effect = kEffectJump;
         s.speed = 400;
         d.SetStyle(s);
       }, Transform2D(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* d = new TextDecor(10, 10, 0, 300, 200, "あいう漢字、かな<BR>Ａｂ");
    TextStyle s = Style();
    d->SetStyle(s);
    d->SetBaseSize(24);
    d->SetBaseInterval(100);
    d->SetBaseSpeed(0);
    d->SetQuality(c.quality);
    if (c.configure) {
      c.configure(*d);
      d->SetBaseSize(24);
    }
    root_->AttachAt("T" + std::to_string(count_++), d);
    d->Setup();
    d->ShowAndEnter();
    if (c.typing) {
      root_->Update(450);
    } else {
      d->TypeOut();
      root_->Update(0);
    }
    EXPECT_TRUE(d->DrawsFromGlyphs());
    const Pixels painted = Paint(*d, c.placement);
    EXPECT_GT(Lit(painted), 0);
    // The plain way: every character drawn at its box into one picture of
    // the text, as the one picture the decor makes when it needs one.
    const PixelBuffer& one = d->GetSurface();
    PixelBuffer plain;
    plain.CreateFilled(one.Width(), one.Height(), 0);
    plain.SetHasAlpha(true);
    int i = 0;
    for (const auto& e : d->Elements()) {
      if (e->Kind() != kMarkupChar) continue;
      const auto* ch = static_cast<const CharElement*>(e.get());
      TextRasterizer().Draw(c.quality, plain, ch->code, ch->box, d->GetStyle(), true);
      ++i;
    }
    ASSERT_GT(i, 0);
    if (!c.typing) {
      EXPECT_EQ(Differences(Of(one), Of(plain)), 0) << "the one picture made on demand";
    }
    // Painted through the one picture, as before the characters had
    // pictures of their own, it shows the same.
    d->SetGlyphDrawing(false);
    const Pixels throughOne = Paint(*d, c.placement);
    EXPECT_EQ(Differences(painted, throughOne), 0);
    // Hit tests read the same pixels either way.
    for (double x = 12; x < 300; x += 3.5) {
      d->SetGlyphDrawing(true);
      const bool byGlyph = d->HitTestSelf(x, 22, Transform2D(), true);
      d->SetGlyphDrawing(false);
      EXPECT_EQ(byGlyph, d->HitTestSelf(x, 22, Transform2D(), true)) << x;
    }
    root_->DeleteMatching(d->GetName());
    root_->DeleteRemovedChildren();
  }
}

// Characters whose boxes overlap (negative spacing) and pictures in the
// text keep the one picture.
TEST_F(GlyphPicturesTest, OverlappingCharactersKeepTheOnePicture) {
  auto* d = new TextDecor(0, 0, 0, 300, 200, "あいう");
  d->SetStyle(Style());
  d->SetBaseSize(24);
  d->SetCharSpace(-6);
  d->SetQuality(3);
  root_->AttachAt("Overlap", d);
  d->Setup();
  d->ShowAndEnter();
  d->TypeOut();
  root_->Update(0);
  EXPECT_FALSE(d->DrawsFromGlyphs());
}

}  // namespace

namespace {

// The settings both typing decors keep in one record: each decor's
// defaults, what the setters write and how its construction describes
// them, as the decors had them before they shared the record (the dynamic
// decor's line space of 10 without a Create command, its waits described
// as the unsigned counts it takes).
TEST(TextLayoutRecordTest, EachDecorKeepsItsDefaultsAndDescribesItsSettings) {
  struct Case {
    const char* what;
    std::function<DecorConstruction()> describe;
    std::vector<std::string> fields;
  };
  auto text = [](const std::function<void(TextDecor&)>& set) {
    return [set]() {
      TextDecor d(0, 0, 0, 320, 96, "");
      if (set) set(d);
      DecorConstruction out;
      d.DescribeConstruction(out);
      return out;
    };
  };
  auto dynamic = [](const std::function<void(DynamicTextDecor&)>& set) {
    return [set]() {
      DynamicTextDecor d(0, 0, 0, 320, 96);
      if (set) set(d);
      DecorConstruction out;
      d.DescribeConstruction(out);
      return out;
    };
  };
  const Case cases[] = {
      {"text decor defaults", text({}),
       {"w=320", "h=96", "horizontal=true", "fixed_width=true", "line_space=8", "line_min=16", "v_align=3",
        "h_align=1", "char_space=0", "base_size=16", "base_speed=200", "base_interval=100", "short_wait=100",
        "long_wait=500", "ruby_size=8", "ruby_offset=0", "indent_head=0", "indent_next=0"}},
      {"dynamic decor defaults", dynamic({}),
       {"w=320", "h=96", "horizontal=true", "fixed_width=true", "line_space=10", "line_min=16", "v_align=3",
        "h_align=1", "char_space=0", "base_size=16", "base_speed=200", "base_interval=100", "short_wait=100",
        "long_wait=500", "ruby_size=8", "ruby_offset=0", "indent_head=0", "indent_next=0"}},
      {"text decor set", text([](TextDecor& d) {
         d.SetLineSpace(3);
         d.SetIndent(5, 7);
         d.SetShortWait(-1);
         d.SetBaseSize(20);
         d.SetHorizontal(false);
       }),
       {"line_space=3", "indent_head=5", "indent_next=7", "short_wait=-1", "base_size=20", "horizontal=false"}},
      {"dynamic decor set", dynamic([](DynamicTextDecor& d) {
         d.SetLineSpace(3);
         d.SetIndentHead(5);
         d.SetIndentNext(7);
         d.SetShortWait(static_cast<uint32_t>(-1));
         d.SetLongWait(250);
         d.SetBaseSize(20);
         d.SetHorizontal(false);
       }),
       {"line_space=3", "indent_head=5", "indent_next=7", "short_wait=4294967295", "long_wait=250", "base_size=20",
        "horizontal=false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DecorConstruction out = c.describe();
    const std::string all = out.arguments.Joined() + " " + out.settings.Joined() + " ";
    for (const std::string& f : c.fields) EXPECT_NE(all.find(" " + f + " "), std::string::npos) << f << " in " << all;
  }
  // The base size sets the running style's size too, in both.
  TextDecor t(0, 0, 0, 10, 10, "");
  t.SetBaseSize(30);
  EXPECT_EQ(t.GetStyle().size, 30);
  DynamicTextDecor d(0, 0, 0, 10, 10);
  d.SetBaseSize(30);
  EXPECT_EQ(d.GetStyle().size, 30);
}

}  // namespace
