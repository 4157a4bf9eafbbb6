// The typing text decors' pages:
//  - a page of 400 characters of the dynamic text decor while it types
//    (half of them due, the latest still fading in) painted into an
//    800 x 600 picture, beside one DrawImage of a picture the size of the
//    page (goal: within 4x);
//  - a page of 16,000 characters of the story's text decor (TextDecor)
//    typed out, painted; the heap it takes is the counter page_bytes (goal:
//    under 8 MB); and one of 16,000 in the dynamic decor;
//  - a message of the story's text decor (96 characters in a 688 x 120 box)
//    typed out and painted; its heap a character is the counter
//    bytes_per_char (goal: under 400), measured after an earlier message
//    with the same characters; and the first message, which makes them.
// Checked first: the laid-out characters and lines against a model of the
// wrapping rule, and the typed-out page against the same characters drawn
// one by one through the rasterizer into pictures of their own and placed
// with DrawImage (the plain path, without any shared picture).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "bench_checks.h"
#include "support/ShortMode.h"
#include "decor/Node.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"
#include "text/DynamicTextDecor.h"
#include "text/GlyphPictures.h"
#include "text/TextDecor.h"
#include "text/TextRasterizer.h"

namespace {

constexpr int32_t kPageWidth = 760;

// n full-width characters (あ..ん cycled).
std::string Hiragana(int n) {
  std::string page;
  for (int i = 0; i < n; ++i) {
    const uint16_t code = static_cast<uint16_t>(0x82A0 + i % 80);
    page += static_cast<char>(code >> 8);
    page += static_cast<char>(code & 0xFF);
  }
  return page;
}

TextStyle PageStyle() {
  TextStyle s;
  s.size = 24;
  s.face = "G";
  s.color = 0xFFFFFFFFu;
  s.effect = kEffectFade;
  s.interval = 10;
  s.speed = 300;
  return s;
}

struct Page {
  Node root{0, 0, 0};
  DynamicTextDecor* text = nullptr;
  explicit Page(int chars = 400, bool typedOut = false) {
    root.Setup();
    root.SetVisible(true, false);
    text = new DynamicTextDecor(20, 20, 0, kPageWidth, 560);
    text->SetStyle(PageStyle());
    text->SetQuality(1);
    root.AttachAt("Text", text);
    text->Setup();
    text->ShowAndEnter();
    text->AppendText(Hiragana(chars), "");
    if (typedOut) {
      text->TypeOut();
      root.Update(0);
    } else {
      root.Update(2000);
    }
  }
  ~Page() {
    root.Teardown();
    root.Dispose();
  }
};

std::vector<const CharElement*> Chars(const DynamicTextDecor& d) {
  std::vector<const CharElement*> out;
  for (const auto& e : d.Elements())
    if (e->Kind() == kMarkupChar) out.push_back(static_cast<const CharElement*>(e.get()));
  return out;
}

// The wrapping rule: characters of one advance go along a line until the
// next would pass the width; every line but the last is full.
std::string CheckLayout() {
  Page page(400, true);
  const auto chars = Chars(*page.text);
  if (page.text->GetCharCount() != 400 || chars.size() != 400)
    return "characters " + std::to_string(chars.size()) + ", count " + std::to_string(page.text->GetCharCount());
  const int32_t advance = chars[0]->box.Width();
  if (advance <= 0) return "the first character has no width";
  const int perLine = kPageWidth / advance;
  const int lines = (400 + perLine - 1) / perLine;
  std::set<int32_t> tops;
  for (size_t i = 0; i < chars.size(); ++i) {
    const RectI& b = chars[i]->box;
    const int32_t wantLeft = static_cast<int32_t>(i % perLine) * advance;
    if (b.left != wantLeft || b.Width() != advance)
      return "character " + std::to_string(i) + " at x " + std::to_string(b.left) + " width " +
             std::to_string(b.Width()) + ", model x " + std::to_string(wantLeft);
    tops.insert(b.top);
  }
  if (static_cast<int>(tops.size()) != lines || page.text->GetLineCount() != lines)
    return "lines " + std::to_string(tops.size()) + " (decor says " + std::to_string(page.text->GetLineCount()) +
           "), model " + std::to_string(lines);
  return "";
}

// The typed-out page against the plain path: each character drawn by the
// rasterizer into a fresh picture and placed with one DrawImage.
std::string CheckPagePixels() {
  Page page(400, true);
  PixelBuffer painted;
  painted.CreateFilled(800, 600, 0xFF000000u);
  page.root.DrawAll(painted, Transform2D(), nullptr);
  PixelBuffer plain;
  plain.CreateFilled(800, 600, 0xFF000000u);
  const TextStyle style = PageStyle();
  for (const CharElement* c : Chars(*page.text)) {
    const int32_t w = c->box.Width(), h = c->box.Height();
    PixelBuffer glyph;
    glyph.CreateFilled(w, h, 0);
    glyph.SetHasAlpha(true);
    TextRasterizer().Draw(1, glyph, c->code, RectI(0, 0, w, h), style, true);
    Transform2D t;
    t.SetTranslation(20 + c->box.left, 20 + c->box.top);
    DrawImage(plain, glyph, t, nullptr, nullptr, 1, 0, 0, 0, page.text->GetColor());
  }
  int64_t lit = 0;
  for (int32_t y = 0; y < 600; ++y)
    for (int32_t x = 0; x < 800; ++x) {
      if (painted.GetPixel(x, y) != plain.GetPixel(x, y)) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "pixel (%d, %d): page %08X, plain %08X", x, y, painted.GetPixel(x, y),
                      plain.GetPixel(x, y));
        return detail;
      }
      lit += plain.GetPixel(x, y) != 0xFF000000u;
    }
  if (lit == 0) return "nothing was drawn";
  return "";
}

const int kLayoutCheck = RegisterBenchCheck("dynamic text layout (400 characters, lines by the wrapping model)", CheckLayout);
const int kPixelCheck = RegisterBenchCheck("dynamic text page pixels (against glyph-by-glyph drawing)", CheckPagePixels);

void BM_DynamicTextTypingPage(benchmark::State& state) {
  static Page page;
  PixelBuffer target;
  target.CreateFilled(800, 600, 0xFF000000u);
  const std::vector<uint32_t> start = PicturePixels(target);
  for (auto _ : state) {
    page.root.DrawAll(target, Transform2D(), nullptr);
    benchmark::DoNotOptimize(target.Pixels());
  }
  CheckDrawsAfterTiming(state, "the typing page", target, start,
                        [&] { page.root.DrawAll(target, Transform2D(), nullptr); });
  int64_t lit = 0;
  for (int32_t y = 0; y < 600; ++y)
    for (int32_t x = 0; x < 800; ++x) lit += target.GetPixel(x, y) != 0xFF000000u;
  state.counters["lit_pixels"] = static_cast<double>(lit);
}
BENCHMARK(BM_DynamicTextTypingPage);

void BM_DrawImageOfPageSize(benchmark::State& state) {
  static Page page;
  RectI bounds;
  page.text->GetBounds(&bounds);
  PixelBuffer picture;
  picture.CreateFilled(bounds.Width(), bounds.Height(), 0x80FFFFFFu);
  picture.SetHasAlpha(true);
  state.counters["width"] = bounds.Width();
  state.counters["height"] = bounds.Height();
  PixelBuffer target;
  target.CreateFilled(800, 600, 0xFF000000u);
  Transform2D t;
  t.SetTranslation(20, 20);
  const std::vector<uint32_t> start = PicturePixels(target);
  for (auto _ : state) {
    DrawImage(target, picture, t, nullptr, nullptr, 1, 0, 0, 0, 0);
    benchmark::DoNotOptimize(target.Pixels());
  }
  CheckDrawsAfterTiming(state, "the picture of the page's size", target, start,
                        [&] { DrawImage(target, picture, t, nullptr, nullptr, 1, 0, 0, 0, 0); });
}
BENCHMARK(BM_DrawImageOfPageSize);

// 16,000 characters (the dynamic decor holds at most 16,384) typed out and
// painted once (every picture made): the heap the page takes, then a paint
// of the 800 x 600 view of it.
// A dynamic page of chars characters painted once (every picture made):
// the heap it takes as the counters page_name and "bytes_per_char", then
// paints of the 800 x 600 view of it, timed.
void PaintDynamicPage(benchmark::State& state, int chars, const char* page_name) {
  PixelBuffer target;
  target.CreateFilled(800, 600, 0xFF000000u);
  const uint64_t before = HeapBytesInUse();
  auto page = std::make_unique<Page>(chars, true);
  page->root.DrawAll(target, Transform2D(), nullptr);
  const uint64_t after = HeapBytesInUse();
  const double bytes = after > before ? static_cast<double>(after - before) : 0.0;
  const std::vector<uint32_t> start = PicturePixels(target);
  for (auto _ : state) {
    page->root.DrawAll(target, Transform2D(), nullptr);
    benchmark::DoNotOptimize(target.Pixels());
  }
  CheckDrawsAfterTiming(state, "the dynamic page of " + std::to_string(chars) + " characters", target, start,
                        [&] { page->root.DrawAll(target, Transform2D(), nullptr); });
  state.counters[page_name] = bytes;
  state.counters["bytes_per_char"] = bytes / chars;
}

void BM_DynamicTextLongPage(benchmark::State& state) {
  PaintDynamicPage(state, static_cast<int>(state.range(0)), "page_bytes");
}
BENCHMARK(BM_DynamicTextLongPage)->Arg(BenchSize(16000, 1600))->Unit(benchmark::kMillisecond);

// A message of the story's text decor, typed out and painted, under root.
TextDecor* ShowMessage(Node& root, const std::string& name, PixelBuffer& target) {
  auto* text = new TextDecor(56, 446, 0, 688, 120, Hiragana(96));
  TextStyle s = PageStyle();
  s.effect = kEffectNormal;
  text->SetStyle(s);
  text->SetQuality(1);
  root.AttachAt(name, text);
  text->Setup();
  text->ShowAndEnter();
  text->TypeOut();
  root.Update(0);
  root.DrawAll(target, Transform2D(), nullptr);
  return text;
}

// The heap a message of the story's text decor takes a character, then a
// paint of it. A game shows the same characters again and again: the
// message follows an earlier one with the same characters, deleted before
// it comes (the shared pictures kept for it are the earlier one's).
void BM_TextDecorMessage(benchmark::State& state) {
  PixelBuffer target;
  target.CreateFilled(800, 600, 0xFF000000u);
  Node root(0, 0, 0);
  root.Setup();
  root.SetVisible(true, false);
  ShowMessage(root, "Earlier", target);
  root.DeleteMatching("Earlier");
  root.DeleteRemovedChildren();
  const uint64_t before = HeapBytesInUse();
  TextDecor* text = ShowMessage(root, "Text", target);
  const uint64_t after = HeapBytesInUse();
  const double bytes = after > before ? static_cast<double>(after - before) : 0.0;
  const std::vector<uint32_t> start = PicturePixels(target);
  for (auto _ : state) {
    root.DrawAll(target, Transform2D(), nullptr);
    benchmark::DoNotOptimize(target.Pixels());
  }
  CheckDrawsAfterTiming(state, "the story's message", target, start,
                        [&] { root.DrawAll(target, Transform2D(), nullptr); });
  state.counters["message_bytes"] = bytes;
  state.counters["bytes_per_char"] = bytes / text->GetCharCount();
  state.counters["chars"] = text->GetCharCount();
  root.Teardown();
  root.Dispose();
}
BENCHMARK(BM_TextDecorMessage);

// The first message of a game: its characters' pictures (80 different
// ones here) are made for it.
void BM_TextDecorFirstMessage(benchmark::State& state) {
  PixelBuffer target;
  target.CreateFilled(800, 600, 0xFF000000u);
  Node root(0, 0, 0);
  root.Setup();
  root.SetVisible(true, false);
  GlyphPictures::Instance().Forget();
  const uint64_t before = HeapBytesInUse();
  TextDecor* text = ShowMessage(root, "Text", target);
  const uint64_t after = HeapBytesInUse();
  const double bytes = after > before ? static_cast<double>(after - before) : 0.0;
  const std::vector<uint32_t> start = PicturePixels(target);
  for (auto _ : state) {
    root.DrawAll(target, Transform2D(), nullptr);
    benchmark::DoNotOptimize(target.Pixels());
  }
  CheckDrawsAfterTiming(state, "the story's first message", target, start,
                        [&] { root.DrawAll(target, Transform2D(), nullptr); });
  state.counters["message_bytes"] = bytes;
  state.counters["bytes_per_char"] = bytes / text->GetCharCount();
  root.Teardown();
  root.Dispose();
}
BENCHMARK(BM_TextDecorFirstMessage);

// A page of n characters of the story's text decor, typed out and painted
// once: the heap it takes, then a paint of the 800 x 600 view of it. The
// long page stays within the text limit every text decor keeps
// (kMaxTextChars), as the dynamic decor's does.
void BM_TextDecorLongPage(benchmark::State& state) {
  const int chars = static_cast<int>(state.range(0));
  PixelBuffer target;
  target.CreateFilled(800, 600, 0xFF000000u);
  Node root(0, 0, 0);
  root.Setup();
  root.SetVisible(true, false);
  const uint64_t before = HeapBytesInUse();
  auto* text = new TextDecor(20, 20, 0, kPageWidth, 0, Hiragana(chars));
  TextStyle s = PageStyle();
  s.effect = kEffectNormal;
  text->SetStyle(s);
  text->SetQuality(1);
  root.AttachAt("Text", text);
  text->Setup();
  text->ShowAndEnter();
  text->TypeOut();
  root.Update(0);
  root.DrawAll(target, Transform2D(), nullptr);
  const uint64_t after = HeapBytesInUse();
  const double bytes = after > before ? static_cast<double>(after - before) : 0.0;
  const std::vector<uint32_t> start = PicturePixels(target);
  for (auto _ : state) {
    root.DrawAll(target, Transform2D(), nullptr);
    benchmark::DoNotOptimize(target.Pixels());
  }
  CheckDrawsAfterTiming(state, "the story's long page", target, start,
                        [&] { root.DrawAll(target, Transform2D(), nullptr); });
  state.counters["page_bytes"] = bytes;
  state.counters["bytes_per_char"] = bytes / chars;
  root.Teardown();
  root.Dispose();
}
BENCHMARK(BM_TextDecorLongPage)->Arg(BenchSize(16000, 1600))->Unit(benchmark::kMillisecond);

// The same message in the dynamic decor.
void BM_DynamicTextMessage(benchmark::State& state) { PaintDynamicPage(state, 96, "message_bytes"); }
BENCHMARK(BM_DynamicTextMessage);

}  // namespace
