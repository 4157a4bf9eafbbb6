#pragma once
// A flat form of the arithmetic of expression trees over bool, int and float
// variables and constants: the operators of a tree become a list of
// three-address operations whose operands point straight at the variables'
// values or at cells of the code, and each variable is found once per
// variable generation instead of once per evaluation.
//
// The code computes exactly what the trees' scalar paths compute
// (ExprNode::EvaluateScalar and AssignmentExpr::ExecuteDiscarding) and the
// built-ins that are pure functions of numbers (ScalarBuiltin) compute: a
// tree holding anything else (another call, a string, a float compared for
// equality, a percent) gets no code, and a run that meets what those paths leave to
// the general operators (a division by zero) stores nothing and answers
// false, so that the caller runs the tree instead. Code is made for the
// kinds the variables hold when it is made; Prepare checks before each run
// that they still do.
//
// A code holds either pieces (each an expression's value or a store), run
// one at a time, or one loop: the entries of a unit from a first pc on, each
// a store statement, a conditional jump, a jump or an entry that does
// nothing, run together, each counted as one pass, or an entry the loop
// leaves to the trees. A loop's statements and conditions may also store
// inside their expressions ("++" and "--" before or after a variable, an
// assignment's value), in the order the trees run them: a variable is read
// where the tree's operator reads it, the value of an increment or an
// assignment is taken where the tree takes it; a statement that would
// store before an operator that may fail is left to the trees, which would
// otherwise store again. A loop's statements and conditions may also read
// and store elements of vectors, lists and maps held by variables, by
// members of struct variables ("$h.c") or of vectors' struct elements
// ("$v[i].c", found at each access, or before the run at a constant i),
// members of struct variables and of vectors' struct elements, and take a
// vector's size, push_back onto it, resize and clear it (see "Elements of
// vectors and members of structs" below).
//
// The code is in files by role: ScalarCodeOps.h (internal: the ops' codes,
// the cells' numbering, the helpers and the op bodies the runners expand),
// ScalarCodeBuild.cpp (pieces and the emission of expressions and stores),
// ScalarCodeLoops.cpp (a loop's steps, FinishLoop), ScalarCodeLink.cpp (Link,
// Prepare), ScalarCodeRun.cpp (Run, RunLoop, RunAccess), ScalarCodeCalls.cpp
// (calls of functions and motions as regions, self calls, and their runners),
// ScalarCodeElements.cpp (container elements and struct members) and
// ScalarCodeContainers.cpp (the methods of list and map variables). To add
// an op: its code in OpCode (ScalarCodeOps.h), its emission in
// ScalarCodeBuild.cpp (or ScalarCodeLoops.cpp for a loop's step, or
// ScalarCodeElements.cpp for an element's), its body in the SCALAR_* macros
// of ScalarCodeOps.h (or in RunLoop for a branch, in ScalarCodeRun.cpp), and
// in a region's runners (SCALAR_BRANCHES, RunFunction, RunMotion in
// ScalarCodeCalls.cpp) where regions may hold it.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/values/Containers.h"
#include "script/values/Expression.h"
#include "script/values/Lifeline.h"
#include "script/values/Variables.h"

class ConditionalExpr;
class MethodCallExpr;
class ScalarCode;
class ScriptEnvironment;

// Calls of script functions and motions in flat code. The script machine
// compiles them (ScalarCalls): the called unit's body becomes a region of
// ops of the calling code, with its parameters and locals in variables the
// code owns; the caller's code runs the region in place of the call.
class ScalarCallCompiler {
 public:
  virtual ~ScalarCallCompiler() = default;
  // Appends to code the ops of a call of a script function (a call node
  // whose name is no built-in where env looks it up), or of a struct's
  // function on an instance (a method call node): true with the operand of
  // its value (kind 0 for a void function).
  virtual bool EmitCall(ScalarCode& code, const ExprNode* call, ScriptEnvironment& env, uint32_t& ref,
                        int32_t& kind) = 0;
  // The unit a call of that name (of the struct className's function when
  // that is not empty) reaches from env now, and the environment of the
  // host that runs it (null for none that a code may run itself), to
  // compare with the ones the code holds.
  virtual const void* FindFunction(ScriptEnvironment& env, NameRef className, NameRef name,
                                   ScriptEnvironment*& runsIn) = 0;
  // A called function's own loop has reached the passes after which a
  // call offers the InfiniteLoop box: offers it as the call would (it may
  // end the program by throwing).
  virtual void OfferLoopBox() = 0;
  // A called function's clock (see LookAtClock), read first after some
  // work of the call.
  struct CallClock {
    bool read = false;
    uint32_t since = 0;
  };
  // Once the entries that called functions run have used up work (at
  // first kCallClockWork), the clock is read: the close request is looked
  // at as a long loop of the trees looks at it (it ends the program by
  // throwing), and a call that has run for as long as a loop may run
  // without a box offers it. True when it did. work is set to the work
  // until the next reading.
  virtual bool LookAtClock(CallClock& clock, int32_t& work) = 0;
  // The same reading for a call whose work is undone when it stops
  // half-way (Region::undo): a box that is due is not offered, and the
  // answer is false (the call is then left to the trees, which offer it).
  virtual bool LookAtClockWithoutBox(CallClock& clock, int32_t& work) {
    (void)clock;
    (void)work;
    return false;
  }
  // The variables of the frame code evaluated in env runs in (null: none
  // known, no call is compiled).
  virtual VariableStore* CallerFrame(ScriptEnvironment& env) = 0;
  // Whether a code whose calls nest that deep may run now (flat code is
  // allowed, and the calls under way leave room for them).
  virtual bool MayRun(int nesting) = 0;
  // A call of a function on the host of env would be the nesting-th of
  // calls nested in one another that code runs: when the calls under way
  // leave no room for it, the report the call gives there (it throws).
  virtual void CallsTooDeep(ScriptEnvironment& env, int nesting) {
    (void)env;
    (void)nesting;
  }
};

class ScalarCode {
 public:
  ScalarCode() = default;
  ScalarCode(const ScalarCode&) = delete;
  ScalarCode& operator=(const ScalarCode&) = delete;

  // ---- Pieces
  // Appends a piece computing the tree's value: its number, or -1 (nothing
  // appended) when the tree is not made only of operators over bool, int
  // and float variables and constants that the scalar paths compute.
  int AddValue(const ExprNode* root, ScriptEnvironment& env);
  // Appends a piece for an expression statement: the tree is an assignment
  // ("=", "+=", "-=", "*=", "/=") of such a value to a variable declared as
  // a plain int or float, holding one (or "=" to a plain bool). -1 (nothing
  // appended) otherwise.
  int AddStore(const ExprNode* root, ScriptEnvironment& env);
  // The kind of a value piece's value.
  int32_t PieceKind(int piece) const { return pieces_[static_cast<size_t>(piece)].kind; }
  // Operators in the code (what it saves over the tree walk).
  int OperatorCount() const { return operators_; }

  // Before running (and again whenever other code may have run): finds the
  // variables again when env's variable generation changed, and checks
  // that each holds a plain value of the kind the code was made for (and
  // that each store target is still declared as that plain kind). False:
  // the code must not run now (the trees do the work).
  bool Prepare(ScriptEnvironment& env);
  // Runs a piece (after Prepare answered true; nothing but this code may
  // have run since). False, with nothing stored, when it meets a division
  // by zero. A value piece leaves its value in out.
  bool Run(int piece, ScalarValue& out);

  // ---- A loop
  // The entries at pc, pc + 1, ... in turn: false (the code is then of no
  // use) when an entry's statement or condition is not one the code takes.
  // falsePc, target: where the entry jumps (pc values; adds wrap as a
  // thread's do).
  bool AddStatementStep(uint16_t pc, const ExprNode* root, ScriptEnvironment& env);
  // A condition joined with "&&" or "||" becomes a chain of comparisons
  // that branch as soon as the value is known, where the part they pass
  // over can neither store, draw nor fail (the trees evaluate both sides
  // always, so skipping a part must change nothing); else the bool is
  // computed whole and tested.
  bool AddBranchStep(uint16_t pc, const ExprNode* condition, uint16_t falsePc, ScriptEnvironment& env);
  // A switch at pc over the value of an int or string expression: goes to
  // the pc of the first case (cases: its constant and pc) equal to it, else
  // to defaultPc, as one pass. A case of another type never equals the
  // value (VariantEquals compares types first). False when the code does
  // not take it (any other kind of value, more than kMostCases cases).
  bool AddSwitchStep(uint16_t pc, const ExprNode* value, const std::vector<std::pair<const Variant*, uint16_t>>& cases,
                     uint16_t defaultPc, ScriptEnvironment& env);
  static constexpr size_t kMostCases = 64;
  void AddJumpStep(uint16_t pc, uint16_t target);
  void AddEmptyStep(uint16_t pc);
  // The call of a motion at pc whose own entries are all passed over or
  // store statements (given in order), each a pass as the call's entry is
  // (passes: all of them). The motion runs in a frame of its own that holds
  // no variable, so a name it uses is found outside the caller's frame:
  // one that store (the caller's variables) finds is not taken, now or
  // whenever the variables are found anew. The call runs only when the
  // passes left allow all of its passes (else the loop leaves at pc), and
  // a motion whose statement could meet a division is not taken (the trees
  // would have to run from half-way through it).
  bool AddCallStep(uint16_t pc, const std::vector<const ExprNode*>& statements, int passes, ScriptEnvironment& env,
                   VariableStore* store);
  // The loop's blocks and their declarations: before each step is added
  // (whatever it becomes), EnterStep(pc) works out which scopes the loop
  // itself has pushed there, following its jumps (the blocks nest, so every
  // way to an entry gives the same ones). Such a scope is the code's own:
  // its pushes and pops are passes that do nothing to the store, and a
  // declaration in it of a plain bool, int, float or string makes a local
  // of the code's own, which the block's statements then read and store.
  // Where a run stops inside such a scope (before an entry left to the
  // trees, after its passes, at a division by zero), OpenScopesAt gives the
  // store what the entries would have left in it; a run never starts
  // there.
  void EnterStep(uint16_t pc);
  void AddScopePushStep(uint16_t pc, int32_t level);
  // False (nothing added) when the code does not take it: then the name
  // is the trees' from there on in its block.
  bool AddDeclarationStep(uint16_t pc, const NameRef& name, const TypeSpec& type, const ExprNode* initialiser,
                          ScriptEnvironment& env);
  // An entry the code leaves to the trees: a run stops before it, as at a
  // jump out of the loop (pc the entry); once the caller has run it, a run
  // may start again at the next entry (see ResumesAfter).
  void AddTreeStep(uint16_t pc);
  // A pop of the scopes of level and above where a break or a continue
  // leaves a block that declared nothing: one pass that changes nothing as
  // long as the current frame holds no scope of that level or above, which
  // ScopesAllow checks before each run.
  void AddScopePopStep(uint16_t pc, int32_t level);
  // Joins the steps: a jump to a pc among them goes on there, any other
  // leaves the loop. False when no jump goes back to the first step.
  bool FinishLoop();
  // Whether the scope pops do nothing in store's current frame (true when
  // the loop has none; false without a store when it has).
  bool ScopesAllow(const VariableStore* store) const;
  // Whether a run may start at pc (one of the steps).
  bool HasStepAt(uint16_t pc) const;
  // Whether pc is an entry left to the trees and the next entry a step
  // that does work of its own (a store or a branch): once the entry has
  // run, the loop is worth going on with at once.
  bool ResumesAfter(uint16_t pc) const;
  // Steps that store or branch (what the code runs itself).
  int WorkSteps() const;
  // Whether the loop pushes scopes of its own (OpenScopesAt then needs the
  // store wherever a run may stop).
  bool HasOwnScopes() const { return ownScopes_; }
  // After a run that stopped at pc: pushes the loop's own scopes open there
  // and declares their locals so far with their values. True when it did
  // (the host's variables changed).
  bool OpenScopesAt(uint16_t pc, VariableStore& store) const;
  // Runs the steps from pc (one of theirs) for at most budget passes (> 0),
  // until a jump leaves them or an entry needs the trees (a division by
  // zero, not run); pc becomes the entry to run next. Answers the passes.
  int32_t RunLoop(uint16_t& pc, int32_t budget);

  // ---- Calls (made by a ScalarCallCompiler)
  // The compiler of calls of script functions, and the variables of the
  // frame the code runs in (a called unit runs in a frame of its own, so
  // the names this frame holds are not the ones it finds). Without one (the
  // default) a call of a script function gets no code.
  void SetCallCompiler(ScalarCallCompiler* compiler, VariableStore* frame) {
    callCompiler_ = compiler;
    store_ = frame;
  }
  // The most calls nested in one another in one entry of the code (each
  // one a call of ScriptFunction::Call on the trees), 0 without calls.
  int CallNesting() const { return nesting_; }
  // The entry whose call ran last (after an exception left RunLoop from
  // inside a called unit: the entry that made the call).
  uint16_t CallingPc() const { return callingPc_; }
  // Calls that codes have run themselves, in the whole process (tests).
  static int64_t CallsRun();
  // Entries that loops made so far leave to the trees, in the whole
  // process (tests).
  static int64_t StepsLeftToTrees();
  // A called function's loop offers the InfiniteLoop box after this many
  // entries of one call, as ScriptFunction::Call's own count does.
  static constexpr int32_t kCallLoopPasses = 1000000;
  // Entries of called functions (all calls together) until the first
  // reading of the clock (then as LookAtClock says): as many as a loop
  // watch reads it after at most (LoopWatch's kLoopClockWork).
  static constexpr int32_t kCallClockWork = 16384;

  // ---- A call in an expression the trees evaluate
  // The compiler the trees' calls use (the script machine installs it).
  static void SetTreeCallCompiler(ScalarCallCompiler* compiler);
  // The code of a call node of a script function whose value is a bool, int
  // or float and that changes nothing outside the code (no store to a
  // variable, no draw, no loop that could meet the InfiniteLoop box), so
  // that a tree may compute it as a scalar (ExprNode::EvaluateScalar) and
  // compute it again when it cannot use it; null when there is none.
  static ScalarCode* MakeCallValue(const ExprNode* call, ScriptEnvironment& env);
  // Its value in env, as the call would give it; false (nothing changed)
  // when it cannot run now.
  bool RunCallValue(ScriptEnvironment& env, ScalarValue& out);
  // The code of a statement that calls a script function (its value, if
  // any, dropped) whose run changes nothing outside the code but elements
  // of vectors, undoably (Region::undo), so that the statement may be run
  // by it and by the trees where it stops; null when there is none.
  static ScalarCode* MakeCallStatement(const ExprNode* call, ScriptEnvironment& env);
  // Runs it in env: false (nothing changed) when the trees must.
  bool RunCallStatement(ScriptEnvironment& env);

 private:
  static constexpr uint32_t kSlotRef = 0x80000000u;
  struct Op {
    uint16_t code;
    // Passes done with this op: 1 for the last op of an entry; a statement
    // joined with the jump after it 2, and with the comparison that jump
    // goes to 3.
    uint8_t pass = 0;
    uint16_t next = 0;
    uint16_t target = 0;  // where a comparison that does not hold goes on
    uint16_t pc = 0;      // the entry this op belongs to (or an exit's pc)
    uint16_t branch = 0;  // a joined comparison (its branch op code), or 0
    uint16_t plain = 0;   // a joined op: its copy that does its own entry only
    // Of pass, those done after a joined comparison that holds (entries
    // that do nothing on its way on).
    uint8_t thenPass = 0;
    // A second joined comparison, decided where the first holds (the right
    // side of "&&" or "||" right after the first): its branch op code or 0,
    // where it goes when it does not hold, and of pass those done after it
    // holds.
    uint16_t branch2 = 0;
    uint16_t target2 = 0;
    uint8_t thenPass2 = 0;
    uint32_t refs2[2] = {0, 0};  // its a and b
    uint32_t refs[5] = {0, 0, 0, 0, 0};  // dst, a, b, joined a, joined b: cell n, or slot n | kSlotRef
    // A conditional's comparison (see kSelectIntBy), or, of an op joined
    // with an int comparison, the orders that comparison holds for; else 0.
    uint16_t selectBy = 0;
    // A built-in's function (the call ops).
    union {
      int32_t (*ii)(int32_t);
      int32_t (*iii)(int32_t, int32_t);
      double (*ff)(double);
      double (*fff)(double, double);
      int32_t (*fi)(double);
    } fn = {nullptr};
    void* dst = nullptr;
    const void* a = nullptr;
    const void* b = nullptr;
    const void* joinedA = nullptr;
    const void* joinedB = nullptr;
    // next and target as ops of a loop (linked).
    const Op* nextOp = nullptr;
    const Op* targetOp = nullptr;
    const void* joinedC = nullptr;
    const void* joinedD = nullptr;
    const Op* target2Op = nullptr;
  };
  union Cell {
    int32_t i;
    double d;
  };
  struct Slot {
    std::string name;
    int32_t kind;
    bool store;
    // Read or written by a called motion: must not be in the caller's frame.
    bool outside = false;
    // A parameter or local of a called unit: a variable the code owns.
    bool local = false;
    // Where the name is found: the environment of the host a called unit
    // runs on, or null for the one the code runs in.
    ScriptEnvironment* env = nullptr;
    // A member of the struct instance that the slot of that number holds
    // (a called struct function's), or -1.
    int32_t memberOf = -1;
    // A variable holding an instance of that struct class (the target of a
    // method call), or empty.
    std::string instanceOf{};
    NameId instanceOfId = 0;  // instanceOf's number
    // A variable holding a vector of plain elements of that kind (its
    // elements are read and stored by the element ops, through
    // elements_[elements]), or 0.
    int32_t elementKind = 0;
    uint32_t elements = 0;
    // A map variable's key kind (int or string), or 0.
    int32_t keyKind = 0;
    // Of a vector of struct instances (elementKind TypeKind::User): the
    // elements' class, as the variable declares it.
    std::string elementClass{};
    // A container held in a member of a vector's struct element, pointed
    // at by its bind op at each access: no variable of its own (Prepare
    // finds nothing for it).
    bool bound = false;
    // The number of instanceOf or elementClass (whichever is set: ClassOf).
    NameId classId = 0;
    // The name's number (0 until first asked for: Ref). Last, so that the
    // slots made with their first fields alone leave it alone.
    mutable NameId id = 0;
    // The name as Prepare looks it up, by number.
    NameRef Ref() const {
      if (id == 0) id = InternName(name);
      return NameRef(name, id);
    }
  };
  // The class a slot's instance or elements are of, by number.
  static NameRef ClassOf(const Slot& s) {
    return NameRef(s.instanceOf.empty() ? s.elementClass : s.instanceOf, s.classId);
  }
  struct Piece {
    uint32_t start;
    uint32_t result;
    int32_t kind;
  };
  struct Operand {
    uint32_t ref;
    int32_t kind;
  };
  struct Loaded {
    uint32_t slot;
    uint32_t cell;
  };
  struct Step {
    uint16_t pc;
    uint32_t first;  // its first op
    // 0 statement, 1 branch, 2 jump, 3 empty, 4 call, 5 tree, 6 scope pop,
    // 7 scope push, 8 declaration, 9 switch
    int kind;
    uint16_t target;
    int passes = 1;
    // 9 switch: where its cases go (target: the default).
    // The op that ends the step's pass when ops of its own come after it
    // (the landings of a joined condition), else none.
    uint32_t last = 0xFFFFFFFFu;
    std::vector<uint16_t> cases{};
  };
  // An op of a step that goes to an entry: a landing (a jump that ends the
  // pass of a joined condition) or a switch's case.
  struct FarJump {
    uint32_t op;
    uint16_t pc;
  };
  // A local of the loop's own: a cell or a text (ref, with kLocalRef),
  // declared with type; kind 0: a declaration the trees run.
  struct Local {
    std::string name;
    NameId id;
    TypeSpec type;
    int32_t kind;
    uint32_t ref;
  };
  // One of the loop's own scopes and its locals declared so far.
  struct OwnScope {
    int32_t level;
    std::vector<uint32_t> locals;
    bool operator==(const OwnScope& other) const { return level == other.level && locals == other.locals; }
  };
  using Scopes = std::vector<OwnScope>;

  bool Emit(const ExprNode* node, ScriptEnvironment& env, Operand& out);
  bool EmitConditional(const ConditionalExpr* node, ScriptEnvironment& env, Operand& out);
  // A condition's "!" over an int comparison just emitted (from first on)
  // folded into the comparison, v then its cell; always true.
  bool FoldNot(size_t first, Operand& v);
  // A condition's ops that jump when its value is when (the jumps listed in
  // jumps, their targets set by the caller) and go on otherwise: "&&" and
  // "||" branch on their left side, over a right side that must then be
  // pure; jumps inside it to the op after it are listed in inner.
  bool EmitJumps(const ExprNode* node, ScriptEnvironment& env, bool when, std::vector<uint32_t>& jumps,
                 std::vector<uint32_t>& inner, int depth);
  bool EmitLeafJump(const ExprNode* node, ScriptEnvironment& env, bool when, std::vector<uint32_t>& jumps);
  // Whether the ops from first to end can neither store into a variable,
  // draw, call nor fail: the trees' evaluation of them changes nothing.
  bool PureOps(size_t first, size_t end) const;
  // Whether the tree is a bool "&&" or "||" (not nested deeper than the
  // code follows them).
  static bool IsJoinedCondition(const ExprNode* node);
  // After a store statement's ops (from first) are made: the copy of a
  // variable an increment's value is taken into, read by the very next
  // operator only, is read from the variable itself where that gives the
  // same value.
  void FoldIncrementCopies(size_t first);
  bool EmitCall(const ExprNode* node, ScriptEnvironment& env, Operand& out);
  // Whether the ops from first on both draw from the script generator and
  // may meet what the trees must run (a division): the trees would then
  // draw again what the code drew.
  bool DrawsBeforeAFailure(size_t first) const;
  // Whether name is a built-in where env looks it up (no host function of
  // that name before it).
  static bool IsBuiltinIn(NameRef name, ScriptEnvironment& env);
  bool EmitLeaf(const ExprNode* node, ScriptEnvironment& env, Operand& out);
  bool EmitBinary(int code, const Operand& l, const Operand& r, Operand& out);
  // "==" (code 5) or "!=" (6) of l, a string map's key or a string set's
  // element at a position that the op made just before r's ops made into
  // a scratch text, and the text r: that op and the comparison become one
  // op (kKeyTextEq, kKeyTextNe) comparing the key where it is. False
  // (nothing changed) where the ops are not such.
  bool ComparesKeyInPlace(int code, const Operand& l, const Operand& r, Operand& out);
  // Emits a store statement's ops (no end): an assignment, or (where side
  // effects may be emitted) an increment. stored: the target, for the
  // value of an assignment inside an expression.
  bool EmitStore(const ExprNode* root, ScriptEnvironment& env, Operand* stored = nullptr);
  // "++" and "--" (before or after) on an int or float variable declared as
  // one: the step, and (value) the value the tree gives, in a cell of its own.
  bool EmitIncrement(const ExprNode* node, ScriptEnvironment& env, Operand& out, bool value);
  // A slot operand as a value of its own (a cell), where the expression has
  // side effects and the tree would have read the variable there.
  bool Copied(Operand& operand);
  // Whether the ops from first on store into a variable before an op that
  // may fail (the trees would then run the stores again).
  bool StoresBeforeAFailure(size_t first) const;
  // Whether the tree holds an increment or an assignment below its root.
  static bool HasEffectsBelow(const ExprNode* root);
  // The slot of a variable (found in env now, holding a plain bool, int or
  // float), added when new; -1 when there is none.
  int SlotFor(const NameRef& name, ScriptEnvironment& env);
  bool NewCell(uint32_t& cell);
  bool NewText(uint32_t& text);
  // The local of that name in the scopes open where the step being added
  // is (not for a called motion's statements), or null.
  const Local* FindLocal(const std::string& name) const;
  const Local* FindLocal(const NameRef& name) const { return FindLocal(name.Text()); }
  // Whether ref is a variable's (a slot's or a local's), not a value's.
  static bool IsVariableRef(uint32_t ref);
  // A conditional's op (its condition in refs[3]).
  static bool IsSelect(uint16_t code);
  // A statement's store into a local (as EmitStore's into a variable).
  bool EmitLocalStore(const ExprNode* root, const Local& local, ScriptEnvironment& env, Operand* stored);
  // The store of r (its ops from first on) into target, of kind k, by the
  // assignment operator code (1 "=", 2 "+=", ...): a string's copy, move or
  // append, an operator over the stored value, or a move (or the right
  // side's last op storing there itself). Not a variable's bool (kStoreBool).
  bool AppendStoreOf(int code, uint32_t target, int32_t k, const Operand& r, size_t first);
  // The index of scopes in contexts_ (added when new).
  uint32_t ContextOf(const Scopes& scopes);
  // Follows the last step added: its scopes after it, where it goes.
  void LeaveStep();
  // Whether an op may meet what it leaves to the trees (a division by zero,
  // a string past the limits).
  static bool MayFail(uint16_t code);
  // Whether the frame lacks the name (a called motion finds it where the
  // caller would): the caller's frame, or that of the host of in.
  bool OutsideFrame(const NameRef& name, ScriptEnvironment* in = nullptr) const;
  void Append(uint16_t code, uint32_t dst, uint32_t a, uint32_t b);
  void Truncate(size_t ops, size_t cells, size_t slots, int operators, size_t calls);
  // Drops the regions, the units they depend on and the self calls added
  // since those counts (with a Truncate of the statement that made them).
  void DropRegionsFrom(size_t regions, size_t inlined, size_t selfCalls);
  // Points the ops' operands at the cells and the variables' values.
  void Link();
  uint32_t ExitFor(uint16_t pc);
  uint32_t OpAtPc(uint16_t pc);

  // ---- Calls
  // A called unit's body: ops of its own, linked like a loop's, run from
  // the first one by an invoke op of the caller. A function's region
  // leaves its value in a cell; a motion's counts its entries as passes.
  struct Region {
    std::vector<Op> ops;
    uint32_t result = 0xFFFFFFFFu;  // a function's value (a cell), or none
    int32_t kind = 0;               // its kind (0: void)
    bool motion = false;
    // Whether running it may change anything outside the code (a store
    // to a variable not its own, a draw, a box), and whether it may meet
    // what only the trees run (a division by zero, a function's end
    // without a value): a caller entry that may do both is not taken.
    bool effects = false;
    bool fails = false;
    // Of its effects: a store to a variable not its own, a draw or a
    // motion's (hard: never undone), and stores into vectors' elements
    // (writes). A function's region that may fail and whose effects are
    // only its loops and element stores is run undoably (undo): each
    // element it stores is noted first and put back when the run stops
    // half-way (the trees then run the call from its start), and a box
    // that falls due stops the run instead of being offered.
    bool hard = false;
    bool writes = false;
    bool undo = false;
    // Calls nested in one another, this one included.
    int nesting = 1;
    // A motion's entries on its longest way through.
    int32_t maxPasses = 0;
    // The environment of the host a function runs on (null: the one the
    // code runs in).
    ScriptEnvironment* runsIn = nullptr;
    // A function that calls itself (directly or through the functions it
    // calls): what a run of it writes (its parameters and locals, and the
    // cells its ops and those of the regions inside it write), kept aside
    // while a call of it from inside runs and put back after it; where
    // each one is (Link) and its size in bytes.
    std::vector<uint32_t> kept;
    std::vector<std::pair<void*, uint32_t>> keptAt;
  };
  // A call of a function whose region is being run further out (a unit
  // calling itself): the region, each parameter's slot with the cell that
  // holds its argument's value, and the cell of the call's value (kNoRef
  // for none); the places, once linked.
  struct SelfCall {
    uint16_t region = 0xFFFF;
    const void* unit = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> args;
    uint32_t result = 0xFFFFFFFFu;
    int32_t kind = 0;
    struct Arg {
      void* param;
      const void* value;
      int32_t kind;
    };
    std::vector<Arg> argsAt;
    // A call in the ops of the region it runs (not in a region inside it):
    // what the run it interrupts reads after it (of the region's kept),
    // kept in place of all the region writes (NarrowSelfCalls).
    bool ownKept = false;
    std::vector<uint32_t> kept{};
    std::vector<std::pair<void*, uint32_t>> keptAt{};
  };
  // A function called by name: the unit reached (kept alive as a token),
  // the environment the name was looked up from and the one the unit runs
  // in (null: the code's own), and the struct class of a method call.
  struct Inlined {
    std::string name;
    const void* unit;
    LifeWatch watch;
    ScriptEnvironment* via = nullptr;
    ScriptEnvironment* runsIn = nullptr;
    std::string className{};
    // The numbers of name and className (0 for no class).
    NameId nameId = 0;
    NameId classId = 0;
    NameRef Name() const { return NameRef(name, nameId); }
    NameRef ClassName() const { return NameRef(className, classId); }
  };
  // A call of a script function or a struct's function in an expression
  // (through the call compiler).
  bool EmitScriptCall(const ExprNode* node, ScriptEnvironment& env, Operand& out);
  // The slot of a variable holding an instance of a struct (found as
  // SlotFor finds names); -1 when there is none.
  int InstanceSlotFor(const NameRef& name, ScriptEnvironment& env);
  // The slot of a member of the instance memberOf_ holds: -1 for a member
  // the code cannot take, -2 for a name that is no member.
  int MemberSlotFor(const NameRef& name);
  // The variable a slot finds now (Prepare), or null.
  Variable* FindSlot(const Slot& slot, ScriptEnvironment& env);

  // ---- Elements of vectors and members of structs (a loop's statements
  // and conditions only)
  // Whether the statement being emitted may read and store elements and
  // members: a loop's own (not a called unit's).
  bool AccessAllowed() const;
  // Whether vectors' elements may be read and stored: where AccessAllowed
  // says, and in a called function's entries (regionElements_, set while
  // its body is compiled) whose expression stores nothing below its root
  // (regionPure_).
  bool ElementsAllowed() const;
  bool regionElements_ = false;
  bool regionPure_ = false;
  // "$v[i]" of a vector variable of plain bool, int or float elements: a
  // load op (it leaves to the trees an index out of range and an element
  // not of the declared kind); not inside a statement that stores below
  // its root (the tree reads the element where the operator uses it).
  bool EmitElementRead(const ExprNode* node, ScriptEnvironment& env, Operand& out);
  // A statement "$v[i] op= value": the store op (after a load op for the
  // compound operators), as the trees store into a plain element.
  bool EmitElementStore(const ExprNode* root, ScriptEnvironment& env, Operand* stored);
  // "$l.at(i)" of a list variable, "$m.at(k)" of a map variable with int
  // keys, their elements plain bools, ints or floats: a load op (it leaves
  // to the trees a position out of range, a key the map lacks, an element
  // not of the declared kind). 1 when emitted, 0 when the code cannot take
  // it, -1 when the node is no such call (another method call).
  int EmitContainerAt(const ExprNode* node, ScriptEnvironment& env, Operand& out);
  // A statement "$m.insert(k, value);" of such a map: a store op into the
  // element under k (ScriptMap::Insert's copy over an equal key); a key
  // the map lacks, or an element not of the declared kind, is the trees'.
  bool EmitMapInsert(const ExprNode* root, ScriptEnvironment& env);
  // The slot of a list or map variable (of that kind) whose elements the
  // load ops read; -1 for none. A map's keys are ints, or (keyKind) strings
  // where the caller takes them.
  int ContainerSlotFor(const NameRef& name, int32_t containerKind, ScriptEnvironment& env,
                       int32_t keyKind = TypeKind::Int);
  // Whether a method call's or an index's target is a variable, a member
  // of a struct variable ("$h.c") or of a vector variable's element
  // ("$v[i].c").
  static bool IsContainerTarget(const ExprNode* target);
  // The declared type of such a target: a variable's (found in env now), or
  // the member's as the variable's class declares it (MemberExpr's
  // reference); null when there is none, or the code cannot take it.
  const TypeSpec* ContainerTargetType(const ExprNode* target, ScriptEnvironment& env);
  // The container slot of such a target (VectorSlotFor's, ContainerSlotFor's
  // or MemberContainerSlot's); -1 for none.
  int ContainerTargetSlot(const ExprNode* target, int32_t containerKind, ScriptEnvironment& env,
                          int32_t keyKind = TypeKind::Int);
  // The member of a struct as its class declares it, when it is a container
  // of that kind whose elements (a map's values) the code takes, of kind k:
  // its type, or null.
  const TypeSpec* DeclaredMemberContainer(const NameRef& className, const NameRef& member,
                                          int32_t containerKind, ScriptEnvironment& env, int32_t& k);
  // "$h.c" of a struct variable whose class declares c a vector, list or
  // map of plain scalars (a vector's of strings too), keys of keyKind: the
  // member as a container slot of its own (memberOf the instance's slot),
  // found once per variable generation as a member's scalar is
  // (MemberAccessSlot; an instance made anew or emptied changes the
  // generation), checked by Prepare as a container variable's, and read
  // and changed by the same ops. -1 when the code cannot take it.
  int MemberContainerSlot(const ExprNode* member, int32_t containerKind, ScriptEnvironment& env, int32_t keyKind);
  // The element kinds a container slot of that kind takes.
  static bool ElementKindTaken(int32_t containerKind, int32_t elementKind);
  // Whether a container slot's variable still holds a container of its
  // declared kind, with elements of the slot's kind (and keys of keyKind).
  static bool ContainerHolds(const Variant& value, const TypeSpec& declared, int32_t containerKind,
                             int32_t elementKind, int32_t keyKind = TypeKind::Int);
  // An op of code reading a and b into a new cell of that kind (the kind
  // its selectBy): false when no cell is left.
  bool AppendIntoCell(uint16_t code, uint32_t a, uint32_t b, int32_t kind, Operand& out);
  // The same into a new scratch text: a string operand.
  bool AppendIntoText(uint16_t code, uint32_t a, uint32_t b, Operand& out);
  // The methods of a list or map variable of plain scalar elements that a
  // loop's statements call (ScalarCodeContainers.cpp), each as the
  // registry's method does it, leaving to the trees what gives an element
  // type's default, a report or a value not of the declared kind: in an
  // expression, size, front, back, IsExist, at (string keys; int keys are
  // EmitContainerAt's), key and value by position (1 emitted, 0 not taken,
  // -1 no such call); as a statement, push_back, push_front, pop_front,
  // pop_back, a list's erace at a position, insert (a new key too), a
  // map's erace by key, and clear.
  int EmitContainerMethod(const ExprNode* node, ScriptEnvironment& env, Operand& out);
  bool EmitContainerStatement(const ExprNode* root, ScriptEnvironment& env);
  // A set's size, IsExist and at (by position), as EmitContainerMethod.
  int EmitSetMethod(const std::string& method, uint32_t ref, int32_t k, const ExprNode* argNode, ScriptEnvironment& env,
                    Operand& out);
  // The list or map slot a method call's target names, with the method's
  // arguments checked (none may store); -1 when the code cannot take it.
  int MethodSlot(const MethodCallExpr* call, ScriptEnvironment& env, int32_t& containerKind);
  // Runs a container method's op: false, with nothing changed, where it
  // leaves its entry to the trees.
  [[gnu::noinline]] bool RunContainer(const Op* op);
  // The same for the changes of a list (a push or a pop at either end, an
  // erace at a position, a clear: Code), apart: a short function each.
  template <uint16_t Code>
  [[gnu::noinline]] bool RunListChange(const Op* op);
  // And of a vector (a resize, a clear).
  [[gnu::noinline]] bool RunVectorChange(const Op* op);
  // The ops on int keys and a set's positions, called by the loop straight
  // from its own switch (no second one): a map's erase by an int key, a
  // set's erase by position and insert of an int.
  [[gnu::noinline]] bool MapEraseInt(const Op* op);
  [[gnu::noinline]] bool SetErase(const Op* op);
  [[gnu::noinline]] bool SetInsertInt(const Op* op);
  // kContainerClear, of a map or a set (a list's clear is kListClear).
  [[gnu::noinline]] bool ClearKeyed(const Op* op);
  // A removal put off (MarkPutOffRemovals): a map's erase by a key, a
  // set's erace at a position, or a clear of a map or a set that holds one
  // entry, of a plain int or string key and a plain number value, whose
  // next statements, straight on, only compute numbers, read its size or
  // read a vector's string element before they insert into it. The entry
  // stays in the tree until then (the size ops count it out): an insert
  // whose key orders where the entry stands takes it over in place (the
  // erase and insert back of one key a store, a clear and insert of a
  // single entry a new key and value in it, no tree changed), and in a
  // small container one whose key orders elsewhere too, the entries
  // between moving one place over (MoveToKey); any other insert, and every
  // way out of the run, removes it first (SettleRemoval). Held while
  // pendingOf_ is set.
  const void* pendingOf_ = nullptr;
  bool pendingIsSet_ = false;
  ScriptMap::Entries::const_iterator pendingEntry_{};
  int32_t pendingPosition_ = 0;  // a set's element's
  [[gnu::noinline]] void SettleRemoval();
  // Holds the removal put off (a set's element by its position, a map's
  // entry at `entry`).
  void PutOff(const void* of, bool isSet, int32_t position, ScriptMap::Entries::const_iterator entry = {}) {
    pendingOf_ = of;
    pendingIsSet_ = isSet;
    pendingPosition_ = position;
    pendingEntry_ = entry;
  }
  // kMapPut's, kMapInsertText's, kSetInsertInt's and kSetInsertText's
  // insert over the entry put off: true when done in it (nothing put off
  // then); else false with the removal made.
  [[gnu::noinline]] bool PutOverRemoval(const Op* op);
  [[gnu::noinline]] bool TextPutOverRemoval(const Op* op);
  [[gnu::noinline]] bool InsertOverRemoval(const Op* op);
  [[gnu::noinline]] bool TextInsertOverRemoval(const Op* op);
  // Marks the removals (selectBy kPutsOff) that may be put off: each such
  // op whose next ops, followed straight on, are number ops, jumps and
  // size ops of the same container up to an insert into it.
  void MarkPutOffRemovals();
  // Turns the loads of string elements into texts that only the op after
  // them reads (of the loop's ops from..to) into kElemPointText.
  void PointTextReads(size_t from, size_t to);
  // RunLoop's ops (RunLoop settles what they left put off).
  [[gnu::noinline]] int32_t RunLoopOps(uint16_t& pc, int32_t budget);
  // kKeyTextEq and its kin: whether the key (or element) at the position
  // equals the text; false where the op leaves its entry to the trees.
  [[gnu::noinline]] bool KeyTextEquals(const Op* op, bool& equal);
  // kMapPut's store under a key the map lacks (ScriptMap::Insert's new
  // entry): false where the trees must (the map would pass its limit).
  [[gnu::noinline]] bool PutNewKey(const Op* op);
  // Int() of value where value is the float cell a list's or a map's load
  // op (a list's at, front, back; a map's at, value) has just made: the
  // load truncates into it itself (out, an int). False where value is no
  // such cell.
  bool TruncatesLoad(const Operand& value, Operand& out);
  // Where value, a push's or an insert's argument emitted from ops_[before]
  // on, is a Float() of an int cell made by the last op alone: that op
  // dropped, value the int cell, and kPushIntAsFloat for the op's selectBy.
  // Else false, all as it was.
  bool IntToFloatTaken(size_t before, Operand& value);
  // Whether value is a cell the last op appended writes, and no other op
  // writes or reads.
  bool OnlyMadeByTheLastOp(const Operand& value) const;
  // After an op changed the entries of container: the cursors on it start
  // again (their short tables and the entries they reached may be gone).
  void ForgetCursors(const void* container);
  // The same for a list (no map's missing keys to forget).
  void ForgetListCursors(const ScriptList* list) {
    for (Cursor& c : cursors_) {
      if (c.list == list) c.Forget();
    }
  }
  // The places the code keeps in container's entries (a key's miss, a new
  // key's entry), forgotten with its cursors (every change of the
  // container forgets them here).
  void ForgetPlaces(const void* container) {
    if (mapMissOf_ == container) mapMissOf_ = nullptr;
    if (mapHitOf_ == container) mapHitOf_ = nullptr;
    if (textMissOf_ == container) textMissOf_ = nullptr;
  }
  // The slot of a vector variable of plain scalar elements (of struct
  // instances with structs); -1 for none.
  int VectorSlotFor(const NameRef& name, ScriptEnvironment& env, bool structs = false);
  // Appends the slot of a container variable whose elements the code
  // reads (elements: its entry in elements_ or cursors_).
  int AddElementSlot(const NameRef& name, int32_t containerKind, int32_t elementKind, Variable* v,
                     size_t elements);
  // "$p.x" of a variable holding a struct instance: the member as a slot of
  // its own, found once per variable generation (an instance replaced or
  // emptied changes the generation); -1 when the code cannot take it.
  int MemberAccessSlot(const ExprNode* member, ScriptEnvironment& env);
  // A slot's value as an operand (a bool loaded into a cell once).
  bool SlotOperand(int slot, Operand& out);
  // "$v[i].m" of a vector variable of struct instances whose class declares
  // m a plain bool, int or float: a load op (as a read), or the store of a
  // statement "$v[i].m op= value" (after a load op and the operator for
  // the compound ones). Each leaves to the trees an index out of range, an
  // element that holds no instance or no member m, and a member that is
  // not a plain value of the declared kind.
  bool EmitElementMemberRead(const ExprNode* node, ScriptEnvironment& env, Operand& out);
  // "$v.size()" of a vector variable of plain scalar, string or struct
  // elements (where its elements may be read): its count. False (nothing
  // emitted) for any other node.
  bool EmitVectorSize(const ExprNode* node, ScriptEnvironment& env, Operand& out);
  // A loop's statement "$v.push_back(value);" of a vector variable of plain
  // bool, int or float elements, value of that kind: the push op (it leaves
  // to the trees a vector at its element limit); "$v.resize(n);" of such a
  // vector, n an int (kVectorResize); "$v.clear();" of a vector of plain
  // scalars or strings (kVectorClear). 1 when emitted, 0 when the code
  // cannot take it, -1 when the node is no such call or its target a
  // container of another kind (a list's push_back and clear are
  // EmitContainerStatement's).
  int EmitVectorStatement(const ExprNode* root, ScriptEnvironment& env);
  bool EmitElementMemberStore(const ExprNode* root, ScriptEnvironment& env, Operand* stored);
  // The index and the member record of such a node (emitting the index's
  // ops), and the member's declared kind; -1 when the code cannot take it.
  int ElementMemberFor(const ExprNode* node, ScriptEnvironment& env, Operand& index, int32_t& kind);
  // The elements of each vector slot's vector as they are now: where the
  // element ops find them during a run (nothing but the code's own ops
  // runs then, and of those only a push, a resize and a clear change a
  // vector's length: each takes the vector's elements again for every
  // slot that reaches it, TakeVectorAgain). Taken again by Prepare and
  // after a call the code ran (it may have offered a box).
  struct Elements {
    Variant* data = nullptr;
    uint32_t count = 0;
    // The vector itself (a push op appends to it and takes its elements
    // again), and the value holding it (whose type gives a resize's new
    // places, as the trees' resize takes them).
    ScriptVector* vector = nullptr;
    const Variant* value = nullptr;
  };
  void TakeElements();
  // After a push, a resize or a clear of vector: every Elements of it
  // takes its elements again.
  void TakeVectorAgain(const ScriptVector* vector);
  std::vector<Elements> elements_;
  // Whether a slot of the code is bound to a vector (a member of a vector's
  // struct element): then any vector may be reached by two slots, and a
  // push takes the elements again for all of them (Link).
  bool boundVectors_ = false;
  // Where a member of a vector's elements is found during a run: for each
  // element, the member's value, found by name at the element's first
  // access and kept while the element holds the same instance and that
  // instance keeps its variables (its token alive), so that loops over
  // the elements, run after run, find each member once and not at every
  // access.
  struct MemberPlace {
    const VariableTable* table = nullptr;
    Variant* value = nullptr;
    const Variable* variable = nullptr;
    LifeWatch watch{};
  };
  struct ElementMembers {
    uint32_t slot = 0;
    std::string name;
    NameId id = 0;  // the name's number, as instances are searched
    const Elements* at = nullptr;
    std::vector<MemberPlace> places{};
  };
  std::vector<ElementMembers> elementMembers_;
  // The member of element i (null: none, or i out of range).
  static Variant* ElementMemberOf(const void* members, int32_t i) {
    auto* m = static_cast<ElementMembers*>(const_cast<void*>(members));
    if (static_cast<uint32_t>(i) >= m->at->count) [[unlikely]] return nullptr;
    const MemberPlace& p = m->places[static_cast<uint32_t>(i)];
    if (m->at->data[i].Instance() == p.table && p.watch.Alive()) [[likely]] return p.value;
    return FindElementMember(*m, static_cast<uint32_t>(i));
  }
  [[gnu::noinline]] static Variant* FindElementMember(ElementMembers& m, uint32_t i);
  // "$v[i].c" of a vector variable of struct instances whose class declares
  // c a vector, list or map of plain scalars (keys of keyKind): the index's
  // ops and a bind op (kElemBindVector, kElemBindCursor) that points a
  // container slot (bound) at the container element i's member holds; the
  // ops after it read and change it through that slot. Accesses of one
  // member at the same index share the slot (SharedElementSlot); at a
  // constant index the slot is bound where the elements are taken, with no
  // bind op (Bind::eager). -1 when the code cannot take it.
  int ElementContainerSlot(const ExprNode* member, int32_t containerKind, ScriptEnvironment& env, int32_t keyKind);
  // The slot of an earlier access that one at index (constant: the index
  // node is a constant) may share, with its bind op appended; -1 for none.
  int SharedElementSlot(uint32_t record, int32_t containerKind, int32_t keyKind, const Operand& index, bool constant);
  // What a bind op finds and checks, and where it points (Link).
  struct Bind {
    uint32_t record = 0;  // elementMembers_'s
    uint32_t slot = 0;    // the bound slot
    int32_t containerKind = 0;
    int32_t elementKind = 0;
    int32_t keyKind = 0;
    ElementMembers* members = nullptr;
    void* place = nullptr;  // its Elements or Cursor
    // The index the record bound last in this run (-1 for none): the next
    // bind at the same index keeps what it bound (BindsAsBefore); forgotten
    // whenever the elements are taken again (TakeElements: before each
    // run, after a call).
    int32_t boundAt = -1;
    // Emission: the index operand (a constant's value), and the last bind
    // op of this record (ops_'s). A later access of the same member at the
    // same index (a constant, or the same variable no op since may have
    // stored) shares the slot: its bind op finds what the one before bound
    // and its ops the cursor that one's left (ElementContainerSlot).
    bool constantIndex = false;
    int32_t indexValue = 0;
    uint32_t indexRef = 0;
    size_t lastOp = 0;
    // The slot's place (its elements_ or cursors_ entry, never given to
    // another slot: a record whose slot went with a statement not taken
    // finds another place there, or none).
    uint32_t elements = 0;
    // At a constant index: bound where the elements are taken
    // (TakeElements), with no bind op. What it finds can change only where
    // they are taken again (a vector's elements, moved by a change through
    // any slot, are taken again for every slot: TakeVectorAgain), and its
    // accesses' ops leave to the trees a place left empty (an index out of
    // range, an element without the member or the container), as the bind
    // op would.
    bool eager = false;
  };
  std::vector<Bind> binds_;
  // Runs a bind op: false where it leaves the statement to the trees.
  [[gnu::noinline]] bool BindElementContainer(const Op* op);
  // Points the record's place at the container element i's member holds:
  // false where there is none (the place then as it was).
  bool BindAt(Bind& b, int32_t i, bool vector);
  // A bind op at the index it bound last (Bind::boundAt) in this run: done
  // without a search (a vector's elements taken again, another access may
  // have moved them). False where the op must run BindElementContainer.
  static bool BindsAsBefore(const Op* op);
  // The value of bound slots (never read).
  Variant unbound_;
  // The key a map's load op looks up (an int).
  Variant mapKey_;
  // Where SearchMap's last miss (of key mapMissKey_ in mapMissOf_) would
  // put that key: kMapPut's new key goes there without a second search.
  const ScriptMap* mapMissOf_ = nullptr;
  int32_t mapMissKey_ = 0;
  ScriptMap::Entries::const_iterator mapMissAt_{};
  // The entry kMapPut's new int key (mapHitKey_ in mapHitOf_) went to,
  // while that map is unchanged: an erase of that key or the next one
  // (a statement of its own, with its own cursor) finds it without a
  // search. Forgotten where mapMissOf_ is.
  const ScriptMap* mapHitOf_ = nullptr;
  int32_t mapHitKey_ = 0;
  ScriptMap::Entries::const_iterator mapHitAt_{};
  // The same for a string key (textMissKey_) of textMissOf_: the place of
  // a key a map's erase has just removed, for an insert of that key back.
  // Both are forgotten with the cursors of their map (ForgetCursors) and
  // whenever the elements are taken again.
  const ScriptMap* textMissOf_ = nullptr;
  std::string textMissKey_;
  ScriptMap::Entries::const_iterator textMissAt_{};
  // The entry a map's or a set's op removed last, when it held plain
  // numbers alone (ScriptMap::EraseAt's, ScriptSet::RemoveAt's spare): the
  // next new int key or element of any map or set takes it, no entry
  // given back and taken again.
  ScriptMap::Entries::node_type spareEntry_;
  ScriptSet::Elements::node_type spareElement_;
  // The same for an entry of a plain string key (or element) with its text
  // object: the next new string key takes it, its text written in place.
  ScriptMap::Entries::node_type spareTextEntry_;
  ScriptSet::Elements::node_type spareTextElement_;
  // Where the load ops of a list or map slot find its elements during a
  // run, and the element they reached last (at: its position or key, valid
  // while found): the same one again, or the one after it, is found
  // without a search. Taken again where the vectors' elements are.
  struct Cursor {
    const ScriptList* list = nullptr;
    const ScriptMap* map = nullptr;
    // A set's ops go through its own (position) cursor.
    const ScriptSet* set = nullptr;
    bool found = false;
    int32_t at = 0;
    ScriptList::Elements::const_iterator listAt{};
    ScriptMap::Entries::const_iterator mapAt{};
    // The elements of a short list or set, or of a short map whose keys
    // are the ints from shortFrom on, one after another: shortAt[i] is
    // position i's (or key shortFrom + i's), i < shortCount. (A set's
    // elements moved between its entries in place keep their table: each
    // entry stays at its position.) Made at the run's first
    // access (shortMade; shortCount 0 where the container is not such).
    static constexpr uint32_t kShort = 16;
    // The entry found last under a string key (while textFound).
    bool textFound = false;
    ScriptMap::Entries::const_iterator textAt{};
    bool shortMade = false;
    // The table is made at the second access since the cursor was last
    // forgotten (shortArmed: the first has been): a container changed
    // before every access is searched, not tabled each time anew.
    bool shortArmed = false;
    uint32_t shortCount = 0;
    int32_t shortFrom = 0;
    const Variant* shortAt[kShort];
    // After a change of its container: nothing found, no table.
    void Forget() {
      found = false;
      textFound = false;
      shortMade = false;
      shortArmed = false;
      shortCount = 0;
    }
  };
  std::vector<Cursor> cursors_;
  // The moves of the inserts over a removal put off (PutOverRemoval and
  // its kin) for a key k (IntKey, TextKey): the map's entry that takes k
  // over, with nothing put off any more, or end() with nothing changed;
  // whether the set's element did.
  template <typename Key>
  ScriptMap::Entries::const_iterator MapOverRemoval(ScriptMap* map, Key k);
  template <typename Key>
  bool SetOverRemoval(Cursor& c, ScriptSet* set, Key k);
  // The entry under a string key of a cursor's map, or end(); where it is
  // missing and hint is given, *hint is the place of that key for
  // ScriptMap::InsertAt.
  ScriptMap::Entries::const_iterator MapTextEntry(Cursor& c, const std::string& key,
                                                  ScriptMap::Entries::const_iterator* hint = nullptr);
  // Its look-ups past the entry found last (apart: the loop's code stays
  // the short ops').
  [[gnu::noinline]] ScriptMap::Entries::const_iterator MapTextSearch(Cursor& c, const std::string& key,
                                                                     ScriptMap::Entries::const_iterator* hint);
  // kElemPointText: the op after it pointed at the element's text; false
  // where the element is missing or no plain string.
  [[gnu::noinline]] bool PointElementText(const Op* op);
  // kMapHasText and kMapAtText, run by the loop itself (the remembered
  // entry checked without a call): false, with nothing stored, where the
  // op leaves its entry to the trees.
  bool MapTextLoad(const Op* op);
  // The element at position i of a cursor's list, or under key k of its
  // map; null when there is none.
  static const Variant* ListElement(Cursor& c, int32_t i);
  // The element at position i of a cursor's set (0 to count-1): from its
  // short table (a set of Cursor::kShort elements at the most) once made
  // (SetPositionFound: the same for any i, null outside 0 to count-1, as
  // a call).
  static const Variant* SetPosition(Cursor& c, int32_t i) {
    if (static_cast<uint32_t>(i) < c.shortCount) [[likely]] return c.shortAt[i];
    return SetPositionFound(c, i);
  }
  [[gnu::noinline]] static const Variant* SetPositionFound(Cursor& c, int32_t i);
  const Variant* MapElement(Cursor& c, int32_t k);
  // ForgetCursors after an op on own's container (own: the op's cursor).
  void ForgetCursorsOf(Cursor& own, const void* container);
  // Makes the cursor's short table (shortCount 0 where there is none).
  [[gnu::noinline]] static void MakeShortTable(Cursor& c);
  [[gnu::noinline]] const Variant* SearchMap(Cursor& c, int32_t k);
  // Runs a string element's op or a list's or map's op of a loop (kept
  // apart from RunLoop's own ops): false, with nothing stored, where it
  // leaves its entry to the trees.
  [[gnu::noinline]] bool RunAccess(const Op* op);
  // The element at i of elements (an Elements), or null.
  static Variant* ElementOf(const void* elements, int32_t i) {
    const auto* e = static_cast<const Elements*>(elements);
    if (static_cast<uint32_t>(i) >= e->count) [[unlikely]] return nullptr;
    return e->data + i;
  }
  // Runs a function's region: false when it met what the trees must run
  // (nothing outside the code changed then).
  bool RunFunction(uint16_t region);
  // Its ops (RunFunction: with the notes of an undoable run around them).
  bool RunRegion(uint16_t region);
  // Runs a motion's region: its passes, or -1 as RunFunction's false.
  int32_t RunMotion(uint16_t region);
  // Runs a call of a region from inside a run of it (selfCalls_[call]):
  // what that run wrote is kept aside, the arguments stored, the region
  // run, what was kept put back and the value left in the call's cell.
  // False as RunFunction's.
  bool RunSelfCall(uint16_t call);
  // Points the regions' kept places and the self calls' arguments at the
  // cells and the variables' values (part of Link).
  void LinkSelfCalls();
  // Whether op (an invoke) runs a region that may change what is outside
  // the code, or meet what the trees must run.
  bool InvokeHasEffects(const Op& op) const;
  bool InvokeMayFail(const Op& op) const;
  // Op makers and readers for ScalarCalls (the op codes are this file's).
  enum class CallOp { kEmpty, kJump, kReturn, kFallOff, kInvoke, kInvokeMotion, kCallGuard, kInvokeSelf };
  void AppendCallOp(CallOp op, uint16_t target = 0);
  // Stores value into dst (a slot or a cell), by the last op itself when it
  // computed value into a cell of its own (an op from first on).
  void AppendMoveInto(uint32_t dst, const Operand& value, size_t first);
  // Ends a branch entry on a bool value (computed from first on): a
  // comparison decides it itself.
  void AppendBranchOn(const Operand& condition, size_t first);
  // What the ops from first to end of the ops being made may do: change
  // what is outside the code (a store to a variable not its own, a draw,
  // a call that does), or meet what the trees must run (a division by
  // zero, a function's end without a value, a call that does).
  void OpFacts(size_t first, size_t end, bool& effects, bool& fails, bool* hard = nullptr,
               bool* writes = nullptr) const;
  // Whether a division op divides by a constant other than 0 (a cell no op
  // writes), which cannot fail.
  bool DividesByNonZeroConstant(const Op& op) const;
  // MayFail for the op: a division by such a constant cannot fail.
  bool OpMayFail(const Op& op) const;
  // Whether the ops from first to end of the ops being made are all ops a
  // region runs.
  bool RegionRuns(size_t first, size_t end) const;
  // A function's region, linked (each op's next and target its own ops'):
  // an entry's last op that goes on to entries doing nothing but pass (a
  // jump, a scope's push or pop) goes on after them and passes for them
  // too, and for a comparison that follows them as an entry of its own,
  // which it then decides as its branch (RunFunction).
  static void JoinRegionOps(std::vector<Op>& ops);
  // The self calls of unit among ops (a region being made, whose run
  // writes kept): each keeps aside only what may be read after it, before
  // being written again, on some way through the ops (a call of another
  // region reading all of it).
  void NarrowSelfCalls(const std::vector<Op>& ops, const void* unit, const std::vector<uint32_t>& kept);

  std::vector<Op> ops_;
  std::vector<Cell> cells_;
  // String constants and scratch texts (loops only).
  std::vector<std::string> texts_;
  std::vector<Slot> slots_;
  std::vector<Variable*> variables_;
  std::vector<Variant*> values_;
  // The text object each string slot's ops were linked to (a string value
  // keeps its text behind it: another object after some assignments).
  std::vector<const std::string*> textAt_;
  std::vector<Piece> pieces_;
  std::vector<Loaded> loaded_;
  std::vector<Step> steps_;
  // Landings (FinishLoop: a pass, then the entry) and cases (FinishLoop:
  // their targets).
  std::vector<FarJump> landings_;
  std::vector<FarJump> caseJumps_;
  // The built-ins called (each checked again with the variables), with
  // their names' numbers.
  struct CalledName {
    std::string name;
    NameId id;
    NameRef Ref() const { return NameRef(name, id); }
  };
  std::vector<CalledName> calls_;
  // The caller's variables (calls of motions), and whether the statements
  // being emitted are a called motion's.
  VariableStore* store_ = nullptr;
  bool callee_ = false;
  // The statement or condition being emitted is a loop's: increments and
  // assignments inside expressions may be emitted (effects_), and the one
  // being emitted has some below its root (nested_).
  bool effects_ = false;
  bool nested_ = false;
  // The lowest level of the scope pops (none: INT32_MAX).
  int32_t popLevel_ = INT32_MAX;
  // The loop's own scopes: its locals, the scopes open at each step
  // (contexts_[stepContexts_[i]] before step i; contexts_[0] none), those
  // open where the step being added is (open_), and, while steps are added,
  // the scopes the jumps seen so far take to their targets (pending_).
  std::vector<Local> locals_;
  std::vector<Scopes> contexts_{Scopes{}};
  std::vector<uint32_t> stepContexts_;
  Scopes open_;
  std::vector<std::pair<uint16_t, Scopes>> pending_;
  bool ownScopes_ = false;
  // The blocks did not nest as expected: the code is of no use.
  bool scopesDisagree_ = false;
  uint64_t generation_ = 0;
  bool linked_ = false;
  int operators_ = 0;

  friend class ScalarCalls;
  std::vector<Region> regions_;
  std::vector<Inlined> inlined_;
  std::vector<SelfCall> selfCalls_;
  // What the runs interrupted by self calls keep aside (a stack: the first
  // keptTop_ are in use).
  std::vector<Cell> kept_;
  size_t keptTop_ = 0;
  // The parameters and locals of called units (never moved once made).
  std::vector<std::unique_ptr<Variable>> calleeLocals_;
  // While a called unit's entry is compiled: the names of its parameters
  // and locals it sees there, with their slots (the innermost last).
  const std::vector<std::pair<std::string, int>>* localNames_ = nullptr;
  ScalarCallCompiler* callCompiler_ = nullptr;
  // Ops of all regions (each call of a unit is compiled where it stands).
  size_t regionOps_ = 0;
  // A code the trees run in whichever frame evaluates its call, or a
  // function body's loop (run by whichever host calls the function): the
  // caller's frame is asked for anew with the variables.
  bool anyFrame_ = false;
  // While a called unit's entry is compiled: the environment of the host
  // it runs on (null: the code's own), the slot of the instance whose
  // struct function it is (or -1), and whether it may call (a struct's
  // function may not: what its calls see differs between hosts).
  ScriptEnvironment* calleeEnv_ = nullptr;
  int memberOf_ = -1;
  bool noCalls_ = false;
  int nesting_ = 0;
  uint16_t callingPc_ = 0;
  // The environment the code was last prepared in (runs in).
  ScriptEnvironment* runEnv_ = nullptr;
};
