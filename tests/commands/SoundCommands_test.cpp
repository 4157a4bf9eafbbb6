// The Sound commands through the compiler: what each appends, the keyword
// checks with their lines, and no sound device.
#include "commands/CommandHandlers.h"
#include "commands_support.h"
#include "script/vm/ScriptNodes.h"
#include "sound/SoundOperation.h"
#include "sound/SoundSettings.h"

using cmdtest::CompileMotion;
using cmdtest::EntriesOf;
using cmdtest::EntryInstruction;
using cmdtest::HasReport;
using cmdtest::TakeBoxes;

namespace {

// Sets the global SoundAvailable for one scope and puts the earlier value back on exit, even when
// an ASSERT leaves the test early. Guards may be nested, since they unwind in reverse order.
class SoundOn {
 public:
  explicit SoundOn(bool on) : saved_(SoundAvailable) { SoundAvailable = on; }
  ~SoundOn() { SoundAvailable = saved_; }

 private:
  bool saved_;
};

// Returns null when the entry is not a sound node, so callers assert on the result before using
// it. The target pattern is read from the node because the operation does not carry it. The
// pointer belongs to the module's node, so use it while the module is alive.
SoundOperation* SoundOf(ProgramModule& m, int i, std::string* targets = nullptr) {
  auto* node = dynamic_cast<SoundCommandNode*>(EntryInstruction(m, i));
  if (node == nullptr) return nullptr;
  if (targets != nullptr) *targets = node->Targets();
  return node->Operation();
}

// The order matters: the id table in the first test runs parallel to this list, and the value test
// picks statements by index (0, 1, 2, 8 and 9). Add new statements at the end, with an id to
// match.
const char* const kSoundStatements[] = {
    "SoundLoad(channel = \"BGM0\", sound = \"Sound/a.ogg\", overlap = \"Reload\", buffer = \"Stream\");",
    "SoundPlay(to = \"BGM*\", volume = 80%, flow = \"Repeat\");",
    "SoundSyncPlay(to = \"VOICE0\");",
    "SoundUnsync();",
    "SoundStop(to = \"SE*\");",
    "SoundClear(to = \"SE*\");",
    "SoundPause(to = \"*\");",
    "SoundResume(to = \"*\");",
    "SoundVolume(to = \"BGM0\", time = 1000, volume = 50%);",
    "SoundPan(to = \"SE1\", pan = -50%, relative = true);",
    "SoundFrequency(to = \"SE1\", frequency = 50%);",
    "SoundFlow(to = \"BGM0\", flow = \"Once\");",
};

TEST(SoundCommands, EachAppendsItsNodeAndOperation) {
  SoundOn on(true);
  // SoundPlay and SoundSyncPlay share 20000, as they build the same operation and differ in its
  // sync flag. 30017 is the id of a node, not of an operation, and is handled apart in the loop.
  const uint32_t ids[] = {20008, 20000, 20000, 30017, 20001, 20010, 20002, 20003, 20004, 20005, 20006, 20007};
  int i = 0;
  for (const char* statement : kSoundStatements) {
    ProgramModule m;
    ASSERT_TRUE(CompileMotion(statement, m)) << statement;
    const std::vector<std::string> entries = EntriesOf(m);
    ASSERT_EQ(entries.size(), 1u) << statement;
    // SoundUnsync has neither targets nor an operation, so its own node is the entry. The other
    // commands append a 30014 node wrapping the operation, and the part before the arrow stays
    // empty even when "to" is given.
    if (ids[i] == 30017) {
      EXPECT_EQ(entries[0], "->30017");
    } else {
      EXPECT_EQ(entries[0], "->30014") << statement;
      SoundOperation* op = SoundOf(m, 0);
      ASSERT_NE(op, nullptr) << statement;
      EXPECT_EQ(op->ClassId(), ids[i]) << statement;
    }
    ++i;
  }
}

TEST(SoundCommands, ValuesReachTheOperations) {
  SoundOn on(true);
  ProgramModule play;
  ASSERT_TRUE(CompileMotion(kSoundStatements[1], play));
  std::string targets;
  auto* p = dynamic_cast<SoundPlayOperation*>(SoundOf(play, 0, &targets));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(targets, "BGM*");
  EXPECT_NEAR(p->volume, 0.8, 1e-6);
  // The statement sets only the volume and flow, so pan, frequency, overlap and sync show the
  // defaults. "Repeat" is stored as 2.
  EXPECT_DOUBLE_EQ(p->pan, 0.0);
  EXPECT_DOUBLE_EQ(p->frequency, 1.0);
  EXPECT_EQ(p->flow, 2);
  EXPECT_EQ(p->overlap, 2);
  EXPECT_FALSE(p->sync);
  ProgramModule sync;
  ASSERT_TRUE(CompileMotion(kSoundStatements[2], sync));
  auto* s = dynamic_cast<SoundPlayOperation*>(SoundOf(sync, 0));
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->sync);
  // With no flow given, SoundSyncPlay stores 3, which is not the 2 that "Repeat" gave above.
  EXPECT_EQ(s->flow, 3);
  ProgramModule volume;
  ASSERT_TRUE(CompileMotion(kSoundStatements[8], volume));
  auto* v = dynamic_cast<SoundVolumeOperation*>(SoundOf(volume, 0));
  ASSERT_NE(v, nullptr);
  EXPECT_DOUBLE_EQ(v->GetTarget(), 0.5);
  EXPECT_FALSE(v->IsRelative());
  // Nothing has run yet, so the remaining time is still the full time from the statement.
  EXPECT_EQ(v->Remaining(), 1000u);
  ProgramModule pan;
  ASSERT_TRUE(CompileMotion(kSoundStatements[9], pan));
  auto* pn = dynamic_cast<SoundPanOperation*>(SoundOf(pan, 0));
  ASSERT_NE(pn, nullptr);
  EXPECT_DOUBLE_EQ(pn->GetTarget(), -0.5);
  EXPECT_TRUE(pn->IsRelative());
  ProgramModule load;
  ASSERT_TRUE(CompileMotion(kSoundStatements[0], load));
  auto* l = dynamic_cast<SoundLoadOperation*>(SoundOf(load, 0, &targets));
  ASSERT_NE(l, nullptr);
  // SoundLoad has no "to"; its channel name takes the place of the target pattern.
  EXPECT_EQ(targets, "BGM0");
}

// Words are matched with their case, so "once" is refused although "Once" is a flow. They also
// depend on the command: SoundLoad takes "Reload" as overlap, SoundPlay does not. A refused word
// makes the compile return false; no exception reaches the caller.
TEST(SoundCommands, KeywordsReportTheirLines) {
  SoundOn on(true);
  struct Case {
    const char* statement;
    int line;
  };
  const Case cases[] = {
      {"SoundLoad(channel = \"BGM0\", overlap = \"Replay\");", 40},
      {"SoundLoad(channel = \"BGM0\", buffer = \"static\");", 50},
      {"SoundPlay(flow = \"once\");", 90},
      {"SoundPlay(overlap = \"Reload\");", 100},
      {"SoundSyncPlay(flow = \"Loop\");", 136},
      {"SoundSyncPlay(overlap = \"continue\");", 146},
      {"SoundFlow(flow = \"Forever\");", 324},
  };
  for (const Case& c : cases) {
    ProgramModule m;
    EXPECT_FALSE(CompileMotion(c.statement, m)) << c.statement;
    EXPECT_TRUE(HasReport(TakeBoxes(), "Sintax Error", 20511, c.line)) << c.statement;
  }
  // The keywords are checked without a device too.
  SoundOn off(false);
  ProgramModule m;
  EXPECT_FALSE(CompileMotion(cases[2].statement, m));
  EXPECT_TRUE(HasReport(TakeBoxes(), "Sintax Error", 20511, 90));
}

// A missing device is not an error: each statement compiles, but leaves no entry in the module.
// This lets scripts with sound run on machines that have none.
TEST(SoundCommands, WithoutADeviceNothingIsAppended) {
  SoundOn off(false);
  for (const char* statement : kSoundStatements) {
    ProgramModule m;
    ASSERT_TRUE(CompileMotion(statement, m)) << statement;
    EXPECT_TRUE(EntriesOf(m).empty()) << statement;
  }
}

}  // namespace
