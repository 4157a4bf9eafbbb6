#include "graphics/effects/WipeRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/SineTable.h"
#include "graphics/PixelBuffer.h"
#include "core/CRand.h"
#include "graphics/kernels/BlendMode.h"
#include "graphics/kernels/BlitEntry.h"
#include "graphics/kernels/Draw.h"

WipeRenderer::WipeRenderer() : WipeRenderer(static_cast<uint32_t>(CRand::Runtime().Next())) {}

WipeRenderer::WipeRenderer(uint32_t seed) : seed_(seed) {
  SineTable::Entries();  // the shapes read the table directly
}

WipeRenderer::~WipeRenderer() = default;

bool WipeRenderer::Setup(WIPE_PARAMS) {
  if (!(progress >= 0.0 && progress <= 1.0)) return false;
  if (target == nullptr) return false;
  if (image != nullptr ? fill == 0 : fill < 0x01000000u) return false;
  int32_t w, h, ox = 0, oy = 0;
  if (rect != nullptr) {
    w = rect->right - rect->left;
    h = rect->bottom - rect->top;
    ox = rect->left;
    oy = rect->top;
  } else {
    if (image == nullptr) return false;
    image->GetSize(w, h);
  }
  target_ = target;
  transform_ = transform;
  image_ = image;
  clip_ = clip;
  mode_ = mode;
  sampling_ = sampling;
  tint_ = tint;
  fill_ = fill;
  origin_x_ = ox;
  origin_y_ = oy;
  width_ = w;
  height_ = h;
  work_x0_ = 0;
  work_y0_ = 0;
  work_x1_ = w;
  work_y1_ = h;
  if (clip != nullptr && transform.IsTranslateOnly()) {
    RectI mapped = *clip;
    transform.InverseMapRect(mapped);
    work_x0_ = std::max(mapped.left, 0);
    work_y0_ = std::max(mapped.top, 0);
    work_x1_ = std::min(w, mapped.right);
    work_y1_ = std::min(h, mapped.bottom);
  }
  return true;
}

bool WipeRenderer::DrawAt(WIPE_PARAMS) {
  const bool ok = Setup(WIPE_ARGS);
  if (ok && progress == 0.0) {
    DrawPiece(0, 0, RectI(origin_x_, origin_y_, origin_x_ + width_, origin_y_ + height_));
    return false;
  }
  return ok;
}

bool WipeRenderer::Draw(WIPE_PARAMS) {
  if (progress == 1.0) return false;
  return DrawAt(WIPE_ARGS);
}

Transform2D WipeRenderer::PieceTransform(double dx, double dy) const {
  Transform2D t = transform_;
  Transform2D move;
  move.SetTranslation(dx, dy);
  t.Compose(move);
  return t;
}

void WipeRenderer::DrawPiece(int32_t dx, int32_t dy, const RectI& source) {
  if (target_ == nullptr || source.IsEmpty()) return;
  const Transform2D t = PieceTransform(dx, dy);
  if (image_ != nullptr) {
    DrawImage(*target_, *image_, t, &source, clip_, mode_, sampling_, 0, 0, tint_);
  } else {
    FillRectMode(*target_, fill_, t, source.Width(), source.Height(), clip_, mode_);
  }
}

void WipeRenderer::DrawPieceScaled(double dx, double dy, const RectI& source) {
  DrawPiece(TruncToInt(dx), TruncToInt(dy), source);
}

void WipeRenderer::DrawPieceScaled(double dx, double dy, const RectI& source, int32_t width, int32_t height) {
  if (target_ == nullptr) return;
  // A piece stretched to no area has no pixels.
  if (width <= 0 || height <= 0) return;
  if (image_ == nullptr) {
    FillRectMode(*target_, fill_, PieceTransform(dx, dy), width, height, clip_, mode_);
    return;
  }
  const int32_t sw = source.Width(), sh = source.Height();
  if (sw == 0 || sh == 0) return;
  Placement2D place(dx, dy, 1.0, static_cast<double>(width) / sw, static_cast<double>(height) / sh, 0.0);
  Transform2D t = transform_;
  t.Compose(place.GetTransform());
  // Stretched pieces carry no tint colour.
  DrawImage(*target_, *image_, t, &source, clip_, mode_, sampling_, 0, 0, 0xFFFFFFFFu);
}

void WipeRenderer::DrawRegion(int64_t x, int64_t y, int64_t w, int64_t h) {
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (w < 1 || h < 1) return;
  w = std::min<int64_t>(w, width_ - x);
  h = std::min<int64_t>(h, height_ - y);
  if (w < 1 || h < 1) return;
  const int32_t xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
  DrawPiece(xi, yi,
            RectI(origin_x_ + xi, origin_y_ + yi, origin_x_ + xi + static_cast<int32_t>(w),
                  origin_y_ + yi + static_cast<int32_t>(h)));
}

RectI WipeRenderer::SourceRow(int32_t r) const {
  return RectI(origin_x_, origin_y_ + r, origin_x_ + width_, origin_y_ + r + 1);
}

RectI WipeRenderer::SourceColumn(int32_t c) const {
  return RectI(origin_x_ + c, origin_y_, origin_x_ + c + 1, origin_y_ + height_);
}

void WipeRenderer::DrawPixel(int32_t x, int32_t y) {
  DrawPiece(x, y, RectI(origin_x_ + x, origin_y_ + y, origin_x_ + x + 1, origin_y_ + y + 1));
}

void WipeRenderer::DrawRow(int32_t y) { DrawPiece(0, y, SourceRow(y)); }

void WipeRenderer::DrawRowSpan(int32_t y, int32_t x, int32_t length) {
  length = std::min(length, width_ - x);
  if (x < 0) {
    length = std::max(length + x, 0);
    x = 0;
  }
  if (length <= 0) return;
  DrawPiece(x, y, RectI(origin_x_ + x, origin_y_ + y, origin_x_ + x + length, origin_y_ + y + 1));
}

void WipeRenderer::DrawRowShifted(int32_t y, int32_t dx) { DrawPiece(dx, y, SourceRow(y)); }

void WipeRenderer::DrawRowFrom(int32_t y, int32_t source_row) { DrawPiece(0, y, SourceRow(source_row)); }

void WipeRenderer::DrawRowScaled(int32_t y, double scale) {
  const double x = std::trunc(-(width_ / 2) * (scale - 1.0));
  DrawPieceScaled(x, y, SourceRow(y), TruncToInt(width_ * scale), 1);
}

void WipeRenderer::DrawColumn(int32_t x) { DrawPiece(x, 0, SourceColumn(x)); }

void WipeRenderer::DrawColumnShifted(int32_t x, int32_t dy) { DrawPiece(x, dy, SourceColumn(x)); }

void WipeRenderer::DrawColumnFrom(int32_t x, int32_t source_column) { DrawPiece(x, 0, SourceColumn(source_column)); }

void WipeRenderer::DrawColumnScaled(int32_t x, double scale) {
  const double y = std::trunc(-(height_ / 2) * (scale - 1.0));
  DrawPieceScaled(x, y, SourceColumn(x), 1, TruncToInt(height_ * scale));
}

bool WipeRenderer::CanMerge() const {
  return transform_.IsTranslateOnly() && (image_ == nullptr || sampling_ == 0);
}

void WipeRenderer::DrawColumnRun(int32_t x, int32_t count) {
  if (count <= 0) return;
  if (!CanMerge()) {
    for (int32_t i = 0; i < count; ++i) DrawColumn(x + i);
    return;
  }
  DrawPiece(x, 0, RectI(origin_x_ + x, origin_y_, origin_x_ + x + count, origin_y_ + height_));
}

void WipeRenderer::DrawColumnRuns(const int32_t* bounds, int32_t count) {
  if (target_ == nullptr) return;
  if (CanMerge() && image_ == nullptr && DrawColumnsRepeating(bounds, count)) return;
  if (!CanMerge() || image_ == nullptr) {
    for (int32_t k = 0; k < count; ++k) DrawColumnRun(bounds[2 * k], bounds[2 * k + 1] - bounds[2 * k]);
    return;
  }
  if (CanDrawKept() && !image_->HasAlpha() && DrawColumnsRepeating(bounds, count)) return;
  // The parts DrawPiece would draw, one per run.
  part_transforms_.clear();
  part_rects_.clear();
  for (int32_t k = 0; k < count; ++k) {
    const int32_t x = bounds[2 * k], n = bounds[2 * k + 1] - x;
    const RectI source(origin_x_ + x, origin_y_, origin_x_ + x + n, origin_y_ + height_);
    if (n <= 0 || source.IsEmpty()) continue;
    part_transforms_.push_back(PieceTransform(x, 0));
    part_rects_.push_back(source);
  }
  DrawImageParts(*target_, *image_, part_transforms_.data(), part_rects_.data(),
                 static_cast<int32_t>(part_rects_.size()), clip_, mode_, sampling_, tint_);
}

bool WipeRenderer::DrawColumnsRepeating(const int32_t* bounds, int32_t count) {
  if (count <= 0) return true;
  // The runs' columns as flags from the first run's left edge; when they
  // repeat every 16 columns (the Blind wipes'), whole columns of an image
  // without alpha are copied in one pass, and a colour is filled by blocks
  // of rows.
  const int32_t first = bounds[0], end = bounds[2 * count - 1];
  if (end - first < 16 || end - first > width_) return false;
  std::vector<uint8_t> keep(static_cast<size_t>(end - first), 0);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t a = bounds[2 * k], b = bounds[2 * k + 1];
    if (a < first || b > end || a > b || (k > 0 && a < bounds[2 * k - 1])) return false;
    std::fill(keep.begin() + (a - first), keep.begin() + (b - first), uint8_t{1});
  }
  for (size_t i = 16; i < keep.size(); ++i)
    if (keep[i] != keep[i - 16]) return false;
  if (image_ == nullptr && CanDrawKept() &&
      FillRepeating(*target_, FillPlace(0, height_, first, end - first), clip_, (fill_ & 0xFFFFFFu) | 0xFF000000u,
                    keep.data(), 0)) {
    // An opaque colour written over the kept columns in one pass.
    return true;
  }
  if (image_ == nullptr) {
    // Another colour: blocks of rows filled in one draw each, the columns
    // not kept given back (DrawPixelPattern).
    uint8_t pattern[16 * 16];
    for (int32_t row = 0; row < 16; ++row) std::copy(keep.begin(), keep.begin() + 16, pattern + 16 * row);
    for (int32_t y = 0; y < height_; y += 16) DrawPixelPattern(y, std::min(16, height_ - y), first, pattern, end - first);
    return true;
  }
  const RectI source(origin_x_ + first, origin_y_, origin_x_ + end, origin_y_ + height_);
  const Transform2D place = PieceTransform(first, 0);
  RectI dr;
  uint8_t o;
  if (!place.IsDrawable() || !image_->IsCreated() || !PrepareTranslatedDraw(*image_, place, &source, dr, o)) return true;
  return BlitCopyRepeating(*target_, dr.left, dr.top, *image_, source, clip_, keep.data(), 0);
}

void WipeRenderer::DrawRowRun(int32_t y, int32_t count) {
  if (count <= 0) return;
  if (!CanMerge()) {
    for (int32_t i = 0; i < count; ++i) DrawRow(y + i);
    return;
  }
  DrawPiece(0, y, RectI(origin_x_, origin_y_ + y, origin_x_ + width_, origin_y_ + y + count));
}

void WipeRenderer::DrawPixelRow(int32_t y, int32_t x0, const uint8_t* keep, int32_t n) {
  DrawPixelBlock(y, 1, x0, keep, n);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define SORVANE_WIPE_AVX2 1
__attribute__((target("avx2"))) void RestoreUnkeptAvx2(uint32_t* out, const uint32_t* old, const uint8_t* k,
                                                       int32_t w) {
  int32_t j = 0;
  const __m256i zero = _mm256_setzero_si256();
  for (; j + 8 <= w; j += 8) {
    int64_t k8;
    std::memcpy(&k8, k + j, 8);
    const __m256i k32 = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(k8));
    const __m256i restore = _mm256_cmpeq_epi32(k32, zero);
    const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + j));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(old + j));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), _mm256_blendv_epi8(now, before, restore));
  }
  for (; j < w; ++j) out[j] = k[j] ? out[j] : old[j];
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

// out[j] keeps its value where k[j] is non-zero and takes old[j] elsewhere.
void RestoreUnkept(uint32_t* out, const uint32_t* old, const uint8_t* k, int32_t w) {
#if defined(SORVANE_WIPE_AVX2)
  if (HaveAvx2()) return RestoreUnkeptAvx2(out, old, k, w);
#endif
  int32_t j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; j + 4 <= w; j += 4) {
    int32_t k4;
    std::memcpy(&k4, k + j, 4);
    const __m128i k32 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(k4), zero), zero);
    const __m128i restore = _mm_cmpeq_epi32(k32, zero);
    const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + j));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                     _mm_or_si128(_mm_and_si128(restore, before), _mm_andnot_si128(restore, now)));
  }
#endif
  for (; j < w; ++j) out[j] = k[j] ? out[j] : old[j];
}

// The same with flags that repeat every 16 pixels: out[j] keeps its value
// where k[j % 16] is non-zero.
#if defined(SORVANE_WIPE_AVX2)
__attribute__((target("avx2"))) void RestoreUnkeptRepeatingAvx2(uint32_t* out, const uint32_t* old,
                                                                const uint8_t* k, int32_t w) {
  const __m256i zero = _mm256_setzero_si256();
  int64_t k0, k1;
  std::memcpy(&k0, k, 8);
  std::memcpy(&k1, k + 8, 8);
  const __m256i restore0 = _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(k0)), zero);
  const __m256i restore1 = _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(k1)), zero);
  int32_t j = 0;
  for (; j + 16 <= w; j += 16) {
    __m256i* o = reinterpret_cast<__m256i*>(out + j);
    const __m256i* b = reinterpret_cast<const __m256i*>(old + j);
    _mm256_storeu_si256(o, _mm256_blendv_epi8(_mm256_loadu_si256(o), _mm256_loadu_si256(b), restore0));
    _mm256_storeu_si256(o + 1, _mm256_blendv_epi8(_mm256_loadu_si256(o + 1), _mm256_loadu_si256(b + 1), restore1));
  }
  for (; j < w; ++j) out[j] = k[j % 16] ? out[j] : old[j];
}
#endif

void RestoreUnkeptRepeating(uint32_t* out, const uint32_t* old, const uint8_t* k, int32_t w) {
#if defined(SORVANE_WIPE_AVX2)
  if (HaveAvx2()) return RestoreUnkeptRepeatingAvx2(out, old, k, w);
#endif
  for (int32_t j = 0; j < w; ++j) out[j] = k[j % 16] ? out[j] : old[j];
}

}  // namespace

void WipeRenderer::DrawPixelBlock(int32_t y, int32_t rows, int32_t x0, const uint8_t* keep, int32_t n) {
  if (rows <= 0 || n <= 0) return;
  if (!CanMerge() || target_ == nullptr) {
    for (int32_t row = 0; row < rows; ++row)
      for (int32_t i = 0; i < n; ++i)
        if (keep[static_cast<size_t>(row) * n + i]) DrawPixel(x0 + i, y + row);
    return;
  }
  // The span of every kept pixel of the block (of the image, or of a colour
  // wipe's fill, which lands as the single pixels' fills do: one to one).
  int32_t first = n, last = -1;
  for (int32_t row = 0; row < rows; ++row) {
    const uint8_t* k = keep + static_cast<size_t>(row) * n;
    int32_t f = 0, l = n - 1;
    while (f < n && !k[f]) ++f;
    while (l >= f && !k[l]) --l;
    if (f <= l) {
      first = std::min(first, f);
      last = std::max(last, l);
    }
  }
  if (first > last) return;
  struct Flags {
    const uint8_t* keep;
    int32_t n;
  } const flags{keep, n};
  DrawThenRestore(y, rows, x0, first, last, [](uint32_t* out, const uint32_t* old, int32_t row, int32_t i, int32_t w,
                                               const void* context) {
    const Flags& f = *static_cast<const Flags*>(context);
    RestoreUnkept(out, old, f.keep + static_cast<size_t>(row) * f.n + i, w);
  }, &flags);
}

void WipeRenderer::DrawPixelPattern(int32_t y, int32_t rows, int32_t x0, const uint8_t* pattern, int32_t n) {
  if (rows <= 0 || n <= 0) return;
  if (!CanMerge() || target_ == nullptr) {
    // The single pixels, from the flags written out.
    std::vector<uint8_t> keep(static_cast<size_t>(rows) * n);
    for (int32_t row = 0; row < rows; ++row)
      for (int32_t i = 0; i < n; ++i) keep[static_cast<size_t>(row) * n + i] = pattern[16 * row + i % 16];
    DrawPixelBlock(y, rows, x0, keep.data(), n);
    return;
  }
  if (image_ == nullptr && CanDrawKept() &&
      FillRepeating(*target_, FillPlace(y, rows, x0, n), clip_, (fill_ & 0xFFFFFFu) | 0xFF000000u, pattern, 16)) {
    // An opaque colour written over the kept pixels.
    return;
  }
  if (image_ != nullptr && CanDrawKept() && !image_->HasAlpha()) {
    // An image without alpha is copied: the kept pixels straight from the
    // image, the others never touched.
    const RectI source(origin_x_ + x0, origin_y_ + y, origin_x_ + x0 + n, origin_y_ + y + rows);
    const Transform2D place = PieceTransform(x0, y);
    RectI dr;
    uint8_t o;
    if (!place.IsDrawable() || !image_->IsCreated() || !PrepareTranslatedDraw(*image_, place, &source, dr, o)) return;
    if (BlitCopyRepeating(*target_, dr.left, dr.top, *image_, source, clip_, pattern, 16)) return;
  }
  // The span of every kept pixel: a row's first kept pixel is among its
  // first 16, its last among its last 16.
  int32_t first = n, last = -1;
  for (int32_t row = 0; row < rows; ++row) {
    const uint8_t* p = pattern + 16 * row;
    for (int32_t i = 0; i < std::min(n, 16); ++i) {
      if (p[i]) {
        first = std::min(first, i);
        break;
      }
    }
    for (int32_t i = n - 1; i >= std::max(0, n - 16); --i) {
      if (p[i % 16]) {
        last = std::max(last, i);
        break;
      }
    }
  }
  if (first > last) return;
  struct Flags {
    const uint8_t* pattern;
  } const flags{pattern};
  DrawThenRestore(y, rows, x0, first, last, [](uint32_t* out, const uint32_t* old, int32_t row, int32_t i, int32_t w,
                                               const void* context) {
    const uint8_t* p = static_cast<const Flags*>(context)->pattern + 16 * row;
    // The row's flags from pixel i on, 16 of them, then again and again.
    uint8_t turned[16];
    for (uint32_t q = 0; q < 16; ++q) turned[q] = p[(static_cast<uint32_t>(i) + q) & 15];
    RestoreUnkeptRepeating(out, old, turned, w);
  }, &flags);
}

void WipeRenderer::DrawThenRestore(int32_t y, int32_t rows, int32_t x0, int32_t first, int32_t last,
                                   RestoreRow restore, const void* context) {
  // One draw of the whole block, then the pixels between the kept ones get
  // their old values back. The block lands one to one at the transform's
  // rounded position (the same mapping the one-to-one draw uses), and every
  // blend mode works pixel by pixel, so the result is that of the single
  // pixels.
  const int32_t len = last - first + 1;
  const Transform2D t = PieceTransform(x0 + first, y);
  RectI dr(0, 0, len, rows);
  t.MapRect(dr);
  RectI kept = dr;
  const bool any = IntersectRect(kept, dr, target_->Bounds());
  const int32_t w = kept.Width();
  if (any) {
    saved_.resize(static_cast<size_t>(w) * kept.Height());
    for (int32_t ty = kept.top; ty < kept.bottom; ++ty) {
      const uint32_t* src = target_->Row(ty) + kept.left;
      std::memcpy(&saved_[static_cast<size_t>(ty - kept.top) * w], src, static_cast<size_t>(w) * 4);
    }
  }
  DrawPiece(x0 + first, y,
            RectI(origin_x_ + x0 + first, origin_y_ + y, origin_x_ + x0 + last + 1, origin_y_ + y + rows));
  if (!any) return;
  for (int32_t ty = kept.top; ty < kept.bottom; ++ty) {
    restore(target_->Row(ty) + kept.left, &saved_[static_cast<size_t>(ty - kept.top) * w], ty - dr.top,
            first + (kept.left - dr.left), w, context);
  }
}

bool WipeRenderer::CanDrawMasked() const {
  // DrawImage's tint applies when the colour's RGB is not white and its
  // alpha is not 0.
  const bool tinted = (tint_ & 0xFFFFFFu) != 0xFFFFFFu && (tint_ >> 24) != 0;
  return target_ != nullptr && image_ != nullptr && image_->HasAlpha() && mode_ == kBlendNormal && !tinted &&
         CanMerge();
}

uint32_t* WipeRenderer::MaskedRows(int32_t rows, int32_t n) {
  if (!masked_) masked_ = std::make_unique<PixelBuffer>();
  if (!masked_->IsCreated() || masked_->Width() != n || masked_->Height() < rows) {
    if (masked_->Create(n, rows) != PixelBuffer::kCreateOk) return nullptr;
    masked_->SetHasAlpha(true);
  }
  return masked_->Pixels();
}

const uint32_t* WipeRenderer::ImageRow(int32_t y, int32_t x0, int32_t n) const {
  const int64_t iy = int64_t{origin_y_} + y, ix = int64_t{origin_x_} + x0;
  if (iy < 0 || iy >= image_->Height() || ix < 0 || ix + n > image_->Width()) return nullptr;
  return image_->Row(static_cast<int32_t>(iy)) + ix;
}

void WipeRenderer::DrawMaskedRows(int32_t y, int32_t rows, int32_t x0, int32_t n) {
  // The copy lands where the image's part would: its top-left corner at the
  // transform's origin moved to (x0, y), as DrawPiece places it.
  const RectI part(0, 0, n, rows);
  DrawImage(*target_, *masked_, PieceTransform(x0, y), &part, clip_, mode_, sampling_, 0, 0, tint_);
}

bool WipeRenderer::CanDrawKept() const {
  if (target_ == nullptr || mode_ != kBlendNormal || !CanMerge() || !transform_.IsDrawable() ||
      !BlitNormalKeptAvailable()) {
    return false;
  }
  if (image_ == nullptr) return FillOpaque();
  // As CanDrawMasked, for an image with alpha or without.
  const bool tinted = (tint_ & 0xFFFFFFu) != 0xFFFFFFu && (tint_ >> 24) != 0;
  return image_ != target_ && !tinted && OpacityByte(transform_.opacity) >= 255;
}

bool WipeRenderer::FillOpaque() const {
  // The Normal fill writes the colour itself where its alpha at the
  // transform's opacity comes to 255.
  return static_cast<double>(fill_ >> 24) * transform_.opacity >= 255.0;
}

RectI WipeRenderer::FillPlace(int32_t y, int32_t rows, int32_t x0, int32_t n) const {
  // Where DrawPiece fills the piece of n x rows pixels at (x0, y).
  RectI r(0, 0, n, rows);
  PieceTransform(x0, y).MapRect(r);
  return r;
}

namespace {
// The generator's state words for the kept blend. With AVX-512, the copy
// without alpha goes through the generator's own 512-bit code, which renews,
// tempers and compares sixteen words and copies the chosen pixels with one
// masked read and write (NextMergeAbove); the 256-bit kernels take the words
// a block at a time otherwise.
class GeneratorWords final : public KeepWords {
 public:
  explicit GeneratorWords(MersenneTwister& random) : random_(random) {}
  const uint32_t* Take(size_t n, size_t& got) override { return random_.NextWords(n, got); }
  bool CopyAbove(const uint32_t* s, uint32_t* d, size_t n, int32_t limit) override {
    if (MersenneTwister::UsedVectorCode() != MersenneTwister::VectorCode::kAvx512) return false;
    random_.NextMergeAbove(s, d, n, 0xFFFF, limit);
    return true;
  }

 private:
  MersenneTwister& random_;
};
}  // namespace

void WipeRenderer::DrawKeptAbove(int32_t y, int32_t rows, int32_t x0, int32_t n, int32_t t) {
  if (image_ == nullptr) {
    GeneratorWords words(random_);
    FillKeptAbove(*target_, FillPlace(y, rows, x0, n), clip_, (fill_ & 0xFFFFFFu) | 0xFF000000u, words, t);
    return;
  }
  // The image's part lands where DrawPiece would place it, drawn as
  // DrawImage draws a one-to-one part at full opacity.
  const RectI source(origin_x_ + x0, origin_y_ + y, origin_x_ + x0 + n, origin_y_ + y + rows);
  const Transform2D place = PieceTransform(x0, y);
  RectI dr;
  uint8_t o;
  GeneratorWords words(random_);
  if (!place.IsDrawable() || !image_->IsCreated() || !PrepareTranslatedDraw(*image_, place, &source, dr, o)) {
    // Nothing drawn; the numbers are used up all the same.
    PassKeepWords(words, int64_t{rows} * n);
    return;
  }
  BlitNormalKeptAbove(*target_, dr.left, dr.top, *image_, source, clip_, words, t);
}

double WipeRenderer::WipeSin(double angle) { return SineTable::Entry(SineTable::AngleIndex(angle)); }

double WipeRenderer::WipeCos(double angle) { return SineTable::Entry(SineTable::AngleIndex(angle) + 1024); }

void WipeRenderer::ReseedFor(double progress) {
  random_.Seed(static_cast<uint32_t>(static_cast<int64_t>(progress * 1000.0 + static_cast<double>(seed_))));
}
