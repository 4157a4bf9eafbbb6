// Operation-driven quad kernels: the calling rule, the tinted, shaded and
// two-source variants' numbers, and samples held inside their sources.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/polygon/QuadOperationKernels.h"
#include "graphics/polygon/polygon_helpers.h"

namespace {

struct Call {
  uint32_t src;
  uint32_t k;  // 255 for the full-coverage form
};

// Records every call and writes the source into the pixel.
class RecordingOp final : public PixelOperation {
 public:
  mutable std::vector<Call> calls;
  void Blend(uint32_t* dst, const uint32_t* src, const uint32_t& coverage) const override {
    calls.push_back({*src, coverage});
    *dst = *src;
  }
  void Blend(uint32_t* dst, const uint32_t* src) const override {
    calls.push_back({*src, 255});
    *dst = *src;
  }
};

class WriteB final : public TwoSourceOperation {
 public:
  mutable int calls = 0;
  void Blend(uint32_t* dst, const uint32_t*, const uint32_t* b) const override {
    ++calls;
    *dst = *b;
  }
};

class FixedCoverage final : public CoverageSource {
 public:
  explicit FixedCoverage(uint32_t k) : k_(k) {}
  uint32_t GetCoverage(const uint32_t*, const uint32_t*) const override { return k_; }

 private:
  uint32_t k_;
};

struct Quad {
  PointI p[4];
  TexCoord16 t[4];
  QuadRecord Record(PixelBuffer& dst, const PixelBuffer* src) const { return MakeQuadRecord(dst, p, nullptr, src, t); }
};

// Destination rectangle (x, y, w, h) onto texture rectangle (tl, tt)-(tr, tb).
Quad Rect(double x, double y, double w, double h, double tl, double tt, double tr, double tb) {
  Quad q;
  q.p[0] = P16(x, y);
  q.p[1] = P16(x + w, y);
  q.p[2] = P16(x + w, y + h);
  q.p[3] = P16(x, y + h);
  q.t[0] = P16(tl, tt);
  q.t[1] = P16(tr, tt);
  q.t[2] = P16(tr, tb);
  q.t[3] = P16(tl, tb);
  return q;
}

TEST(QuadOperation, CallingRule) {
  PixelBuffer src, dst;
  src.CreateFilled(4, 4, 0x80112233u);
  dst.CreateFilled(10, 10, 0);
  const Quad q = Rect(1, 1, 4, 4, 0, 0, 4, 4);
  struct Case {
    uint32_t k;
    size_t calls;
  };
  for (const Case& c : {Case{0, 0}, Case{255, 16}, Case{100, 16}, Case{300, 0}}) {
    RecordingOp op;
    DrawQuadOperation(FixedCoverage(c.k), op, q.Record(dst, &src));
    ASSERT_EQ(op.calls.size(), c.calls) << c.k;
    for (const Call& call : op.calls) {
      EXPECT_EQ(call.k, c.k);
      EXPECT_EQ(call.src, 0x80112233u);
    }
  }
  // Colour fills: the colour without alpha at the alpha's coverage; alpha 0
  // draws nothing.
  RecordingOp op;
  FillQuadOperation(op, q.Record(dst, nullptr), 0x00FFFFFFu);
  EXPECT_TRUE(op.calls.empty());
  FillQuadOperation(op, q.Record(dst, nullptr), 0x80FF8040u);
  ASSERT_EQ(op.calls.size(), 16u);
  EXPECT_EQ(op.calls[0].src, 0x00FF8040u);
  EXPECT_EQ(op.calls[0].k, 128u);
}

TEST(QuadOperation, TintedWithOpaqueWhite) {
  PixelBuffer src, dst;
  src.CreateFilled(2, 2, 0x40FF80FFu);
  dst.CreateFilled(4, 4, 0);
  const Quad q = Rect(0, 0, 2, 2, 0, 0, 2, 2);
  for (uint32_t k : {255u, 128u}) {
    RecordingOp op;
    DrawQuadOperationTinted(FixedCoverage(k), op, q.Record(dst, &src), 0xFFFFFFFFu);
    ASSERT_EQ(op.calls.size(), 4u);
    EXPECT_EQ(op.calls[0].k, k);
    EXPECT_EQ(op.calls[0].src, 0x40FE7FFEu);  // every non-zero channel one step lower, alpha kept
  }
  // The colour's alpha scales the coverage: ((k + 1) * a) >> 8.
  RecordingOp op;
  DrawQuadOperationTinted(FixedCoverage(255), op, q.Record(dst, &src), 0x80FFFFFFu);
  EXPECT_EQ(op.calls[0].k, 128u);
}

TEST(QuadOperation, ShadedKernels) {
  PixelBuffer src, dst;
  src.CreateFilled(2, 2, 0xFFC8C8C8u);
  dst.CreateFilled(8, 8, 0);
  const Quad q = Rect(0, 0, 8, 8, 0, 0, 2, 2);
  RecordingOp op;
  FillQuadOperationShaded(op, q.Record(dst, nullptr), 0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF102030u, 255);
  ASSERT_EQ(op.calls.size(), 64u);
  for (const Call& c : op.calls) {
    EXPECT_EQ(c.k, 254u);  // the 8.16 alpha stays below 256
    EXPECT_EQ(c.src, 0x00102030u);
  }
  op.calls.clear();
  DrawQuadOperationShaded(FixedCoverage(255), op, q.Record(dst, &src), 0xFF808080u, 0xFF808080u, 0xFF808080u,
                          0xFF808080u);
  ASSERT_EQ(op.calls.size(), 64u);
  EXPECT_EQ(op.calls[10].k, 254u);
  EXPECT_EQ(op.calls[10].src, 0xFF646464u);
  // A red ramp from left to right.
  op.calls.clear();
  FillQuadOperationShaded(op, q.Record(dst, nullptr), 0xFF000000u, 0xFFFF0000u, 0xFFFF0000u, 0xFF000000u, 255);
  ASSERT_EQ(op.calls.size(), 64u);
  for (int i = 1; i < 8; ++i) EXPECT_GT(op.calls[i].src >> 16, op.calls[i - 1].src >> 16);
}

TEST(QuadOperation, TwoSourceKernels) {
  PixelBuffer a, b, dst;
  a.CreateFilled(8, 8, 0xFF0000FFu);
  b.CreateFilled(4, 4, 0xFF00FF00u);
  dst.CreateFilled(8, 8, 0);
  // Nearest: pixels whose texel lies outside B are skipped.
  WriteB op;
  DrawQuadTwoSource(op, Rect(0, 0, 8, 8, 0, 0, 8, 8).Record(dst, &a), b);
  EXPECT_EQ(op.calls, 16);
  EXPECT_EQ(dst.Row(3)[3], 0xFF00FF00u);
  EXPECT_EQ(dst.Row(4)[4], 0u);
  // Bilinear: reaching past B's right edge, B's edge texels lose their
  // alpha, so the alpha fades toward 0 there; well inside it stays 255.
  dst.CreateFilled(8, 8, 0);
  WriteB op2;
  DrawQuadTwoSourceBilinear(op2, Rect(0, 0, 5, 4, 0, 0, 5, 4).Record(dst, &a), b);
  EXPECT_EQ(dst.Row(1)[1], 0xFF00FF00u);
  EXPECT_EQ(dst.Row(1)[3] & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(dst.Row(1)[4], 0u);  // no neighbour inside B
  dst.CreateFilled(8, 8, 0);
  DrawQuadTwoSourceBilinear(op2, Rect(0, 0, 8, 4, 0, 0, 4.5, 4).Record(dst, &a), b);
  EXPECT_EQ(dst.Row(1)[6] & 0xFFFFFFu, 0x00FF00u);
  EXPECT_GT(dst.Row(1)[6] >> 24, 0u);
  EXPECT_LT(dst.Row(1)[6] >> 24, 255u);
}

TEST(QuadOperation, SamplesStayInsideTheirSource) {
  // A source whose outer ring is red and whose 2 x 2 centre is green: the
  // bilinear kernel with the centre as source rectangle never mixes in red,
  // wherever the texture corners point.
  PixelBuffer src, dst;
  src.CreateFilled(4, 4, 0xFFFF0000u);
  for (int32_t y = 1; y < 3; ++y) {
    for (int32_t x = 1; x < 3; ++x) src.Row(y)[x] = 0xFF00FF00u;
  }
  dst.CreateFilled(30, 30, 0);
  const RectI centre(1, 1, 3, 3);
  RecordingOp op;
  DrawQuadOperationBilinear(FixedCoverage(255), op, Rect(0, 0, 30, 30, -50, -50, 80, 80).Record(dst, &src), &centre);
  ASSERT_EQ(op.calls.size(), 900u);
  for (const Call& c : op.calls) EXPECT_EQ(c.src, 0xFF00FF00u);
  // Nearest kernels hold far-away coordinates at the edge texels.
  op.calls.clear();
  DrawQuadOperation(FixedCoverage(255), op, Rect(0, 0, 30, 30, -5000, -5000, 9000, 9000).Record(dst, &src));
  EXPECT_EQ(op.calls.size(), 900u);
  op.calls.clear();
  DrawQuadOperationShaded(FixedCoverage(255), op, Rect(0, 0, 30, 30, -5000, -5000, 9000, 9000).Record(dst, &src),
                          0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
  EXPECT_EQ(op.calls.size(), 900u);
  WriteB two;
  DrawQuadTwoSourceBilinear(two, Rect(0, 0, 30, 30, -5000, -5000, 9000, 9000).Record(dst, &src), src);
  DrawQuadTwoSource(two, Rect(0, 0, 30, 30, -5000, -5000, 9000, 9000).Record(dst, &src), src);
}

}  // namespace

namespace {

TEST(QuadOperation, ExtremeCoordinatesAreSafe) {
  std::mt19937 rng(11);
  const int32_t extremes[] = {INT32_MIN, -(1 << 30), -65536, -1, 0, 1, 65536, 1 << 30, INT32_MAX};
  auto pick = [&]() { return rng() % 2 ? extremes[rng() % 9] : static_cast<int32_t>(rng()); };
  PixelBuffer src, b, dst;
  src.CreateFilled(3, 2, 0x80808080u);
  b.CreateFilled(2, 5, 0xFF00FF00u);
  dst.CreateFilled(40, 30, 0);
  const RectI box(1, 0, 3, 2);
  RecordingOp op;
  WriteB two;
  for (int iter = 0; iter < 300; ++iter) {
    Quad q;
    for (int i = 0; i < 4; ++i) {
      q.p[i] = PointI{pick(), pick()};
      q.t[i] = TexCoord16{pick(), pick()};
    }
    if (iter % 3 == 0) {
      q.p[0] = P16(3, 3);
      q.p[2] = P16(35, 25);
    }
    const QuadRecord r = q.Record(dst, &src);
    DrawQuadOperation(FixedCoverage(200), op, r);
    DrawQuadOperationBilinear(FixedCoverage(255), op, r, iter % 2 ? &box : nullptr);
    DrawQuadOperationTinted(FixedCoverage(255), op, r, 0x80FF8040u);
    DrawQuadOperationShaded(FixedCoverage(255), op, r, 0xFFFFFFFFu, 0, 0x80FF0000u, 0x01020304u);
    FillQuadOperation(op, r, 0x80FFFFFFu);
    FillQuadOperationShaded(op, r, 0xFFFFFFFFu, 0, 0x80FF0000u, 0x01020304u, 255);
    DrawQuadTwoSource(two, r, b);
    DrawQuadTwoSourceBilinear(two, r, b);
    op.calls.clear();
  }
  SUCCEED();
}

}  // namespace
