/*
 * Computes eased progress and translates between a curve's function, its name and its numeric
 * code. The function pointer is the curve's identity: the lookups scan one constant table and
 * compare pointer, name or code. The power curves share a few helpers, and t is not clamped.
 */
#include "core/EasingCurves.h"

#include <cmath>

namespace {
// Whole-number powers by multiplication.
double Power(double x, int n) {
  double r = 1;
  for (int i = 0; i < n; ++i) r *= x;
  return r;
}

double AccDec(double t, int n) {
  // With n = 2, t = 0.25 gives 0.5^2 / 2 = 0.125 and t = 0.75 gives 1 - 0.125 = 0.875. Both halves
  // reach 0.5 at the joint.
  return t <= 0.5 ? Power(2 * t, n) / 2 : 1 - Power(2 * (1 - t), n) / 2;
}

double DecAcc(double t, int n) {
  // With n = 2, t = 0.25 gives 0.375 and t = 0.75 gives 0.625. Each half keeps the base of the
  // power non-negative, so even and odd n bend the same way.
  return t <= 0.5 ? 0.5 - Power(1 - 2 * t, n) / 2 : (1 + Power(2 * t - 1, n)) / 2;
}
}  // namespace

double EaseLinear(double t) { return t; }
double EaseAccSin(double t) { return 1 - std::cos(t * M_PI / 2); }
double EaseAcc2(double t) { return Power(t, 2); }
double EaseAcc3(double t) { return Power(t, 3); }
double EaseAcc4(double t) { return Power(t, 4); }
double EaseAcc5(double t) { return Power(t, 5); }
double EaseDecSin(double t) { return std::sin(t * M_PI / 2); }
double EaseDec2(double t) { return 1 - Power(1 - t, 2); }
double EaseDec3(double t) { return 1 - Power(1 - t, 3); }
double EaseDec4(double t) { return 1 - Power(1 - t, 4); }
double EaseDec5(double t) { return 1 - Power(1 - t, 5); }
double EaseAccSig(double t) { return (1 - std::cos(t * M_PI)) / 2; }
double EaseAccDec2(double t) { return AccDec(t, 2); }
double EaseAccDec3(double t) { return AccDec(t, 3); }
double EaseAccDec4(double t) { return AccDec(t, 4); }
double EaseAccDec5(double t) { return AccDec(t, 5); }
double EaseDecSig(double t) { return t <= 0.5 ? std::sin(t * M_PI) / 2 : 1 - std::sin(t * M_PI) / 2; }
double EaseDecAcc2(double t) { return DecAcc(t, 2); }
double EaseDecAcc3(double t) { return DecAcc(t, 3); }
double EaseDecAcc4(double t) { return DecAcc(t, 4); }
double EaseDecAcc5(double t) { return DecAcc(t, 5); }

namespace {
// The bound must match the number of rows: a spare row would hold a null name, which
// EasingFromName would compare against.
const EasingCurveInfo kCurves[kEasingCurveCount] = {
    {"Linear", 100, EaseLinear},    {"AccSin", 200, EaseAccSin},   {"Acc2", 201, EaseAcc2},
    {"Acc3", 202, EaseAcc3},        {"Acc4", 203, EaseAcc4},       {"Acc5", 204, EaseAcc5},
    {"DecSin", 300, EaseDecSin},    {"Dec2", 301, EaseDec2},       {"Dec3", 302, EaseDec3},
    {"Dec4", 303, EaseDec4},        {"Dec5", 304, EaseDec5},       {"AccSig", 400, EaseAccSig},
    {"AccDec2", 401, EaseAccDec2},  {"AccDec3", 402, EaseAccDec3}, {"AccDec4", 403, EaseAccDec4},
    {"AccDec5", 404, EaseAccDec5},  {"DecSig", 500, EaseDecSig},   {"DecAcc2", 501, EaseDecAcc2},
    {"DecAcc3", 502, EaseDecAcc3},  {"DecAcc4", 503, EaseDecAcc4}, {"DecAcc5", 504, EaseDecAcc5},
};
}  // namespace

const EasingCurveInfo* EasingCurveTable() { return kCurves; }

std::string EasingName(EasingFunction curve) {
  if (!curve) return "Linear";
  for (const EasingCurveInfo& c : kCurves)
    if (c.function == curve) return c.name;
  return std::string();
}

uint32_t EasingCode(EasingFunction curve) {
  // Null gives 0, not Linear's 100, yet EasingFromCode turns both back into EaseLinear.
  if (!curve) return 0;
  for (const EasingCurveInfo& c : kCurves)
    if (c.function == curve) return c.code;
  return 0;
}

EasingFunction EasingFromCode(uint32_t code) {
  for (const EasingCurveInfo& c : kCurves)
    if (c.code == code) return c.function;
  return EaseLinear;
}

EasingFunction EasingFromName(const std::string& name) {
  for (const EasingCurveInfo& c : kCurves)
    if (name == c.name) return c.function;
  // Null lets the caller detect an unknown name, which EasingFromCode does not offer.
  return nullptr;
}
