// The 3D decor query functions, called through their registry from a 3D
// decor on a headless tree.

#include <gtest/gtest.h>

#include "render3d/DecorFunctions3D.h"
#include "render3d/Operations3D.h"
#include "render3d_stage_support.h"

namespace {

class DecorFunctions3DTest : public Stage3DTest {
 protected:
  // Invokes the function with one string argument, as a script would, with the given decor as the
  // caller. The result starts empty, and an unknown name leaves it so.
  Variant Call(Decor* from, const std::string& name, const std::string& path) {
    Variant result;
    DecorFunctions3D().Invoke(result, from, CallRecord{name, {MakeStringValue(path)}});
    return result;
  }
};

TEST_F(DecorFunctions3DTest, AnswersFromTheCallingDecor) {
  Node3D* self = Add("self", new Node3D());
  // Added below self, so the path "other" is found relative to the caller.
  Node3D* other = Add("self/other", new Node3D());
  other->SetPosition(Vector3(10, 20, 30));
  // The two overloads set separate values: this one sets the 2D placement and leaves the 3D
  // position alone.
  other->SetPosition(4.0, 5.0);
  // The 2D placement, not the 3D position; no 2D size.
  EXPECT_EQ(Call(self, "GetDecorX", "other").NumberValue(), 4.0);
  EXPECT_EQ(Call(self, "GetDecorY", "other").NumberValue(), 5.0);
  EXPECT_EQ(Call(self, "GetDecorW", "other").IntValue(), 0);
  EXPECT_EQ(Call(self, "GetDecorH", "other").IntValue(), 0);
  EXPECT_EQ(Call(self, "GetDecorX", "missing").NumberValue(), 0.0);
  EXPECT_TRUE(Call(self, "IsExistDecor", "oth*").BoolValue());
  EXPECT_FALSE(Call(self, "IsExistDecor", "missing").BoolValue());
  // Opacity unscaled: an opaque decor gives the percent 1.
  const Variant opaque = Call(self, "GetDecorOpaque", "other");
  EXPECT_EQ(opaque.Kind(), TypeKind::Percent);
  EXPECT_EQ(opaque.NumberValue(), 1.0);
  other->SetOpacity(0.25);
  EXPECT_EQ(Call(self, "GetDecorOpaque", "other").NumberValue(), 0.25);
  EXPECT_EQ(Call(self, "GetRestActionTime", "nothing*").IntValue(), 0);
  Move3DOperation move(300, MakeIntValue(1), MakeIntValue(1), MakeIntValue(1), false, nullptr);
  other->ApplyOperation(move);
  // No time has passed since the move was applied, so its whole 300 is left.
  EXPECT_EQ(Call(self, "GetRestActionTime", "other").IntValue(), 300);
  // Unknown names give the empty value.
  EXPECT_EQ(Call(self, "NoSuchFunction", "other").Kind(), 0);
  // Starts as true so that the false below must have been written by the call.
  bool side = true;
  EXPECT_TRUE(DecorFunctions3D().HasSideEffect("GetDecorX", side));
  EXPECT_FALSE(side);
}

// Unlike GetDecorX, which answers 0 for a missing decor, the global position raises an internal
// error, with a separate line for each axis.
TEST_F(DecorFunctions3DTest, GlobalPositionOfAMissingDecorStops) {
  Node3D* self = Add("self", new Node3D());
  ExpectInternalError([&] { Call(self, "GetDecorGlobalX", "missing"); }, kSourceObject3D, 160);
  ExpectInternalError([&] { Call(self, "GetDecorGlobalY", "missing"); }, kSourceObject3D, 184);
}

TEST_F(DecorFunctions3DTest, RegistryHoldsTheNineNamesOnce) {
  // Registering twice must not add the names again. The comparison covers their order too, which
  // is alphabetical.
  RegisterDecorFunctions3D();
  RegisterDecorFunctions3D();
  EXPECT_EQ(DecorFunctions3D().Names(),
            (std::vector<std::string>{"GetDecorGlobalX", "GetDecorGlobalY", "GetDecorH", "GetDecorOpaque", "GetDecorW",
                                      "GetDecorX", "GetDecorY", "GetRestActionTime", "IsExistDecor"}));
}

}  // namespace
