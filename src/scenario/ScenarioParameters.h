#pragma once
// The parameter list of a scenario command line ("key = value, ...") and
// its binding: each handler names the keys it accepts with the scenario's
// own type codes and the variables that receive them, holding the defaults.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/EasingCurves.h"
#include "core/Path.h"
#include "script/values/CommandValue.h"
#include "script/values/Variant.h"

class CrlfScanner;
class ScenarioParseContext;

enum ScenarioParamCode : int {
  kScenarioEnd = 1,
  kScenarioBool = 2,        // uint8_t 0 or 1
  kScenarioInt = 3,         // int32_t
  kScenarioReal = 4,        // float
  kScenarioPercent = 5,     // float, the number of percent
  kScenarioColor = 6,       // uint32_t 0xAARRGGBB
  kScenarioString = 7,      // std::string
  kScenarioCommand = 8,     // CommandValue
  kScenarioAny = 9,         // Variant of any kind
  kScenarioRefused = 10,    // always refused
  kScenarioObjectName = 11, // std::string, after CheckObjectName
  kScenarioFile = 12,       // Path joined to the general base path
  kScenarioEasing = 13,     // EasingFunction
  kScenarioBlend = 14,      // int32_t blend-mode id
  kScenarioSampling = 15,   // uint8_t: 0 Nearest, 1 BieLinear
};

template <int Code> struct ScenarioDestination;
template <> struct ScenarioDestination<kScenarioBool> { using Type = uint8_t; };
template <> struct ScenarioDestination<kScenarioInt> { using Type = int32_t; };
template <> struct ScenarioDestination<kScenarioReal> { using Type = float; };
template <> struct ScenarioDestination<kScenarioPercent> { using Type = float; };
template <> struct ScenarioDestination<kScenarioColor> { using Type = uint32_t; };
template <> struct ScenarioDestination<kScenarioString> { using Type = std::string; };
template <> struct ScenarioDestination<kScenarioCommand> { using Type = CommandValue; };
template <> struct ScenarioDestination<kScenarioAny> { using Type = Variant; };
template <> struct ScenarioDestination<kScenarioObjectName> { using Type = std::string; };
template <> struct ScenarioDestination<kScenarioFile> { using Type = Path; };
template <> struct ScenarioDestination<kScenarioEasing> { using Type = EasingFunction; };
template <> struct ScenarioDestination<kScenarioBlend> { using Type = int32_t; };
template <> struct ScenarioDestination<kScenarioSampling> { using Type = uint8_t; };

// One accepted key: its type code, its exact text and where its value goes.
struct ScenarioParam {
  int code;
  const char* name;
  void* out;
};

template <int Code>
ScenarioParam Key(const char* name, typename ScenarioDestination<Code>::Type& out) {
  return ScenarioParam{Code, name, &out};
}
// A key of code 10: named so that giving it is refused.
inline ScenarioParam RefusedKey(const char* name) { return ScenarioParam{kScenarioRefused, name, nullptr}; }

// Sets the command's name, clears its parameters and reads key = value pairs
// to the end of the line (nothing when the line ends after the name).
void ReadParameterList(CrlfScanner& scanner, const char* commandName, CommandValue& command);

// Converts each given parameter, in source order, into the first accepted
// key of the same name; a key given twice is converted twice.
void BindCommandParameters(ScenarioParseContext& context, const CommandValue& command,
                           std::initializer_list<ScenarioParam> keys);
void BindCommandParameters(ScenarioParseContext& context, const CommandValue& command,
                           const std::vector<ScenarioParam>& keys);

// One conversion by the type code.
void ConvertParameterValue(ScenarioParseContext& context, int code, void* out, const Variant& value);

// Returns for an acceptable decor name, else the "Sintax Error" of its fault
// (source 80100).
void CheckObjectName(const std::string& name);

// The sampling names of code 15.
bool LookUpSamplingName(const std::string& name, uint8_t& out);
