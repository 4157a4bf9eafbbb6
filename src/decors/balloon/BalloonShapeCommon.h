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

// Catalogue II.
void BuildDumpling(BalloonState& b, const Box& x);
void BuildClay(BalloonState& b, const Box& x);
void BuildPotato(BalloonState& b, const Box& x);
void BuildDrop(BalloonState& b, const Box& x, int32_t kind);        // 55..58
void BuildThinkLobed(BalloonState& b, const Box& x, int32_t kind);  // 60..62
void BuildBall(BalloonState& b, const Box& x);
void BuildBale(BalloonState& b, const Box& x);
void BuildCocoon(BalloonState& b, const Box& x);
void BuildPolygon(BalloonState& b, const Box& x);
void BuildIce(BalloonState& b, const Box& x);
void BuildPool(BalloonState& b, const Box& x);
void BuildRock(BalloonState& b, const Box& x);
void BuildCloud(BalloonState& b, bool think);
void BuildLump(BalloonState& b, const Box& x);
void BuildWart(BalloonState& b, const Box& x);
void BuildRings(BalloonState& b, const Box& x, int32_t kind);  // 59, 82..85

// Catalogue III.
void BuildFlicker(BalloonState& b, const Box& x, int32_t kind);       // 19..22
void BuildRipple(BalloonState& b, const Box& x, int32_t kind);        // 23, 24
void BuildLack(BalloonState& b, const Box& x, int32_t kind);          // 29, 30
void BuildDent(BalloonState& b, const Box& x, int32_t kind);          // 31..34
void BuildNoiseEllipse(BalloonState& b, const Box& x, int32_t kind);  // 35..37, 45
void BuildNoiseRect(BalloonState& b, const Box& x, int32_t kind);     // 38, 39, 46
void BuildShockEllipse(BalloonState& b, const Box& x, int32_t kind);  // 40..42, 47
void BuildShockRect(BalloonState& b, const Box& x, int32_t kind);     // 43, 44, 48

// Catalogue IV.
void BuildBlockEllipse(BalloonState& b, const Box& x);
void BuildBlockRect(BalloonState& b, const Box& x);
void BuildJaggedCircle(BalloonState& b, const Box& x);
void BuildJaggedRect(BalloonState& b, const Box& x);
void BuildStepEllipse(BalloonState& b, const Box& x);
void BuildStepRect(BalloonState& b, const Box& x);
void BuildBumpEllipse(BalloonState& b, const Box& x, int32_t kind);  // 71, 72, 74, 76, 78, 80
void BuildBumpRect(BalloonState& b, const Box& x, int32_t kind);     // 73, 75, 77, 79, 81

}  // namespace balloon
