#pragma once
// Shared helpers of the wipe shape files (not a public header).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/SineTable.h"
#include "graphics/effects/WipeRenderer.h"

namespace wipe_detail {

constexpr double kPi = 3.14159265358979323846;

// trunc toward zero, saturating well inside 64 bits (NaN gives 0), so that
// sums of a truncated value and a coordinate never overflow.
inline int64_t Tr(double x) {
  if (!(x == x)) return 0;
  if (x > 1e15) return static_cast<int64_t>(1e15);
  if (x < -1e15) return static_cast<int64_t>(-1e15);
  return static_cast<int64_t>(x);
}
inline int64_t Round(double x) { return Tr(std::floor(x + 0.5)); }
inline int64_t Hyp(int64_t a, int64_t b) {
  return Tr(std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b));
}
inline int64_t Isqrt(int64_t n) { return n <= 0 ? 0 : Tr(std::sqrt(static_cast<double>(n))); }
// The table entry of trunc(angle x factor) masked to 12 bits (0 when the
// step count does not fit 32 bits).
inline int TableIndex(double angle, double factor) {
  const double steps = std::trunc(angle * factor);
  if (!(steps >= -2147483648.0 && steps <= 2147483647.0)) return 0;
  return static_cast<int>(static_cast<int32_t>(steps) & 4095);
}
inline double TableSin(int index) { return SineTable::Entry(index); }
inline double TableCos(int index) { return SineTable::Entry(index + 1024); }
inline double Cot(double angle) {
  const int i = TableIndex(angle, SineTable::kStepsPerRadian);
  return TableCos(i) / TableSin(i);
}

}  // namespace wipe_detail

// The shapes and extents of the random and distorting family.
#define WIPE_SHAPE(name) void Wipe##name(WipeRenderer& r, WIPE_PARAMS)
#define WIPE_EXTENT(name) RectI Extent##name(int32_t W, int32_t H, double p)

WIPE_SHAPE(ShaveAll);
WIPE_SHAPE(ShaveDown);
WIPE_SHAPE(ShaveUp);
WIPE_SHAPE(ShaveLeft);
WIPE_SHAPE(ShaveRight);
WIPE_SHAPE(ShaveCircle);
WIPE_SHAPE(ShaveHole);
WIPE_SHAPE(DitherRegular);
WIPE_SHAPE(DitherRandom);
WIPE_SHAPE(TurnH);
WIPE_SHAPE(TurnV);
WIPE_SHAPE(ShakeHLine);
WIPE_SHAPE(ShakeVLine);
WIPE_SHAPE(ShakeRect);
WIPE_SHAPE(ScratchDown);
WIPE_SHAPE(ScratchUp);
WIPE_SHAPE(ScratchLeft);
WIPE_SHAPE(ScratchRight);
WIPE_SHAPE(FatH);
WIPE_SHAPE(FatV);
WIPE_SHAPE(SlimH);
WIPE_SHAPE(SlimV);
WIPE_SHAPE(Wave);
WIPE_SHAPE(WaveSmall);
WIPE_SHAPE(TensileLeft);
WIPE_SHAPE(TensileRight);
WIPE_SHAPE(TensileDown);
WIPE_SHAPE(TensileUp);
WIPE_SHAPE(Mosaic);
WIPE_SHAPE(SlashH);
WIPE_SHAPE(SlashV);

WIPE_EXTENT(TurnH);
WIPE_EXTENT(TurnV);
WIPE_EXTENT(ShakeHLine);
WIPE_EXTENT(ShakeVLine);
WIPE_EXTENT(ShakeRect);
WIPE_EXTENT(ScratchH);
WIPE_EXTENT(ScratchV);
WIPE_EXTENT(FatH);
WIPE_EXTENT(FatV);
WIPE_EXTENT(Whole);
WIPE_EXTENT(Wave);
WIPE_EXTENT(TensileLeft);
WIPE_EXTENT(TensileRight);
WIPE_EXTENT(TensileDown);
WIPE_EXTENT(TensileUp);
