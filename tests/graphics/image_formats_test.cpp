// The image readers on hand-made files: each format's rules, result codes,
// and damaged files (never a fault, always a code).
#include <gtest/gtest.h>

#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "graphics/graphics_support.h"

namespace {

int32_t Bmp(PixelBuffer& b, const Bytes& bytes) { return DecodeBmp(b, bytes.v.data(), bytes.v.size()); }
int32_t Tga(PixelBuffer& b, const Bytes& bytes) { return DecodeTga(b, bytes.v.data(), bytes.v.size()); }

// A 24-bit BMP of the given width, 2 rows, pixel (x, y) = (x, y, 7) in BGR
// order (blue x, green y, red 7); rows bottom-up and padded.
Bytes Bmp24(int w) {
  Bytes b = BmpHeader(w, 2, 24, 0, 0, {});
  for (int fy = 0; fy < 2; ++fy) {
    const int y = 1 - fy;
    for (int x = 0; x < w; ++x) b.u8(x).u8(y).u8(7);
    b.fill(static_cast<size_t>(w & 3), 0xEE);
  }
  FinishBmp(b);
  return b;
}

}  // namespace

TEST(Bmp, TwentyFourBitRowsSkipTheirPadding) {
  for (int w : {3, 4, 5}) {
    Bytes f = Bmp24(w);
    EXPECT_EQ(f.size(), 54u + 2 * (3u * w + (w & 3)));
    PixelBuffer b;
    ASSERT_EQ(Bmp(b, f), 0) << w;
    EXPECT_FALSE(b.HasAlpha());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < w; ++x) EXPECT_EQ(b.GetPixel(x, y), 0x00070000u | (y << 8) | x) << w;
  }
}

TEST(Bmp, EightBitLongHeaderTakesTheFourthPaletteByteOnlyWithoutAColourCount) {
  std::vector<uint32_t> pal(256, 0);
  pal[1] = 0x55102030;  // reserved byte 0x55
  pal[2] = 0x66405060;
  Bytes own = BmpHeader(2, 1, 8, 0, 0, pal);
  own.u8(1).u8(2).u8(0).u8(0);
  FinishBmp(own);
  PixelBuffer b;
  ASSERT_EQ(Bmp(b, own), 0);
  EXPECT_EQ(b.GetPixel(0, 0), 0x55102030u);
  EXPECT_EQ(b.GetPixel(1, 0), 0x66405060u);
  EXPECT_FALSE(b.HasAlpha());

  // A colour count of 16: the general converter, whose alpha bytes are 0.
  std::vector<uint32_t> small(pal.begin(), pal.begin() + 16);
  Bytes counted = BmpHeader(2, 1, 8, 0, 16, small);
  counted.u8(1).u8(2).u8(0).u8(0);
  FinishBmp(counted);
  ASSERT_EQ(Bmp(b, counted), 0);
  EXPECT_EQ(b.GetPixel(0, 0), 0x00102030u);
  EXPECT_EQ(b.GetPixel(1, 0), 0x00405060u);
  // An index past the palette is black.
  Bytes past = BmpHeader(1, 1, 8, 0, 2, {0x112233, 0x445566});
  past.u8(200).u8(0).u8(0).u8(0);
  FinishBmp(past);
  ASSERT_EQ(Bmp(b, past), 0);
  EXPECT_EQ(b.GetPixel(0, 0), 0u);
}

TEST(Bmp, ShortHeaderReadsOnlyThePaletteTheFileHolds) {
  // 12-byte header, 8 bits, a palette of 2 three-byte entries, 1 x 2 pixels.
  Bytes b;
  b.str("BM").u32(0).u32(0).u32(26 + 6);
  b.u32(12).u16(1).u16(2).u16(1).u16(8);
  b.u8(0x30).u8(0x20).u8(0x10).u8(0x60).u8(0x50).u8(0x40);
  b.u8(1).fill(3).u8(0).fill(3);  // bottom row index 1, top row index 0
  FinishBmp(b);
  PixelBuffer p;
  ASSERT_EQ(Bmp(p, b), 0);
  EXPECT_EQ(p.GetPixel(0, 0), 0x00102030u);
  EXPECT_EQ(p.GetPixel(0, 1), 0x00405060u);
  // 24 bits under the short header.
  Bytes c;
  c.str("BM").u32(0).u32(0).u32(26);
  c.u32(12).u16(2).u16(1).u16(1).u16(24);
  c.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).fill(2);
  PixelBuffer q;
  ASSERT_EQ(Bmp(q, c), 0);
  EXPECT_EQ(q.GetPixel(1, 0), 0x00060504u);
}

TEST(Bmp, LowDepthsRunLengthAndBitFields) {
  PixelBuffer p;
  // 1 bit: 10 pixels, pattern 1011001110.
  Bytes one = BmpHeader(10, 1, 1, 0, 0, {0x000000, 0xFFFFFF});
  one.u8(0xB3).u8(0x80).u8(0).u8(0);
  FinishBmp(one);
  ASSERT_EQ(Bmp(p, one), 0);
  const int bits[10] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(p.GetPixel(x, 0), bits[x] ? 0xFFFFFFu : 0u) << x;

  // 4 bits run-length: a run of 3 alternating 1/2, an absolute run 3,4,5, end.
  std::vector<uint32_t> pal16(16);
  for (uint32_t i = 0; i < 16; ++i) pal16[i] = i * 0x111111u;
  Bytes rle4 = BmpHeader(6, 2, 4, 2, 0, pal16);
  rle4.u8(3).u8(0x12).u8(0).u8(3).u8(0x34).u8(0x50).u8(0).u8(0);  // bottom row
  rle4.u8(0).u8(2).u8(5).u8(0);                                    // move right 5: top row, column 5
  rle4.u8(1).u8(0xF0).u8(0).u8(1);
  FinishBmp(rle4);
  ASSERT_EQ(Bmp(p, rle4), 0);
  const uint32_t bottom[6] = {1, 2, 1, 3, 4, 5};
  for (int x = 0; x < 6; ++x) EXPECT_EQ(p.GetPixel(x, 1), bottom[x] * 0x111111u) << x;
  EXPECT_EQ(p.GetPixel(0, 0), 0u);  // never reached
  EXPECT_EQ(p.GetPixel(5, 0), 0xFFFFFFu);

  // 16 bits with 5-6-5 masks.
  Bytes b565 = BmpHeader(2, 1, 16, 3, 0, {});
  b565.v.resize(54);
  b565.u32(0xF800).u32(0x07E0).u32(0x001F);
  b565.put32(10, static_cast<uint32_t>(b565.size()));
  b565.u16(0xFFFF).u16(0x8410).fill(0);
  FinishBmp(b565);
  ASSERT_EQ(Bmp(p, b565), 0);
  EXPECT_EQ(p.GetPixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(p.GetPixel(1, 0), 0x00848284u);  // 16<<3|16>>2 = 132, 32<<2|32>>4 = 130
  EXPECT_FALSE(p.HasAlpha());
}

TEST(Bmp, ResultCodes) {
  PixelBuffer p;
  Bytes good = Bmp24(3);
  EXPECT_EQ(DecodeBmp(p, good.v.data(), 25), kBmpTooShort);
  Bytes sig = good;
  sig.v[1] = 'X';
  EXPECT_EQ(Bmp(p, sig), kBmpNoSignature);
  // A size of 0 and a negative (top-down) height are codes, not the fatal box.
  for (int32_t h : {0, -2}) {
    Bytes bad = good;
    bad.put32(22, static_cast<uint32_t>(h));
    EXPECT_EQ(Bmp(p, bad), kBmpBadSize) << h;
  }
  Bytes zero_w = good;
  zero_w.put32(18, 0);
  EXPECT_EQ(Bmp(p, zero_w), kBmpBadSize);
  Bytes huge = good;
  huge.put32(18, 100000);
  huge.put32(22, 100000);
  EXPECT_EQ(Bmp(p, huge), kBmpBadSize);
  Bytes tall = good;
  tall.put32(22, 50);  // pixel rows past the end of the file
  EXPECT_EQ(Bmp(p, tall), kBmpTruncated);
  Bytes offset = good;
  offset.put32(10, 100000);
  EXPECT_EQ(Bmp(p, offset), kBmpTruncated);
  Bytes jpeg = good;
  jpeg.put32(30, 4);
  EXPECT_EQ(Bmp(p, jpeg), kBmpUnsupported);
  Bytes depth = good;
  depth.v[28] = 7;
  EXPECT_EQ(Bmp(p, depth), kBmpUnsupported);
  int32_t w = 0, h = 0;
  EXPECT_EQ(ProbeBmpSize(w, h, good.v.data(), good.v.size()), 0);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  w = h = 0;
  EXPECT_EQ(ProbeBmpSize(w, h, sig.v.data(), sig.v.size()), kBmpNoSignature);
  EXPECT_EQ(w, 0);  // written only on success
}

TEST(Bmp, RunLengthDataThatEndsEarlyIsRefused) {
  Bytes rle8 = BmpHeader(4, 4, 8, 1, 2, {0x0000FF, 0x00FF00});
  rle8.u8(4).u8(1);  // one row, then the data stops
  FinishBmp(rle8);
  PixelBuffer p;
  EXPECT_EQ(Bmp(p, rle8), kBmpTruncated);
  // A small file cannot ask for a giant run-length picture.
  Bytes giant = BmpHeader(10000, 10000, 8, 1, 0, {});
  giant.u8(0).u8(1);
  FinishBmp(giant);
  EXPECT_EQ(Bmp(p, giant), kBmpTruncated);
}

TEST(Tga, TrueColourGreyAndMappedPixels) {
  PixelBuffer p;
  Bytes t16 = TgaHeader(2, 2, 1, 16);
  t16.u16(0x7FFF).u16(0x8000 | (16 << 10) | (8 << 5) | 1);
  ASSERT_EQ(Tga(p, t16), 0);
  EXPECT_EQ(p.GetPixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(p.GetPixel(1, 0), (132u << 16) | (66u << 8) | 8u);
  EXPECT_FALSE(p.HasAlpha());

  Bytes t32 = TgaHeader(2, 1, 2, 32);
  t32.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8);  // bottom row first
  ASSERT_EQ(Tga(p, t32), 0);
  EXPECT_TRUE(p.HasAlpha());
  EXPECT_EQ(p.GetPixel(0, 1), 0x04030201u);
  EXPECT_EQ(p.GetPixel(0, 0), 0x08070605u);

  Bytes t24 = TgaHeader(2, 1, 1, 24);
  t24.u8(1).u8(2).u8(3);
  ASSERT_EQ(Tga(p, t24), 0);
  EXPECT_FALSE(p.HasAlpha());
  EXPECT_EQ(p.GetPixel(0, 0), 0x00030201u);

  Bytes grey = TgaHeader(3, 2, 1, 8);
  grey.u8(0x42).u8(0xFF);
  ASSERT_EQ(Tga(p, grey), 0);
  EXPECT_EQ(p.GetPixel(0, 0), 0x00424242u);
  EXPECT_EQ(p.GetPixel(1, 0), 0x00FFFFFFu);

  // The classic colour-mapped layout: 256 x 24-bit map, then the indices.
  Bytes mapped = TgaHeader(1, 2, 1, 8, 1, 256, 24);
  for (int i = 0; i < 256; ++i) mapped.u8(i).u8(255 - i).u8(7);
  mapped.u8(0).u8(200);
  ASSERT_EQ(Tga(p, mapped), 0);
  EXPECT_EQ(p.GetPixel(0, 0), 0x0007FF00u);
  EXPECT_EQ(p.GetPixel(1, 0), 0x000737C8u);
  EXPECT_FALSE(p.HasAlpha());
}

TEST(Tga, IdentificationFieldAndShortColourMapsAreSkippedAsDeclared) {
  PixelBuffer p;
  Bytes t = TgaHeader(2, 1, 1, 24);
  t.v[0] = 3;  // three bytes of identification before the pixels
  t.str("abc").u8(9).u8(8).u8(7);
  ASSERT_EQ(Tga(p, t), 0);
  EXPECT_EQ(p.GetPixel(0, 0), 0x00070809u);
  // A map of 2 entries starting at index 4.
  Bytes m = TgaHeader(1, 3, 1, 8, 1, 2, 24);
  m.v[3] = 4;
  m.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);
  m.u8(4).u8(5).u8(0);
  ASSERT_EQ(Tga(p, m), 0);
  EXPECT_EQ(p.GetPixel(0, 0), 0x00030201u);
  EXPECT_EQ(p.GetPixel(1, 0), 0x00060504u);
  EXPECT_EQ(p.GetPixel(2, 0), 0u);  // an index the map does not hold is black
}

TEST(Tga, ResultCodes) {
  PixelBuffer p;
  EXPECT_EQ(Tga(p, TgaHeader(0, 1, 1, 24)), kTgaNoImage);
  EXPECT_EQ(Tga(p, TgaHeader(10, 1, 1, 24)), kTgaBadType);  // run-length
  EXPECT_EQ(Tga(p, TgaHeader(9, 1, 1, 8)), kTgaBadType);
  EXPECT_EQ(Tga(p, TgaHeader(1, 1, 1, 16)), kTgaMappedDepth);
  EXPECT_EQ(Tga(p, TgaHeader(2, 1, 1, 8)), kTgaTrueDepth);
  EXPECT_EQ(Tga(p, TgaHeader(3, 1, 1, 16)), kTgaGreyDepth);
  EXPECT_EQ(Tga(p, TgaHeader(2, 0, 5, 24)), kTgaBadSize);
  EXPECT_EQ(Tga(p, TgaHeader(2, 5, 5, 24)), kTgaTruncated);  // no pixel data
  Bytes short_map = TgaHeader(1, 1, 1, 8, 1, 256, 24);
  short_map.fill(100);
  EXPECT_EQ(Tga(p, short_map), kTgaTruncated);
  EXPECT_EQ(DecodeTga(p, TgaHeader(2, 1, 1, 24).v.data(), 17), kTgaTruncated);
  // The size probe does not look at the type.
  Bytes rle = TgaHeader(10, 320, 200, 24);
  int32_t w = 0, h = 0;
  EXPECT_EQ(ProbeTgaSize(w, h, rle.v.data(), rle.v.size()), 0);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
}

TEST(Png, WriterKeepsAlphaOnlyWithTheFlagAndReadsBack) {
  PixelBuffer src;
  ASSERT_EQ(src.Create(3, 2), 0);
  for (int i = 0; i < 6; ++i) src.Pixels()[i] = 0x10203040u * static_cast<uint32_t>(i + 1);
  std::vector<uint8_t> rgb, rgba;
  ASSERT_EQ(EncodePng(&src, rgb), 0);
  EXPECT_EQ(rgb[25], 2);  // colour type in the header chunk
  src.SetHasAlpha(true);
  ASSERT_EQ(EncodePng(&src, rgba), 0);
  EXPECT_EQ(rgba[25], 6);
  EXPECT_EQ(rgba[24], 8);  // bit depth

  PixelBuffer back;
  ASSERT_EQ(DecodePng(back, rgba.data(), rgba.size()), 0);
  EXPECT_TRUE(back.HasAlpha());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back.Pixels()[i], src.Pixels()[i]);
  ASSERT_EQ(DecodePng(back, rgb.data(), rgb.size()), 0);
  EXPECT_FALSE(back.HasAlpha());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back.Pixels()[i], (src.Pixels()[i] & 0xFFFFFF) | 0x08000000u);

  std::vector<uint8_t> out;
  EXPECT_EQ(EncodePng(nullptr, out), kSavePngNoBuffer);
  PixelBuffer empty;
  EXPECT_EQ(EncodePng(&empty, out), kSavePngNoSize);
  int32_t w = 0, h = 0;
  ASSERT_EQ(ProbePngSize(w, h, rgb.data(), rgb.size()), 0);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
}

TEST(Png, DamagedFilesGiveCodes) {
  PixelBuffer src;
  ASSERT_EQ(src.CreateFilled(40, 30, 0xFF112233u), 0);
  std::vector<uint8_t> png;
  ASSERT_EQ(EncodePng(&src, png), 0);
  PixelBuffer p;
  EXPECT_EQ(DecodePng(p, png.data(), 3), kPngNoSignature);
  std::vector<uint8_t> not_png = png;
  not_png[1] = 'Q';
  EXPECT_EQ(DecodePng(p, not_png.data(), not_png.size()), kPngNoSignature);
  for (size_t n = 4; n < png.size(); ++n) EXPECT_EQ(DecodePng(p, png.data(), n), kPngReadError) << n;
  std::vector<uint8_t> crc = png;
  crc[20] ^= 0x40;  // inside the header chunk
  EXPECT_EQ(DecodePng(p, crc.data(), crc.size()), kPngReadError);
}

// Bit flips and cuts of every reader's files end in a code or a picture,
// never in a fault (the sanitizers watch the reads).
TEST(ImageReaders, CorruptedFilesNeverFault) {
  PixelBuffer src;
  ASSERT_EQ(src.CreateFilled(9, 7, 0x80336699u), 0);
  src.SetHasAlpha(true);
  std::vector<uint8_t> png;
  ASSERT_EQ(EncodePng(&src, png), 0);
  std::vector<uint32_t> pal16(16, 0x123456);
  Bytes rle4 = BmpHeader(9, 7, 4, 2, 16, pal16);
  for (int r = 0; r < 7; ++r) rle4.u8(9).u8(0x1F).u8(0).u8(0);
  rle4.u8(0).u8(1);
  FinishBmp(rle4);
  Bytes rle8 = BmpHeader(9, 7, 8, 1, 16, pal16);
  for (int r = 0; r < 7; ++r) rle8.u8(0).u8(5).u8(1).u8(2).u8(3).u8(4).u8(5).u8(0).u8(4).u8(9).u8(0).u8(0);
  rle8.u8(0).u8(1);
  FinishBmp(rle8);
  Bytes tga = TgaHeader(1, 9, 7, 8, 1, 256, 24);
  tga.fill(768 + 63, 0x33);
  const std::vector<std::vector<uint8_t>> files = {png, Bmp24(9).v, rle4.v, rle8.v, tga.v};
  uint32_t state = 99;
  for (size_t f = 0; f < files.size(); ++f) {
    for (int round = 0; round < 400; ++round) {
      std::vector<uint8_t> bytes = files[f];
      const int flips = 1 + round % 6;
      for (int k = 0; k < flips; ++k) {
        state = state * 1103515245u + 12345u;
        bytes[(state >> 8) % bytes.size()] ^= static_cast<uint8_t>(1u << ((state >> 4) % 8));
      }
      if (round % 5 == 0) bytes.resize((state >> 3) % bytes.size());
      PixelBuffer b;
      int32_t w, h;
      DecodePng(b, bytes.data(), bytes.size());
      DecodeBmp(b, bytes.data(), bytes.size());
      DecodeTga(b, bytes.data(), bytes.size());
      ProbePngSize(w, h, bytes.data(), bytes.size());
      ProbeBmpSize(w, h, bytes.data(), bytes.size());
      ProbeTgaSize(w, h, bytes.data(), bytes.size());
    }
  }
}
