#pragma once
// The base of every script host of the decor library: the three interfaces
// the script machine calls (the host itself, its variables and its
// functions), the two tables of decor query functions that scripts of
// objects and of sub-stages reach (IsExistDecor, GetDecorX and the rest), and
// the tempo rule the hosts' runners share.

#include <cstdint>
#include <memory>
#include <string>

#include "script/values/NativeFunction.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/ScriptHost.h"

class Decor;

class BlockingNode;
class Instruction;
class ScriptFunction;
class ScriptStruct;
class ScriptThread;

// Source-file ids of the scriptable decors' reports.
enum : int {
  kSourceObjectRunner = 20084,
  kSourceSubStageNames = 20100,
  kSourceSubStageRunner = 20103,
  kSourceReadyQueue = 20579,
};

class ScriptHostBase : public ScriptHost, public ScriptContext, public ScriptNameResolver {
 public:
  ~ScriptHostBase() override = default;
};

// The decor queries of objects (GetDecorGlobalX/Y of a missing decor report
// with the object runner's source id) and those of sub-stages (the
// sub-stage runner's id). Each table is filled on its first use. The
// functions are called with the calling host's root decor (a Decor*) as
// owner and resolve their path argument from it.
FunctionMap& ObjectDecorQueries();
FunctionMap& SubStageDecorQueries();
// Fills a table with the nine queries; a missing decor of GetDecorGlobalX or
// GetDecorGlobalY is an "Internal Error" of that source id.
void RegisterDecorQueries(FunctionMap& table, int sourceId);

// How a table's queries answer where their callers differ.
struct DecorQueryOptions {
  int sourceId = 0;
  // The lines of the reports of GetDecorGlobalX and GetDecorGlobalY.
  int globalXLine = 512;
  int globalYLine = 531;
  // GetDecorOpaque answers the opacity (0..1) times this.
  double opacityScale = 100.0;
  // The flag the queries answer to HasSideEffect.
  bool sideEffect = true;
  // The decor the paths start from, given the owner the call receives
  // (null: the owner is that decor).
  Decor* (*root)(void* owner) = nullptr;
};
void RegisterDecorQueries(FunctionMap& table, const DecorQueryOptions& options);

// The milliseconds a decor's own time advances by for ms of its parent's
// (its tempo, relative to the tempo above it when it does not follow
// tempo), the fraction carried in remainder.
int32_t ScaleByTempo(Decor& decor, int32_t ms, double& remainder);

// Runs an entry of the three categories every host runs alike: a wait (the
// host's running wait is ended, then a copy of the node becomes the running
// wait and begins), a statement (executed with the host; the two ignored
// kinds are skipped) and a control node (on the thread). False for any other
// category, which the host handles itself.
bool RunCommonEntry(ScriptHost& host, ScriptThread& thread, std::unique_ptr<BlockingNode>& wait,
                    Instruction* instruction);

// Calls a struct's function on an instance, the host's method scope (the
// struct and instance its look-ups see first) set to them meanwhile and put
// back afterwards, also when the call throws.
Variant CallInMethodScope(ScriptHost& host, const ScriptStruct*& scopeStruct, VariableTable*& scopeInstance,
                          const ScriptStruct* definition, VariableTable* instance, const ScriptFunction& unit,
                          const std::vector<Variant>& args);

// The script host behind an owner pointer as a context and a resolver (null
// for a host that is neither).
ScriptContext* ContextOf(ScriptHost* host);
ScriptNameResolver* ResolverOf(ScriptHost* host);
