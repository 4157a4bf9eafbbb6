#pragma once
// The outline of a speech balloon: the fields region construction and
// drawing share, BuildBalloonRegion (the frame every shape kind uses: working
// size, doubled coordinates, tails, thought bubbles, bounds) and
// DrawBalloonOutline (body, rims, the radial kinds 86..92).
//
// Builders work at twice the pixel resolution: a builder point (X, Y) is the
// pixel point (X / 2, Y / 2). The work region is in doubled coordinates, the
// final region in pixels.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/MersenneTwister.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Rect.h"
#include "graphics/region/Region.h"

class CommandValue;

struct BalloonState {
  const CommandValue* shape = nullptr;  // the shape's parameters (null: none)
  int32_t kind = 0;                     // 1..92 (0: unknown name)
  int32_t rimStyle = 1;                 // 1 None, 2 Vivide, 3 Fade, 4 Shadow
  int32_t width = 0;                    // region size W x H (the working size while a builder runs)
  int32_t height = 0;
  int32_t drawPassKind = 1;             // 2 for kinds 86..92
  bool tailOn = false;
  int32_t tailAngle = 0;                // degrees, counter-clockwise on screen
  int32_t margin = 18;
  int32_t ownerMode = 0;                // 100 uses the margin 16
  uint32_t bodyColor = 0xFFFFFFFF;
  uint32_t rimColor = 0xFF000000;
  std::optional<Region> workRegion;         // doubled coordinates
  std::optional<Region> finalRegion;         // pixels
  RectI bounds;
  MersenneTwister random;
  PixelBuffer picture;                  // W x H, created by the balloon's render

  // Test hook: generator draws taken since the last BuildBalloonRegion began,
  // and by the last DrawBalloonOutline.
  int32_t buildDraws = 0;
  int32_t drawDraws = 0;
  bool inDraw = false;
  // Test hook: the point count of the last outline polygon a builder made.
  size_t polygonPoints = 0;

  // One draw of the generator (0 .. 2^31 - 1).
  int32_t Next() {
    ++(inDraw ? drawDraws : buildDraws);
    return random.Next();
  }
  // One draw modulo k (0 when k is 0: a remainder by 0 gives 0, the draw
  // still taken).
  int32_t Below(int32_t k) {
    const int32_t r = Next();
    return k == 0 ? 0 : r % k;
  }
};

// The margin the builders use: 16 when the owner mode is 100, else margin.
int32_t BalloonMargin(const BalloonState& b);

void BuildBalloonRegion(BalloonState& b);
void DeleteBalloonRegions(BalloonState& b);
void DrawBalloonOutline(BalloonState& b);

// The helpers of the shape builders (doubled coordinates unless said).
void CreateBalloonPolygonRegion(BalloonState& b, const PointI* points, size_t count);
void CreateBalloonPolygonRegion(BalloonState& b, const std::vector<PointI>& points);
// (x, y) in pixels: the tail's base point.
void AddBalloonTail(BalloonState& b, double x, double y);
// 1 elliptic, 2 rectangular; any other mode is a fatal internal error (20012/440).
void PlaceBalloonTail(BalloonState& b, int32_t mode);
void PlaceTailOnRect(BalloonState& b, const RectI& rect);
void PlaceVertexTail(BalloonState& b, const std::vector<PointI>& points, double cx, double cy, int32_t wb, int32_t hb);
void PlacePolygonTail(BalloonState& b, const PointI* points, size_t n, int32_t steps, double cx, double cy, int32_t wb,
                      int32_t hb);
void AddThoughtBubbles(BalloonState& b, double x, double y);
void PlaceThoughtBubbles(BalloonState& b, int32_t mode);

// The shape builder of kinds 1..85 (the catalogue); false for a kind that
// has none.
bool BuildBalloonShape(BalloonState& b, int32_t l, int32_t t, int32_t wb, int32_t hb, int32_t scale);
