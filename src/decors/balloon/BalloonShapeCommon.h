#pragma once
// What the shape builders of the catalogue share (inside the balloon code
// only).
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "decors/balloon/BalloonShape.h"
#include "script/values/CommandValue.h"

namespace balloon {

constexpr double kPi = 3.14159265358979323846;

// The builder box and the values derived from it (doubled units).
struct Box {
  int32_t l, t, wb, hb;
  int32_t hx, hy, cx, cy;  // hx = Wb / 2, hy = Hb / 2, cx = L + hx, cy = T + hy
  int32_t n;               // trunc(hypot(Wb, Hb))
};
Box MakeBox(int32_t l, int32_t t, int32_t wb, int32_t hb);

// Conversion toward zero, saturated to the int range (a NaN gives 0).
int32_t Trunc(double v);

// The tail angle when the tail is on; else one draw modulo 360.
int32_t TurnAngle(BalloonState& b);

// Binds the shape's parameters (nothing without a shape value).
void BindShape(const BalloonState& b, std::initializer_list<BindEntry> entries);

// Catalogue I.
void BuildNone(BalloonState& b);
void BuildEllipse(BalloonState& b, const Box& x);
void BuildRectangle(BalloonState& b, const Box& x);
void BuildRoundRect(BalloonState& b, const Box& x);
void BuildOctagon(BalloonState& b, const Box& x);
void BuildPentagon(BalloonState& b, const Box& x);
void BuildAngleRect(BalloonState& b, const Box& x);
void BuildStrainRect(BalloonState& b, const Box& x);
void BuildEmerald(BalloonState& b, const Box& x);
void BuildPolyRect(BalloonState& b, const Box& x);
void BuildExplode(BalloonState& b, const Box& x, int32_t scale);
void BuildStrike(BalloonState& b, const Box& x, int32_t scale);
void BuildStar(BalloonState& b, int32_t scale, bool fat);
void BuildPunch(BalloonState& b, int32_t scale);
void BuildSplashEllipse(BalloonState& b, const Box& x);

}  // namespace balloon
