// The sample game's System pack as the build makes it: its Font.def,
// TextStyle.def and both bitmap fonts read back through the engine.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Path.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "text/FontDefinitions.h"
#include "text/GlyphCache.h"
#include "text/RasterFont.h"
#include "text/TextRasterizer.h"
#include "text/TextStyle.h"
#include "text/text_support.h"

namespace {

// Loads the sample game's definitions, styles and two bitmap fonts in the order they depend on
// each other, then measures and draws a range of kana through the rasterizer. It needs the build
// directory in the environment and a finished build of the sample game.
TEST(SampleSystemPack, DefinitionsStylesAndBitmapFontsReadBack) {
  const char* build = std::getenv("SORVANE_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  // The build puts the sample game beside the built program.
  SetBaseDirectory(platform::EnginePathFromNative(std::string(build) + "/src/game") + "\\");
  texttest::ResetBoxes();
  RasterFontCache::Instance().Clear();
  LoadFontDefinitions(Path("System/Font.def"));
  FontDefinitionTable& fonts = FontDefinitionTable::Instance();
  ASSERT_TRUE(fonts.IsLoaded()) << texttest::LastBox();
  EXPECT_TRUE(fonts.IsRaster("Backlog"));
  EXPECT_TRUE(fonts.IsRaster("SysLog"));  // the backlog screen's face
  EXPECT_TRUE(fonts.IsRaster("SysRuby"));
  // A face can be looked up here without being a bitmap font; this one must not be reported as
  // such.
  EXPECT_FALSE(fonts.IsRaster("Body"));
  LoadTextStyles(TextStyleTable::Instance(), Path("System/TextStyle.def"));
  const TextStyleTable& styles = TextStyleTable::Instance();
  ASSERT_EQ(styles.Count(), 5u);
  const TextStyleDef* backlog = styles.Find("Backlog");
  ASSERT_NE(backlog, nullptr);
  EXPECT_EQ(backlog->style.face, "Backlog");
  EXPECT_EQ(backlog->style.rim, 0xFF000000u);  // from Base
  EXPECT_EQ(styles.Find("Shout")->style.effect, kEffectBang);
  const TextStyleDef* label = styles.Find("Label");  // the choices' and the questions' words
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->style.face, "G");
  EXPECT_EQ(label->style.rim, 0xFF000000u);  // from Base

  // The file path comes from Font.def, so this also proves that the entry points to a loadable
  // font.
  RasterFont* big = LoadRasterFont(fonts.Find("Backlog")->file);
  ASSERT_EQ(big->sizes.size(), 2u);
  EXPECT_EQ(big->bitsPerPixel, 4);
  EXPECT_FALSE(big->IsProportional());
  RasterFont* ruby = LoadRasterFont(fonts.Find("SysRuby")->file);
  ASSERT_EQ(ruby->sizes.size(), 2u);
  EXPECT_EQ(ruby->bitsPerPixel, 1);
  EXPECT_TRUE(ruby->IsProportional());
  // Every kana of both fonts measures and draws.
  TextRasterizer r;
  for (const char* face : {"Backlog", "SysRuby"}) {
    FontStyle s;
    s.face = face;
    // Picks the size by the first letter of the face: 16 for "Backlog", 10 for "SysRuby".
    s.size = face[0] == 'B' ? 16 : 10;
    s.color = 0xFF000000;
    // Runs over the 83 hiragana from 0x829F to 0x82F1, whose codes have no gaps.
    for (uint16_t code = 0x829F; code <= 0x82F1; ++code) {
      int32_t ox, oy, w, h, bw, bh, asc, desc;
      r.MeasureChar(s, code, true, ox, oy, w, h, bw, bh, asc, desc);
      ASSERT_GT(w, 0) << face << " " << std::hex << code;
      EXPECT_EQ(h, s.size);
      PixelBuffer b;
      // The measured box becomes the buffer size, so the character has exactly the room that
      // measuring promised.
      ASSERT_EQ(b.CreateFilled(bw, bh, 0), 0);
      r.DrawCharSupersampled2(b, code, RectI(0, 0, bw, bh), s, true);
      int ink = 0;
      for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) ink += (b.GetPixel(x, y) >> 24) != 0;
      // At least four pixels must be visible, which catches glyphs that measure correctly but are
      // blank.
      EXPECT_GT(ink, 3) << face << " " << std::hex << code;
    }
  }
  // No message box may have appeared since the reset at the start.
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  FontDefinitionTable::Instance().Clear();
  TextStyleTable::Instance().Clear();
  RasterFontCache::Instance().Clear();
}

}  // namespace
