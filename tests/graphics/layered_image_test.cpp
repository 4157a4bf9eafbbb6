/*
 * Builds layered-image files byte by byte in memory and checks that LayeredImage reads them, that
 * WriteLayeredImage produces the same bytes, and that damaged input is refused. Header and Record
 * append the fields in file order, ThreeLayers joins them into the shared fixture, and ParseBytes
 * runs the result through a read stream. The last test goes through Load and a pack instead, so it
 * also covers the error boxes, whose recorded state has to be reset before each expected failure.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "core/Path.h"
#include "graphics/LayeredImage.h"
#include "graphics/graphics_support.h"
#include "platform/MessageBox.h"

namespace {

void Record(Bytes& b, uint32_t kind, const std::string& name, RectI r, uint8_t visible, uint8_t opacity,
            uint32_t blend) {
  b.u32(kind).str(name).u8(0);
  b.u32(static_cast<uint32_t>(r.left)).u32(static_cast<uint32_t>(r.top));
  b.u32(static_cast<uint32_t>(r.right)).u32(static_cast<uint32_t>(r.bottom));
  // The 0.75 is fixed here and expected again by the parse and writer tests, so all three must
  // change together; binary floating point holds it exactly, which lets them compare with
  // equality.
  b.f64(0.75).u8(visible).u8(opacity).u32(blend);
}

// The count is signed so that a test can store a negative one: -5 goes into the file as
// 0xFFFFFFFB.
Bytes Header(int32_t count, uint32_t version = 100) {
  Bytes b;
  b.str("PSXImage").u32(version).u32(640).u32(480).u32(static_cast<uint32_t>(count));
  return b;
}

// A group end, an image layer of 2 x 1 pixels and the group start.
Bytes ThreeLayers() {
  // The count must equal the number of records appended below.
  Bytes b = Header(3);
  Record(b, 3, "", RectI(), 0, 0, 0);
  Record(b, 1, "顔", RectI(10, 20, 12, 21), 1, 200, 5);
  b.u32(2).u32(1).u8(0);  // has-alpha 0 although the alpha bytes are not 255
  b.u32(0x80112233).u32(0x00445566);
  Record(b, 2, "grp", RectI(0, 0, 640, 480), 1, 255, 1);
  return b;
}

// The bytes are taken by value because the stream works on a pointer to them: the copy outlives
// the stream, and the caller's fixture stays untouched.
int32_t ParseBytes(LayeredImage& image, std::vector<uint8_t> bytes) {
  ByteStream stream(ByteStream::kRead, &bytes);
  return image.Parse(stream);
}

}  // namespace

TEST(LayeredImage, ParsesRecordsInFileOrder) {
  LayeredImage image;
  ASSERT_EQ(ParseBytes(image, ThreeLayers().v), 0);
  EXPECT_EQ(image.Version(), 100u);
  EXPECT_EQ(image.Width(), 640u);
  ASSERT_EQ(image.GetLayerCount(), 3);
  const LayerRecord* end = image.GetLayer(0);
  EXPECT_EQ(end->kind, 3u);
  EXPECT_EQ(end->pixels, nullptr);
  const LayerRecord* face = image.GetLayer(1);
  EXPECT_EQ(face->name, "顔");
  EXPECT_EQ(face->rect, RectI(10, 20, 12, 21));
  EXPECT_EQ(face->value, 0.75);
  EXPECT_EQ(face->visible, 1);
  EXPECT_EQ(face->opacity, 200);
  EXPECT_EQ(face->blend_mode, 5u);
  ASSERT_NE(face->pixels, nullptr);
  EXPECT_FALSE(face->pixels->HasAlpha());
  EXPECT_EQ(face->pixels->GetPixel(0, 0), 0x80112233u);
  EXPECT_EQ(face->pixels->GetPixel(1, 0), 0x00445566u);
  // The group start follows the image's pixels directly.
  EXPECT_EQ(image.GetLayer(2)->kind, 2u);
  EXPECT_EQ(image.GetLayer(2)->name, "grp");
  EXPECT_EQ(image.GetLayer(3), nullptr);
  EXPECT_EQ(image.GetLayer(-1), nullptr);
}

// The writer of the authoring tools gives the bytes of the format as the
// fixture above spells them out, and the reader takes them back.
TEST(LayeredImage, WriterGivesTheFileTheReaderReads) {
  // The records of ThreeLayers(), field by field.
  auto layer = [](uint32_t kind, const std::string& name, RectI rect, uint8_t visible, uint8_t opacity,
                  uint32_t blend) {
    LayerRecord r;
    r.kind = kind;
    r.name = name;
    r.rect = rect;
    r.value = 0.75;
    r.visible = visible;
    r.opacity = opacity;
    r.blend_mode = blend;
    return r;
  };
  LayerRecord end = layer(LayerRecord::kGroupEnd, "", RectI(), 0, 0, 0);
  LayerRecord face = layer(LayerRecord::kImage, "顔", RectI(10, 20, 12, 21), 1, 200, 5);
  LayerRecord group = layer(LayerRecord::kGroupStart, "grp", RectI(0, 0, 640, 480), 1, 255, 1);
  face.pixels = std::make_unique<PixelBuffer>();
  ASSERT_EQ(face.pixels->Create(2, 1), 0);
  face.pixels->SetHasAlpha(false);
  face.pixels->Pixels()[0] = 0x80112233u;
  face.pixels->Pixels()[1] = 0x00445566u;
  ByteStream out(ByteStream::kWrite);
  WriteLayeredImage(out, 640, 480, {&end, &face, &group});
  // Comparing whole buffers also pins what no field above sets, such as the zero byte after each
  // name.
  EXPECT_EQ(out.Buffer(), ThreeLayers().v);
}

TEST(LayeredImage, MagicVersionAndEmptyImages) {
  LayeredImage image;
  Bytes bad = Header(0);
  bad.v[3] = 'x';
  EXPECT_EQ(ParseBytes(image, bad.v), 1);
  EXPECT_EQ(ParseBytes(image, Header(0, 101).v), 2);
  image.Clear();
  EXPECT_EQ(ParseBytes(image, Header(0).v), 0);
  EXPECT_EQ(image.GetLayerCount(), 0);
  EXPECT_EQ(image.GetLayer(0), nullptr);
  image.Clear();
  // A negative count reads as no layers and is not an error.
  EXPECT_EQ(ParseBytes(image, Header(-5).v), 0);
  EXPECT_EQ(image.GetLayerCount(), 0);
}

// The second size, 0x40000001 x 4 x 4, wraps to 16 in 32 bits, exactly the data supplied below; 3
// x 3 needs 36 bytes, and 0 x 5 is refused although it needs none.
TEST(LayeredImage, LayerSizesAreCheckedAgainstTheDataIn64Bits) {
  // 0x10000 x 0x10000 x 4 wraps to 0 in 32 bits.
  for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0x10000, 0x10000}, {0x40000001, 4}, {3, 3}, {0, 5}}) {
    Bytes b = Header(1);
    Record(b, 1, "big", RectI(), 1, 255, 1);
    b.u32(w).u32(h).u8(1);
    b.fill(16);
    LayeredImage image;
    EXPECT_EQ(ParseBytes(image, b.v), LayeredImage::kParseBadLayer) << w << "x" << h;
  }
}

TEST(LayeredImage, CutFilesEndInTheStreamReadError) {
  const Bytes full = ThreeLayers();
  // Stops one byte short of the full file, which would parse with 0.
  for (size_t n = 8; n < full.size(); ++n) {
    std::vector<uint8_t> cut(full.v.begin(), full.v.begin() + static_cast<std::ptrdiff_t>(n));
    LayeredImage image;
    try {
      const int32_t r = ParseBytes(image, cut);
      EXPECT_NE(r, 0) << n;  // only a refused size may end it without the exception
    } catch (const CException_IO&) {
    }
  }
}

TEST(LayeredImage, LoadShowsTheLoadErrorBoxAndReplacesEarlierLayers) {
  const std::string dir = FreshTestDir("layered");
  Bytes bad = Header(0);
  bad.v[0] = 'Q';
  ASSERT_TRUE(MakePack(dir, "psx", {{"a.psx", ThreeLayers().v}, {"bad.psx", bad.v}, {"one.psx", Header(0).v}}));
  LayeredImage image;
  ASSERT_EQ(image.Load(Path(dir + "/psx/a.psx")), 0);
  EXPECT_EQ(image.GetLayerCount(), 3);
  // No Clear comes between the loads: Load itself must drop the three earlier layers.
  ASSERT_EQ(image.Load(Path(dir + "/psx/one.psx")), 0);
  EXPECT_EQ(image.GetLayerCount(), 0);

  ResetErrorFlagsForTesting();
  platform::ClearRecordedBoxes();
  // The answer is queued before Load, which raises the box while it runs.
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  EXPECT_EQ(image.Load(Path(dir + "/psx/bad.psx")), 2);
  auto boxes = platform::RecordedBoxes();
  // The bracketed number matches Parse's result for a wrong signature, 1, while Load returns 2; a
  // missing file gives 1 from Load.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("10048-72 [00000001]"), std::string::npos) << boxes[0];

  ResetErrorFlagsForTesting();
  platform::ClearRecordedBoxes();
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  EXPECT_EQ(image.Load(Path(dir + "/psx/missing.psx")), 1);
  boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("10048-63"), std::string::npos) << boxes[0];
  ResetErrorFlagsForTesting();
}
