/*
 * Draws an integer as a row of digit cells cut from one strip picture. Setup loads the strip
 * through Rebuild, which also fixes the cell size, unless that was done already. Cells then turns
 * value, field width, fill and alignment into positions and digits; painting, content bounds and
 * hit testing take their layout from it, so they agree. Positions are computed in 64 bits and then
 * saturated. The strip belongs to the image cache, and ReleaseStrip gives it back on rebuild,
 * disposal and destruction.
 */
#include "decors/NumberDecor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Curves.h"
#include "core/Error.h"
#include "decor/DecorConstruction.h"
#include "decors/DecorsCommon.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"

namespace {
// The widest field drawn: no screen shows more cells, and the positions of
// wider ones would leave 32 bits.
constexpr int32_t kMaxCells = 4096;

// A position of the field, kept within +-2^29 so that placing it on the
// screen stays within 32 bits.
int32_t Saturate(int64_t v) {
  constexpr int64_t kLimit = int64_t{1} << 29;
  return static_cast<int32_t>(std::clamp<int64_t>(v, -kLimit, kLimit));
}

// Values below 10, 0 included, count as one digit; 1234 gives 4. The largest 32-bit value gives
// 10, which the cell buffers below rely on.
int32_t DigitCount(int32_t v) {
  int32_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}
}  // namespace

NumberDecor::NumberDecor(int32_t x, int32_t y, int32_t depth, int32_t blend, bool sampling, const Path& path,
                         const Variant& cellWidth, const Variant& cellHeight, int32_t value, int32_t digits,
                         bool fill, int32_t align, int32_t offset)
    : Surface(x, y, depth, blend, sampling),
      path_(path),
      cellWidthValue_(cellWidth),
      cellHeightValue_(cellHeight),
      digits_(digits),
      fill_(fill),
      value_(value),
      align_(align),
      offset_(offset) {}

// strip_, built_ and the cell size keep their defaults. Copying strip_ would make two decors
// release a strip that was fetched once.
NumberDecor::NumberDecor(const NumberDecor& other)
    : Surface(other),
      path_(other.path_),
      cellWidthValue_(other.cellWidthValue_),
      cellHeightValue_(other.cellHeightValue_),
      digits_(other.digits_),
      fill_(other.fill_),
      value_(other.value_),
      align_(other.align_),
      offset_(other.offset_) {}

NumberDecor::~NumberDecor() { ReleaseStrip(); }

// A non-null strip_ stands for one fetch not yet given back, so clearing it makes a second call do
// nothing.
void NumberDecor::ReleaseStrip() {
  if (strip_ == nullptr) return;
  strip_ = nullptr;
  GetImageCache().Release(path_);
}

int32_t NumberDecor::Rebuild() {
  // Set before loading, so after a failed load Setup does not try again until Dispose has cleared
  // the flag.
  built_ = true;
  cellWidth_ = cellHeight_ = 0;
  if (path_.Empty()) ReportInternalError(kSourceNumberDecor, 346, 0);
  ReleaseStrip();
  strip_ = GetImageCache().Get(path_, true, 1000);
  if (strip_ == nullptr) {
    ShowLoadError(kSourceNumberDecor, 352, 0);
    return 1;
  }
  auto isAuto = [](const Variant& v) { return v.Kind() == TypeKind::String && v.Text() == "Auto"; };
  if (cellWidthValue_.Kind() == TypeKind::Int) {
    cellWidth_ = cellWidthValue_.IntValue();
  } else if (isAuto(cellWidthValue_)) {
    // A strip 205 wide gives cells of 20: digit 9 covers columns 180 to 199 and the last 5 columns
    // stay unused.
    cellWidth_ = strip_->Width() / 10;
  } else {
    ReportInternalError(kSourceNumberDecor, 362, 0);
  }
  if (cellHeightValue_.Kind() == TypeKind::Int) {
    cellHeight_ = cellHeightValue_.IntValue();
  } else if (isAuto(cellHeightValue_)) {
    cellHeight_ = strip_->Height();
  } else {
    ReportInternalError(kSourceNumberDecor, 368, 0);
  }
  return 0;
}

void NumberDecor::Setup() {
  if (!built_) Rebuild();
  ResetState();
}

void NumberDecor::Dispose() {
  ReleaseStrip();
  // Set up again, the decor loads its strip again.
  built_ = false;
  Surface::Dispose();
}

void NumberDecor::SetValue(int32_t value) {
  value_ = value;
  Invalidate();
}

void NumberDecor::OnMessage(const CommandValue& message) {
  if (message.Name() != "SetValue") return;
  // The value is required: a message without one changes nothing.
  if (message.FindParam("value") == nullptr) return;
  // Starts from the current value, so that is what SetValue receives if the binding stores
  // nothing.
  int32_t v = value_;
  message.BindParams(kBindInt, "value", &v, kBindEnd);
  SetValue(v);
}

// Walks the field from its last cell to the left, taking one decimal digit at a time. Here i is
// the place in the field and j the place within the number. Example: value 42, 5 digits, no fill,
// centred, cell width 10, offset 2. The pitch is 12, the field 58 wide and the number 22, so the
// margin is 18; digit 2 lands at x 30 and digit 4 at x 18. With fill, 00042 stands at 0, 12, 24,
// 36 and 48.
int32_t NumberDecor::Cells(Cell* out, int line) const {
  // The strip has no minus sign: a negative value shows as 0.
  int32_t v = std::max(value_, 0);
  const int32_t count = DigitCount(v);
  const int32_t digits = std::min(digits_, kMaxCells);
  const int32_t n = std::max(digits, count);
  const int64_t pitch = static_cast<int64_t>(cellWidth_) + offset_;
  auto width = [&](int64_t k) { return pitch * (k - 1) + cellWidth_; };
  int32_t cells = 0;
  for (int32_t i = n - 1; i >= 0; --i) {
    const int32_t j = i - n + count;
    // Once the digits are used up, only fill goes on with zeros. The last place is exempt, so that
    // the value 0 still shows one 0.
    if (v == 0 && i != n - 1 && !fill_) break;
    const int32_t d = v % 10;
    v /= 10;
    int32_t x = 0;
    if (fill_ || align_ == kAlignRight) {
      x = Saturate(pitch * i);
    } else if (align_ == kAlignCenter) {
      // A number longer than the field gets a negative margin and sticks out on both sides: 123 in
      // a one-digit field, with the sizes above, starts at -12.
      x = Saturate(pitch * j + (width(digits) - width(count)) / 2);
    } else if (align_ == kAlignLeft) {
      x = Saturate(pitch * j);
    } else if (line != 0) {
      ReportInternalError(kSourceNumberDecor, line, 0);
    }
    if (out != nullptr) out[cells] = Cell{x, d};
    ++cells;
  }
  return cells;
}

void NumberDecor::GetSize(int32_t* width, int32_t* height) {
  // The size is that of the field, or of the number when it is longer, whatever the alignment;
  // GetContentRect answers the part really covered.
  const int32_t n = std::max(std::min(digits_, kMaxCells), DigitCount(std::max(value_, 0)));
  *width = Saturate((static_cast<int64_t>(cellWidth_) + offset_) * (n - 1) + cellWidth_);
  *height = cellHeight_;
}

void NumberDecor::GetContentRect(RectI* r) {
  // The bounds of the cells drawn (the field's cells when the value fits in
  // it; all of the value's cells when it is longer).
  std::vector<Cell> cells(static_cast<size_t>(std::max(std::min(digits_, kMaxCells), 10) + 1));
  const int32_t count = Cells(cells.data(), 190);
  int32_t left = 0, right = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Cell& c = cells[static_cast<size_t>(i)];
    // Both edges are searched for, because an offset below minus the cell width makes the pitch
    // negative and turns the order of the cells round.
    if (i == 0 || c.x < left) left = c.x;
    const int32_t end = Saturate(static_cast<int64_t>(c.x) + cellWidth_);
    if (i == 0 || end > right) right = end;
  }
  *r = RectI(left, 0, right, cellHeight_);
}

bool NumberDecor::HasVisibleContent(const Transform2D& t) {
  return IsEffectivelyVisible() && WithContentTransform(*this, t).IsDrawable();
}

void NumberDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)t, (void)clip;
  RectI content;
  GetContentRect(&content);
  Transform2D lo;
  AddPendingBounds(MapOutward(*GetLocalTransformWithOrigin(&lo), content));
}

void NumberDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (strip_ == nullptr) return;
  const Transform2D t2 = WithContentTransform(*this, t);
  std::vector<Cell> cells(static_cast<size_t>(std::max(std::min(digits_, kMaxCells), 10) + 1));
  const int32_t count = Cells(cells.data(), 0);
  const RectI strip(0, 0, strip_->Width(), strip_->Height());
  for (int32_t i = 0; i < count; ++i) {
    const Cell& c = cells[static_cast<size_t>(i)];
    // Digit 7 with cells 20 wide is cut from columns 140 to 160, the right edge excluded.
    RectI source(Saturate(int64_t{cellWidth_} * c.digit), 0, Saturate(int64_t{cellWidth_} * (c.digit + 1)), cellHeight_);
    // Cells wider than a tenth of the strip stay inside it.
    if (!IntersectRect(source, source, strip)) continue;
    Transform2D at;
    at.SetTranslation(c.x, 0);
    // Each cell starts from a fresh copy of t2; composing into t2 itself would add up the shifts
    // of the cells before.
    Transform2D placed = t2;
    placed.Compose(at);
    DrawImage(target, *strip_, placed, &source, clip, GetBlend(), GetSampling() ? 1 : 0, 0, 0, GetColor());
  }
}

bool NumberDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  if ((!force && GetHitMode() == kHitNone) || !IsEffectivelyVisible()) return false;
  const Transform2D t2 = WithContentTransform(*this, t);
  if (!t2.IsDrawable() || strip_ == nullptr) return false;
  t2.InverseMapXY(x, y);
  // Rounding down puts -0.5 at -1, outside the content, where truncation would move it to pixel 0.
  x = std::floor(x);
  y = std::floor(y);
  RectI content;
  GetContentRect(&content);
  if (!(x >= content.left && x < content.right && y >= content.top && y < content.bottom)) return false;
  std::vector<Cell> cells(static_cast<size_t>(std::max(std::min(digits_, kMaxCells), 10) + 1));
  const int32_t count = Cells(cells.data(), 260);
  if (count == 0) return false;
  const int32_t mode = GetHitMode();
  if (!force && mode == kHitEllipse)
    return EllipseContainsPoint(MakeRectD(cells[0].x, 0, double(cells[0].x) + cellWidth_, cellHeight_), x, y);
  if (!force && mode == kHitRect)
    return x >= cells[0].x && x < double(cells[0].x) + cellWidth_ && y >= 0 && y < cellHeight_;
  if (!force && mode != kHitDetail) return false;
  for (int32_t i = 0; i < count; ++i) {
    const Cell& c = cells[static_cast<size_t>(i)];
    // Goes on to the next cell instead of failing, since a negative offset makes cells overlap and
    // another one may also cover the point.
    if (!(x >= c.x && x < double(c.x) + cellWidth_ && y >= 0 && y < cellHeight_)) continue;
    if (!strip_->HasAlpha()) return true;
    const int64_t sx = int64_t{cellWidth_} * c.digit + static_cast<int64_t>(x) - c.x;
    const int64_t sy = static_cast<int64_t>(y);
    if (sx < 0 || sy < 0 || sx >= strip_->Width() || sy >= strip_->Height()) continue;
    // The pixel's alpha scaled by the opacity must exceed 64: alpha 128 at opacity 0.5 gives 64
    // and misses, 130 gives 65 and hits.
    if (static_cast<int32_t>((strip_->GetPixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) >> 24) * t2.opacity) > 64)
      return true;
  }
  return false;
}

void NumberDecor::DescribeConstruction(DecorConstruction& out) const {
  Surface::DescribeConstruction(out);
  // Writes the cell size as it was set, "Auto" included, not the pixels it led to, in the order of
  // the constructor's parameters.
  out.arguments.File("image", path_).Value("w", cellWidthValue_).Value("h", cellHeightValue_).Int("value", value_)
      .Int("digit", digits_).Flag("fill", fill_).Int("align", align_).Int("offset", offset_);
}
