#pragma once
// The Create commands: the statements that bring decors into being. Every
// handler parses the common parameters with its own, builds one prototype
// decor and ends with a finisher that appends the insert-child entry and
// the zero-time operations of the common parameters that differ from their
// defaults, each addressed to the new child by its name.
//
// The handlers of the node, the scriptable decors and the controls live
// here; those whose decors belong to higher libraries (the drawn decors,
// the text decors, the 3D decors) live with their decors and register into
// the same command maps through their own install functions.

#include <cstdint>
#include <memory>
#include <string>

#include "script/values/Variant.h"
#include "script/vm/compiler/ScriptCompiler.h"

class CallArgs;
class Decor;
class ScriptFunction;

// Source-file id of the Create handlers' "Sintax Error" reports.
enum : int { kSourceCreateCommands = 20508 };

// The fourteen parameters every 2D kind takes, with their defaults.
struct Create2DCommon {
  std::string name;
  Variant ox = MakeIntValue(0);
  Variant oy = MakeIntValue(0);
  Variant x = MakeIntValue(0);
  Variant y = MakeIntValue(0);
  int32_t z = 0;
  Variant sx = MakePercentValue(100.0);
  Variant sy = MakePercentValue(100.0);
  Variant alpha = MakePercentValue(100.0);
  Variant angle = MakeIntValue(0);
  float tempo = 100.0f;
  Variant propagation = MakeBoolValue(true);
  Variant follow = MakeBoolValue(true);
  std::string hit = "Detail";
};

// The common 2D parameters as entries of a handler's parameter list:
//   compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<...>(...), ...});
#define SORVANE_CREATE_2D_PARAMS(c)                                                                      \
  Param<kParamObjectName>("name", (c).name), Param<kParamAny>("ox", (c).ox), Param<kParamAny>("oy", (c).oy), \
      Param<kParamAny>("x", (c).x), Param<kParamAny>("y", (c).y), Param<kParamInt>("z", (c).z),            \
      Param<kParamAny>("sx", (c).sx), Param<kParamAny>("sy", (c).sy), Param<kParamAny>("alpha", (c).alpha), \
      Param<kParamAny>("angle", (c).angle), Param<kParamPercent>("tempo", (c).tempo),                      \
      Param<kParamAny>("propagation", (c).propagation), Param<kParamAny>("follow", (c).follow),            \
      Param<kParamString>("hit", (c).hit)

// The last building step of every 2D kind: checks the name and the forms of
// the common values, gives the prototype the compiling script's owner mode,
// its propagation, follows-tempo and hit settings, appends the insert-child
// entry (empty target) and then, in this order, SetOrigin, Move, Zoom,
// Rotate, Opacity and Tempo for the values that differ from their defaults.
// An integer 0 is skipped like the default; a real 0 or 0 % is not.
void FinishCreate2D(ScriptCompiler& compiler, ScriptFunction& block, std::unique_ptr<Decor> prototype,
                    const Create2DCommon& common);

// Hit-mode word of the 2D kinds: 1..4, or 0 for a word it does not know.
int32_t CreateHitModeCode(const std::string& word);

// The integer a raw size value must hold when building ("Sintax Error" at
// line otherwise).
int32_t RequireIntValue(const Variant& value, int line);

// The tab value of the controls: an integer gives (on, integer); "Invalid"
// gives (off, 0); anything else is the compiler's "Sintax Error".
void ParseCreateTab(const Variant& value, bool& tabStop, uint32_t& tabOrder);

[[noreturn]] void ReportCreateSyntaxError(int line);

// The handlers of this library.
void CompileCreateNodeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateScrollBarCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateObjectCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateSubStageCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateHitCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateButtonCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateButtonExCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateSliderCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreateEditCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

// Installs CreateNode, the no-op CreateScrollBar and the Create commands of
// the scriptable decors and controls into the command maps. Called by
// InstallObjectCommandHandlers; calling it again changes nothing.
void InstallCreateCommandHandlers();
