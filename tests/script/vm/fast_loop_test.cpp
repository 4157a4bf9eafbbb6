// Loops of store statements and jumps over int, float and bool variables
// on the headless host, which runs them in one go (FastLoops): the values
// are what the statements compute one by one, every entry is still a pass
// (the InfiniteLoop box comes after the same pass), and an entry the loop
// cannot run (a division by zero) is run as before.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "VmTestSupport.h"
#include "script/values/Containers.h"
#include "script/vm/FastLoops.h"

using namespace vmtest;

namespace {

class FastLoopTest : public VmTest {};

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

double FloatOf(HeadlessScriptHost& host, const std::string& name) {
  Variable* v = host.Global(name);
  EXPECT_NE(v, nullptr) << name;
  return v != nullptr ? v->Value().NumberValue() : -1e300;
}

struct LoopCase {
  const char* name;
  std::function<void(ProgramModule&)> globals;
  std::function<void(ScriptFunction&, Compiler&)> entries;
  std::function<void(HeadlessScriptHost&)> check;
  bool runsAsLoop;
};

TEST_F(FastLoopTest, LoopsGiveTheValuesOfTheirStatementsRunOneByOne) {
  const LoopCase cases[] = {
      {"sum of squares, wrapping",
       [](ProgramModule& m) {
         DeclareGlobal(m, "i", MakeIntValue(0));
         DeclareGlobal(m, "s", MakeIntValue(0));
       },
       [](ScriptFunction& f, Compiler& c) {
         // while ($i < 5000) { $s += $i * $i * $i; $i += 1; }
         f.AppendInstruction(new ConditionalJumpNode(c("$i < 5000"), 3));
         f.AppendInstruction(new OperateNode(c("$s += $i * $i * $i")));
         f.AppendInstruction(new OperateNode(c("$i += 1")));
         f.AppendInstruction(new JumpNode(-4, true));
       },
       [](HeadlessScriptHost& host) {
         int32_t s = 0;
         for (int32_t i = 0; i < 5000; ++i) s = Wrap(int64_t{s} + Wrap(int64_t{Wrap(int64_t{i} * i)} * i));
         EXPECT_EQ(IntOf(host, "s"), s);
         EXPECT_EQ(IntOf(host, "i"), 5000);
       },
       true},
      {"floats",
       [](ProgramModule& m) {
         DeclareGlobal(m, "x", MakeNumberValue(1.0));
         DeclareGlobal(m, "k", MakeIntValue(0));
       },
       [](ScriptFunction& f, Compiler& c) {
         // while ($x < 1000000.0) { $x = $x * 1.5 + 0.25; $k += 1; }
         f.AppendInstruction(new ConditionalJumpNode(c("$x < 1000000.0"), 3));
         f.AppendInstruction(new OperateNode(c("$x = $x * 1.5 + 0.25")));
         f.AppendInstruction(new OperateNode(c("$k += 1")));
         f.AppendInstruction(new JumpNode(-4, true));
       },
       [](HeadlessScriptHost& host) {
         double x = 1.0;
         int32_t k = 0;
         while (x < 1000000.0) {
           x = x * 1.5 + 0.25;
           ++k;
         }
         EXPECT_EQ(FloatOf(host, "x"), x);
         EXPECT_EQ(IntOf(host, "k"), k);
       },
       true},
      {"a branch inside",
       [](ProgramModule& m) {
         DeclareGlobal(m, "i", MakeIntValue(0));
         DeclareGlobal(m, "s", MakeIntValue(0));
       },
       [](ScriptFunction& f, Compiler& c) {
         // while ($i < 500) { if ($i / 3 * 3 == $i) $s += $i; else $s -= 1; $i += 1; }
         f.AppendInstruction(new ConditionalJumpNode(c("$i < 500"), 6));
         f.AppendInstruction(new ConditionalJumpNode(c("$i / 3 * 3 == $i"), 2));
         f.AppendInstruction(new OperateNode(c("$s += $i")));
         f.AppendInstruction(new JumpNode(1, true));
         f.AppendInstruction(new OperateNode(c("$s -= 1")));
         f.AppendInstruction(new OperateNode(c("$i += 1")));
         f.AppendInstruction(new JumpNode(-7, true));
       },
       [](HeadlessScriptHost& host) {
         int32_t s = 0;
         for (int32_t i = 0; i < 500; ++i) s += i % 3 == 0 ? i : -1;
         EXPECT_EQ(IntOf(host, "s"), s);
         EXPECT_EQ(IntOf(host, "i"), 500);
       },
       true},
      {"a bool stored",
       [](ProgramModule& m) {
         DeclareGlobal(m, "i", MakeIntValue(0));
         DeclareGlobal(m, "go", MakeBoolValue(true));
       },
       [](ScriptFunction& f, Compiler& c) {
         // while ($go) { $i += 2; $go = $i < 100; }
         f.AppendInstruction(new ConditionalJumpNode(c("$go"), 3));
         f.AppendInstruction(new OperateNode(c("$i += 2")));
         f.AppendInstruction(new OperateNode(c("$go = $i < 100")));
         f.AppendInstruction(new JumpNode(-4, true));
       },
       [](HeadlessScriptHost& host) {
         EXPECT_EQ(IntOf(host, "i"), 100);
         EXPECT_FALSE(host.Global("go")->Value().BoolValue());
       },
       true},
  };
  for (const LoopCase& k : cases) {
    SCOPED_TRACE(k.name);
    ProgramModule m;
    k.globals(m);
    ScriptFunction* main = NewMotion(m, "main");
    HeadlessScriptHost host(m);
    Compiler c(host);
    k.entries(*main, c);
    main->AppendInstruction(new WaitNode(100));
    host.Start(CommandValue("main"));
    host.Update(17);
    k.check(host);
    EXPECT_TRUE(Boxes().empty());
    if (k.runsAsLoop) {
      EXPECT_GT(host.Loops().PassesRun(), 0) << "the loop ran entry by entry";
    } else {
      EXPECT_EQ(host.Loops().PassesRun(), 0);
    }
  }
}

TEST_F(FastLoopTest, TheInfiniteLoopBoxComesAfterTheMillionthPassWhereverItFallsInATurn) {
  // prefix entries, then three a turn (the condition, the store, the jump
  // back): pass 1,000,000 falls after the jump, after the condition or
  // after the store, as the prefix has 0, 1 or 2 entries.
  for (int prefix = 0; prefix < 3; ++prefix) {
    SCOPED_TRACE(prefix);
    platform::ClearRecordedBoxes();
    ProgramModule m;
    DeclareGlobal(m, "m", MakeIntValue(0));
    DeclareGlobal(m, "n", MakeIntValue(0));
    ScriptFunction* main = NewMotion(m, "main");
    HeadlessScriptHost host(m);
    Compiler c(host);
    for (int i = 0; i < prefix; ++i) main->AppendInstruction(new OperateNode(c("$m += 1")));
    main->AppendInstruction(new ConditionalJumpNode(c("$n < 10000000"), 2));
    main->AppendInstruction(new OperateNode(c("$n += 1")));
    main->AppendInstruction(new JumpNode(-3, true));
    host.Start(CommandValue("main"));
    platform::QueueBoxAnswer(platform::BoxAnswer::No);
    EXPECT_THROW(host.Update(17), CException_Internal);
    EXPECT_TRUE(SawBox("Sorvane - InfiniteLoop Error|"));
    // The stores are passes prefix + 2, prefix + 5, ...
    int32_t stores = 0;
    for (int pass = prefix + 2; pass <= 1000000; pass += 3) ++stores;
    EXPECT_EQ(IntOf(host, "n"), stores);
    EXPECT_EQ(IntOf(host, "m"), prefix);
    EXPECT_GT(host.Loops().PassesRun(), 0);
  }
}

TEST_F(FastLoopTest, AfterTheBoxTheLoopGoesOnFromThePassItStoppedAt) {
  // The box answered Yes between a store and its jump: the turn goes on
  // there and the loop ends as it would have.
  ProgramModule m;
  DeclareGlobal(m, "n", MakeIntValue(0));
  DeclareGlobal(m, "s", MakeIntValue(0));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  main->AppendInstruction(new OperateNode(c("$s = 7")));
  main->AppendInstruction(new ConditionalJumpNode(c("$n < 400000"), 3));
  main->AppendInstruction(new OperateNode(c("$s += $n")));
  main->AppendInstruction(new OperateNode(c("$n += 1")));
  main->AppendInstruction(new JumpNode(-4, true));
  main->AppendInstruction(new WaitNode(100));
  host.Start(CommandValue("main"));
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  host.Update(17);
  int32_t s = 7;
  for (int32_t n = 0; n < 400000; ++n) s = Wrap(int64_t{s} + n);
  EXPECT_EQ(IntOf(host, "n"), 400000);
  EXPECT_EQ(IntOf(host, "s"), s);
  EXPECT_TRUE(SawBox("Sorvane - InfiniteLoop Error|"));
  // The wait took the rest of the frame.
  EXPECT_EQ(host.Thread().Wait(), 100 - 17);
}

TEST_F(FastLoopTest, ADivisionByZeroInALoopIsRefusedWhereTheStatementsReachIt) {
  ProgramModule m;
  DeclareGlobal(m, "i", MakeIntValue(0));
  DeclareGlobal(m, "q", MakeIntValue(0));
  DeclareGlobal(m, "s", MakeIntValue(0));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  // while ($i < 10) { $q = 100 / ($i - 5); $s += $q; $i += 1; }
  main->AppendInstruction(new ConditionalJumpNode(c("$i < 10"), 4));
  main->AppendInstruction(new OperateNode(c("$q = 100 / ($i - 5)")));
  main->AppendInstruction(new OperateNode(c("$s += $q")));
  main->AppendInstruction(new OperateNode(c("$i += 1")));
  main->AppendInstruction(new JumpNode(-5, true));
  host.Start(CommandValue("main"));
  EXPECT_THROW(host.Update(17), CException_Operate);
  EXPECT_EQ(IntOf(host, "i"), 5);
  EXPECT_EQ(IntOf(host, "s"), 100 / -5 + 100 / -4 + 100 / -3 + 100 / -2 + 100 / -1);
  EXPECT_EQ(IntOf(host, "q"), 100 / -1);
  EXPECT_GT(host.Loops().PassesRun(), 0);
}

TEST_F(FastLoopTest, ACalledMotionsNameThatTheCallersFrameComesToHoldIsLeftToTheEntries) {
  // The loop runs Bump itself, whose $s is the global while the caller's
  // frame has none; then the caller declares a local $s and runs the same
  // loop again: Bump still adds to the global (its own frame is empty), and
  // the caller's local keeps its value.
  ProgramModule m;
  DeclareGlobal(m, "i", MakeIntValue(0));
  DeclareGlobal(m, "n", MakeIntValue(0));
  DeclareGlobal(m, "s", MakeIntValue(0));
  ScriptFunction* bump = NewMotion(m, "Bump");
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  bump->AppendScope(ScopeNode::kPushFrame, 0);
  bump->AppendInstruction(new OperateNode(c("$s += $i")));
  bump->AppendScope(ScopeNode::kPopFrame, 0);
  main->AppendScope(ScopeNode::kPushFrame, 0);                            // 0
  main->AppendInstruction(new ConditionalJumpNode(c("$i < 100"), 3));    // 1
  main->AppendInstruction(new CallNode(CallArgs("Bump")));                // 2
  main->AppendInstruction(new OperateNode(c("$i += 1")));                 // 3
  main->AppendInstruction(new JumpNode(-4, true));                        // 4
  main->AppendInstruction(new ConditionalJumpNode(c("$n < 1"), 4));      // 5
  main->AppendInstruction(new OperateNode(c("$n += 1")));                 // 6
  main->AppendInstruction(new OperateNode(c("$i = 0")));                  // 7
  main->AppendInstruction(new DeclarationNode("s", IntType(), c("1000")));  // 8
  main->AppendInstruction(new JumpNode(1, false));                        // 9
  main->AppendInstruction(new WaitNode(100));                             // 10
  host.Start(CommandValue("main"));
  host.Update(17);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(IntOf(host, "s"), 2 * 4950);
  ASSERT_NE(host.GetVariables()->Find("s"), nullptr);
  EXPECT_EQ(host.GetVariables()->Find("s")->Value().IntValue(), 1000);
  EXPECT_EQ(host.Thread().Wait(), 100 - 17);
  EXPECT_GT(host.Loops().PassesRun(), 0);
}

// A global declared as vector<int> holding these elements.
void DeclareIntVector(ProgramModule& m, const std::string& name, const std::vector<Variant>& elements) {
  ScriptVector items;
  for (const Variant& e : elements) items.PushBack(e);
  Variant value;
  value.SetVector(items);
  m.Globals().Variables().Set(name, Variable(TypeSpec::Container(TypeKind::Vector, IntType()), value));
}

std::string VectorText(HeadlessScriptHost& host, const std::string& name) {
  Variable* v = host.Global(name);
  return v != nullptr ? v->Value().ToString() : "<none>";
}

TEST_F(FastLoopTest, ElementsOfAVectorAreReadAndStoredByTheLoopWithTheValuesOfTheEntries) {
  ProgramModule m;
  DeclareGlobal(m, "i", MakeIntValue(0));
  DeclareGlobal(m, "s", MakeIntValue(0));
  std::vector<Variant> items;
  for (int32_t k = 0; k < 10; ++k) items.push_back(MakeIntValue(k));
  DeclareIntVector(m, "v", items);
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  // while ($i < 10) { $v[$i] = $v[$i] * $v[$i] + $i; $v[$i] -= 1; $s += $v[$i]; $i += 1; }
  main->AppendInstruction(new ConditionalJumpNode(c("$i < 10"), 5));
  main->AppendInstruction(new OperateNode(c("$v[$i] = $v[$i] * $v[$i] + $i")));
  main->AppendInstruction(new OperateNode(c("$v[$i] -= 1")));
  main->AppendInstruction(new OperateNode(c("$s += $v[$i]")));
  main->AppendInstruction(new OperateNode(c("$i += 1")));
  main->AppendInstruction(new JumpNode(-6, true));
  main->AppendInstruction(new WaitNode(100));
  host.Start(CommandValue("main"));
  host.Update(17);
  EXPECT_TRUE(Boxes().empty());
  // v[k] = k * k + k - 1; s = (0 + 1 + ... + 81) + (0 + ... + 9) - 10.
  EXPECT_EQ(VectorText(host, "v"), "vector{-1, 1, 5, 11, 19, 29, 41, 55, 71, 89}");
  EXPECT_EQ(IntOf(host, "s"), 285 + 45 - 10);
  EXPECT_EQ(IntOf(host, "i"), 10);
  EXPECT_GT(host.Loops().PassesRun(), 40) << "the loop ran entry by entry";
}

TEST_F(FastLoopTest, AnIndexOutOfRangeStopsTheLoopWhereTheEntriesStopIt) {
  ProgramModule m;
  DeclareGlobal(m, "i", MakeIntValue(0));
  DeclareGlobal(m, "s", MakeIntValue(0));
  DeclareIntVector(m, "v", std::vector<Variant>(6, MakeIntValue(-1)));
  ScriptFunction* main = NewMotion(m, "main");
  HeadlessScriptHost host(m);
  Compiler c(host);
  // while ($i < 10) { $s += $i; $v[$i] = $s; $i += 1; }: $v has 6 elements.
  main->AppendInstruction(new ConditionalJumpNode(c("$i < 10"), 4));
  main->AppendInstruction(new OperateNode(c("$s += $i")));
  main->AppendInstruction(new OperateNode(c("$v[$i] = $s")));
  main->AppendInstruction(new OperateNode(c("$i += 1")));
  main->AppendInstruction(new JumpNode(-5, true));
  host.Start(CommandValue("main"));
  EXPECT_THROW(host.Update(17), CException_Operate);
  // The turn of $i = 6 added to $s before its store failed.
  EXPECT_EQ(IntOf(host, "s"), 21);
  EXPECT_EQ(IntOf(host, "i"), 6);
  EXPECT_EQ(VectorText(host, "v"), "vector{0, 1, 3, 6, 10, 15}");
  EXPECT_GT(host.Loops().PassesRun(), 0);
}

// A vector declared of ints that holds an element of another kind (made
// here: a script cannot store one) is read as the entries read it, whatever
// they make of it: the same values, the same error, flat code or not.
TEST_F(FastLoopTest, AnElementOfAnotherKindIsLeftToTheEntries) {
  struct Outcome {
    int32_t s, i;
    bool threw;
    std::string v;
    int64_t passes;
  };
  auto run = [](bool fast, const char* statement) {
    FastLoops::EnableForTesting(fast);
    ProgramModule m;
    DeclareGlobal(m, "i", MakeIntValue(0));
    DeclareGlobal(m, "s", MakeIntValue(0));
    DeclareIntVector(m, "v", {MakeIntValue(3), MakeIntValue(4), MakeNumberValue(2.5), MakeIntValue(5)});
    ScriptFunction* main = NewMotion(m, "main");
    HeadlessScriptHost host(m);
    Compiler c(host);
    main->AppendInstruction(new ConditionalJumpNode(c("$i < 4"), 3));
    main->AppendInstruction(new OperateNode(c(statement)));
    main->AppendInstruction(new OperateNode(c("$i += 1")));
    main->AppendInstruction(new JumpNode(-4, true));
    host.Start(CommandValue("main"));
    bool threw = false;
    try {
      host.Update(17);
    } catch (const CException&) {
      threw = true;
    }
    FastLoops::EnableForTesting(true);
    return Outcome{IntOf(host, "s"), IntOf(host, "i"), threw, VectorText(host, "v"), host.Loops().PassesRun()};
  };
  for (const char* statement : {"$s += $v[$i]", "$v[$i] += 7", "$v[$i] = $i"}) {
    SCOPED_TRACE(statement);
    const Outcome tree = run(false, statement);
    const Outcome flat = run(true, statement);
    EXPECT_EQ(tree.passes, 0);
    EXPECT_GT(flat.passes, 0);
    EXPECT_EQ(flat.s, tree.s);
    EXPECT_EQ(flat.i, tree.i);
    EXPECT_EQ(flat.threw, tree.threw);
    EXPECT_EQ(flat.v, tree.v);
  }
}

}  // namespace
