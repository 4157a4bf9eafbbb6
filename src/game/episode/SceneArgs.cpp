/*
 * Binds the arguments written for an episode scene to the fields of a SceneArgs, driven by tables
 * instead of code for each kind. The scene's name selects a row of kKinds, that row points at the
 * kind's parameter table, and each entry there holds a member pointer to the field that takes the
 * value. BindSceneArgs then evaluates, checks and stores one argument at a time. A further
 * parameter therefore needs a field and a table row, and a further value type also needs a case in
 * the switch.
 */
#include "game/episode/SceneArgs.h"

#include <iterator>

#include "core/Error.h"
#include "game/episode/EpisodeParser.h"
#include "script/values/NamedArguments.h"
#include "script/values/ScriptEnvironment.h"

namespace {

namespace L = scene_args_line;

const char kSintaxCaption[] = "Sintax Error";
const char kSintaxMessage[] = "スクリプト解析中に不正な処理を行いました";

// Being noreturn, it lets the checks below stand without an else: past its test, kind or param is
// known not to be null.
[[noreturn]] void Sintax(int32_t line) { ReportFatalError(kSourceEpisode, line, 0, kSintaxCaption, kSintaxMessage); }

enum class ParamType { kBool, kInt, kCommand, kPath };

// Holds member pointers, not addresses, so one constant table serves whichever SceneArgs object is
// being filled.
struct ParamSpec {
  const char* name;
  ParamType type;
  // Where the value goes (one of these is set, by type).
  bool SceneArgs::*flag;
  int32_t SceneArgs::*number;
  CommandValue SceneArgs::*command;
  Path SceneArgs::*path;
};

// These four builders keep the type tag and the one non-null pointer in step. Their initialisers
// follow the field order of ParamSpec: flag, number, command, path.
constexpr ParamSpec PathParam(const char* name, Path SceneArgs::*p) {
  return {name, ParamType::kPath, nullptr, nullptr, nullptr, p};
}
constexpr ParamSpec CommandParam(const char* name, CommandValue SceneArgs::*c) {
  return {name, ParamType::kCommand, nullptr, nullptr, c, nullptr};
}
constexpr ParamSpec BoolParam(const char* name, bool SceneArgs::*b) {
  return {name, ParamType::kBool, b, nullptr, nullptr, nullptr};
}
constexpr ParamSpec IntParam(const char* name, int32_t SceneArgs::*i) {
  return {name, ParamType::kInt, nullptr, i, nullptr, nullptr};
}

// The kinds' parameter tables. "scene" of QZR is taken and not used.
const ParamSpec kQzrParams[] = {
    PathParam("script", &SceneArgs::script), CommandParam("call", &SceneArgs::call),
    BoolParam("skip", &SceneArgs::skip),     BoolParam("accel", &SceneArgs::accel),
    IntParam("scene", &SceneArgs::scene),
};
const ParamSpec kAdvQzrParams[] = {
    PathParam("script", &SceneArgs::script),
    CommandParam("call", &SceneArgs::call),
    BoolParam("auto_fade", &SceneArgs::autoFade),
    IntParam("scene", &SceneArgs::scene),
};
const ParamSpec kAdvMsgParams[] = {
    PathParam("script", &SceneArgs::script),
    BoolParam("auto_fade", &SceneArgs::autoFade),
    IntParam("scene", &SceneArgs::scene),
};
const ParamSpec kSystemParams[] = {
    CommandParam("order", &SceneArgs::order),
};

struct KindSpec {
  const char* name;
  SceneKind kind;
  const ParamSpec* params;
  size_t count;
};

const KindSpec kKinds[] = {
    {"QZR", SceneKind::kQzr, kQzrParams, std::size(kQzrParams)},
    {"ADV_QZR", SceneKind::kAdvQzr, kAdvQzrParams, std::size(kAdvQzrParams)},
    {"ADV_MSG", SceneKind::kAdvMsg, kAdvMsgParams, std::size(kAdvMsgParams)},
    {"System", SceneKind::kSystem, kSystemParams, std::size(kSystemParams)},
};

// kUnknown has no row in kKinds, so an unknown scene name ends here as nullptr and is reported by
// the binding.
const KindSpec* FindKind(SceneKind kind) {
  for (const KindSpec& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

}  // namespace

// The comparison is case-sensitive: "System" gives kSystem, "system" gives kUnknown.
SceneKind SceneKindOf(const std::string& name) {
  for (const KindSpec& k : kKinds)
    if (name == k.name) return k.kind;
  return SceneKind::kUnknown;
}

void BindSceneArgs(const CallArgs& args, ScriptEnvironment& env, const std::string& basePath, SceneArgs& out) {
  const KindSpec* kind = FindKind(SceneKindOf(args.Name()));
  if (kind == nullptr) Sintax(L::kUnknownKind);
  for (int i = 0; i < args.ParamCount(); ++i) {
    const NamedArg* arg = args.ParamAt(i);
    const ParamSpec* param = nullptr;
    for (size_t j = 0; j < kind->count; ++j)
      if (arg->Name() == kind->params[j].name) param = &kind->params[j];
    if (param == nullptr) Sintax(L::kUnknownName);

    Variant value;
    // Handlers are tried in order, so the internal one stands first; behind the general one, an
    // error that has shown its box could be reported a second time.
    try {
      env.Evaluate(value, *arg->Expression());
    } catch (const CException_Internal&) {
      throw;  // a box was shown already
    } catch (const CException&) {
      Sintax(L::kNoValue);
    }
    if (value.Kind() == TypeKind::None) Sintax(L::kNoValue);
    const TypeSpec& type = value.Type();
    switch (param->type) {
      case ParamType::kBool:
        // Nothing is converted: an integer 1 given for "skip" is fatal, as is a bool given for
        // "scene".
        if (!type.IsPlain(TypeKind::Bool)) Sintax(L::kNotBool);
        out.*(param->flag) = value.BoolValue();
        break;
      case ParamType::kInt:
        if (!type.IsPlain(TypeKind::Int)) Sintax(L::kNotInt);
        out.*(param->number) = value.IntValue();
        break;
      case ParamType::kCommand:
        // The null test has to come before the dereference that copies the command into out.
        if (!type.IsPlain(TypeKind::Command) || value.Command() == nullptr) Sintax(L::kNotCommand);
        out.*(param->command) = *value.Command();
        break;
      case ParamType::kPath:
        if (!type.IsPlain(TypeKind::String)) Sintax(L::kNotString);
        out.*(param->path) = Path(CombinePath(basePath, value.Text()));
        break;
    }
  }
}

