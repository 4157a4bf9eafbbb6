/*
 * Paints a picture's bitmap blurred, or warped over a grid of points, with an amount that follows
 * a tween. The shared frame advances the progress in Update and marks the decor dirty when
 * GetValue gives a new value; the drawing methods later read the same progress, so they compute
 * nothing until a paint asks for it. Blur keeps its last blurred copy and the warp its last mesh,
 * and both rebuild when their inputs differ. Begin has to run before drawing: it fixes the blur's
 * margins and loads the two maps that the warp blends. Map text is parsed strictly, and a fault
 * ends in a report instead of a partial map.
 */
#include "commands/ImageEffects.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/Error.h"
#include "core/File.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/TextScanner.h"
#include "decor/Decor.h"
#include "graphics/effects/Blur.h"
#include "graphics/kernels/Draw.h"
#include "script/vm/compiler/CompilerErrors.h"

// ---- The shared frame. ----

CommandImageEffect::CommandImageEffect(uint32_t time, double begin, double end, EasingFunction curve)
    : begin_(begin), end_(end), progress_(time, curve, 1) {}

// The copy keeps target_ and last_, so it refers to the same decor, through a plain pointer, until
// its own Begin or Apply replaces it.
CommandImageEffect::CommandImageEffect(const CommandImageEffect& other)
    : ImageEffectOperation(other),
      begin_(other.begin_),
      end_(other.end_),
      progress_(other.progress_),
      target_(other.target_),
      last_(other.last_) {}

// A negative ms counts as no time. The value is compared exactly with the one last reported, so a
// step that leaves it unchanged costs no repaint. GetValue is virtual: the warp compares its bare
// progress fraction here, the blur its value between begin_ and end_.
void CommandImageEffect::Update(DecorObject& target, int32_t ms) {
  progress_.Advance(static_cast<uint32_t>(ms < 0 ? 0 : ms));
  const double v = GetValue();
  if (v != last_) {
    if (Decor* d = DecorOf(target)) d->Invalidate();
    last_ = v;
  }
}

// The release goes through the virtual ReleaseResources, so a blur drops its copy here, and
// target_ is cleared before the base class gets the call.
void CommandImageEffect::Apply(DecorObject& target) {
  ReleaseResources();
  target_ = nullptr;
  ImageEffectOperation::Apply(target);
}

void CommandImageEffect::GetImageRect(const PixelBuffer* image, RectI* out) const {
  if (image == nullptr) {
    *out = RectI();
    return;
  }
  int32_t w = 0, h = 0;
  image->GetSize(w, h);
  GetContentRect(w, h, out);
}

// ---- Blur. ----

BlurOperation::BlurOperation(uint32_t time, int32_t kind, bool overflow, int32_t wBegin, int32_t hBegin,
                             int32_t wEnd, int32_t hEnd, double begin, double end, EasingFunction curve)
    : CommandImageEffect(time, begin, end, curve),
      kind_(kind),
      overflow_(overflow),
      wBegin_(wBegin),
      hBegin_(hBegin),
      wEnd_(wEnd),
      hEnd_(hEnd) {
  // The test is written as "not inside" so that a NaN, for which each comparison is false, is
  // refused as well.
  if (!(begin >= 0.0 && begin <= 1.0 && end >= 0.0 && end <= 1.0)) ReportInternalError(kSourceImageBlur, 25);
}

// The copy starts without the blurred picture; it blurs again when drawn.
BlurOperation::BlurOperation(const BlurOperation& other)
    : CommandImageEffect(other),
      kind_(other.kind_),
      overflow_(other.overflow_),
      wBegin_(other.wBegin_),
      hBegin_(other.hBegin_),
      wEnd_(other.wEnd_),
      hEnd_(other.hEnd_),
      maxW_(other.maxW_),
      maxH_(other.maxH_) {}

// Fixes the overflow margins for the whole run from the larger of the two radii. With wBegin_ 2
// and wEnd_ 10, maxW_ is 10 from the start, so the blurred copy keeps one size while the radius
// changes. Without overflow both margins are 0.
bool BlurOperation::Begin(DecorObject& target) {
  target_ = DecorOf(target);
  // Begin marks the decor dirty itself, so the begin value counts as already reported and the next
  // Update does not repeat the mark for it.
  last_ = begin_;
  maxW_ = overflow_ ? std::max(0, std::max(wBegin_, wEnd_)) : 0;
  maxH_ = overflow_ ? std::max(0, std::max(hBegin_, hEnd_)) : 0;
  if (target_ != nullptr) target_->Invalidate();
  return true;
}

// The key goes together with the buffer. A default key has radii of -1, which Draw's non-negative
// radii cannot match, so the next blurred draw computes the copy afresh.
void BlurOperation::ReleaseResources() {
  result_.Release();
  key_ = CacheKey();
}

void BlurOperation::GetContentRect(int32_t width, int32_t height, RectI* out) const {
  *out = RectI(0, 0, width, height);
  if (!overflow_) return;
  // The rectangle grows by the present radius, not by the full margin. Begin keeps maxW_ at 0 or
  // more, which std::clamp needs for a valid range; before Begin it is 0 and nothing is added.
  const int32_t rw = std::clamp(progress_.InterpolateInt(wBegin_, wEnd_), 0, maxW_);
  const int32_t rh = std::clamp(progress_.InterpolateInt(hBegin_, hEnd_), 0, maxH_);
  InflateRect(*out, rw, rh);
}

void BlurOperation::Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t, const RectI* source,
                         const RectI* clip, int32_t blend, uint8_t sampling, uint32_t colour) {
  int32_t rw = std::max(0, progress_.InterpolateInt(wBegin_, wEnd_));
  int32_t rh = std::max(0, progress_.InterpolateInt(hBegin_, hEnd_));
  if (overflow_) {
    rw = std::min(rw, maxW_);
    rh = std::min(rh, maxH_);
  }
  // With both radii 0 the bitmap is drawn directly and the cached copy is left as it was.
  if ((rw == 0 && rh == 0) || !bitmap.IsCreated()) {
    DrawImage(target, bitmap, t, source, clip, blend, sampling, 0, 0, colour);
    return;
  }
  // The key holds what can change between draws: the picture, the two radii and the source
  // rectangle. A further input to the blur that can vary between draws must be added here, or a
  // stale copy would be shown.
  CacheKey key;
  key.image = bitmap.Identity();
  key.rw = rw;
  key.rh = rh;
  key.hasSource = source != nullptr;
  if (source != nullptr) key.source = *source;
  if (!(key == key_) || !result_.IsCreated()) {
    // The old key is dropped before the rebuild, so an early return below cannot leave a key that
    // matches a buffer it does not describe.
    key_ = CacheKey();
    RectI s = bitmap.Bounds();
    if (source != nullptr && !IntersectRect(s, *source, bitmap.Bounds())) return;
    // The margin is added on both sides: a source 100 wide with maxW_ 10 needs 120. The sum is
    // made in 64 bits, and the limit is tested before the narrowing casts.
    const int64_t w = s.Width() + 2 * static_cast<int64_t>(maxW_);
    const int64_t h = s.Height() + 2 * static_cast<int64_t>(maxH_);
    if (w > INT32_MAX / 4 || h > INT32_MAX / 4 ||
        result_.Create(static_cast<int32_t>(w), static_cast<int32_t>(h)) != PixelBuffer::kCreateOk) {
      // No room for the blurred copy: the picture is drawn as it is.
      result_.Release();
      DrawImage(target, bitmap, t, source, clip, blend, sampling, 0, 0, colour);
      return;
    }
    result_.Fill(0);
    // With overflow the margin starts out transparent, so the copy needs alpha even when the
    // bitmap has none.
    result_.SetHasAlpha(overflow_ || bitmap.HasAlpha());
    // A kind outside 1 to 3 falls back to 1.
    BlurImage(static_cast<BlurType>(kind_ < 1 || kind_ > 3 ? 1 : kind_), result_, maxW_, maxH_, bitmap, &s, rw, rh,
              overflow_ ? 1 : 0);
    // Stored last, once the copy is complete, so a match means a finished blur of these inputs.
    key_ = key;
    ++blurCount_;
  }
  // The picture starts maxW_, maxH_ inside the copy, so a margin of 10 is taken back by a shift of
  // -10. The source rectangle was already cut out when blurring, which is why none is passed on
  // below.
  Transform2D placed = t;
  if (maxW_ != 0 || maxH_ != 0) {
    Transform2D shift;
    shift.SetTranslation(-maxW_, -maxH_);
    placed.Compose(shift);
  }
  DrawImage(target, result_, placed, nullptr, clip, blend, sampling, 0, 0, colour);
}

// A plain colour is filled without blur or margin; the radii play no part.
void BlurOperation::Fill(PixelBuffer& target, uint32_t colour, const Transform2D& t, int32_t width, int32_t height,
                         const RectI* clip, int32_t blend) {
  FillRectMode(target, colour, t, width, height, clip, blend);
}

// ---- Map files. ----

namespace {

// The operator table is filled on the first call and shared by later parses.
const OperatorTable& MapSymbols() {
  static OperatorTable table;
  static bool ready = false;
  if (!ready) {
    table.RegisterDefaults();
    ready = true;
  }
  return table;
}

// The line is a fixed number that tells which check failed, not a position in the map text.
[[noreturn]] void MapSyntax(int line) { ReportCompilerSyntaxError(kSourceMapTransform, line); }
[[noreturn]] void MapFailure() { ReportCompilerScriptError(kSourceMapTransform, 331); }

void ExpectMapSymbol(FreeFormScanner& scanner, const char* symbol, int line) {
  std::string t;
  if (scanner.Peek(t) != kTokenSymbol || t != symbol) MapSyntax(line);
  scanner.Skip();
}

// Reads an optional sign, which is a token of its own, and then decimal digits.
int32_t ReadMapInteger(FreeFormScanner& scanner) {
  std::string t;
  bool negative = false;
  if (scanner.Peek(t) == kTokenSymbol && (t == "-" || t == "+")) {
    negative = t == "-";
    scanner.Skip();
  }
  if (scanner.ReadToken(t) != kTokenInteger) MapFailure();
  int64_t value = 0;
  for (char c : t) {
    if (c < '0' || c > '9') MapFailure();
    value = value * 10 + (c - '0');
    // Testing inside the loop keeps a long run of digits from overflowing the 64-bit value. One
    // more than INT32_MAX is let through here so that -2147483648 can be read; the range test
    // after the sign refuses +2147483648.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) MapFailure();
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) MapFailure();
  return static_cast<int32_t>(value);
}

}  // namespace

// Accepts text such as "map 2,2{(0,0)(5,0)(0,3)(5,3)}": the columns, the rows, then columns times
// rows pairs, row after row, with nothing between the pairs. A missing pair fails at "(", a
// surplus one at the closing "}", and text after that at the end test.
void ParseWarpMap(const std::string& text, WarpMap& out) {
  out = WarpMap();
  FreeFormScanner scanner(text, true);
  scanner.SetOperatorTable(MapSymbols());
  std::string t;
  if (scanner.ReadToken(t) != kTokenIdentifier || t != "map") MapSyntax(288);
  const int32_t columns = ReadMapInteger(scanner);
  ExpectMapSymbol(scanner, ",", 291);
  const int32_t rows = ReadMapInteger(scanner);
  // Two points per axis are the least that enclose a cell, and BuildMesh divides by columns - 1
  // and rows - 1.
  if (columns <= 1 || rows <= 1) MapSyntax(296);
  out.columns = columns;
  out.rows = rows;
  ExpectMapSymbol(scanner, "{", 309);
  // The header's count is not trusted for memory: entries are kept as they
  // are read, and a text that ends early is a fault at the missing "(".
  const int64_t count = static_cast<int64_t>(columns) * rows;
  for (int64_t i = 0; i < count; ++i) {
    ExpectMapSymbol(scanner, "(", 315);
    PointI p;
    p.x = ReadMapInteger(scanner);
    ExpectMapSymbol(scanner, ",", 318);
    p.y = ReadMapInteger(scanner);
    ExpectMapSymbol(scanner, ")", 321);
    out.entries.push_back(p);
  }
  ExpectMapSymbol(scanner, "}", 324);
  if (!scanner.IsAtEnd()) MapSyntax(326);
}

// ---- MapTransform. ----

MapTransformOperation::MapTransformOperation(const Path& begin, const Path& end, uint32_t time,
                                             EasingFunction curve)
    : CommandImageEffect(time, 0.0, 1.0, curve), beginPath_(begin), endPath_(end) {}

// The maps and the mesh start empty, so a copy paints nothing until its Begin has loaded them.
MapTransformOperation::MapTransformOperation(const MapTransformOperation& other)
    : CommandImageEffect(other), beginPath_(other.beginPath_), endPath_(other.endPath_) {}

void MapTransformOperation::LoadMap(const Path& path, WarpMap& out) {
  File file;
  if (int32_t r = file.OpenRead(path, true)) ShowLoadErrorAndExit(kSourceMapTransform, 280, static_cast<uint32_t>(r));
  // The text is built with its explicit size, so the file data needs no terminating zero.
  const std::string text(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
  ParseWarpMap(text, out);
}

bool MapTransformOperation::Begin(DecorObject& target) {
  NodeOperation::Apply(target);
  target_ = DecorOf(target);
  // A last_ of -1 differs from the starting fraction of 0, so the zero-time Update below marks the
  // decor dirty. meshValue_ is reset too because the mesh cache is keyed by value and size and
  // would not notice newly loaded maps.
  last_ = -1.0;
  meshValue_ = -1.0;
  LoadMap(beginPath_, beginMap_);
  LoadMap(endPath_, endMap_);
  // BuildMesh pairs the entries of the two maps by index, so their grids must have the same shape.
  if (endMap_.columns != beginMap_.columns || endMap_.rows != beginMap_.rows) MapSyntax(305);
  Update(target, 0);
  return true;
}

// Blends the two maps at the current value and adds each displacement to its point on an even grid
// over the given size. For width 100 and 3 columns the middle point lies at 50; with displacements
// 0 and 10 at value 0.5 it becomes 55. One mesh is cached, so asking for a different size rebuilds
// it.
void MapTransformOperation::BuildMesh(int32_t width, int32_t height) const {
  const double v = GetValue();
  if (v == meshValue_ && width == meshW_ && height == meshH_) return;
  meshValue_ = v;
  meshW_ = width;
  meshH_ = height;
  mesh_.clear();
  meshBounds_ = RectI();
  const int32_t columns = beginMap_.columns, rows = beginMap_.rows;
  if (columns < 2 || rows < 2 || beginMap_.entries.size() != endMap_.entries.size()) return;
  bool first = true;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      const size_t k = static_cast<size_t>(r) * columns + c;
      const PointI& b = beginMap_.entries[k];
      const PointI& e = endMap_.entries[k];
      const int64_t gx = static_cast<int64_t>(c) * width / (columns - 1);
      const int64_t gy = static_cast<int64_t>(r) * height / (rows - 1);
      PointI p;
      p.x = static_cast<int32_t>(std::trunc((static_cast<double>(e.x) - b.x) * v + b.x + gx));
      p.y = static_cast<int32_t>(std::trunc((static_cast<double>(e.y) - b.y) * v + b.y + gy));
      mesh_.push_back(p);
      // A point counts as a cell one pixel wide and high, so the exclusive right and bottom edges
      // of the bounds still take in the outermost points.
      const RectI cell(p.x, p.y, p.x + 1, p.y + 1);
      if (first) {
        meshBounds_ = cell;
        first = false;
      } else {
        meshBounds_.left = std::min(meshBounds_.left, cell.left);
        meshBounds_.top = std::min(meshBounds_.top, cell.top);
        meshBounds_.right = std::max(meshBounds_.right, cell.right);
        meshBounds_.bottom = std::max(meshBounds_.bottom, cell.bottom);
      }
    }
  }
}

// The reference is to the cached mesh, whose contents change when a later call builds for another
// size or value.
const std::vector<PointI>& MapTransformOperation::MeshFor(int32_t width, int32_t height) const {
  BuildMesh(width, height);
  return mesh_;
}

void MapTransformOperation::GetContentRect(int32_t width, int32_t height, RectI* out) const {
  BuildMesh(width, height);
  *out = meshBounds_;
}

// Paints the mesh cell by cell: with a bitmap as textured quadrilaterals, without one as
// quadrilaterals of the colour. The opacity of t is applied here to bitmaps only, so Fill has to
// put it into the colour beforehand.
void MapTransformOperation::DrawCells(PixelBuffer& target, const PixelBuffer* bitmap, const Transform2D& t,
                                      const RectI& source, const RectI* clip, int32_t blend, uint8_t sampling,
                                      uint32_t colour) {
  const int32_t sw = source.Width(), sh = source.Height();
  BuildMesh(sw, sh);
  const int32_t columns = beginMap_.columns, rows = beginMap_.rows;
  if (mesh_.size() != static_cast<size_t>(columns) * static_cast<size_t>(rows) || columns < 2 || rows < 2) return;
  const int32_t opacity = static_cast<int32_t>(t.opacity * 255.0);
  auto corner = [&](int32_t c, int32_t r) {
    const PointI& p = mesh_[static_cast<size_t>(r) * columns + c];
    double x = p.x, y = p.y;
    t.MapPoint(x, y);
    return PointI{ToFixed16(x), ToFixed16(y)};
  };
  // Multiplying before dividing spreads the remainder over the cells: size 100 with 4 points gives
  // 0, 33, 66 and 100.
  auto grid = [](int32_t i, int32_t size, int32_t count) {
    return static_cast<int32_t>(static_cast<int64_t>(i) * size / (count - 1));
  };
  for (int32_t r = 0; r + 1 < rows; ++r) {
    for (int32_t c = 0; c + 1 < columns; ++c) {
      // The corners run top left, top right, bottom right, bottom left; the texture corners t0 to
      // t3 must keep the same order.
      const PointI c0 = corner(c, r), c1 = corner(c + 1, r), c2 = corner(c + 1, r + 1), c3 = corner(c, r + 1);
      if (bitmap == nullptr) {
        FillPolygonBlend(target, c0, c1, c2, c3, clip, colour, blend);
        continue;
      }
      // The far texel is inclusive, hence the -1: a source 100 wide with 3 columns gives 0 to 49
      // and 50 to 99.
      const int32_t x0 = source.left + grid(c, sw, columns), x1 = source.left + grid(c + 1, sw, columns) - 1;
      const int32_t y0 = source.top + grid(r, sh, rows), y1 = source.top + grid(r + 1, sh, rows) - 1;
      const PointI t0{x0 * 65536, y0 * 65536}, t1{x1 * 65536, y0 * 65536}, t2{x1 * 65536, y1 * 65536},
          t3{x0 * 65536, y1 * 65536};
      if (sampling != 0) {
        DrawPolygonImage(target, c0, c1, c2, c3, clip, *bitmap, t0, t1, t2, t3, opacity, blend);
      } else {
        DrawPolygonImageBlend(target, c0, c1, c2, c3, clip, *bitmap, t0, t1, t2, t3, opacity, blend);
      }
    }
  }
}

void MapTransformOperation::Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t,
                                 const RectI* source, const RectI* clip, int32_t blend, uint8_t sampling,
                                 uint32_t colour) {
  // Having neither a bitmap nor a source rectangle is reported as an internal error; a missing
  // bitmap with a source just draws nothing.
  if (!bitmap.IsCreated() && source == nullptr) ReportInternalError(kSourceMapTransform, 194);
  if (!bitmap.IsCreated()) return;
  // The mesh is laid over the visible part of the source, not over the whole bitmap, so the grid
  // spacing follows s.
  RectI s = bitmap.Bounds();
  if (source != nullptr && !IntersectRect(s, *source, bitmap.Bounds())) return;
  // Texel coordinates in 16.16 must fit.
  if (s.right > 32767 || s.bottom > 32767) return;
  DrawCells(target, &bitmap, t, s, clip, blend, sampling, colour);
}

void MapTransformOperation::Fill(PixelBuffer& target, uint32_t colour, const Transform2D& t, int32_t width,
                                 int32_t height, const RectI* clip, int32_t blend) {
  Transform2D faded = t;
  // Folds the opacity into the colour's alpha: alpha 200 at opacity 0.5 becomes 100. The clamp
  // keeps the result within a byte before it is shifted back into place.
  const uint32_t alpha = static_cast<uint32_t>(std::clamp((colour >> 24) * t.opacity, 0.0, 255.0));
  DrawCells(target, nullptr, faded, RectI(0, 0, width, height), clip, blend, 0, (colour & 0xFFFFFFu) | (alpha << 24));
}
