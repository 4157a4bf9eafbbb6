/*
 * Checks the life cycle of a pixel buffer: creating, filling, releasing, loading from packs and
 * saving as PNG. Results come back as codes, 0 for success, except that a zero or negative size
 * throws. Failure checks also look at the state left behind, because callers can see stale pixels,
 * sizes or flags. The load tests share a fixture that writes a small pack before each test, and
 * the save test reads its own file back from disk.
 */
#include <gtest/gtest.h>

#include "core/Error.h"
#include "core/Path.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "graphics/graphics_support.h"
#include "platform/MessageBox.h"

TEST(PixelBuffer, EmptyAndReleasedBuffersHaveNoSizeAndRefuseFill) {
  PixelBuffer b;
  // Starting from -1 shows that GetSize really writes both outputs, even with no pixels to
  // measure.
  int32_t w = -1, h = -1;
  b.GetSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(b.Fill(0xFFFFFFFF), 1);
  EXPECT_FALSE(b.IsCreated());
  ASSERT_EQ(b.Create(5, 4), 0);
  // Set so that the HasAlpha check after Release sees a flag that had to be cleared.
  b.SetHasAlpha(true);
  b.Release();
  b.GetSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(b.Fill(0), 1);
  EXPECT_FALSE(b.IsCreated());
  EXPECT_FALSE(b.HasAlpha());
  EXPECT_EQ(b.Bounds(), RectI(0, 0, 0, 0));
  EXPECT_EQ(b.Pixels(), nullptr);
}

TEST(PixelBuffer, CreateFilledSetsEveryPixelAndLayout) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(3, 2, 0x80FF0000u), 0);
  EXPECT_TRUE(b.IsCreated());
  EXPECT_FALSE(b.HasAlpha());
  // 3 pixels of 4 bytes: rows follow each other without padding.
  EXPECT_EQ(b.Stride(), 12);
  EXPECT_EQ(b.Bounds(), RectI(0, 0, 3, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.GetPixel(x, y), 0x80FF0000u);
  // In memory: blue, green, red, alpha.
  const auto* bytes = reinterpret_cast<const uint8_t*>(b.Pixels());
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(bytes[3], 0x80);
}

// On a whole cache line (64 bytes): a 512-bit load or store of a row's
// first sixteen pixels never spans two.
TEST(PixelBuffer, PixelsAreAlignedTo64BytesForEverySize) {
  PixelBuffer b;
  // Row sizes run from 4 to 148 bytes, so alignment can't come from the width. The one buffer is
  // re-created each time, which covers reallocation too.
  for (int w = 1; w < 40; w += 3) {
    for (int h = 1; h < 5; ++h) {
      ASSERT_EQ(b.Create(w, h), 0);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Pixels()) % 64, 0u) << w << "x" << h;
    }
  }
}

TEST(PixelBuffer, FillRectChangesExactlyTheRectangle) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(4, 3, 0), 0);
  // Right and bottom are exclusive: (1, 1, 3, 2) covers x 1 and 2 of row 1 only.
  const RectI r(1, 1, 3, 2);
  EXPECT_EQ(b.Fill(0xFFFFFFFFu, &r), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(b.GetPixel(x, y), (y == 1 && (x == 1 || x == 2)) ? 0xFFFFFFFFu : 0u) << x << "," << y;
  // top not above bottom, or right not after left: nothing.
  const RectI flat(0, 2, 4, 2);
  const RectI backwards(3, 0, 1, 3);
  // An empty rectangle still returns 0; the code 1 is for a buffer without pixels.
  EXPECT_EQ(b.Fill(0x12345678u, &flat), 0);
  EXPECT_EQ(b.Fill(0x12345678u, &backwards), 0);
  EXPECT_EQ(b.GetPixel(0, 2), 0u);
  EXPECT_EQ(b.GetPixel(2, 0), 0u);
  // A rectangle reaching outside is cut to the buffer, never written past it.
  const RectI outside(-2, 2, 9, 7);
  // (-2, 2, 9, 7) is cut to (0, 2, 4, 3), so just the last row changes and row 1 stays 0.
  EXPECT_EQ(b.Fill(5, &outside), 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(b.GetPixel(x, 2), 5u);
  EXPECT_EQ(b.GetPixel(0, 1), 0u);
}

TEST(PixelBuffer, RecreatingKeepsUseGdiAndClearsHasAlpha) {
  PixelBuffer b;
  b.SetUseGdi(true);
  ASSERT_EQ(b.Create(2, 2), 0);
  b.SetHasAlpha(true);
  ASSERT_EQ(b.Create(7, 3), 0);
  EXPECT_FALSE(b.HasAlpha());
  EXPECT_TRUE(b.UsesGdi());
  EXPECT_EQ(b.Width(), 7);
  b.Release();
  EXPECT_TRUE(b.UsesGdi());
}

TEST(PixelBuffer, ZeroOrNegativeSizeIsTheFatalInternalError) {
  // Recorded boxes and error flags outlive a test, so both are reset here and again at the end;
  // boxes[0] then belongs to the first throw below.
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  PixelBuffer b;
  EXPECT_THROW(b.Create(0, 5), CException_Internal);
  EXPECT_THROW(b.Create(5, -1), CException_Internal);
  auto boxes = platform::RecordedBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].find("Internal Error"), std::string::npos);
  EXPECT_NE(boxes[0].find("内部で不正な処理を行いました"), std::string::npos);
  EXPECT_NE(boxes[0].find("10009-73"), std::string::npos);
  EXPECT_FALSE(b.IsCreated());
  ResetErrorFlagsForTesting();
  platform::ClearRecordedBoxes();
}

TEST(PixelBuffer, HugeSizeIsRefusedWithoutPixels) {
  PixelBuffer b;
  // 65536 * 65536 is 2^32 pixels, which wraps to 0 in 32 bits, so the size must be judged in wider
  // arithmetic. The refusal is a return code, not an exception.
  EXPECT_EQ(b.Create(65536, 65536), PixelBuffer::kCreateOutOfMemory);
  EXPECT_FALSE(b.IsCreated());
  EXPECT_EQ(b.Pixels(), nullptr);
}

// Loading through the engine's files (packs) by extension.
class PixelBufferLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so tests of this fixture don't share a directory.
    dir_ = FreshTestDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_FALSE(dir_.empty());
    // A 640 x 480 PNG and a 2 x 1 TGA, made by our own writer and by hand.
    PixelBuffer big;
    ASSERT_EQ(big.CreateFilled(640, 480, 0xFF336699u), 0);
    std::vector<uint8_t> png;
    ASSERT_EQ(EncodePng(&big, png), 0);
    Bytes tga = TgaHeader(2, 2, 1, 24);
    tga.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);
    // x.jpg holds valid PNG bytes, so its refusal can only come from the extension; bad.bmp has a
    // known extension but too few bytes to decode.
    ASSERT_TRUE(MakePack(dir_, "img", {{"Big.png", png}, {"t.tga", tga.v}, {"x.jpg", png}, {"bad.bmp", {1, 2}}}));
  }
  std::string dir_;
};

TEST_F(PixelBufferLoad, ChoosesTheReaderByLowerCaseExtension) {
  PixelBuffer b;
  // The pack stores Big.png, so the name lookup ignores case as well.
  ASSERT_EQ(b.Load(Path(dir_ + "/img/BIG.PNG")), 0);
  EXPECT_EQ(b.Width(), 640);
  EXPECT_EQ(b.Height(), 480);
  EXPECT_EQ(b.GetPixel(10, 10) & 0xFFFFFF, 0x336699u);
  ASSERT_EQ(b.Load(Path(dir_ + "/img/t.tga")), 0);
  // The 24-bit texel bytes 1, 2, 3 are blue, green, red, giving 0x030201 with alpha 0.
  EXPECT_EQ(b.GetPixel(0, 0), 0x00030201u);
  EXPECT_EQ(b.GetPixel(1, 0), 0x00060504u);
}

TEST_F(PixelBufferLoad, UnknownExtensionIsOneAndFailureIsTwoWithAnEmptyBuffer) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(3, 3, 1), 0);
  EXPECT_EQ(b.Load(Path(dir_ + "/img/x.jpg")), 1);
  EXPECT_FALSE(b.IsCreated());
  // Filled again so that the failed load has old pixels to drop.
  ASSERT_EQ(b.CreateFilled(3, 3, 1), 0);
  EXPECT_EQ(b.Load(Path(dir_ + "/img/bad.bmp")), 2);
  EXPECT_FALSE(b.IsCreated());
  // A file absent from an existing pack and a pack that doesn't exist give the same code.
  EXPECT_EQ(b.Load(Path(dir_ + "/img/missing.png")), 2);
  EXPECT_EQ(b.Load(Path(dir_ + "/nopack/missing.png")), 2);
  EXPECT_EQ(b.Pixels(), nullptr);
}

TEST_F(PixelBufferLoad, LoadSizeRecordsTheSizeWithoutPixels) {
  PixelBuffer b;
  ASSERT_EQ(b.LoadSize(Path(dir_ + "/img/big.png")), 0);
  EXPECT_EQ(b.Width(), 640);
  EXPECT_EQ(b.Height(), 480);
  EXPECT_EQ(b.Bounds(), RectI(0, 0, 640, 480));
  EXPECT_FALSE(b.IsCreated());
  EXPECT_EQ(b.Pixels(), nullptr);
  int32_t w = -1, h = -1;
  // Width and Height keep the recorded size, while GetSize reports 0 until there are pixels.
  b.GetSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  ASSERT_EQ(b.LoadSize(Path(dir_ + "/img/t.tga")), 0);
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.LoadSize(Path(dir_ + "/img/x.jpg")), 1);
  EXPECT_EQ(b.LoadSize(Path(dir_ + "/img/bad.bmp")), 2);
}

TEST(SavePng, WritesAFileTheReaderTakesBackAndReportsItsCodes) {
  const std::string dir = FreshTestDir("savepng");
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(5, 3, 0x40A0B0C0u), 0);
  // CreateFilled leaves the flag false, so it is set by hand for the alpha 0x40 to be expected
  // back.
  b.SetHasAlpha(true);
  ASSERT_EQ(SavePng(&b, Path(dir + "/shot.png")), 0);
  const std::vector<uint8_t> bytes = ReadBytes(dir + "/shot.png");
  PixelBuffer back;
  ASSERT_EQ(DecodePng(back, bytes.data(), bytes.size()), 0);
  EXPECT_TRUE(back.HasAlpha());
  EXPECT_EQ(back.GetPixel(4, 2), 0x40A0B0C0u);

  EXPECT_EQ(SavePng(nullptr, Path(dir + "/x.png")), kSavePngNoBuffer);
  EXPECT_EQ(SavePng(&b, Path("")), kSavePngEmptyPath);
  PixelBuffer empty;
  EXPECT_EQ(SavePng(&empty, Path(dir + "/x.png")), kSavePngNoSize);
  PixelBuffer size_only;
  // A size without pixels gets past the no-size check and reaches the no-pixels one.
  size_only.SetSizeOnly(4, 4);
  EXPECT_EQ(SavePng(&size_only, Path(dir + "/x.png")), kSavePngNoPixels);
  EXPECT_EQ(SavePng(&b, Path(dir + "/no/such/folder/x.png")), kSavePngCreateFileFailed);
}
