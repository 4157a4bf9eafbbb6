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
// otherwise store again.

#include <cstdint>
#include <string>
#include <vector>

#include "script/values/Expression.h"

class ScriptEnvironment;
class Variable;
class VariableStore;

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
  bool AddBranchStep(uint16_t pc, const ExprNode* condition, uint16_t falsePc, ScriptEnvironment& env);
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
  bool AddDeclarationStep(uint16_t pc, const std::string& name, const TypeSpec& type, const ExprNode* initialiser,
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
    uint32_t refs[5] = {0, 0, 0, 0, 0};  // dst, a, b, joined a, joined b: cell n, or slot n | kSlotRef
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
  };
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
    // 7 scope push, 8 declaration
    int kind;
    uint16_t target;
    int passes = 1;
  };
  // A local of the loop's own: a cell or a text (ref, with kLocalRef),
  // declared with type; kind 0: a declaration the trees run.
  struct Local {
    std::string name;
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
  bool EmitCall(const ExprNode* node, ScriptEnvironment& env, Operand& out);
  // Whether the ops from first on both draw from the script generator and
  // may meet what the trees must run (a division): the trees would then
  // draw again what the code drew.
  bool DrawsBeforeAFailure(size_t first) const;
  // Whether name is a built-in where env looks it up (no host function of
  // that name before it).
  static bool IsBuiltinIn(const std::string& name, ScriptEnvironment& env);
  bool EmitLeaf(const ExprNode* node, ScriptEnvironment& env, Operand& out);
  bool EmitBinary(int code, const Operand& l, const Operand& r, Operand& out);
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
  int SlotFor(const std::string& name, ScriptEnvironment& env);
  bool NewCell(uint32_t& cell);
  bool NewText(uint32_t& text);
  // The local of that name in the scopes open where the step being added
  // is (not for a called motion's statements), or null.
  const Local* FindLocal(const std::string& name) const;
  // Whether ref is a variable's (a slot's or a local's), not a value's.
  static bool IsVariableRef(uint32_t ref);
  // A statement's store into a local (as EmitStore's into a variable).
  bool EmitLocalStore(const ExprNode* root, const Local& local, ScriptEnvironment& env, Operand* stored);
  // The index of scopes in contexts_ (added when new).
  uint32_t ContextOf(const Scopes& scopes);
  // Follows the last step added: its scopes after it, where it goes.
  void LeaveStep();
  // Whether an op may meet what it leaves to the trees (a division by zero,
  // a string past the limits).
  static bool MayFail(uint16_t code);
  // Whether the caller's frame lacks the name (a called motion finds it
  // where the caller would).
  bool OutsideFrame(const std::string& name) const;
  void Append(uint16_t code, uint32_t dst, uint32_t a, uint32_t b);
  void Truncate(size_t ops, size_t cells, size_t slots, int operators, size_t calls);
  // Points the ops' operands at the cells and the variables' values.
  void Link();
  uint32_t ExitFor(uint16_t pc);
  uint32_t OpAtPc(uint16_t pc);

  std::vector<Op> ops_;
  std::vector<Cell> cells_;
  // String constants and scratch texts (loops only).
  std::vector<std::string> texts_;
  std::vector<Slot> slots_;
  std::vector<Variable*> variables_;
  std::vector<Variant*> values_;
  std::vector<Piece> pieces_;
  std::vector<Loaded> loaded_;
  std::vector<Step> steps_;
  // The built-ins called (each checked again with the variables).
  std::vector<std::string> calls_;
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
};
