// A frame of the backlog's page (Prefetch and Paint of the 800 x 600 view
// in the middle of the history) with 20,000 text spans beside one with 200.
// Goal: the long page within 1.2x of the short one, since every pass looks
// at three bands of 1024 pixels whatever the length of the history.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "core/Path.h"
#include "core/PackWriter.h"
#include "platform/FileSystem.h"
#include "graphics/PixelBuffer.h"
#include "text/FontDefinitions.h"
#include "text/GlyphCache.h"
#include "text/RasterFontWriter.h"
#include "text/StaticTextDecor.h"

namespace {

// A game folder with a fixed-pitch bitmap font "Log" at 16 px.
void PrepareFont() {
  static bool done = false;
  if (done) return;
  done = true;
  RasterFontData d;
  RasterSizeData sd;
  sd.pixelSize = 16;
  for (CharClassMetrics& m : sd.classes) {
    m.halfWidth = 8;
    m.fullWidth = 16;
    m.ascent = 14;
    m.descent = 2;
  }
  for (uint16_t c = 0x20; c < 0x7F; ++c) {
    RasterGlyphData g;
    g.code = c;
    g.width = 8;
    for (int i = 0; i < 8 * 16; ++i) g.coverage.push_back(uint8_t((i * 37 + c) % 256));
    sd.glyphs.push_back(g);
  }
  d.sizes.push_back(sd);
  const std::vector<uint8_t> font = WriteRasterFontBytes(d);
  const std::string def = "\"Log\", \"Custom\", \"System/Log.rft\"\r\n";
  std::vector<PackInput> inputs(2);
  inputs[0].name = "Font.def";
  inputs[0].data.assign(def.begin(), def.end());
  inputs[1].name = "Log.rft";
  inputs[1].data = font;
  inputs[1].compress = false;
  std::vector<uint8_t> pack;
  BuildPack("System.dat", inputs, pack);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sorvane-bench-text-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The folder goes when the program ends.
  static struct Cleanup {
    std::filesystem::path path;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } cleanup{dir};
  std::ofstream(dir / "System.dat", std::ios::binary).write(reinterpret_cast<const char*>(pack.data()),
                                                             static_cast<std::streamsize>(pack.size()));
  SetBaseDirectory(platform::EnginePathFromNative(dir.string()) + "\\");
  LoadFontDefinitions(Path("System/Font.def"));
  SetGlyphCacheEnabled(true);
}

void BM_StaticTextFrame(benchmark::State& state) {
  PrepareFont();
  const int32_t spans = static_cast<int32_t>(state.range(0));
  StaticTextDecor page(0, 0, 0, 760, 0, 1);
  FontStyle style;
  style.face = "Log";
  style.size = 16;
  style.color = 0xFFFFFFFF;
  page.SetStyle(100, style);
  for (int32_t i = 0; i < spans; ++i) {
    const RectI estimate(0, i * 24, 400, i * 24 + 16);
    page.AddTextSpan(0, i * 24, "The backlog keeps every line, " + std::to_string(i), &estimate, 100, i);
  }
  page.Setup();
  page.SetVisible(true, false);
  PixelBuffer target;
  target.CreateFilled(800, 600, 0xFF000000);
  Transform2D view;
  view.SetTranslation(0, -(spans * 24 / 2));
  const RectI clip(0, 0, 800, 600);
  for (auto _ : state) {
    page.Prefetch(view, &clip);
    page.Paint(target, view, &clip);
    benchmark::DoNotOptimize(target.Pixels());
  }
  page.Teardown();
  page.Dispose();
}
BENCHMARK(BM_StaticTextFrame)->Arg(200)->Arg(20000);

}  // namespace
