/*
 * Builds the surroundings the text tests run in: a scratch base folder with packs, a synthetic
 * bitmap font, PNG bytes, and access to the recorded message boxes. Packs are assembled in memory
 * and written below the current base directory, so that directory has to be set first. The
 * hand-made font takes the same path: its bytes and a Font.def go into a System pack, the font
 * caches are emptied, and the definitions are then loaded from that pack.
 */
#include "text/text_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/CoreTestUtil.h"
#include "core/Error.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "platform/fonts/Fonts.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "text/FontDefinitions.h"
#include "text/GlyphCache.h"
#include "text/RasterFont.h"
#include "text/RasterFontWriter.h"

namespace texttest {

void MakeSystemPack(const std::string& testName, const std::map<std::string, std::string>& files) {
  // Must come before AddPack, which writes into whatever base directory is current.
  SetBaseDirectory(coretest::ScratchFolder(testName));
  AddPack("System", files);
}

void AddPack(const std::string& folder, const std::map<std::string, std::string>& files) {
  std::vector<PackInput> inputs;
  for (const auto& [name, bytes] : files) {
    PackInput in;
    in.name = name;
    in.data.assign(bytes.begin(), bytes.end());
    // Files with a streamed name are stored uncompressed.
    in.compress = !IsStreamedFileName(name);
    inputs.push_back(std::move(in));
  }
  std::vector<uint8_t> pack;
  std::string error;
  // On failure ASSERT_TRUE leaves only this function: no pack is written, yet the calling test
  // runs on.
  ASSERT_TRUE(BuildPack(folder + ".dat", inputs, pack, &error)) << error;
  coretest::WriteFixture(GetBaseDirectory() + folder + ".dat", std::string(pack.begin(), pack.end()));
  ClearPackIndex();  // a pack of that name read before is read anew
}

void BindIpaFiles() {
  platform::BindFaceToFile("ＭＳ ゴシック", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
  platform::BindFaceToFile("ＭＳ Ｐゴシック", "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf");
  platform::BindFaceToFile("ＭＳ 明朝", "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf");
  platform::BindFaceToFile("ＭＳ Ｐ明朝", "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf");
}

// Queued answers are dropped too, so a test must queue its answer after this call, not before.
void ResetBoxes() {
  ResetErrorFlagsForTesting();
  platform::ClearRecordedBoxes();
  platform::ClearBoxAnswers();
}

std::string LastBox() {
  auto boxes = platform::RecordedBoxes();
  return boxes.empty() ? std::string() : boxes.back();
}

bool LastBoxIs(const char* caption, int sourceFileId, int line) {
  const std::string box = LastBox();
  const std::string head = std::string("Sorvane - ") + caption + "|";
  // The dash in front and the " [" behind fence the number in, so that 96 matches neither 196 nor
  // 960.
  const std::string code = "-" + std::to_string(sourceFileId) + "-" + std::to_string(line) + " [";
  return box.compare(0, head.size(), head) == 0 && box.find(code) != std::string::npos;
}

void UseHandFont(const std::string& testName, const std::map<std::string, std::string>& extra) {
  RasterFontData d;
  d.bitsPerPixel = 4;
  d.strings[0] = "hand";
  for (uint32_t size : {8u, 16u, 24u}) {
    RasterSizeData sd;
    sd.pixelSize = size;
    for (CharClassMetrics& m : sd.classes) {
      // For size 16 this gives widths 8 and 16, ascent 14 and descent 2, with ratios 0.875 and
      // 0.125. Ascent and descent add up to the size.
      m.halfWidth = uint16_t(size / 2);
      m.fullWidth = uint16_t(size);
      m.ascent = uint16_t(size - 2);
      m.descent = 2;
      m.widthRatio = 0.5f;
      m.ascentRatio = float(size - 2) / float(size);
      m.descentRatio = 2.0f / float(size);
    }
    std::vector<uint16_t> codes;
    // Printable ASCII without the space, which gets no glyph.
    for (uint16_t c = 0x21; c < 0x7F; ++c) codes.push_back(c);
    for (const char* text : {"あいうえおかきくけこんじよみな漢字読書、。「」ソ"}) {
      const std::string t(text);
      // Reads the text as byte pairs, high byte first, so each character must take two bytes: 0x82
      // and 0xA0 make code 0x82A0.
      for (size_t i = 0; i + 1 < t.size(); i += 2)
        codes.push_back(uint16_t(uint8_t(t[i]) << 8 | uint8_t(t[i + 1])));
    }
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (uint16_t code : codes) {
      RasterGlyphData g;
      g.code = code;
      g.width = uint16_t(code >= 0x100 ? size : size / 2);
      g.widthRatio = float(g.width) / float(size);
      // One value per pixel, row width times size: a full-width glyph of size 24 has 576, a
      // half-width one 288.
      g.coverage.assign(size_t(g.width) * size, 255);
      sd.glyphs.push_back(g);
    }
    d.sizes.push_back(sd);
  }
  const std::vector<uint8_t> bytes = WriteRasterFontBytes(d);
  // The font's two files are set after the copy, so they replace entries of the same name in
  // extra.
  std::map<std::string, std::string> files = extra;
  files["Font.def"] =
      "\"Hand\", \"Custom\", \"System/H.rft\"\r\n\"G\", \"Custom\", \"System/H.rft\"\r\n\"M\", \"Custom\", \"System/H.rft\"\r\n";
  files["H.rft"] = std::string(bytes.begin(), bytes.end());
  MakeSystemPack(testName, files);
  // Fonts and glyphs cached by an earlier test would otherwise be served under the same names. The
  // clearing must precede the load, which fills the definition table again.
  FontDefinitionTable::Instance().Clear();
  RasterFontCache::Instance().Clear();
  GlyphCache::Instance().Clear();
  LoadFontDefinitions(Path("System/Font.def"));
}

std::string PngOf(int32_t w, int32_t h, uint32_t argb, bool alpha) {
  PixelBuffer b;
  EXPECT_EQ(b.CreateFilled(w, h, argb), 0);
  b.SetHasAlpha(alpha);
  // The file is only a way to the encoded bytes; the same path serves each call, so the contents
  // are returned and not the path.
  const std::string path = coretest::ScratchFolder("png_fixture") + "p.png";
  EXPECT_EQ(SavePng(&b, Path(path)), 0);
  return coretest::ReadNative(path);
}

// Removes each entry equal to l, however often it was added; an unknown listener changes nothing.
void TextHost::RemoveMessageListener(MessageListener* l) {
  listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
}

}  // namespace texttest
