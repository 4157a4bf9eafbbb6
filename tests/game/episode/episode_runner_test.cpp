// The episode walk: scene screens, the resume of a saved scene, scene
// starts recorded once, control elements, system orders and the ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "episode_support.h"
#include "gamedata/base/PlayData.h"
#include "game/episode/EpisodeParser.h"
#include "game/episode/EpisodeRunner.h"
#include "gamedata/settings/GameConfig.h"
#include "platform/MessageBox.h"

namespace {

// The episode screen's side, call by call; a pushed screen or the end
// makes it stop being the current screen.
class RecordingHost : public EpisodeRunnerHost {
 public:
  bool IsCurrentScreen() override { return current; }
  void EndEpisode(bool endOfList) override {
    // The flag tells an end statement from running out of elements; the tests rely on the two
    // texts to see which one happened.
    calls.push_back(endOfList ? "end of list" : "end element");
    current = false;
  }
  void GoToTitle() override {
    calls.push_back("title");
    current = false;
  }
  void OpenScene(SceneKind kind, const SceneArgs& args, const SceneStartPosition& start) override {
    // Indexed by the value of SceneKind, so the names have to stay in the order of the enum, with
    // "?" at 0.
    static const char* const kKinds[] = {"?", "QZR", "ADV_QZR", "ADV_MSG", "System"};
    std::string text = std::string("open ") + kKinds[static_cast<int>(kind)] + " " + args.script.FileName();
    // The text holds only what matters for the kind: the call name is left out for ADV_MSG, skip
    // and accel appear for QZR, fade and position for the others.
    if (kind != SceneKind::kAdvMsg) text += " " + args.call.Name();
    if (kind == SceneKind::kQzr) text += std::string(args.skip ? " skip" : "") + (args.accel ? " accel" : "");
    if (kind != SceneKind::kQzr) text += std::string(args.autoFade ? " fade" : "") + " at " + std::to_string(start.position);
    calls.push_back(text);
    current = false;
  }
  void OpenReplay(const ReplayElement& e, const SceneStartPosition& start) override {
    calls.push_back("replay " + std::to_string(e.Kind()) + " " + e.Name() + " at " + std::to_string(start.position));
    current = false;
  }
  // These three leave current alone, so the walk goes on after them in the same step.
  void InitializePlayData() override { calls.push_back("new game"); }
  void ClearSounds() override { calls.push_back("clear sounds"); }
  void ClearCarriedAuto() override { calls.push_back("no carried auto"); }

  std::vector<std::string> Take() {
    // Empties the record, so a check sees the calls since the last Take and no older ones.
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  bool current = true;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

class EpisodeRunnerTest : public EpisodeTest {
 protected:
  // The runner's list from the statements of one scene declaration.
  void Load(EpisodeRunner& runner, const std::string& statements) {
    runner.Clear();
    for (auto& e : ParseStatements(statements)) runner.Append(std::move(e));
  }
  // The screen on top returned: the episode screen is current again.
  void Return() { host_.current = true; }
  int32_t N() { return variables_.Find("n")->Value().IntValue(); }

  GameConfig config_;
  PlayData live_{false};
  RecordingHost host_;
};

TEST_F(EpisodeRunnerTest, AnEmptyEpisodeEndsAtOnce) {
  EpisodeRunner runner(host_, env_, live_, config_);
  // With no saved scene Resume succeeds and only drops the carried auto; the sounds are left
  // alone.
  ASSERT_TRUE(runner.Resume());
  runner.Step();
  EXPECT_EQ(host_.Take(), (Calls{"no carried auto", "end of list"}));
}

TEST_F(EpisodeRunnerTest, ScenesOpenTheirScreensAndRecordTheirStarts) {
  EpisodeRunner runner(host_, env_, live_, config_);
  Load(runner,
       "[s1]ADV_MSG(script = \"s1.txt\", auto_fade = true, scene = 1);\r\n"
       "[s2]ADV_QZR(script = \"s2.txt\", call = @Go(), scene = 2);\r\n"
       "[op]QZR(script = \"op.txt\", skip = true, accel = true);\r\n"
       "[s3]ADV_MSG(script = \"s3.txt\");\r\n"
       "[]ADV_MSG(script = \"s4.txt\");\r\n");
  runner.Resume();
  host_.Take();
  runner.Step();
  EXPECT_EQ(host_.Take(), (Calls{"open ADV_MSG s1.txt fade at 0"}));
  EXPECT_EQ(live_.State.GetSceneName(), "s1");
  EXPECT_EQ(live_.State.SceneId(), 1u);
  EXPECT_EQ(live_.SceneStack().size(), 1u);

  // Two adventure scenes in a row: the same adventure screen plays the next.
  NextAdventureScene next;
  // The runner hands the scene over without a host call, but records its start as Step does: the
  // name changes and the stack grows from 1 to 2.
  ASSERT_TRUE(runner.TakeNextAdventureScene(next));
  EXPECT_EQ(next.playMode, 1);
  EXPECT_EQ(next.script.FileName(), "s2.txt");
  EXPECT_EQ(next.call.Name(), "Go");
  EXPECT_EQ(live_.State.GetSceneName(), "s2");
  EXPECT_EQ(live_.SceneStack().size(), 2u);

  // A QZR scene next: the adventure screen returns, the skippable one opens.
  EXPECT_FALSE(runner.TakeNextAdventureScene(next));
  Return();
  // The refused take did not use up the QZR scene, which this step opens.
  runner.Step();
  EXPECT_EQ(host_.Take(), (Calls{"open QZR op.txt Main skip accel"}));
  EXPECT_EQ(live_.State.GetSceneName(), "s2");  // no start recorded for it
  // ... then a new adventure screen.
  Return();
  runner.Step();
  EXPECT_EQ(host_.Take(), (Calls{"open ADV_MSG s3.txt at 0"}));
  ASSERT_TRUE(runner.TakeNextAdventureScene(next));
  // The play mode follows the kind: 1 for ADV_QZR above, 2 for ADV_MSG. The statement gives no
  // call, so the name is Main.
  EXPECT_EQ(next.playMode, 2);
  EXPECT_EQ(next.call.Name(), "Main");
  EXPECT_EQ(live_.State.GetSceneName(), "s3");  // an unnamed scene records nothing
  EXPECT_EQ(live_.SceneStack().size(), 3u);
  EXPECT_FALSE(runner.TakeNextAdventureScene(next));
  Return();
  runner.Step();
  EXPECT_EQ(host_.Take(), (Calls{"end of list"}));
}

TEST_F(EpisodeRunnerTest, ALoadedGameResumesItsSceneAndRecordsItOnce) {
  EpisodeRunner runner(host_, env_, live_, config_);
  Load(runner, "[s1]ADV_MSG(script = \"s1.txt\");\r\n[s2]ADV_MSG(script = \"s2.txt\");\r\n[s3]ADV_MSG(script = \"s3.txt\");");
  live_.State.SetScript("s2");
  live_.State.SetPosition(7);
  ASSERT_TRUE(runner.Resume());
  EXPECT_TRUE(runner.IsResuming());
  EXPECT_EQ(runner.ProgramCounter(), 1u);
  runner.Step();
  EXPECT_EQ(host_.Take(), (Calls{"no carried auto", "clear sounds", "open ADV_MSG s2.txt at 7"}));
  EXPECT_EQ(live_.SceneStack().size(), 0u);  // not recorded again
  EXPECT_EQ(live_.State.GetPosition(), 7);
  NextAdventureScene next;
  ASSERT_TRUE(runner.TakeNextAdventureScene(next));  // the next one is recorded
  EXPECT_EQ(live_.State.GetSceneName(), "s3");
  // The saved 7 belonged to s2 only; a newly recorded start sets the position to 0.
  EXPECT_EQ(live_.State.GetPosition(), 0);
  EXPECT_EQ(live_.SceneStack().size(), 1u);

  // With IsSaveAuto the carried auto stays.
  GameSettings s = config_.Settings();
  s.IsSaveAuto = true;
  config_.SetSettings(s);
  live_.State.SetScript("s1");
  ASSERT_TRUE(runner.Resume());
  EXPECT_EQ(host_.Take(), (Calls{"clear sounds"}));
}

TEST_F(EpisodeRunnerTest, ASavedSceneTheEpisodeLacksGoesToTheTitle) {
  EpisodeRunner runner(host_, env_, live_, config_);
  Load(runner, "[s1]ADV_MSG(script = \"s1.txt\");");
  live_.State.SetScript("gone");
  // Resume itself sends the player to the title and returns false, so no Step follows.
  EXPECT_FALSE(runner.Resume());
  EXPECT_EQ(host_.Take(), (Calls{"no carried auto", "clear sounds", "title"}));
  ExpectBoxes({{"Data Error", kSourceEpisode, episode_run_line::kSceneNotFound}});
}

// The statements become a flat list: the title at 0, the loop at 1 to 3, the if with both branches
// at 4 to 8, then b at 9, end at 10 and c at 11. The first step runs through to b, because nothing
// before it makes the host stop being current. $g is false, so a is passed over; the System scene
// with an order starts a new game, and the one without an order calls nothing.
TEST_F(EpisodeRunnerTest, ControlElementsSystemOrdersAndTitlesRunInOneStep) {
  EpisodeRunner runner(host_, env_, live_, config_);
  Load(runner,
       "episode \"Ep1\";\r\n"
       "while ($n < 3) operate $n = $n + 1;\r\n"
       "if ($g) [a]ADV_MSG(script = \"a.txt\"); else { []System(order = @InitializePlayData()); []System(); }\r\n"
       "[b]ADV_MSG(script = \"b.txt\");\r\n"
       "end;\r\n"
       "[c]ADV_MSG(script = \"c.txt\");\r\n");
  runner.Resume();
  host_.Take();
  runner.Step();
  EXPECT_EQ(host_.Take(), (Calls{"new game", "open ADV_MSG b.txt at 0"}));
  EXPECT_EQ(N(), 3);
  EXPECT_EQ(live_.State.EpisodeName(), "Ep1");
  ASSERT_GE(live_.Log.Count(), 1u);
  EXPECT_EQ(live_.Log.Entry(0).Kind, MessageLogEntry::kHeading);
  // Before "end" the adventure screen must go: it returns.
  NextAdventureScene next;
  EXPECT_FALSE(runner.TakeNextAdventureScene(next));
  Return();
  // The refused take left end unrun; now it ends the episode, and c behind it is not opened.
  runner.Step();
  EXPECT_EQ(host_.Take(), (Calls{"end element"}));
}

TEST_F(EpisodeRunnerTest, ReplaysTakeTheirStartBeforeItIsRecorded) {
  EpisodeRunner runner(host_, env_, live_, config_);
  live_.State.SetScript("old");
  // The replay is handed this old position first; recording its start then changes the scene name
  // to r and sets the position to 0.
  live_.State.SetPosition(5);
  runner.Append(std::make_unique<ReplayElement>(kEpisodeReplayAdventure, "r", Path("r.txt"), true, false));
  runner.Step();
  EXPECT_EQ(host_.Take(), (Calls{"replay 3 r at 5"}));
  EXPECT_EQ(live_.State.GetSceneName(), "r");
  EXPECT_EQ(live_.State.GetPosition(), 0);

  EpisodeRunner skippable(host_, env_, live_, config_);
  skippable.Append(std::make_unique<ReplayElement>(kEpisodeReplaySkippable, "q", Path("q.txt"), true, true));
  Return();
  skippable.Step();
  EXPECT_EQ(host_.Take(), (Calls{"replay 2 q at 0"}));
  EXPECT_EQ(live_.State.GetSceneName(), "r");  // no start for a general script
}

TEST_F(EpisodeRunnerTest, ACloneWalksItsOwnElements) {
  RecordingHost other;
  ScriptEnvironment otherEnv(&variables_, nullptr);
  std::unique_ptr<EpisodeRunner> copy;
  {
    EpisodeRunner runner(host_, env_, live_, config_);
    Load(runner, "[s1]ADV_MSG(script = \"s1.txt\");\r\n[s2]ADV_MSG(script = \"s2.txt\");");
    // Opens s1 and leaves the counter at 1, the state the copy takes over.
    runner.Step();
    // The copy gets its own host and environment, both declared before it and so destroyed after
    // it. other is still current, though opening s1 made host_ not current, so the copy can step
    // at once.
    copy = std::make_unique<EpisodeRunner>(runner, other, otherEnv);
    ASSERT_EQ(copy->Elements().size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_NE(copy->Elements()[i].get(), runner.Elements()[i].get());
  }  // the original and its elements are gone
  EXPECT_EQ(copy->ProgramCounter(), 1u);
  copy->Step();
  EXPECT_EQ(other.Take(), (Calls{"open ADV_MSG s2.txt at 0"}));
}

// The parser accepts both texts, so the error comes only when Step runs the scene: Movie is no
// known kind, and $g holds a Bool where scene wants an integer.
TEST_F(EpisodeRunnerTest, BadScenesAndValuesAreFatal) {
  const struct {
    const char* statements;
    const char* caption;
    int32_t line;
  } cases[] = {
      {"[x]Movie();", "Sintax Error", scene_args_line::kUnknownKind},
      {"[x]ADV_MSG(scene = $g);", "Sintax Error", scene_args_line::kNotInt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    ClearBoxes();
    EpisodeRunner runner(host_, env_, live_, config_);
    Load(runner, c.statements);
    host_.current = true;
    EXPECT_TRUE(Fails([&] { runner.Step(); }));
    ExpectBoxes({{c.caption, kSourceEpisode, c.line}});
  }
}

// A while without a scene whose condition stays true asks the player
// instead of hanging.
TEST_F(EpisodeRunnerTest, AnEndlessWalkAsksToStop) {
  EpisodeRunner runner(host_, env_, live_, config_);
  // Becomes a condition that skips 1 and a jump of -2, which returns to the condition for ever
  // without opening a screen.
  Load(runner, "while (true) {}");
  // The answer has to be queued before Step, since the box is asked inside it. No makes the step
  // fail.
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  EXPECT_TRUE(Fails([&] { runner.Step(); }));
  ASSERT_GE(platform::RecordedBoxes().size(), 1u);
  const std::string box = platform::RecordedBoxes()[0];
  EXPECT_EQ(box.substr(0, box.find('|')), "Sorvane - InfiniteLoop Error");
  EXPECT_NE(box.find("80134-420"), std::string::npos);

  // Going on: the walk pauses at each million, the box silenced.
  ClearBoxes();
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  runner.Step();
  EXPECT_EQ(platform::RecordedBoxes().size(), 1u);
  // This step begins with no answer queued and still adds no box, so the first Yes also covers
  // later steps of the same runner.
  runner.Step();
  EXPECT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_TRUE(host_.calls.empty());
}

}  // namespace
