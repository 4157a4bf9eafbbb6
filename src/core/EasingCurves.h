#pragma once
// The 21 easing curves: functions from progress t (0..1) to eased progress,
// 0 at t = 0 and 1 at t = 1. Scripts name them ("Linear", "AccSin", "Acc2",
// ..., "DecAcc5"); saved games store their numeric codes.

#include <cstdint>
#include <string>

using EasingFunction = double (*)(double t);

double EaseLinear(double t);   // 100
double EaseAccSin(double t);   // 200: 1 - cos(t pi/2)
double EaseAcc2(double t);     // 201: t^2
double EaseAcc3(double t);     // 202
double EaseAcc4(double t);     // 203
double EaseAcc5(double t);     // 204
double EaseDecSin(double t);   // 300: sin(t pi/2)
double EaseDec2(double t);     // 301: 1 - (1 - t)^2
double EaseDec3(double t);     // 302
double EaseDec4(double t);     // 303
double EaseDec5(double t);     // 304
double EaseAccSig(double t);   // 400: (1 - cos(t pi)) / 2
double EaseAccDec2(double t);  // 401: slow at both ends, halves joined at 0.5
double EaseAccDec3(double t);  // 402
double EaseAccDec4(double t);  // 403
double EaseAccDec5(double t);  // 404
double EaseDecSig(double t);   // 500: fast at both ends, slow in the middle
double EaseDecAcc2(double t);  // 501
double EaseDecAcc3(double t);  // 502
double EaseDecAcc4(double t);  // 503
double EaseDecAcc5(double t);  // 504

struct EasingCurveInfo {
  const char* name;
  uint32_t code;
  EasingFunction function;
};

// The 21 curves in table order.
const EasingCurveInfo* EasingCurveTable();
constexpr int kEasingCurveCount = 21;

// "Linear" for no curve; "" for a function that is not a curve of the table.
std::string EasingName(EasingFunction curve);
// 0 for no curve or an unknown function.
uint32_t EasingCode(EasingFunction curve);
// "Linear" for 0 and every unknown code.
EasingFunction EasingFromCode(uint32_t code);
// The curve of that exact name, or null when there is none.
EasingFunction EasingFromName(const std::string& name);
