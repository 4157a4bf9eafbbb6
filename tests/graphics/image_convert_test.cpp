// Pictures written by an independent encoder (ImageMagick) load to the
// expected pixels, with each format's alpha byte and has-alpha flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "graphics/graphics_support.h"

namespace {

// Pixels are stored row by row from the top, so argb must hold exactly w * h entries; pixel (x, y)
// is at y * w + x.
struct Picture {
  int w = 0, h = 0;
  bool grey = false;
  bool alpha = false;
  std::vector<uint32_t> argb;  // 0xAARRGGBB; grey pictures keep r = g = b
};

// Twelve distinct colours on 4 x 3 pixels make a swapped channel, row or column visible, and are
// few enough for a 16-entry palette.
Picture Rich(bool alpha, bool binary_alpha) {
  static const uint32_t rgb[12] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x123456,
                                   0xC86432, 0x070809, 0x808080, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  static const uint32_t a[12] = {255, 128, 1, 64, 255, 200, 255, 17, 99, 255, 254, 30};
  Picture p;
  p.w = 4;
  p.h = 3;
  p.alpha = alpha;
  for (int i = 0; i < 12; ++i) {
    uint32_t al = 255;
    // With binary alpha only pixels 2 and 11 are transparent, to suit a palette file whose pixels
    // are either opaque or clear. Otherwise the table supplies partial values such as 1, 17 and
    // 254, which would expose rounding.
    if (alpha) al = binary_alpha ? ((i == 2 || i == 11) ? 0 : 255) : a[i];
    p.argb.push_back((al << 24) | rgb[i]);
  }
  return p;
}

// Colours exact at every depth (0 and 255 channels only).
Picture Primaries() {
  Picture p;
  p.w = 4;
  p.h = 2;
  for (uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu, 0x000000u, 0xFFFF00u, 0x00FFFFu, 0xFF00FFu})
    p.argb.push_back(0xFF000000u | c);
  return p;
}

Picture BlackWhite() {
  Picture p;
  p.w = 5;
  p.h = 3;
  // Since 7 leaves remainder 1 when divided by 3, every third pixel is white: 0, 3, 6, 9 and 12.
  // At width 5 that is columns 0 and 3, then 1 and 4, then 2, so no two rows are alike and a
  // flipped picture fails.
  for (int i = 0; i < 15; ++i) p.argb.push_back((i * 7) % 3 == 0 ? 0xFFFFFFFFu : 0xFF000000u);
  return p;
}

Picture Grey(bool alpha) {
  Picture p;
  p.w = 3;
  p.h = 3;
  p.grey = true;
  p.alpha = alpha;
  for (uint32_t i = 0; i < 9; ++i) {
    // Greys run from 5 to 245 while alpha falls from 255 to 55, so all nine pixels differ. The
    // multiplication by 0x010101 below copies the grey into the three colour channels.
    const uint32_t g = i * 30 + 5;
    const uint32_t al = alpha ? 255 - i * 25 : 255;
    p.argb.push_back((al << 24) | (g * 0x010101u));
  }
  return p;
}

// Writes the picture as PAM, a text header followed by raw samples, so the encoder's input does
// not depend on any code under test. DEPTH is the number of samples per pixel and must match the
// bytes pushed below: grey with alpha gives 1 + 1 = 2, colour with alpha 3 + 1 = 4.
bool WritePam(const std::string& path, const Picture& p) {
  const int depth = (p.grey ? 1 : 3) + (p.alpha ? 1 : 0);
  const char* tuple = p.grey ? (p.alpha ? "GRAYSCALE_ALPHA" : "GRAYSCALE") : (p.alpha ? "RGB_ALPHA" : "RGB");
  char head[160];
  std::snprintf(head, sizeof head, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", p.w,
                p.h, depth, tuple);
  // Copying strlen bytes leaves out the terminating zero, which would otherwise be read as the
  // first sample.
  std::vector<uint8_t> bytes(head, head + std::strlen(head));
  for (uint32_t px : p.argb) {
    if (p.grey) {
      bytes.push_back(static_cast<uint8_t>(px));
    } else {
      bytes.push_back(static_cast<uint8_t>(px >> 16));
      bytes.push_back(static_cast<uint8_t>(px >> 8));
      bytes.push_back(static_cast<uint8_t>(px));
    }
    if (p.alpha) bytes.push_back(static_cast<uint8_t>(px >> 24));
  }
  return WriteBytes(path, bytes);
}

enum class AlphaRule {
  kFiller8,       // PNG without alpha: the filler byte 8
  kZero,          // BMP and TGA without alpha: 0
  kKept,          // the file's alpha
  kBinaryOpaque,  // palette with transparency: 255 or 0, colour checked only where opaque
};

struct Case {
  const char* name;
  std::function<Picture()> picture;
  const char* args;    // between the input and the output
  const char* output;  // with its format prefix
  const char* file;
  AlphaRule rule;
  // Checked apart from the alpha bytes, since the two can disagree: png_palette_trns expects
  // pixels of alpha 0 and 255 but a false flag.
  bool has_alpha;
};

using Decoder = int32_t (*)(PixelBuffer&, const uint8_t*, size_t);

// Chooses by the last four characters, and any other name goes to the TGA reader. The size test
// comes first because size() - 4 would wrap around on a shorter name and make compare throw.
Decoder DecoderFor(const std::string& file) {
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) return DecodePng;
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".bmp") == 0) return DecodeBmp;
  return DecodeTga;
}

class ConvertFixtures : public ::testing::TestWithParam<Case> {};

TEST_P(ConvertFixtures, LoadsTheEncodedPixels) {
  if (!HaveConvert()) GTEST_SKIP() << "ImageMagick convert is not installed";
  const Case& c = GetParam();
  const std::string dir = FreshTestDir(std::string("convert-") + c.name);
  ASSERT_FALSE(dir.empty());
  const Picture p = c.picture();
  ASSERT_TRUE(WritePam(dir + "/in.pam", p));
  const std::string out = dir + "/" + c.file;
  // The format prefix sits inside the quotes with the path, as in 'PNG24:.../rgb.png', because
  // ImageMagick takes the output format from it. The arguments stay unquoted so that "-depth 16"
  // is split into two words.
  ASSERT_TRUE(RunConvert("'" + dir + "/in.pam' " + c.args + " '" + c.output + out + "'")) << c.name;
  const std::vector<uint8_t> bytes = ReadBytes(out);
  ASSERT_FALSE(bytes.empty());

  PixelBuffer b;
  ASSERT_EQ(DecoderFor(c.file)(b, bytes.data(), bytes.size()), 0) << c.name;
  // Both sizes are fatal checks because the loop below calls GetPixel over the source picture's
  // range, not the decoded one's.
  ASSERT_EQ(b.Width(), p.w);
  ASSERT_EQ(b.Height(), p.h);
  EXPECT_EQ(b.HasAlpha(), c.has_alpha);
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      const uint32_t in = p.argb[static_cast<size_t>(y * p.w + x)];
      const uint32_t got = b.GetPixel(x, y);
      uint32_t want = in & 0xFFFFFF;
      switch (c.rule) {
        case AlphaRule::kFiller8:
          want |= 0x08000000u;
          break;
        case AlphaRule::kZero:
          break;
        case AlphaRule::kKept:
          want |= in & 0xFF000000u;
          break;
        case AlphaRule::kBinaryOpaque:
          // The colour stored behind a transparent palette entry is not compared, only its alpha
          // of 0. The continue moves on to the next x and so skips the full comparison below.
          if ((in >> 24) == 0) {
            EXPECT_EQ(got >> 24, 0u) << x << "," << y;
            continue;
          }
          want |= 0xFF000000u;
          break;
      }
      EXPECT_EQ(got, want) << c.name << " at " << x << "," << y << "\n" << DescribePixels(b);
    }
  }

  // Every shorter copy of the file is refused or read without a fault; the
  // whole file alone is known good.
  for (size_t n = 0; n < bytes.size(); ++n) {
    PixelBuffer t;
    // A separate vector of exactly n bytes means that a read past the end leaves the allocation,
    // where a memory checker can see it, instead of landing in the rest of the file. The result
    // code is ignored.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    DecoderFor(c.file)(t, cut.data(), cut.size());
  }
}

// Each picture is one its format can hold exactly: BlackWhite for 1-bit files, Primaries for
// 16-bit pixels, Rich for palettes. bmp_32 is made from a picture with alpha, yet kZero and a
// false flag expect the reader to drop it. A new row needs a name no other row has, since it names
// both the test and its directory.
const Case kCases[] = {
    {"png_rgb", [] { return Rich(false, false); }, "", "PNG24:", "rgb.png", AlphaRule::kFiller8, false},
    {"png_rgba", [] { return Rich(true, false); }, "", "PNG32:", "rgba.png", AlphaRule::kKept, true},
    {"png_palette_trns", [] { return Rich(true, true); }, "", "PNG8:", "pal.png", AlphaRule::kBinaryOpaque,
     false},
    {"png_palette", [] { return Rich(false, false); }, "-define png:color-type=3", "PNG8:", "pal8.png",
     AlphaRule::kFiller8, false},
    {"png_grey", [] { return Grey(false); }, "-define png:color-type=0 -define png:bit-depth=8", "PNG:", "g.png",
     AlphaRule::kFiller8, false},
    {"png_grey_1bit", BlackWhite, "-define png:color-type=0 -define png:bit-depth=1", "PNG:", "g1.png",
     AlphaRule::kFiller8, false},
    {"png_grey_alpha", [] { return Grey(true); }, "-define png:color-type=4", "PNG:", "ga.png", AlphaRule::kKept,
     true},
    {"png_rgba_interlaced", [] { return Rich(true, false); }, "-interlace PNG", "PNG32:", "il.png",
     AlphaRule::kKept, true},
    {"png_rgb16", [] { return Rich(false, false); }, "-depth 16", "PNG48:", "rgb16.png", AlphaRule::kFiller8,
     false},
    {"png_rgba16", [] { return Rich(true, false); }, "-depth 16", "PNG64:", "rgba16.png", AlphaRule::kKept, true},
    {"bmp_24", [] { return Rich(false, false); }, "-type TrueColor", "BMP3:", "t24.bmp", AlphaRule::kZero, false},
    {"bmp_8", [] { return Rich(false, false); }, "-type Palette", "BMP3:", "t8.bmp", AlphaRule::kZero, false},
    {"bmp_4", [] { return Rich(false, false); }, "-colors 16 -type Palette", "BMP3:", "t4.bmp", AlphaRule::kZero,
     false},
    {"bmp_1", BlackWhite, "-type Bilevel", "BMP3:", "t1.bmp", AlphaRule::kZero, false},
    {"bmp_rle8", [] { return Rich(false, false); }, "-type Palette -compress RLE", "BMP3:", "rle.bmp",
     AlphaRule::kZero, false},
    {"bmp_rle8_v5", [] { return Rich(false, false); }, "-type Palette -compress RLE", "BMP:", "rle5.bmp",
     AlphaRule::kZero, false},
    {"bmp_32", [] { return Rich(true, false); }, "-type TrueColorAlpha", "BMP:", "t32.bmp", AlphaRule::kZero,
     false},
    {"bmp_555", Primaries, "-define bmp:subtype=RGB555", "BMP:", "t555.bmp", AlphaRule::kZero, false},
    {"bmp_565", Primaries, "-define bmp:subtype=RGB565", "BMP:", "t565.bmp", AlphaRule::kZero, false},
    // The TGA reader takes rows bottom-up whatever the descriptor says (as the
    // classic reader did); the ImageMagick here writes the top row first under
    // a bottom-left descriptor, so its input is flipped first.
    {"tga_24", [] { return Rich(false, false); }, "-flip -type TrueColor", "TGA:", "t24.tga", AlphaRule::kZero, false},
    {"tga_32", [] { return Rich(true, false); }, "-flip -type TrueColorAlpha", "TGA:", "t32.tga", AlphaRule::kKept,
     true},
    {"tga_16", Primaries, "-flip -depth 5", "TGA:", "t16.tga", AlphaRule::kZero, false},
    {"tga_grey", [] { return Grey(false); }, "-flip -type Grayscale", "TGA:", "g.tga", AlphaRule::kZero, false},
    {"tga_mapped", [] { return Rich(false, false); }, "-flip -type Palette", "TGA:", "m.tga", AlphaRule::kZero, false},
};

// GoogleTest accepts only letters, digits and underscores in these generated names, so the case
// names must keep to them.
INSTANTIATE_TEST_SUITE_P(Formats, ConvertFixtures, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
