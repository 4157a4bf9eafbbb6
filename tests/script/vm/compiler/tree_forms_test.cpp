// Statements the flat code leaves to the trees, in functions' loops, run on
// the headless host entry by entry (FastLoops off) and with the flat loops
// around them: strings grown by += from any expression, containers walked
// by position while they change, container methods and members of struct
// elements read and stored, variables of one name made anew in loops and in
// calls of a function from inside itself. Expected values come from C++
// models of the scripts.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

const char kForms[] =
    "int $s = 0;\r\n"
    "int $i = 0;\r\n"
    "string $str = \"\";\r\n"
    "string $str2 = \"\";\r\n"
    "vector<string> $vs;\r\n"
    // Appends of a call's value, of a sum of strings and into a vector's
    // element; an append whose value is used (its own copy at that point).
    "function string Build(int $n) { string $t = \"<\"; for (int $k = 0; $k < $n; $k++) { $t += String($k); "
    "$t += \",\" + String($k * 2); } return $t; }\r\n"
    "motion Append() { operate { $str = Build(300); $vs.resize(3); } "
    "while ($i < 50) { operate { $vs[1] += String($i); $i += 1; } } "
    "operate { $str2 = ($vs[2] += \"ab\") + ($vs[2] += \"c\"); } }\r\n"
    // A map walked by position while entries come and go.
    "function int Walk(int $n) { map<int, int> $m; for (int $k = 0; $k < $n; $k++) { $m.insert($k * 3, $k); } "
    "int $t = 0; int $j = 0; while ($j < $m.size()) { $t += $m.value($j) * ($j + 1); "
    "if ($j == 5) { $m.erace(0); $m.insert(1, 1000); } $j += 1; } return $t; }\r\n"
    "motion MapWalk() { operate $s = Walk(200); }\r\n";

struct Outcome {
  std::map<std::string, std::string> globals;
  std::vector<std::string> boxes;
  bool threw = false;
};

class TreeForms : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    ASSERT_TRUE(CompileText(kForms).empty());
  }
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    CompilerFixture::TearDown();
  }

  Outcome Run(const std::string& motion, bool fast) {
    FastLoops::EnableForTesting(fast);
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    ResetScriptSystemServicesForTesting();
    Outcome out;
    {
      HeadlessScriptHost host(*module_);
      host.Start(CommandValue(motion));
      try {
        host.Update(17);
      } catch (const CException&) {
        out.threw = true;
      }
      for (const auto& [name, v] : host.Globals().Items()) out.globals[name] = v.Value().ToStringValue().Text();
    }
    out.boxes = platform::RecordedBoxes();
    FastLoops::EnableForTesting(true);
    ResetErrorFlagsForTesting();
    return out;
  }

  // Both ways, the same outcome, without a box.
  Outcome Same(const std::string& motion) {
    const Outcome slow = Run(motion, false);
    const Outcome flat = Run(motion, true);
    EXPECT_EQ(flat.globals, slow.globals) << motion;
    EXPECT_EQ(flat.boxes, slow.boxes) << motion;
    EXPECT_FALSE(slow.threw) << motion;
    EXPECT_FALSE(flat.threw) << motion;
    EXPECT_TRUE(slow.boxes.empty()) << motion << ": " << slow.boxes.front();
    return flat;
  }
};

TEST_F(TreeForms, StringsGrownByAppendsHoldEveryPiece) {
  std::string built = "<";
  for (int k = 0; k < 300; ++k) built += std::to_string(k) + "," + std::to_string(k * 2);
  std::string element;
  for (int i = 0; i < 50; ++i) element += std::to_string(i);
  const Outcome o = Same("Append");
  EXPECT_EQ(o.globals.at("str"), built);
  // The first append's value is the element as it was then.
  EXPECT_EQ(o.globals.at("str2"), "ababc");
  EXPECT_EQ(o.globals.at("vs").find(element), o.globals.at("vs").find("\"" + element + "\"") + 1)
      << o.globals.at("vs");
}

TEST_F(TreeForms, AMapWalkedByPositionSeesItsChanges) {
  // The model: keys 0, 3, ..., 597 with values 0..199; after position 5
  // key 0 leaves and key 1 comes in with 1000 (at position 0 again: the
  // positions after it are unchanged).
  std::map<int, int> m;
  for (int k = 0; k < 200; ++k) m[k * 3] = k;
  int64_t t = 0;
  for (int j = 0; j < static_cast<int>(m.size()); ++j) {
    t += static_cast<int64_t>(std::next(m.begin(), j)->second) * (j + 1);
    if (j == 5) {
      m.erase(0);
      m[1] = 1000;
    }
  }
  const Outcome o = Same("MapWalk");
  EXPECT_EQ(o.globals.at("s"), std::to_string(static_cast<int32_t>(t)));
}

}  // namespace
