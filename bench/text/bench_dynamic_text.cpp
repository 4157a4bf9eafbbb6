// A page of 400 characters of the dynamic text decor while it types (half
// of them due, the latest still fading in) painted into an 800 x 600
// picture, beside one DrawImage of a picture the size of the page.
// Goal: the typing page within 4x of the single picture.
#include <benchmark/benchmark.h>

#include <string>

#include "decor/Node.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"
#include "text/DynamicTextDecor.h"

namespace {

struct Page {
  Node root{0, 0, 0};
  DynamicTextDecor* text = nullptr;
  Page() {
    root.Setup();
    root.SetVisible(true, false);
    text = new DynamicTextDecor(20, 20, 0, 760, 560);
    TextStyle s;
    s.size = 24;
    s.face = "G";
    s.color = 0xFFFFFFFFu;
    s.effect = kEffectFade;
    s.interval = 10;
    s.speed = 300;
    text->SetStyle(s);
    text->SetQuality(1);
    root.AttachAt("Text", text);
    text->Setup();
    text->ShowAndEnter();
    std::string page;
    // 400 full-width characters (あ..ん cycled).
    for (int i = 0; i < 400; ++i) {
      const uint16_t code = static_cast<uint16_t>(0x82A0 + i % 80);
      page += static_cast<char>(code >> 8);
      page += static_cast<char>(code & 0xFF);
    }
    text->AppendText(page, "");
    root.Update(2000);
  }
  ~Page() {
    root.Teardown();
    root.Dispose();
  }
};

void BM_DynamicTextTypingPage(benchmark::State& state) {
  static Page page;
  PixelBuffer target;
  target.CreateFilled(800, 600, 0xFF000000u);
  for (auto _ : state) {
    page.root.DrawAll(target, Transform2D(), nullptr);
    benchmark::DoNotOptimize(target.Pixels());
  }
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
  for (auto _ : state) {
    DrawImage(target, picture, t, nullptr, nullptr, 1, 0, 0, 0, 0);
    benchmark::DoNotOptimize(target.Pixels());
  }
}
BENCHMARK(BM_DrawImageOfPageSize);

}  // namespace
