// The sample game's definition files that no sorvane-dev command reads,
// as the game loads them from the System pack beside the built program:
// the balloon paddings by shape name, with the "*" patterns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/Path.h"
#include "decors/balloon/BalloonNames.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

TEST(SampleDefinitions, BalloonPaddingsReadByShapeName) {
  const char* build = std::getenv("SORVANE_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  SetBaseDirectory(platform::EnginePathFromNative(std::string(build) + "/src/game") + "\\");
  platform::ClearRecordedBoxes();
  InitBalloonShapeNames();
  LoadBalloonPaddingDefinitions(Path("System/BalloonPadding.def"));
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  // The file's lines give left, right, top, bottom: "*" 12,12,10,10;
  // "*Rect" 10,10,8,8; "Cloud,Mist" 28,28,22,22; "Ellipse" 24,24,18,18.
  // Here as {left, top, right, bottom}.
  const struct {
    const char* shape;
    BalloonPadding padding;
  } cases[] = {
      {"Cloud", {28, 22, 28, 22}}, {"Mist", {28, 22, 28, 22}},   {"Ellipse", {24, 18, 24, 18}},
      {"PolyRect", {10, 8, 10, 8}}, {"Star", {12, 10, 12, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const int32_t kind = LookupBalloonShape(c.shape);
    ASSERT_NE(kind, 0);
    const BalloonPadding* p = FindBalloonPadding(kind);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, c.padding);
  }
  ClearBalloonPaddingDefinitions();
}

}  // namespace
