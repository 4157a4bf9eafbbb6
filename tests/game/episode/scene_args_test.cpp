// The scene kinds' parameters: defaults, exact types, paths against the
// base path, and the binding's fatal errors (source file 80134).
#include <gtest/gtest.h>

#include <string>

#include "core/Path.h"
#include "episode_support.h"
#include "game/episode/EpisodeParser.h"
#include "game/episode/SceneArgs.h"

namespace {

class SceneArgsTest : public EpisodeTest {
 protected:
  // The scene statement's arguments bound into out.
  void Bind(const std::string& scene, SceneArgs& out) {
    const EpisodeElementList list = ParseStatements(scene);
    // A failed ASSERT returns from Bind only, not from the calling test, and it compiles only in a
    // void function, so the result goes through out.
    ASSERT_EQ(list.size(), 1u);
    // The cast is unchecked, so the statement must be a scene. The base path given here differs
    // from the parser's SVScript\SC\, so the path a test expects shows which one the binding
    // applies.
    BindSceneArgs(static_cast<const SceneElement&>(*list[0]).Args(), env_, "SVScript\\Scene\\", out);
  }
};

TEST_F(SceneArgsTest, KindsByExactName) {
  EXPECT_EQ(SceneKindOf("QZR"), SceneKind::kQzr);
  EXPECT_EQ(SceneKindOf("ADV_QZR"), SceneKind::kAdvQzr);
  EXPECT_EQ(SceneKindOf("ADV_MSG"), SceneKind::kAdvMsg);
  EXPECT_EQ(SceneKindOf("System"), SceneKind::kSystem);
  // Case counts: the same word with a small s is no kind.
  EXPECT_EQ(SceneKindOf("system"), SceneKind::kUnknown);
  EXPECT_EQ(SceneKindOf(""), SceneKind::kUnknown);
}

TEST_F(SceneArgsTest, WrittenValuesReplaceTheDefaults) {
  SceneArgs none;
  Bind("[a]ADV_MSG();", none);
  EXPECT_TRUE(none.script.Text().empty());
  EXPECT_EQ(none.call.Name(), "Main");
  EXPECT_FALSE(none.autoFade);
  EXPECT_EQ(none.scene, 0);
  EXPECT_EQ(none.order.Name(), "");

  SceneArgs qzr;
  Bind("[a]QZR(script = \"op/Opening.txt\", call = @Intro(), skip = $f, accel = !$f, scene = 3);", qzr);
  // Both sides are lowered, so a difference in case alone does not fail this.
  EXPECT_EQ(qzr.script.LowerString(), Path(CombinePath("SVScript\\Scene\\", "op/Opening.txt")).LowerString());
  EXPECT_EQ(qzr.call.Name(), "Intro");
  EXPECT_TRUE(qzr.skip);
  EXPECT_FALSE(qzr.accel);
  EXPECT_EQ(qzr.scene, 3);

  SceneArgs adv;
  // $number is 12 in the fixture, so the second scene gives 13 and replaces the 1 written before
  // it.
  Bind("[a]ADV_QZR(scene = 1, auto_fade = true, scene = $number + 1);", adv);  // the last one wins
  EXPECT_EQ(adv.scene, 13);
  EXPECT_TRUE(adv.autoFade);

  SceneArgs system;
  Bind("[]System(order = @InitializePlayData());", system);
  EXPECT_EQ(system.order.Name(), "InitializePlayData");
  ExpectBoxes({});
}

TEST_F(SceneArgsTest, EveryBindingErrorIsFatal) {
  namespace L = scene_args_line;
  // Each statement parses as a scene and holds one fault; line is the source line the fatal box
  // must name.
  const struct {
    const char* scene;
    int32_t line;
  } cases[] = {
      {"[a]Movie();", L::kUnknownKind},
      {"[a]qzr();", L::kUnknownKind},
      {"[a]ADV_MSG(call = @Main());", L::kUnknownName},  // ADV_MSG always enters at "Main"
      {"[a]System(script = \"a.txt\");", L::kUnknownName},
      {"[a]QZR(skip = 1);", L::kNotBool},
      {"[a]ADV_QZR(auto_fade = \"true\");", L::kNotBool},
      {"[a]ADV_QZR(scene = $f);", L::kNotInt},
      {"[a]ADV_QZR(scene = 1.0);", L::kNotInt},
      {"[a]QZR(call = \"Main\");", L::kNotCommand},
      {"[a]System(order = 1);", L::kNotCommand},
      {"[a]QZR(script = 1);", L::kNotString},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    // Drops the previous case's box, since exactly one is expected per case.
    ClearBoxes();
    SceneArgs args;
    // args is not looked at afterwards: a failed binding promises nothing about its contents here.
    EXPECT_TRUE(Fails([&] { Bind(c.scene, args); }));
    ExpectBoxes({{"Sintax Error", kSourceEpisode, c.line}});
  }
}

}  // namespace
