// Calls by name in each host of a game screen, in generated loops
// (script/vm/compiler/CallNamesProgram.h): the screen's motion, a script
// object's method (whose class has a Twice of its own, hiding the
// program's) and a sub-stage's motion (its own program), run as flat code
// and on the tree walk, each run three times. Every run leaves the $s the
// rules give, and the runs after the first look up no name by its text
// (NameLookupsByText stays where it was).
#include <gtest/gtest.h>

#include <string>

#include "decor/Decor.h"
#include "decor/ObjectDecor.h"
#include "decor/SubStage.h"
#include "platform/MessageBox.h"
#include "script/values/NameIds.h"
#include "script/vm/FastLoops.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/compiler/CallNamesProgram.h"
#include "screen_support.h"

namespace {

enum class Host { kScreen, kObject, kSubStage };

class DecorHostNamesTest : public ScreenTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void Load(const callnames::Program& p) {
    const std::string main = p.globals + "motion Run() {\r\n" + p.body + "}\r\n" +
                             "motion Hold() { wait 1000000; }\r\n"
                             "class Obj {\r\n"
                             "  method Obj() { }\r\n"
                             "  function int Twice(int $v) { return $v * 3; }\r\n"
                             "  method Run() {\r\n" +
                             p.body +
                             "  }\r\n"
                             "}\r\n"
                             "motion Main() {\r\n"
                             "  CreateObject(name = \"obj\", class = @Obj());\r\n"
                             "  CreateSubStage(name = \"sub\", script = \"Stage.txt\", begin = @Idle());\r\n"
                             "  wait 1000000;\r\n"
                             "}\r\n";
    Script("Main.txt", main);
    Script("Stage.txt", p.globals + "motion Idle() { }\r\nmotion Run() {\r\n" + p.body + "}\r\n");
    screen_ = new RecordingScreen("Script/Main.txt", "Main");
    Begin(screen_);
    Decor* stage = screen_->GetRootDecor()->GetDecor();
    ASSERT_NE(stage, nullptr);
    object_ = dynamic_cast<ObjectDecor*>(stage->FindByPath("obj"));
    sub_ = dynamic_cast<SubStage*>(stage->FindByPath("sub"));
    ASSERT_NE(object_, nullptr);
    ASSERT_NE(sub_, nullptr);
    Frame(16);
  }
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    ScreenTest::TearDown();
  }

  VariableTable& Globals(Host host) {
    ScriptCache& cache = host == Host::kSubStage ? sub_->Cache() : *screen_->GetScriptCache();
    ProgramModule* program =
        cache.FindProgram(host == Host::kSubStage ? sub_->GetScriptPath() : Path("Script\\Main.txt"));
    EXPECT_NE(program, nullptr);
    return program->Globals().Variables();
  }

  // One run of the loop; the look-ups by text it made.
  int64_t Run(Host host) {
    for (const char* name : {"s", "i"}) Globals(host).Find(name)->Value().SetInt(0);
    if (host != Host::kScreen) screen_->StartScript(Path("Script\\Main.txt"), CommandValue("Hold"));
    const int64_t before = NameLookupsByText();
    switch (host) {
      case Host::kScreen: screen_->StartScript(Path("Script\\Main.txt"), CommandValue("Run")); break;
      case Host::kObject: object_->OnMessage(CommandValue("Run")); break;
      case Host::kSubStage:
        sub_->Begin(CommandValue("Run"));
        sub_->RunScript(17);
        break;
    }
    return NameLookupsByText() - before;
  }

  RecordingScreen* screen_ = nullptr;
  ObjectDecor* object_ = nullptr;
  SubStage* sub_ = nullptr;
};

TEST_P(DecorHostNamesTest, EveryHostCallsTheRightFunctionsAndLooksUpNoNameByTextOnceRun) {
  {
    const uint32_t seed = GetParam();
    const callnames::Program p = callnames::MakeProgram(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + p.body);
    Load(p);
    // $a is the screen's program's for the screen and the object, the
    // sub-stage's own for the sub-stage.
    int64_t screenTotal = 0, stageTotal = 0;
    for (bool fast : {false, true}) {
      FastLoops::EnableForTesting(fast);
      for (Host host : {Host::kScreen, Host::kObject, Host::kSubStage}) {
        SCOPED_TRACE(std::string(fast ? "flat code, " : "tree walk, ") +
                     (host == Host::kScreen ? "screen" : host == Host::kObject ? "method" : "sub-stage"));
        int64_t& total = host == Host::kSubStage ? stageTotal : screenTotal;
        for (int run = 0; run < 3; ++run) {
          platform::ClearRecordedBoxes();
          const int64_t byText = Run(host);
          EXPECT_EQ(Globals(host).Find("s")->Value().IntValue(),
                    callnames::Expected(p, host == Host::kObject ? 3 : 2, total))
              << "run " << run;
          EXPECT_EQ(Globals(host).Find("i")->Value().IntValue(), p.turns) << "run " << run;
          EXPECT_TRUE(platform::RecordedBoxes().empty()) << "run " << run;
          total = callnames::ExpectedTotal(p, total);
          if (run > 0) EXPECT_EQ(byText, 0) << "run " << run;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DecorHostNamesTest, ::testing::Values(3u, 7u, 11u, 19u, 23u, 31u));

}  // namespace
