#pragma once
// The four scene kinds of episode files and their parameters: which names
// each kind takes, of which script type, with which default, and the
// binding of a scene's written arguments when the scene runs.

#include <cstdint>
#include <string>

#include "core/Path.h"
#include "script/values/CommandValue.h"

class CallArgs;
class ScriptEnvironment;

enum class SceneKind : int32_t {
  kUnknown = 0,
  kQzr = 1,     // "QZR": a general script run by a skippable screen
  kAdvQzr = 2,  // "ADV_QZR": a scenario on an adventure screen, play mode 1
  kAdvMsg = 3,  // "ADV_MSG": a scenario on an adventure screen, play mode 2
  kSystem = 4,  // "System": an order for the runner
};

// By exact name; kUnknown for any other word.
SceneKind SceneKindOf(const std::string& name);

// Every parameter of every kind with its default; a kind binds only its own.
struct SceneArgs {
  Path script;                       // "script": resolved against the base path
  CommandValue call{"Main"};         // "call": the entry block (QZR, ADV_QZR)
  bool skip = false;                 // "skip" (QZR)
  bool accel = false;                // "accel" (QZR)
  bool autoFade = false;             // "auto_fade" (ADV_QZR, ADV_MSG)
  int32_t scene = 0;                 // "scene": the number recorded in the scene state
  CommandValue order;                // "order" (System): the empty command by default
};

// Source-file lines of the binding's reports (source file 80134).
namespace scene_args_line {
enum : int32_t {
  kUnknownKind = 494,   // a scene kind other than the four
  kNoValue = 1032,      // an argument gives no value
  kUnknownName = 1044,  // a name the kind does not take
  kNotBool = 1072,
  kNotInt = 1078,
  kNotCommand = 1108,
  kNotString = 1123,    // a path is given as a string
};
}  // namespace scene_args_line

// The arguments' kind (their name) must be one of the four, else the fatal
// "Sintax Error" of line 494. Each written argument, in order, is found in
// the kind's parameter table, evaluated in env, checked for exactly its
// plain type and stored into out (a path combined with basePath); the last
// of a repeated name wins. Every failure is a fatal "Sintax Error". out
// keeps its values for parameters not written.
void BindSceneArgs(const CallArgs& args, ScriptEnvironment& env, const std::string& basePath, SceneArgs& out);

