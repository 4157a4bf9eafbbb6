#pragma once
// The sine table every rotation reads: 5120 entries, entry i = sin(i * 2pi /
// 4096), so the cosine of step i is entry i + 1024. Angles snap to 1/4096 of
// a turn, toward zero.

#include <cstdint>

class SineTable {
 public:
  static constexpr int kSteps = 4096;
  static constexpr int kEntries = 5120;
  // 4096 / 2pi: radians to table steps.
  static constexpr double kStepsPerRadian = 651.8986469044033;

  // The table, built on first use (thread-safe).
  static const double* Entries();
  static double Entry(int index) { return Entries()[index]; }

  // trunc(angle * 4096 / 2pi) AND 4095. Angles whose step count does not fit
  // a 32-bit integer (and NaN) give step 0, as the classic conversion does.
  static int AngleIndex(double radians);
  // sin and cos of the angle through the table.
  static void Lookup(double radians, double& sine, double& cosine);
};
