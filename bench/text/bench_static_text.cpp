// A frame of the backlog's page (Prefetch and Paint of the 800 x 600 view
// in the middle of the history) with 20,000 text spans beside one with 200.
// Goal: the long page within 1.2x of the short one, since every pass looks
// at three bands of 1024 pixels whatever the length of the history.
// Checked first: the frame of the long page against a model of the font
// written here (each character an 8 x 16 cell whose alpha is the coverage
// the font was made with, white over black, spans every 24 pixels from the
// left edge, to within 2 steps a channel), found wherever the layout puts the first line's top.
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
#include "bench_checks.h"
#include "support/ShortMode.h"

namespace {

// The font's coverage of pixel (x, y) of character c.
uint8_t Coverage(uint16_t c, int x, int y) { return uint8_t(((y * 8 + x) * 37 + c) % 256); }

// The font file keeps 4 bits a pixel: the coverage rounded to 0..15, read
// back as that times 17.
uint32_t Stored(uint8_t coverage) { return (coverage * 15u + 127u) / 255u * 17u; }

std::string SpanText(int32_t i) { return "The backlog keeps every line, " + std::to_string(i); }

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
    for (int i = 0; i < 8 * 16; ++i) g.coverage.push_back(Coverage(c, i % 8, i / 8));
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

struct LogPage {
  StaticTextDecor page{0, 0, 0, 760, 0, 1};
  Transform2D view;
  const RectI clip{0, 0, 800, 600};
  explicit LogPage(int32_t spans) {
    PrepareFont();
    FontStyle style;
    style.face = "Log";
    style.size = 16;
    style.color = 0xFFFFFFFF;
    page.SetStyle(100, style);
    for (int32_t i = 0; i < spans; ++i) {
      const RectI estimate(0, i * 24, 400, i * 24 + 16);
      page.AddTextSpan(0, i * 24, SpanText(i), &estimate, 100, i);
    }
    page.Setup();
    page.SetVisible(true, false);
    view.SetTranslation(0, -(spans * 24 / 2));
  }
  ~LogPage() {
    page.Teardown();
    page.Dispose();
  }
  void Frame(PixelBuffer& target) {
    page.Prefetch(view, &clip);
    page.Paint(target, view, &clip);
  }
};

// The frame of the model: span i's characters from x = 0 at 8 pixels each,
// its top at i * 24 + top - the view's offset. White at alpha a over
// black is a in every channel (to within 2: the blend's shifts by 8).
bool MatchesModel(const PixelBuffer& frame, int32_t spans, int32_t top, std::string& detail) {
  const int32_t offset = spans * 24 / 2;
  int64_t lit = 0;
  for (int32_t y = 0; y < 600; ++y) {
    for (int32_t x = 0; x < 800; ++x) {
      uint32_t want = 0;
      const int32_t pageY = y + offset - top;
      if (pageY >= 0 && pageY % 24 < 16 && pageY / 24 < spans) {
        const std::string text = SpanText(pageY / 24);
        const int32_t k = x / 8;
        if (k < static_cast<int32_t>(text.size()))
          want = Stored(Coverage(static_cast<uint8_t>(text[k]), x % 8, pageY % 24));
      }
      const uint32_t p = frame.GetPixel(x, y);
      for (int shift = 0; shift < 24; shift += 8) {
        const int32_t got = static_cast<int32_t>((p >> shift) & 0xFF);
        if (got < static_cast<int32_t>(want) - 2 || got > static_cast<int32_t>(want) + 2) {
          char text[96];
          std::snprintf(text, sizeof text, "pixel (%d, %d) is %08X, the model's grey %u", x, y, p, want);
          detail = text;
          return false;
        }
      }
      lit += want != 0;
    }
  }
  if (lit == 0) {
    detail = "the model shows nothing";
    return false;
  }
  return true;
}

// The long page's spans (2,000 in a short run).
const int32_t kLongPage = BenchSize(20000, 2000);

std::string CheckFrame() {
  for (int32_t spans : {200, kLongPage}) {
    LogPage log(spans);
    PixelBuffer target;
    target.CreateFilled(800, 600, 0xFF000000);
    log.Frame(target);
    std::string first;
    bool found = false;
    // Wherever the layout puts the glyphs' top in their line.
    for (int32_t top = -8; top <= 8 && !found; ++top) {
      std::string detail;
      found = MatchesModel(target, spans, top, detail);
      if (top == 0) first = detail;
    }
    if (!found) return std::to_string(spans) + " spans: " + first;
  }
  return "";
}

const int kFrameCheck = RegisterBenchCheck(
    "backlog page frame (200 and " + std::to_string(kLongPage) + " spans, against the font model)", CheckFrame);

void BM_StaticTextFrame(benchmark::State& state) {
  LogPage log(static_cast<int32_t>(state.range(0)));
  PixelBuffer target;
  target.CreateFilled(800, 600, 0xFF000000);
  const std::vector<uint32_t> start = PicturePixels(target);
  for (auto _ : state) {
    log.Frame(target);
    benchmark::DoNotOptimize(target.Pixels());
  }
  CheckDrawsAfterTiming(state, "backlog page frames, " + std::to_string(state.range(0)) + " spans", target, start,
                        [&] { log.Frame(target); });
}
BENCHMARK(BM_StaticTextFrame)->Arg(200)->Arg(kLongPage);

}  // namespace
