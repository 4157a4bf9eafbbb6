// A 24-pixel "漢" in IPA Gothic: the rasterizer's quality 1 (one mask) and
// quality 3 (four-times mask, filtered down) against FT_Render_Glyph in
// normal (anti-aliased) mode, which is what a plain FreeType text path
// costs per character. Goals: quality 1 <= 1.5x, quality 3 <= 5x.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/PixelBuffer.h"
#include "platform/TextCodec.h"
#include "platform/fonts/Fonts.h"
#include "text/TextRasterizer.h"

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
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRender);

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
  for (auto _ : state) {
    r.Draw(quality, target, kCode, box, style, true);
    benchmark::DoNotOptimize(target.Pixels());
  }
}
BENCHMARK(BM_Rasterizer)->Arg(1)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
