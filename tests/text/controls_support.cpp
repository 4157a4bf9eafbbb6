// The control tests' helpers (a headless stage running scripts, the
// player's input) are compiled in here as well; they live with the
// decor tests.
#include "decor/scriptable_support.cpp"
#include "decor/control_support.cpp"
