#include "core/SineTable.h"

#include <cmath>

namespace {
struct Table {
  double entries[SineTable::kEntries];
  Table() {
    for (int i = 0; i < SineTable::kEntries; ++i) {
      entries[i] = std::sin(static_cast<double>(i) * (2.0 * M_PI / SineTable::kSteps));
    }
  }
};
}  // namespace

const double* SineTable::Entries() {
  static const Table table;
  return table.entries;
}

int SineTable::AngleIndex(double radians) {
  double steps = std::trunc(radians * kStepsPerRadian);
  // Out of range of a 32-bit integer (or NaN): the truncating conversion
  // gives 0x80000000, whose low twelve bits are 0.
  if (!(steps >= -2147483648.0 && steps <= 2147483647.0)) return 0;
  return static_cast<int32_t>(steps) & (kSteps - 1);
}

void SineTable::Lookup(double radians, double& sine, double& cosine) {
  const double* t = Entries();
  int i = AngleIndex(radians);
  sine = t[i];
  cosine = t[i + 1024];
}
