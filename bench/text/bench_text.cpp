// A 24-pixel "漢" in IPA Gothic: the rasterizer's quality 1 (one mask) and
// quality 3 (four-times mask, filtered down) against FT_Render_Glyph in
// normal (anti-aliased) mode, which is what a plain FreeType text path
// costs per character. Goals: quality 1 <= 1.5x, quality 3 <= 5x.
// Checked first: the rasterizer's character against FreeType's bitmap of the
// same glyph (its ink's size within 3 pixels, its total coverage within
// 20 % at quality 1 and 10 % at quality 3). The binary's main runs every text benchmark's check before timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/PixelBuffer.h"
#include "platform/TextCodec.h"
#include "platform/fonts/Fonts.h"
#include "text/TextRasterizer.h"
#include "bench_checks.h"

#include <cstdio>
#include <cstdlib>

namespace {

const char kGothicFile[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr uint16_t kCode = 0x8ABF;  // 漢

void Bind() {
  static bool once = [] {
    platform::BindFaceToFile(platform::Utf8ToCp932("ＭＳ ゴシック"), kGothicFile);
    return true;
  }();
  (void)once;
}

struct Ink {
  int32_t width = 0, height = 0;
  double coverage = 0;  // in whole pixels
};

Ink FreeTypeInk() {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  Ink ink;
  if (FT_New_Face(lib, kGothicFile, 0, &face) == 0) {
    FT_Set_Pixel_Sizes(face, 24, 24);
    FT_Load_Glyph(face, FT_Get_Char_Index(face, 0x6F22), FT_LOAD_DEFAULT);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    const FT_Bitmap& b = face->glyph->bitmap;
    ink.width = static_cast<int32_t>(b.width);
    ink.height = static_cast<int32_t>(b.rows);
    for (unsigned y = 0; y < b.rows; ++y)
      for (unsigned x = 0; x < b.width; ++x) ink.coverage += b.buffer[y * b.pitch + x] / 255.0;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return ink;
}

void BM_FreeTypeRender(benchmark::State& state) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  FT_New_Face(lib, kGothicFile, 0, &face);
  FT_Set_Pixel_Sizes(face, 24, 24);
  const FT_UInt glyph = FT_Get_Char_Index(face, 0x6F22);
  for (auto _ : state) {
    FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
  // The last render is the glyph's bitmap.
  const FT_Bitmap& b = face->glyph->bitmap;
  double coverage = 0;
  for (unsigned y = 0; y < b.rows; ++y)
    for (unsigned x = 0; x < b.width; ++x) coverage += b.buffer[y * b.pitch + x] / 255.0;
  CheckAfterTiming(state, "FreeType's renders", b.rows > 0 && coverage == FreeTypeInk().coverage,
                   "the glyph's bitmap is not the character's (the timed loop skipped its work)");
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRender);

FontStyle GothicStyle() {
  FontStyle style;
  style.face = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック in CP932
  style.size = 24;
  style.color = 0xFF000000;
  return style;
}

Ink RasterizerInk(int quality) {
  Bind();
  const FontStyle style = GothicStyle();
  TextRasterizer r;
  int32_t ox, oy, w, h, bw, bh, asc, desc;
  r.MeasureChar(style, kCode, true, ox, oy, w, h, bw, bh, asc, desc);
  PixelBuffer target;
  target.CreateFilled(64, 64, 0);
  r.Draw(quality, target, kCode, RectI(0, 0, bw, bh), style, true);
  Ink ink;
  int32_t left = 64, right = -1, top = 64, bottom = -1;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint32_t a = target.GetPixel(x, y) >> 24;
      if (a == 0) continue;
      ink.coverage += a / 255.0;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  if (right >= 0) ink.width = right - left + 1, ink.height = bottom - top + 1;
  return ink;
}

std::string CheckRasterizer() {
  const Ink ft = FreeTypeInk();
  if (ft.coverage <= 0) return "FreeType drew nothing";
  for (int quality : {1, 3}) {
    const Ink ours = RasterizerInk(quality);
    char detail[160];
    std::snprintf(detail, sizeof detail, "quality %d: ink %d x %d coverage %.1f, FreeType %d x %d coverage %.1f",
                  quality, ours.width, ours.height, ours.coverage, ft.width, ft.height, ft.coverage);
    // Quality 1 is one unfiltered mask, a little thinner than FreeType's
    // anti-aliased render; quality 3 is close to it.
    const double allowed = quality == 1 ? 0.2 : 0.1;
    if (std::abs(ours.width - ft.width) > 3 || std::abs(ours.height - ft.height) > 3 ||
        std::abs(ours.coverage - ft.coverage) > allowed * ft.coverage)
      return detail;
  }
  return "";
}

const int kRasterCheck = RegisterBenchCheck("rasterizer character (against FreeType's bitmap)", CheckRasterizer);

void BM_Rasterizer(benchmark::State& state) {
  Bind();
  FontStyle style;
  style.face = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック in CP932
  style.size = 24;
  style.color = 0xFF000000;
  TextRasterizer r;
  int32_t ox, oy, w, h, bw, bh, asc, desc;
  r.MeasureChar(style, kCode, true, ox, oy, w, h, bw, bh, asc, desc);
  PixelBuffer target;
  target.CreateFilled(64, 64, 0);
  const RectI box(0, 0, bw, bh);
  const int quality = static_cast<int>(state.range(0));
  const std::vector<uint32_t> start = PicturePixels(target);
  for (auto _ : state) {
    r.Draw(quality, target, kCode, box, style, true);
    benchmark::DoNotOptimize(target.Pixels());
  }
  CheckDrawsAfterTiming(state, "the rasterizer's character, quality " + std::to_string(quality), target, start,
                        [&] { r.Draw(quality, target, kCode, box, style, true); });
}
BENCHMARK(BM_Rasterizer)->Arg(1)->Arg(3);

}  // namespace

int main(int argc, char** argv) {
  for (const BenchCheck& c : BenchChecks()) {
    const std::string detail = c.run();
    if (!detail.empty()) {
      std::fprintf(stderr, "check: %s FAILED: %s\n", c.what.c_str(), detail.c_str());
      return 1;
    }
    std::fprintf(stderr, "check: %s ok\n", c.what.c_str());
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
