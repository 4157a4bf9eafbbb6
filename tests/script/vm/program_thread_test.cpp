// Code units, scopes and modules; the script thread's frames, jumps, waits
// and fetch cycle; clones of the node classes.

#include "VmTestSupport.h"
#include "sound/SoundOperation.h"

using namespace vmtest;

namespace {

// Builds small programs in memory, mostly units of numbered labels, and checks how they are
// stored, copied and run. A module's units hold entries, which pair an instruction with a target.
// A ScriptThread keeps a stack of frames with script path, unit name and counter: a fetch returns
// the entry at the top frame's counter and moves the counter on, or drops a finished unit and goes
// on in its caller. Entries come straight from a module, from a custom source or from a
// ScriptCache, and the label that comes back shows where the thread stood. The last tests check
// node ids, categories and clones.
class ProgramTest : public VmTest {};

// Adds a unit to the module whose entry i is the label "L<i>", so a label read back tells its
// index. The unit belongs to the module; callers do not delete it.
ScriptFunction* UnitOfLabels(ProgramModule& m, const std::string& name, int count) {
  ScriptFunction* f = NewMotion(m, name);
  for (int i = 0; i < count; ++i) f->AppendInstruction(new LabelNode("L" + std::to_string(i)));
  return f;
}

// Gives "-" for a null entry and for an instruction that is not a label, so a wrong fetch shows up
// as a failed comparison and not as a crash.
std::string LabelOf(ProgramEntry* e) {
  auto* l = dynamic_cast<LabelNode*>(e != nullptr ? e->GetInstruction() : nullptr);
  return l != nullptr ? l->Name() : "-";
}

TEST_F(ProgramTest, EntryAtTheEndIsNullAndBelowZeroAnInternalError) {
  ProgramModule m;
  ScriptFunction* f = UnitOfLabels(m, "main", 2);
  EXPECT_EQ(LabelOf(f->EntryAt(1)), "L1");
  // An index equal to the count is the normal end of a unit and gives null, which is how a thread
  // can notice that a unit has run out.
  EXPECT_EQ(f->EntryAt(2), nullptr);
  EXPECT_THROW(f->EntryAt(-1), CException_Internal);
  EXPECT_TRUE(SawBox(kInternalBox));
  // Replacing is stricter than reading: the end index 2 is refused, because there is no entry
  // there to replace.
  EXPECT_THROW(f->ReplaceEntry(2, new ReturnNode()), CException_Internal);
  f->ReplaceEntry(1, new ReturnNode());
  EXPECT_EQ(f->EntryAt(1)->GetInstruction()->ClassId(), kReturnNodeId);
  EXPECT_EQ(f->EntryAt(1)->Target(), "");
  // Asking for an entry of an unknown unit is an error, while merely looking the unit up answers
  // null.
  EXPECT_THROW(m.Globals().GetMotionEntry("missing", 0), CException_Internal);
  EXPECT_EQ(m.Globals().FindMotion("missing"), nullptr);
}

TEST_F(ProgramTest, MoveEntriesToLeavesTheSourceEmptyAndTheTargetOwningThemOnce) {
  ProgramModule m;
  ScriptFunction* a = UnitOfLabels(m, "a", 3);
  ScriptFunction* b = UnitOfLabels(m, "b", 1);
  // The moved entries go behind those already there: b holds its own L0 and then L0, L1 and L2 of
  // a, so index 3 is L2.
  a->MoveEntriesTo(*b);
  EXPECT_EQ(a->EntryCount(), 0);
  ASSERT_EQ(b->EntryCount(), 4);
  EXPECT_EQ(LabelOf(b->EntryAt(3)), "L2");
  // Both units live until the module goes, so an entry left in both lists would be deleted twice.
  b->RemoveLastEntry();
  EXPECT_EQ(b->EntryCount(), 3);
  a->RemoveLastEntry();  // nothing on an empty unit
  EXPECT_EQ(a->EntryCount(), 0);
}

TEST_F(ProgramTest, EntriesKeepTheirInstructionsAndTargetsAcrossGrowthAndMoves) {
  ProgramModule m;
  ScriptFunction* big = UnitOfLabels(m, "big", 30);
  ScriptFunction* into = NewMotion(m, "into");
  // Two entries with targets, made in the two possible ways, stand in front of the moved ones, so
  // that a shift or mix-up of targets would show.
  into->AppendTargetOperation("a/b", new DrawNode());
  into->AppendEntry(new ProgramEntry("c", new ReturnNode()));
  // The addresses are noted before the move. Finding the same ones afterwards proves that the
  // instructions were handed over and not cloned.
  std::vector<const Instruction*> before;
  for (int i = 0; i < big->EntryCount(); ++i) before.push_back(big->EntryAt(i)->GetInstruction());
  big->MoveEntriesTo(*into);
  into->AppendInstruction(new LabelNode("end"));
  // 2 entries of its own, 30 moved and 1 appended make 33. Entry i of big is now at i + 2, and the
  // last label is at 32.
  ASSERT_EQ(into->EntryCount(), 33);
  EXPECT_EQ(into->EntryAt(0)->TargetRef(), "a/b");
  EXPECT_EQ(into->EntryAt(0)->Category(), kCategoryScript);
  EXPECT_EQ(into->EntryAt(1)->Target(), "c");
  EXPECT_EQ(into->EntryAt(1)->GetInstruction()->ClassId(), kReturnNodeId);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(into->EntryAt(i + 2)->GetInstruction(), before[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(into->EntryAt(i + 2)->TargetRef(), "") << i;
  }
  EXPECT_EQ(LabelOf(into->EntryAt(32)), "end");
}

// Decor paths of entries are kept once per text; entries and copies of units
// give each back as it was given, whatever its length or bytes.
TEST_F(ProgramTest, EntryTargetsComeBackAsGivenThroughCopies) {
  ProgramModule m;
  ScriptFunction* f = NewMotion(m, "f");
  // The empty text must count as no target, "a/b" comes twice to test the sharing, one text is 304
  // characters long, one has bytes above 0x7F, and "a/b/" differs from "a/b" only in its last
  // slash, which must not be dropped.
  const std::vector<std::string> targets = {"a/b", "", "c", "a/b", std::string(300, 'x') + "/end",
                                            "\x82\xa0/\x83\x41", "a/b/"};
  for (const std::string& t : targets) f->AppendTargetOperation(t, new DrawNode());
  ScriptFunction copy(*f);
  // The original and its copy go through the same checks, both read through const pointers.
  for (const ScriptFunction* unit : {static_cast<const ScriptFunction*>(f), static_cast<const ScriptFunction*>(&copy)}) {
    ASSERT_EQ(unit->EntryCount(), static_cast<int>(targets.size()));
    for (size_t i = 0; i < targets.size(); ++i) {
      const ProgramEntry* e = unit->EntryAt(static_cast<int>(i));
      EXPECT_EQ(e->TargetRef(), targets[i]) << i;
      EXPECT_EQ(e->HasTarget(), !targets[i].empty()) << i;
      EXPECT_EQ(e->Category(), kCategoryScript) << i;
    }
  }
  // One text, one copy of it.
  EXPECT_EQ(&f->EntryAt(0)->TargetRef(), &f->EntryAt(3)->TargetRef());
}

// Scope nodes of the common kinds and levels are one node that every unit
// holds and none deletes; copies of a unit hold it too, and a level beyond
// the shared ones gets a node of its own, cloned with the unit.
TEST_F(ProgramTest, SharedScopeNodesOutliveTheUnitsThatHoldThem) {
  // On the heap, so that the test can delete the module while the copy and the other module's unit
  // are still in use.
  auto* held = new ProgramModule;
  ScriptFunction* a = NewMotion(*held, "a");
  a->AppendScope(ScopeNode::kPushFrame, 0);
  a->AppendScope(ScopeNode::kPushScope, 1);
  // Level 100 lies beyond the shared nodes, as the null from Shared below confirms, so this entry
  // has a node of its own.
  a->AppendScope(ScopeNode::kPushScope, 100);
  a->AppendScope(ScopeNode::kPopScopes, 1);
  a->AppendScope(ScopeNode::kPopFrame, 0);
  auto* copy = new ScriptFunction(*a);
  ProgramModule other;
  ScriptFunction* b = NewMotion(other, "b");
  b->AppendScope(ScopeNode::kPushFrame, 0);
  EXPECT_EQ(a->EntryAt(0)->GetInstruction(), b->EntryAt(0)->GetInstruction());
  EXPECT_EQ(a->EntryAt(0)->GetInstruction(), ScopeNode::Shared(ScopeNode::kPushFrame, 0));
  EXPECT_EQ(copy->EntryAt(1)->GetInstruction(), a->EntryAt(1)->GetInstruction());
  EXPECT_EQ(ScopeNode::Shared(ScopeNode::kPushScope, 100), nullptr);
  // The copy needs its own node here, since the one in a is deleted along with its module.
  EXPECT_NE(copy->EntryAt(2)->GetInstruction(), a->EntryAt(2)->GetInstruction());
  // From here on the copy must stand alone. A shared node deleted with the first unit, or a
  // private one not cloned, would leave the reads below on freed memory.
  delete held;
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {ScopeNode::kPushFrame, 0}, {ScopeNode::kPushScope, 1}, {ScopeNode::kPushScope, 100},
      {ScopeNode::kPopScopes, 1}, {ScopeNode::kPopFrame, 0}};
  ASSERT_EQ(copy->EntryCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const auto* node = dynamic_cast<const ScopeNode*>(copy->EntryAt(i)->GetInstruction());
    ASSERT_NE(node, nullptr) << i;
    EXPECT_EQ(node->ScopeKind(), expected[static_cast<size_t>(i)].first) << i;
    EXPECT_EQ(node->Level(), expected[static_cast<size_t>(i)].second) << i;
    EXPECT_EQ(copy->EntryAt(i)->Category(), kCategoryScript) << i;
  }
  // The other module's unit still reaches the shared node after the first holder is gone.
  EXPECT_EQ(b->EntryAt(0)->GetInstruction()->ClassId(), kScopeNodeId);
  delete copy;
}

TEST_F(ProgramTest, CopyingAScopeCopiesEveryInstruction) {
  ProgramModule m;
  ScriptFunction* f = UnitOfLabels(m, "main", 2);
  f->AddParameter("p", Variable(IntType(), MakeIntValue(3)));
  f->SetLabel("L1", 1);
  m.Globals().Variables().Set("g", Variable(IntType(), MakeIntValue(1)));
  // Copies the whole scope in depth: units with their instructions, labels and parameters, and the
  // variables.
  ScriptClass copy(m.Globals());
  ScriptFunction* g = copy.FindMotion("main");
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g, f);
  EXPECT_NE(g->EntryAt(0)->GetInstruction(), f->EntryAt(0)->GetInstruction());
  // Changing the copy must leave the source alone, so entry 0 of f is still L0 afterwards.
  g->ReplaceEntry(0, new ReturnNode());
  EXPECT_EQ(LabelOf(f->EntryAt(0)), "L0");
  EXPECT_EQ(g->FindLabel("L1"), 1);
  // A label that the unit lacks gives -1, which cannot be mistaken for an entry index.
  EXPECT_EQ(g->FindLabel("L9"), -1);
  EXPECT_EQ(g->Parameters().size(), 1u);
  ScriptClass other;
  // Assignment takes the copy as it stands now, with the return node put in above, not as the
  // module first had it.
  other = copy;
  EXPECT_EQ(other.FindMotion("main")->EntryAt(0)->GetInstruction()->ClassId(), kReturnNodeId);
  EXPECT_EQ(other.Variables().Find("g")->Value().IntValue(), 1);
}

TEST_F(ProgramTest, CheckArgumentsWantsTheDeclaredTypesExceptForVariantParameters) {
  ScriptFunction f;
  f.SetReturnType(TypeSpec(TypeKind::String));
  f.AddParameter("a", Variable(IntType()));
  f.AddParameter("b", Variable(TypeSpec(TypeKind::Variant)));
  // On success the check hands back the unit's return type, here String. The Float passes because
  // b is a variant.
  EXPECT_EQ(f.CheckArguments({IntType(), TypeSpec(TypeKind::Float)}).Kind(), TypeKind::String);
  // The same two types the other way round fail: a wants an Int, and a Float is not converted for
  // it.
  EXPECT_THROW(f.CheckArguments({TypeSpec(TypeKind::Float), IntType()}), CException_Operate);
  // Too few arguments are refused as well, even though the one given has the right type.
  EXPECT_THROW(f.CheckArguments({IntType()}), CException_Operate);
}

TEST_F(ProgramTest, ParametersAreCopiedAndValuelessOnesRefused) {
  ScriptFunction f;
  const std::string name = "a";
  const Variable list(TypeSpec::Container(TypeKind::List, IntType()));
  f.AddParameter(name, list);                                            // copied
  f.AddParameter(std::string("b"), Variable(IntType(), MakeIntValue(7)));
  ASSERT_EQ(f.Parameters().size(), 2u);
  EXPECT_EQ(f.Parameters()[0].Name(), "a");
  EXPECT_EQ(f.Parameters()[0].Type(), list.Type());
  // MakeVariable gives a list of its own. If the list were shared, a call that changed its
  // parameter would change the declared default too.
  EXPECT_NE(f.Parameters()[0].MakeVariable().Value().List(), list.Value().List());
  EXPECT_EQ(f.Parameters()[1].Name(), "b");
  EXPECT_EQ(f.Parameters()[1].MakeVariable().Value().IntValue(), 7);
  // A variable made without a type has no value, unlike one made from a type alone. It is refused
  // both as a named variable and as a temporary, and a refused parameter leaves the list at two.
  const Variable empty;
  EXPECT_THROW(f.AddParameter(name, empty), CException_Internal);
  EXPECT_THROW(f.AddParameter(std::string("c"), Variable()), CException_Internal);
  EXPECT_EQ(f.Parameters().size(), 2u);
}

TEST_F(ProgramTest, ModulesFindTheirClassesAndStructs) {
  ProgramModule m;
  m.SetClass("C", new ScriptClass());
  m.SetStruct("S", new ScriptStruct());
  EXPECT_NE(m.FindClass("C"), nullptr);
  EXPECT_NE(m.FindStruct("S"), nullptr);
  // Classes and structs are kept apart by kind, so a name set as one is not found as the other.
  EXPECT_EQ(m.FindClass("S"), nullptr);
  EXPECT_EQ(m.FindStruct("C"), nullptr);
}

class ThreadTest : public VmTest {};

TEST_F(ThreadTest, ARelativeJumpOfMinusThreeMovesThreeEntriesBackFromTheEntryAfterIt) {
  ProgramModule m;
  ScriptFunction* f = UnitOfLabels(m, "main", 4);
  f->AppendInstruction(new JumpNode(-3, true));  // index 4
  ScriptThread t;
  // The path can stay empty, because FetchNextIn is handed the module's globals directly and needs
  // no script to be looked up.
  t.CallFar(Path(), "main");
  ProgramEntry* e = nullptr;
  for (int i = 0; i < 5; ++i) e = t.FetchNextIn(m.Globals());
  ASSERT_EQ(e->GetInstruction()->ClassId(), kJumpNodeId);
  // The fetch has already moved the counter past the jump, from 4 to 5, so a jump of -3 leads to 5
  // - 3 = 2.
  static_cast<ControlNode*>(e->GetInstruction())->Execute(t);
  EXPECT_EQ(t.Current()->pc, 2);
  EXPECT_EQ(LabelOf(t.FetchNextIn(m.Globals())), "L2");
  // Counters wrap modulo 65536; an absolute jump takes the low 16 bits.
  t.JumpBy(0xFFFF);
  EXPECT_EQ(t.Current()->pc, 2);
  // 0x10001 is 65537, whose low 16 bits are 1.
  JumpNode(0x10001, false).Execute(t);
  EXPECT_EQ(t.Current()->pc, 1);
}

TEST_F(ThreadTest, AUnitThatEndsResumesItsCallerAndTheLastOneHaltsTheThread) {
  ProgramModule m;
  UnitOfLabels(m, "main", 2);
  UnitOfLabels(m, "sub", 1);
  ScriptThread t;
  // A new thread has no frames yet but does not count as halted; it halts when its last unit ends.
  EXPECT_FALSE(t.IsHalted());
  t.CallFar(Path(), "main");
  EXPECT_EQ(LabelOf(t.FetchNextIn(m.Globals())), "L0");
  // The counter of main already stands at 1, so main goes on with L1 once sub has run out, without
  // an explicit return.
  t.Call("sub");
  EXPECT_EQ(t.CurrentFunctionName(), "sub");
  EXPECT_EQ(LabelOf(t.FetchNextIn(m.Globals())), "L0");
  EXPECT_EQ(LabelOf(t.FetchNextIn(m.Globals())), "L1");  // back in main, after the call
  t.AddWait(30);
  // A null fetch has two meanings, sleeping or ended, and IsHalted tells them apart. While the
  // wait lasts, the thread does not even notice that main has no entries left.
  EXPECT_EQ(t.FetchNextIn(m.Globals()), nullptr);  // sleeping
  t.ConsumeWait(30);
  EXPECT_EQ(t.FetchNextIn(m.Globals()), nullptr);  // ended
  EXPECT_TRUE(t.IsHalted());
  EXPECT_EQ(t.Wait(), 0);
  EXPECT_EQ(t.CurrentFunctionName(), "");
}

TEST_F(ThreadTest, NegativeWaitsAndMissingUnitsAreInternalErrors) {
  ProgramModule m;
  ScriptThread t;
  EXPECT_THROW(t.AddWait(-1), CException_Internal);
  EXPECT_THROW(t.ConsumeWait(-1), CException_Internal);
  // The call itself accepts any name. The missing unit only shows when the first entry is fetched.
  t.CallFar(Path(), "missing");
  EXPECT_THROW(t.FetchNextIn(m.Globals()), CException_Internal);
}

TEST_F(ThreadTest, CopiesKeepFramesWaitAndHaltAndAssignmentStopsFirst) {
  ProgramModule m;
  UnitOfLabels(m, "main", 3);
  UnitOfLabels(m, "sub", 3);
  ScriptThread t;
  t.CallFar("a.txt", "main");
  t.FetchNextIn(m.Globals());
  // A call inside a script keeps the script path, so the copy below still reports a.txt while in
  // sub. At this point main stands at 1 and sub at 0.
  t.Call("sub");
  t.AddWait(12);
  ScriptThread copy(t);
  EXPECT_EQ(copy.CurrentFunctionName(), "sub");
  EXPECT_EQ(copy.CurrentScriptPath().Text(), "a.txt");
  EXPECT_EQ(copy.CallerCount(), 1);
  EXPECT_EQ(copy.Wait(), 12);
  ScriptThread other;
  other.CallFar(Path(), "x");
  other = t;
  // The old frame of x is gone: had it stayed below the two taken over, the count would be 2.
  EXPECT_EQ(other.CallerCount(), 1);
  t.Return();
  EXPECT_EQ(t.CurrentFunctionName(), "main");
  EXPECT_EQ(t.Current()->pc, 1);
  // Returning from the last frame halts the thread and also drops the 12 ms of wait still pending.
  t.Return();
  EXPECT_TRUE(t.IsHalted());
  EXPECT_EQ(t.Wait(), 0);
}

TEST_F(ThreadTest, FetchNextReachesUnitsThroughTheEntrySource) {
  ProgramModule m;
  UnitOfLabels(m, "main", 2);
  // A minimal source that notes the script path of the frame it is asked for and answers with the
  // entry at the frame's unit and counter. Its module pointer must be set before the first fetch.
  struct Source : ScriptEntrySource {
    ProgramModule* module;
    std::vector<std::string> paths;
    ProgramEntry* LoadEntry(const ScriptFrame& f) override {
      paths.push_back(f.script.Text());
      return module->Globals().GetMotionEntry(f.unit, f.pc);
    }
  } source;
  source.module = &m;
  ScriptThread t;
  t.CallFar("x.txt", "main");
  EXPECT_EQ(LabelOf(t.FetchNext(source)), "L0");
  EXPECT_EQ(LabelOf(t.FetchNext(source)), "L1");
  // With the counter at 2 the source has no entry to give, and that null ends the unit and, with
  // no caller left, the thread.
  EXPECT_EQ(t.FetchNext(source), nullptr);
  EXPECT_TRUE(t.IsHalted());
  EXPECT_EQ(source.paths.front(), "x.txt");
}

// Threads fetching through a script cache keep each frame's unit and take
// entries by index; whatever may replace or free the program a frame holds
// must make the next fetch look the unit up again.
class CachedFetchTest : public VmTest {
 protected:
  // A module whose motions are units of labels "<prefix><unit><i>".
  static ProgramModule* Module(const std::string& prefix, const std::vector<std::pair<std::string, int>>& units) {
    // Created on the heap because the cache that it is put into takes it over and deletes it.
    auto* m = new ProgramModule;
    for (const auto& [name, count] : units) {
      ScriptFunction* f = NewMotion(*m, name);
      // The label names program, unit and index: prefix "B" and unit "main" give "Bmain1" for
      // entry 1, so a test can see which program was read.
      for (int i = 0; i < count; ++i) f->AppendInstruction(new LabelNode(prefix + name + std::to_string(i)));
    }
    return m;
  }
};

TEST_F(CachedFetchTest, AProgramReplacedOrClearedUnderARunningFrameIsFetchedAnew) {
  ScriptCache cache;
  cache.Put(Path("s.txt"), Module("A", {{"main", 4}}), false);
  ScriptThread t;
  t.CallFar(Path("s.txt"), "main");
  EXPECT_EQ(LabelOf(t.FetchNext(cache)), "Amain0");
  // The first program is deleted by the replacement: the frame goes on at
  // its counter in the new one.
  cache.Put(Path("s.txt"), Module("B", {{"main", 4}}), false);
  EXPECT_EQ(LabelOf(t.FetchNext(cache)), "Bmain1");
  cache.Clear();
  // The frame still names s.txt, so finding this program shows that the lookup ignores upper and
  // lower case. The counter stands at 2 and carries over.
  cache.Put(Path("S.TXT"), Module("C", {{"main", 4}}), false);
  EXPECT_EQ(LabelOf(t.FetchNext(cache)), "Cmain2");
  EXPECT_EQ(LabelOf(t.FetchNext(cache)), "Cmain3");
  EXPECT_EQ(t.FetchNext(cache), nullptr);
  EXPECT_TRUE(t.IsHalted());
}

TEST_F(CachedFetchTest, EachCacheServesItsOwnProgramOfAPath) {
  ScriptCache first, second;
  first.Put(Path("s.txt"), Module("F", {{"main", 3}}), false);
  second.Put(Path("s.txt"), Module("S", {{"main", 3}}), false);
  ScriptThread t;
  t.CallFar(Path("s.txt"), "main");
  EXPECT_EQ(LabelOf(t.FetchNext(first)), "Fmain0");
  // The thread has one counter for both caches, so the index runs 0, 1, 2 while the program
  // changes. A unit kept from the first cache must not be used for the second.
  EXPECT_EQ(LabelOf(t.FetchNext(second)), "Smain1");
  EXPECT_EQ(LabelOf(t.FetchNext(first)), "Fmain2");
}

// A cache built where a deleted one was (the same address) holds other
// programs: a frame resolved in the old one must not trust its unit.
TEST_F(CachedFetchTest, ANewCacheAtTheAddressOfADeletedOneResolvesAgain) {
  // Fixed storage makes the second cache land at the same address every time, which the heap would
  // not guarantee. It must be aligned for the class and large enough for it.
  alignas(ScriptCache) unsigned char storage[sizeof(ScriptCache)];
  auto* cache = new (storage) ScriptCache;
  cache->Put(Path("s.txt"), Module("A", {{"main", 3}}), false);
  ScriptThread t;
  t.CallFar(Path("s.txt"), "main");
  EXPECT_EQ(LabelOf(t.FetchNext(*cache)), "Amain0");
  // An object built by placement new has to be destroyed by hand; this also frees the program that
  // the frame was resolved in.
  cache->~ScriptCache();
  cache = new (storage) ScriptCache;
  cache->Put(Path("s.txt"), Module("B", {{"main", 3}}), false);
  EXPECT_EQ(LabelOf(t.FetchNext(*cache)), "Bmain1");
  cache->~ScriptCache();
}

// Calls within a script, a unit calling itself and a far call into another
// script: every frame goes on at its own counter in its own unit.
TEST_F(CachedFetchTest, CallsRecursionAndFarCallsKeepEachFramesUnitAndCounter) {
  ScriptCache cache;
  cache.Put(Path("a.txt"), Module("", {{"main", 3}, {"sub", 2}}), false);
  cache.Put(Path("b.txt"), Module("B", {{"main", 2}}), false);
  ScriptThread t;
  t.CallFar(Path("a.txt"), "main");
  // After the third fetch main, the outer sub and the inner sub all stand at 1. The inner one
  // gives sub1 and ends, the outer one gives its own sub1 and ends, and main gives main1.
  std::vector<std::string> got;
  got.push_back(LabelOf(t.FetchNext(cache)));  // main0
  t.Call("sub");
  got.push_back(LabelOf(t.FetchNext(cache)));  // sub0
  t.Call("sub");
  got.push_back(LabelOf(t.FetchNext(cache)));  // sub0
  got.push_back(LabelOf(t.FetchNext(cache)));  // sub1
  got.push_back(LabelOf(t.FetchNext(cache)));  // sub1 of the outer call
  got.push_back(LabelOf(t.FetchNext(cache)));  // main1
  // The frame of main stays at 2 in a.txt below the two frames of b.txt, so main2 is what comes
  // back after both have ended.
  t.CallFar(Path("b.txt"), "main");
  got.push_back(LabelOf(t.FetchNext(cache)));  // Bmain0
  t.Call("main");                              // b.txt's own main, not a.txt's
  got.push_back(LabelOf(t.FetchNext(cache)));  // Bmain0
  got.push_back(LabelOf(t.FetchNext(cache)));  // Bmain1
  got.push_back(LabelOf(t.FetchNext(cache)));  // Bmain1 of the far call
  got.push_back(LabelOf(t.FetchNext(cache)));  // main2
  EXPECT_EQ(got, (std::vector<std::string>{"main0", "sub0", "sub0", "sub1", "sub1", "main1", "Bmain0", "Bmain0",
                                           "Bmain1", "Bmain1", "main2"}));
  EXPECT_EQ(t.FetchNext(cache), nullptr);
  EXPECT_TRUE(t.IsHalted());
}

// A jump made while the unit is kept moves the counter the next fetch uses;
// a unit the program lacks stays an "Internal Error" through the cache.
TEST_F(CachedFetchTest, JumpsMoveTheKeptCounterAndMissingUnitsAreInternalErrors) {
  ScriptCache cache;
  cache.Put(Path("a.txt"), Module("", {{"main", 5}}), false);
  ScriptThread t;
  t.CallFar(Path("a.txt"), "main");
  EXPECT_EQ(LabelOf(t.FetchNext(cache)), "main0");
  // main0 left the counter at 1, and 1 + 2 = 3. The absolute jump that follows sets it to 1
  // whatever it was.
  t.JumpBy(2);
  EXPECT_EQ(LabelOf(t.FetchNext(cache)), "main3");
  t.Jump(1);
  EXPECT_EQ(LabelOf(t.FetchNext(cache)), "main1");
  t.Call("missing");
  EXPECT_THROW(t.FetchNext(cache), CException_Internal);
  EXPECT_TRUE(SawBox(kInternalBox));
}

class NodeTest : public VmTest {};

TEST_F(NodeTest, ClassIdsAndCategories) {
  struct Row {
    Instruction* node;
    uint32_t id;
    int32_t category;
  };
  // One empty expression serves the nodes below that take one, since none of them is run.
  Expression e;
  // The ids and categories are written out as numbers and not as the named constants, so that a
  // constant changed by accident fails here.
  std::vector<Row> rows = {
      {new WaitNode(1), 10000, 25},
      {new JumpNode(1, true), 10004, 25},
      {new ReturnNode(), 10005, 25},
      {new LabelNode("a"), 10006, 25},
      {new DrawNode(), 30004, 24},
      {new WaitDecorNode("a", 1), 30005, 23},
      {new WaitSoundNode("SE1", 1), 30006, 23},
      {new WaitKeyNode(-1), 30007, 23},
      {new WaitTimeNode(), 30008, 23},
      {new ConditionalJumpNode(e, 1), 30009, 24},
      {new SelectNode(), 30010, 23},
      {new SwitchCaseNode(e), 30011, 24},
      {new RequestNode("a", CommandValue("x")), 30012, 24},
      {new SystemOrderNode(CommandValue("x")), 30013, 24},
      {new SoundCommandNode("SE1", new SoundStopOperation()), 30014, 24},
      {new OperateNode(e), 30015, 24},
      {new SoundUnsyncNode(), 30017, 24},
      {new DeferredCommandNode(CallArgs("x"), CommandContext()), 30021, 24},
      {new ScopeNode(1, 0), 30022, 24},
      {new DeclarationNode("a", IntType(), e), 30023, 24},
      {new CallNode(CallArgs("x")), 30024, 24},
      {new FarCallNode(CallArgs("x"), Path("a")), 30025, 24},
      {new WaitExprNode(e), 30026, 24},
      {new ReturnValueNode(e), 30027, 24},
      {new MarkBeginNode(ScriptPosition()), 30028, 24},
      {new MarkEndNode(ScriptPosition()), 30029, 24},
      {new QuitNode(), 30030, 24},
      {new FinishNode(), 30031, 24},
      {new ReadyBeginNode(e), 30032, 24},
      {new ReadyEndNode(), 30033, 24},
      {new FocusNode("a"), 30035, 24},
      {new LabelJumpNode("a"), 30036, 24},
      {new LabelBranchNode(e, "a", "b"), 30038, 24},
      {new SetControlGroupNode("a"), 30039, 24},
      {new PushControlGroupNode("a"), 30040, 24},
      {new PopControlGroupNode(), 30041, 24},
      {new MarkNextNode(ScriptPosition()), 30044, 24},
      {new LoopMarkerNode(LoopMarkerNode::kBreak), 1, 1},
      {new SetHitModeOperation(1), 40014, 2},
      {new LockOperation(), 40017, 2},
      {new UnlockOperation(), 40018, 2},
      {new SetDepthOperation(1, false), 40021, 2},
      {new SetBlendOperation(1), 40025, 2},
      {new SetSamplingOperation(1), 40026, 2},
      {new SetFlipOperation(true, true, true, true), 40027, 2},
      {new ShakeOperation(1, 1, 1), 40030, 6},
      {new FlipDirectionOperation("", 1, true, true), 50015, 11},
      {new TextAddOperation("text", "id"), 50020, 16},
  };
  for (const Row& r : rows) {
    // The rows hold bare pointers; from here each node is owned and deleted at the end of its
    // pass.
    std::unique_ptr<Instruction> node(r.node);
    std::unique_ptr<Instruction> clone(node->Clone());
    EXPECT_EQ(node->ClassId(), r.id);
    EXPECT_EQ(node->Category(), r.category) << r.id;
    EXPECT_EQ(clone->ClassId(), r.id);
    // Compares the classes the two objects really have. A class that inherited Clone from its base
    // would give a node of the base class, which the id alone might not show.
    EXPECT_EQ(typeid(*clone), typeid(*node));
  }
}

TEST_F(NodeTest, ClonesShareExpressionTreesAndCopyOperations) {
  ProgramModule m;
  DeclareGlobal(m, "n", MakeIntValue(0));
  HeadlessScriptHost host(m);
  Compiler c(host);
  Expression e = c("$n + 1");
  OperateNode node(e);
  // Read after the node has been built, so its own share is already counted and the clone must add
  // exactly one.
  const int before = e.ShareCount();
  std::unique_ptr<Instruction> clone(node.Clone());
  EXPECT_EQ(e.ShareCount(), before + 1);
  // The clone points to the very same tree; the expression is not copied.
  EXPECT_EQ(static_cast<OperateNode*>(clone.get())->GetExpression().Root(), e.Root());

  SoundCommandNode sound("SE1", new SoundStopOperation());
  std::unique_ptr<Instruction> soundClone(sound.Clone());
  auto* copy = static_cast<SoundCommandNode*>(soundClone.get());
  // The operation is the opposite case: the clone has its own object of the same class, so the two
  // nodes do not depend on each other's lifetime.
  EXPECT_NE(copy->Operation(), sound.Operation());
  EXPECT_EQ(copy->Operation()->ClassId(), kSoundStopId);
  EXPECT_EQ(copy->Targets(), "SE1");
}

}  // namespace
