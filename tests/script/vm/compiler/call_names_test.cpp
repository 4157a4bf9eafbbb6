// Calls by name on the headless host, in generated loops (CallNamesProgram.h):
// global functions, a struct's functions on a global instance and on one
// declared anew every turn, a struct's function preferring its own
// struct's function over the program's of the same name, functions calling
// themselves, built-ins; run as flat code and on the tree walk, each run
// twice on one host. Every run leaves the $s the rules give, and once the
// program has run (its calls found), running it again looks up no name by
// its text (NameLookupsByText stays where it was).

#include <gtest/gtest.h>

#include <string>

#include "platform/MessageBox.h"
#include "script/values/NameIds.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/CallNamesProgram.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

class CallNamesTest : public CompilerFixture {};

int64_t IntOfGlobal(HeadlessScriptHost& host, const char* name) {
  Variable* v = host.Global(name);
  return v != nullptr ? v->Value().IntValue() : -999999;
}

TEST_F(CallNamesTest, CallsReachTheRightFunctionsAndLookUpNoNameByTextOnceRun) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    const callnames::Program p = callnames::MakeProgram(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_TRUE(CompileText(p.globals + "motion Run() {\r\n" + p.body + "}\r\n").empty()) << p.globals << p.body;
    for (bool fast : {false, true}) {
      SCOPED_TRACE(fast ? "flat code" : "tree walk");
      FastLoops::EnableForTesting(fast);
      platform::ClearRecordedBoxes();
      ResetScriptSystemServicesForTesting();
      HeadlessScriptHost host(*module_);
      int64_t total = 0;
      for (int run = 0; run < 3; ++run) {
        host.Global("s")->Value().SetInt(0);
        host.Global("i")->Value().SetInt(0);
        const int64_t before = NameLookupsByText();
        host.Start(CommandValue("Run"));
        host.Update(17);
        const int64_t byText = NameLookupsByText() - before;
        EXPECT_EQ(IntOfGlobal(host, "s"), callnames::Expected(p, 2, total)) << "run " << run << "\n" << p.body;
        EXPECT_EQ(IntOfGlobal(host, "i"), p.turns);
        total = callnames::ExpectedTotal(p, total);
        // The first run finds its names (and makes its flat code); the
        // ones after it find them by number.
        if (run > 0) EXPECT_EQ(byText, 0) << "run " << run << "\n" << p.body;
      }
      EXPECT_TRUE(platform::RecordedBoxes().empty());
    }
    FastLoops::EnableForTesting(true);
  }
}

}  // namespace
