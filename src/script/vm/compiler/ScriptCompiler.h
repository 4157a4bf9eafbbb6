#pragma once
// The compiler of the object script language: turns a script file (or its
// pre-tokenised ".tkn" twin) with everything it includes into a
// ProgramModule, and compiles one command at run time for the deferred
// command node. While it compiles it is also the context in which the
// expressions of the script resolve variables, structs and functions.
//
// Command and statement handlers are plain functions over the compiler; the
// command library installs its handlers through InstallCommandHandlers (and
// the statement handlers through InstallStatementHandlers) before the first
// dispatch. The tables that say which names each kind of code unit accepts
// are the compiler's own (CompilerTables.cpp).

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/EasingCurves.h"
#include "core/Path.h"
#include "script/values/CommandValue.h"
#include "script/values/Expression.h"
#include "script/values/NamedArguments.h"
#include "script/values/ScriptEnvironment.h"
#include "script/values/Variables.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/compiler/CompileScopes.h"

class TextScanner;
class ProgramModule;
class ScriptClass;
class ScriptStruct;
class ScriptFunction;
class ScriptCompiler;

// Compile modes.
enum CompileMode : int {
  kModeTopLevel = 1,
  kModeMotion = 2,
  kModeMethod = 3,
  kModeConstructor = 4,
  kModeFunction = 5,
  kModeUnpass = 6,
};

// Parameter type codes of the command handlers.
enum ParamCode : int {
  kParamEnd = 1,
  kParamBool = 2,           // bool
  kParamInt = 3,            // int32_t
  kParamFloat = 4,          // float (an int is not accepted)
  kParamPercent = 5,        // float, in percent units
  kParamColor = 6,          // uint32_t 0xAARRGGBB
  kParamString = 7,         // std::string
  kParamCommand = 8,        // CommandValue
  kParamAny = 9,            // Variant, of any type
  kParamNone = 10,          // always refused
  kParamObjectName = 11,    // std::string, one decor name
  kParamSoundChannel = 12,  // std::string, one sound channel
  kParamTargetPaths = 13,   // std::string, decor paths
  kParamSoundPatterns = 14, // std::string, sound channels and patterns
  kParamFilePath = 15,      // Path joined to the base folder
  kParamEasing = 16,        // EasingFunction
  kParamBlend = 17,         // int32_t blend id
  kParamSampling = 18,      // uint8_t: 0 nearest, 1 bilinear
};

// The destination type of each code; Param<code>(name, destination) only
// compiles with a destination of that type.
template <int Code> struct ParamDestination;
template <> struct ParamDestination<kParamBool> { using Type = bool; };
template <> struct ParamDestination<kParamInt> { using Type = int32_t; };
template <> struct ParamDestination<kParamFloat> { using Type = float; };
template <> struct ParamDestination<kParamPercent> { using Type = float; };
template <> struct ParamDestination<kParamColor> { using Type = uint32_t; };
template <> struct ParamDestination<kParamString> { using Type = std::string; };
template <> struct ParamDestination<kParamCommand> { using Type = CommandValue; };
template <> struct ParamDestination<kParamAny> { using Type = Variant; };
template <> struct ParamDestination<kParamObjectName> { using Type = std::string; };
template <> struct ParamDestination<kParamSoundChannel> { using Type = std::string; };
template <> struct ParamDestination<kParamTargetPaths> { using Type = std::string; };
template <> struct ParamDestination<kParamSoundPatterns> { using Type = std::string; };
template <> struct ParamDestination<kParamFilePath> { using Type = Path; };
template <> struct ParamDestination<kParamEasing> { using Type = EasingFunction; };
template <> struct ParamDestination<kParamBlend> { using Type = int32_t; };
template <> struct ParamDestination<kParamSampling> { using Type = uint8_t; };

// One parameter a handler accepts: its type code, its name and where its
// value goes. The destination holds the default before the read.
struct NamedParam {
  int code;
  const char* name;
  void* destination;
};

template <int Code>
NamedParam Param(const char* name, typename ParamDestination<Code>::Type& destination) {
  return NamedParam{Code, name, &destination};
}
// A parameter of code 10: named so that the handler refuses it.
inline NamedParam RefusedParam(const char* name) { return NamedParam{kParamNone, name, nullptr}; }

// An argument kept as its expression (not evaluated), e.g. "time" of WaitKey.
struct NamedExpression {
  const char* name;
  Expression* destination;
};

using StatementHandler = void (*)(ScriptCompiler& compiler, TextScanner& scanner, ScriptFunction& block);
using CommandHandler = void (*)(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

struct StatementHandlerEntry {
  const char* name;
  StatementHandler handler;
};
struct CommandHandlerEntry {
  const char* name;
  CommandHandler handler;
};

// The handlers of the names the tables accept. Installing a name again
// replaces its handler. A name the tables accept but nobody installed is an
// "Internal Error" when a script uses it.
void InstallStatementHandlers(std::initializer_list<StatementHandlerEntry> handlers);
void InstallCommandHandlers(std::initializer_list<CommandHandlerEntry> handlers);
void InstallStatementHandler(const std::string& name, StatementHandler handler);
void InstallCommandHandler(const std::string& name, CommandHandler handler);
// The handler a name dispatches to: the installed one, else the compiler's
// own (the keyword statements and the three wait commands); null for none.
StatementHandler FindStatementHandler(const std::string& name);
CommandHandler FindCommandHandler(const std::string& name);
StatementHandler BuiltinStatementHandler(const std::string& name);
CommandHandler BuiltinCommandHandler(const std::string& name);

// Which table a name is in: absent, refused or accepted (with a handler to
// be installed).
enum TableAnswer : int { kNameAbsent = 0, kNameRefused = 1, kNameHandled = 2 };
enum StatementTableId : int {
  kMotionStatements = 0,
  kMethodStatements,
  kConstructorStatements,
  kFunctionStatements,
  kMotionCommands,
  kMethodCommands,
  kConstructorCommands,
  kTableCount,
};
TableAnswer LookUpCompilerTable(int table, const std::string& name);
// The names of a table in registration order (tests, the developer tool).
const std::vector<std::string>& CompilerTableNames(int table);

// Units are bounded: a code unit never holds more entries than this (the
// thread's counters are 16 bits wide in the saved form).
constexpr int kMaxUnitEntries = 65535;
// Blocks nested deeper than this are a syntax error.
constexpr int kMaxBlockDepth = 256;
// Files included through one another deeper than this are a syntax error.
constexpr int kMaxIncludeDepth = 64;

class ScriptCompiler : public ScriptContext, public ScriptNameResolver {
 public:
  ScriptCompiler(ScriptContext* ownerContext, ScriptNameResolver* ownerNames, int ownerMode);
  ScriptCompiler(const ScriptCompiler&) = delete;
  ScriptCompiler& operator=(const ScriptCompiler&) = delete;
  ~ScriptCompiler() override;

  // ScriptContext.
  Variable* FindVariable(const NameRef& name) override;
  Variable* FindOuterVariable(const NameRef& name) override;
  StructDefinition* FindStruct(NameRef name) override;
  int OwnerMode() override { return ownerMode_; }

  // The seven dispatchers (the scenario compiler replaces them). Statements:
  // 0 compiled, 1 absent; commands likewise.
  virtual int DispatchMotionStatement(const std::string& name, TextScanner& scanner, ScriptFunction& block);
  virtual int DispatchMethodStatement(const std::string& name, TextScanner& scanner, ScriptFunction& block);
  virtual int DispatchConstructorStatement(const std::string& name, TextScanner& scanner, ScriptFunction& block);
  virtual int DispatchFunctionStatement(const std::string& name, TextScanner& scanner, ScriptFunction& block);
  virtual int DispatchMotionCommand(const CallArgs& call, ScriptFunction& block);
  virtual int DispatchMethodCommand(const CallArgs& call, ScriptFunction& block);
  virtual int DispatchConstructorCommand(const CallArgs& call, ScriptFunction& block);
  // Reports "Sintax Error" (the arguments are not looked at).
  virtual int ReportSyntaxError(int a, int b);
  // The maker of the compiler the commands this one defers run through
  // (null: the plain compiler). A compiler with commands of its own
  // answers its own.
  virtual DeferredCompilerMaker DeferredMaker() const { return nullptr; }
  // The compiler a deferred node runs through (the owner mode is the
  // context's, 500 without one).
  static ScriptCompiler* MakeForDeferred(const DeferredCommandNode& node, ScriptContext* context,
                                         ScriptNameResolver* names);

  // ScriptNameResolver.
  bool HasFunction(NameRef name) override;
  TypeSpec& CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) override;
  bool HasSideEffect(const std::string& name, bool& out) override;
  Variant& CallFunction(Variant& result, const CallRecord& call) override;
  Variant& CallMethod(Variant& result, VariableTable* instance, NameRef className,
                      const CallRecord& call) override;

  // Files and the top level.
  void Compile(const Path& file, ProgramModule* module, bool statementMarkers);
  void CompileFile(const Path& file, ProgramModule* module, bool ownFolder);
  // Compile over a text held in memory as if it were the file's source
  // (tools, tests, benchmarks); includes are read from packs as usual.
  void CompileSource(const std::string& source, const Path& file, ProgramModule* module, bool statementMarkers);
  void ParseTopLevel(TextScanner& scanner, ProgramModule* module);
  void RunCommand(const CommandValue& call, const CommandContext& context, ScriptFunction& block);

  // Definitions.
  void ParseClass(TextScanner& scanner, ProgramModule* module);
  // One class read from the scanner's position into module, compiled as a
  // file of its own named file would be (its folder the base folder), with
  // the calls of its units checked at the end. The definition files that
  // hold classes between other records use it.
  void CompileClassAt(TextScanner& scanner, const Path& file, ProgramModule* module);
  void ParseStruct(TextScanner& scanner, ProgramModule* module);
  void ParseFunction(TextScanner& scanner, ScriptClass& scope);
  void CompileNamedUnit(TextScanner& scanner, ScriptClass& scope);
  struct UnitParameter {
    std::string name;
    Variable variable;
    // The value was written after "=" (else it is the type's default).
    bool explicitValue = false;
  };
  void ParseUnitParameters(TextScanner& scanner, const std::string& unitName, std::vector<UnitParameter>& out);
  static void AddUnitParameter(ScriptFunction& unit, const UnitParameter& p);
  void ParseFunctionParameters(TextScanner& scanner, std::vector<UnitParameter>& out);

  // Types, blocks and markers.
  int ParseTypeName(const std::string& name);
  TypeSpec& ParseType(TypeSpec& out, TextScanner& scanner, const std::string& name, bool consumeName);
  void ParseArraySuffix(TextScanner& scanner, TypeSpec& type);
  void ExpectSemicolon(TextScanner& scanner);
  void CompileBlock(TextScanner& scanner, ScriptFunction& block);
  void CompileStatementList(TextScanner& scanner, ScriptFunction& block);
  void OpenStatementMarker(ScriptFunction& block);
  void CloseStatementMarker(ScriptFunction& block);

  // Statements.
  int ParseStatement(TextScanner& scanner, ScriptFunction& block);
  // An expression, ";" and one OperateNode (function bodies, "operate").
  void CompileExpressionStatement(TextScanner& scanner, ScriptFunction& block);
  // Records a "call" for the check at the end of the compilation: the unit
  // must exist where the call runs (the top-level motions from a motion,
  // the class's methods from a method) and every argument must name one of
  // its parameters with a type it accepts.
  void AddCallCheck(const CallArgs& call);

  // Arguments and parameters.
  void ParseArgumentList(TextScanner& scanner, const std::string& name, CallArgs& args, bool* allConstant = nullptr);
  void MergeBaseInstruction(CallArgs& args);
  void ParseNamedParams(const NamedItemList& args, std::initializer_list<NamedParam> params);
  void ParseNamedExpressions(const CallArgs& args, std::initializer_list<NamedExpression> params);
  void ConvertParamValue(int code, void* destination, const Variant& value);
  void CheckParamType(int code, const TypeSpec& type);
  static void ValidateObjectName(const std::string& text);
  static void ValidateSoundChannel(const std::string& text);

  // Compile-time expressions and declarations.
  Expression& ParseExpression(TextScanner& scanner, Expression& out);
  Expression& ParseCondition(TextScanner& scanner, Expression& out);
  Variant& EvaluateConstant(Variant& out, const Expression& e);
  Variant& ParseConstantValue(TextScanner& scanner, Variant& out);
  Path& ParseScriptPath(TextScanner& scanner, Path& out);
  void ParseDeclarator(TextScanner& scanner, std::string& name, Expression& initialiser, TypeSpec& type);
  void CompileLocalDeclaration(TextScanner& scanner, ScriptFunction& block, const TypeSpec& type);
  void ParseMemberDeclaration(TextScanner& scanner, VariableTable& table, const TypeSpec& type);

  // What handlers read and the statement handlers maintain.
  bool CheckOnly() const { return checkOnly_; }
  void SetCheckOnly(bool on) { checkOnly_ = on; }
  int OwnerModeValue() const { return ownerMode_; }
  const std::string& BaseFolder() const { return baseFolder_; }
  const std::string& ScriptFolder() const { return scriptFolder_; }
  const Path& ScriptPath() const { return scriptPath_; }
  CommandContext CurrentCommandContext() const { return CommandContext{scriptPath_, scriptFolder_, baseFolder_}; }
  int Mode() const { return mode_; }
  void SetMode(int mode) { mode_ = mode; }
  int Version() const { return version_; }
  bool StatementMarkers() const { return statementMarkers_; }
  const std::string& UnitName() const { return unitName_; }
  int BlockDepth() const { return blockDepth_; }
  // For statements that open a scope of their own (a "for" header).
  void SetBlockDepth(int depth) { blockDepth_ = depth; }
  int& LoopDepth() { return loopDepth_; }
  int StatementCounter() const { return statementCounter_; }
  bool MarkerPending() const { return markerPending_; }
  const TypeSpec& ReturnType() const { return returnType_; }
  CompileScopes& CompileTimeVariables() { return variables_; }
  std::set<std::string>& LabelNames() { return labelNames_; }
  ProgramModule* Module() const { return module_; }
  ScriptClass* CurrentClass() const { return currentClass_; }
  ScriptStruct* CurrentStruct() const { return currentStruct_; }
  ScriptContext* OwnerContext() const { return ownerContext_; }
  ScriptNameResolver* OwnerNames() const { return ownerNames_; }
  // The defaults "base_instruction" declared for a command, or null.
  const CallArgs* BaseInstruction(const std::string& name) const;

  // Checks a unit against the entry bound after something was appended
  // ("Sintax Error" past it).
  static void CheckUnitSize(const ScriptFunction& block);

 protected:
  // The command table of a mode: one of the Dispatch*Command operations; 1
  // when the mode has none.
  int DispatchCommandForMode(int mode, const CallArgs& call, ScriptFunction& block);
  int DispatchStatementForMode(int mode, const std::string& name, TextScanner& scanner, ScriptFunction& block);
  // The shared dispatch of the seven operations.
  int DispatchStatementIn(int table, const std::string& name, TextScanner& scanner, ScriptFunction& block, int line);
  int DispatchCommandIn(int table, const CallArgs& call, ScriptFunction& block, int line);

 private:
  void BeginCompilation(const Path& file, ProgramModule* module, bool statementMarkers);
  void ParseDirective(TextScanner& scanner, ProgramModule* module);
  void ParseBaseInstruction(TextScanner& scanner);
  void CompileBracedList(TextScanner& scanner, ScriptFunction& block, bool braced);
  void ParseUnitParameterList(TextScanner& scanner, std::vector<UnitParameter>& out, bool withDefaults);
  // The end of a compilation's outermost file: the recorded calls.
  void CheckCalls();
  ScriptFunction* FindScopeFunction(NameRef name);

  int ownerMode_;
  bool statementMarkers_ = false;
  ScriptContext* ownerContext_;
  ScriptNameResolver* ownerNames_;
  Path scriptPath_;
  std::string scriptFolder_;
  std::string baseFolder_;
  std::string unitName_;
  int version_ = 100;
  int statementCounter_ = 0;
  bool versionSeen_ = false;
  int mode_ = kModeTopLevel;
  ProgramModule* module_ = nullptr;
  ScriptClass* currentClass_ = nullptr;
  ScriptStruct* currentStruct_ = nullptr;
  int blockDepth_ = 0;
  int loopDepth_ = 0;
  bool markerPending_ = false;
  bool checkOnly_ = false;
  TypeSpec returnType_;
  CompileScopes variables_;
  std::set<std::string> labelNames_;
  std::map<std::string, std::unique_ptr<CallArgs>> baseInstructions_;
  // The files being compiled, outermost first (their absolute lower-case
  // forms): a file that is already on it is not compiled again.
  std::vector<std::string> includeStack_;
  // Nesting of element types being read (bounded like blocks).
  int typeNesting_ = 0;
  struct CallCheck {
    ScriptClass* scope;
    std::string unit;
    std::vector<std::pair<std::string, TypeSpec>> arguments;
  };
  std::vector<CallCheck> callChecks_;
  // The parameters of the unit being defined, read into one list kept for
  // the whole compilation (units are not defined inside one another).
  std::vector<UnitParameter> parameterList_;
  // Where the expressions of the script are compiled and constants
  // evaluated (variables and functions resolved here). One for the whole
  // compilation, so that its error text keeps its storage and the trees,
  // which go into one program, share their node memory.
  ScriptEnvironment environment_{this, this, ScriptEnvironment::kNodesShared};
};
