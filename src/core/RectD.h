#pragma once
// Rectangle of doubles {left, top, right, bottom}; right and bottom exclusive.

struct RectD {
  double left = 0, top = 0, right = 0, bottom = 0;

  void SetEmpty() { left = top = right = bottom = 0; }
  // A NaN edge makes both comparisons false, so such a rectangle is not empty.
  bool IsEmpty() const { return top >= bottom || left >= right; }
};
