/*
 * Registers the native functions that scripts call for settings, clock, counters, ranges and
 * random numbers. Fill hands Add a name, the argument kinds, the result kind and a lambda, and Add
 * wraps them in a LambdaFunction that checks types before values are used. The setting and counter
 * functions keep no copies: a call reads or changes the objects behind GetGameConfig,
 * GetSystemConfig, GetPlayData and GetShareData. Callers get the map through
 * SystemFunctionRegistry, which makes sure it is filled.
 */
#include "gamedata/base/SystemFunctions.h"

#include "app/settings/SystemConfig.h"
#include "core/CRand.h"
#include "core/Error.h"
#include "core/Path.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemTables.h"
#include "platform/Clock.h"
#include "script/values/ScriptType.h"

namespace {
constexpr int kSourceId = 80114;

using Args = std::vector<Variant>;

// The first lambda works on the argument types and gives the result type, the second on the
// values. A wrong count, or a kind other than the declared one, throws CException_Operate; the
// bodies rely on this when they index a[0] and a[1] without a test.
void Add(FunctionMap& m, const char* name, std::initializer_list<int> args, int result, bool setter,
         std::function<Variant(const Args&)> body) {
  // Copied because the array behind an initializer_list ends with the call to Add, while the type
  // check keeps its list for as long as the function is registered.
  std::vector<int> kinds(args);
  m.Add(name, std::make_unique<LambdaFunction>(
                  [kinds, result](const std::vector<TypeSpec>& types, const TypeSpec*) {
                    if (types.size() != kinds.size()) throw CException_Operate();
                    for (size_t i = 0; i < kinds.size(); ++i)
                      if (!types[i].IsPlain(kinds[i])) throw CException_Operate();
                    return TypeSpec(result);
                  },
                  setter, [body](void*, const Args& a) { return body(a); }));
}

Variant F(double v) { return MakeNumberValue(v); }
Variant B(bool v) { return MakeBoolValue(v); }
Variant I(int32_t v) { return MakeIntValue(v); }
Variant V() { return MakeVoidValue(); }
float Arg32(const Variant& v) { return static_cast<float>(v.NumberValue()); }

// VoicePlay and VoiceWait outside 1..3 would stop the program at the next
// voice: they are stored as 2, as the settings file's reader does.
int32_t VoiceMode(int32_t v) { return v < 1 || v > 3 ? 2 : v; }

// The voice groups of the settings (kVoiceGroupVolumes); another word is
// an internal error.
const VoiceGroupVolume& GroupOf(const std::string& word) {
  const VoiceGroupVolume* group = FindVoiceGroupVolume(word);
  if (group == nullptr) ReportInternalError(kSourceId, 0);
  return *group;
}

// The member pointer selects one field of the clock reading and offset turns it into the number
// scripts see: a year field of 124 with offset 1900 gives 2024, a month field of 0 with offset 1
// gives 1. When the clock cannot be read the result is a bare 0, without the offset.
int32_t RealField(int32_t platform::LocalTimeFields::*field, int32_t offset) {
  platform::LocalTimeFields f;
  if (!platform::LocalTimeNow(f)) return 0;
  return f.*field + offset;
}

void Fill(FunctionMap& m) {
  namespace K = TypeKind;
  // The lambdas capture the object this reference names, not a local of Fill, so they stay valid
  // after Fill returns as long as that GameConfig lives.
  GameConfig& g = GetGameConfig();
  Add(m, "GetConfig_MessageSpeed", {}, K::Float, false, [&g](const Args&) { return F(g.MessageSpeed()); });
  Add(m, "GetConfig_ActionSpeed", {}, K::Float, false, [&g](const Args&) { return F(g.ActionSpeed()); });
  Add(m, "GetConfig_AutoWait", {}, K::Float, false, [&g](const Args&) { return F(g.AutoWait()); });
  Add(m, "GetConfig_SystemEffect", {}, K::Bool, false, [&g](const Args&) { return B(g.IsSystemEffect()); });
  Add(m, "GetConfig_ADVEffect", {}, K::Bool, false, [&g](const Args&) { return B(g.IsADVEffect()); });
  Add(m, "GetConfig_PageWait", {}, K::Bool, false, [&g](const Args&) { return B(g.IsPageWait()); });
  Add(m, "GetConfig_AutoSkip", {}, K::Bool, false, [&g](const Args&) { return B(g.IsAutoSkip()); });
  Add(m, "GetConfig_FullSkip", {}, K::Bool, false, [&g](const Args&) { return B(g.IsFullSkip()); });
  Add(m, "GetConfig_ShortSkipAll", {}, K::Bool, false, [&g](const Args&) { return B(g.IsShortSkipAll()); });
  Add(m, "GetConfig_HideControl", {}, K::Bool, false, [&g](const Args&) { return B(g.IsHideControl()); });
  Add(m, "GetConfig_HideMouse", {}, K::Bool, false,
      [](const Args&) { return B(GetSystemConfig().IsHideCursor()); });
  // GroupOf finds the row for the word, and the row's member pointer picks the volume inside
  // Settings(). The function names no group itself, so the table alone decides which words work.
  Add(m, "GetConfig_VoiceGroup", {K::String}, K::Float, false,
      [&g](const Args& a) { return F(g.Settings().*GroupOf(a[0].Text()).volume); });
  Add(m, "GetConfig_VoiceDetail", {K::String}, K::Float, false,
      [&g](const Args& a) { return F(g.GetVoiceDetail(a[0].Text())); });
  Add(m, "GetConfig_VoiceContinue", {}, K::Bool, false, [&g](const Args&) { return B(g.IsVoiceContinue()); });
  Add(m, "GetConfig_VoicePlay", {}, K::Int, false, [&g](const Args&) { return I(g.VoicePlay()); });
  Add(m, "GetConfig_VoiceWait", {}, K::Int, false, [&g](const Args&) { return I(g.VoiceWait()); });

  Add(m, "SetConfig_MessageSpeed", {K::Float}, K::Void, true, [&g](const Args& a) {
    g.SetMessageSpeed(Arg32(a[0]));
    return V();
  });
  Add(m, "SetConfig_ActionSpeed", {K::Float}, K::Void, true, [&g](const Args& a) {
    g.SetActionSpeed(Arg32(a[0]));
    return V();
  });
  Add(m, "SetConfig_AutoWait", {K::Float}, K::Void, true, [&g](const Args& a) {
    g.SetAutoWait(Arg32(a[0]));
    return V();
  });
// Usable only inside Fill, since it needs the local names m, g and K; it is undefined again after
// its last use.
#define SV_BOOL_SETTER(script, method)                                              \
  Add(m, script, {K::Bool}, K::Void, true, [&g](const Args& a) { \
    g.method(a[0].BoolValue());                                                      \
    return V();                                                                      \
  });
  SV_BOOL_SETTER("SetConfig_SystemEffect", SetIsSystemEffect)
  SV_BOOL_SETTER("SetConfig_ADVEffect", SetIsADVEffect)
  SV_BOOL_SETTER("SetConfig_PageWait", SetIsPageWait)
  SV_BOOL_SETTER("SetConfig_AutoSkip", SetIsAutoSkip)
  SV_BOOL_SETTER("SetConfig_FullSkip", SetIsFullSkip)
  SV_BOOL_SETTER("SetConfig_ShortSkipAll", SetIsShortSkipAll)
  SV_BOOL_SETTER("SetConfig_HideControl", SetIsHideControl)
  Add(m, "SetConfig_HideMouse", {K::Bool}, K::Void, true, [](const Args& a) {
    GetSystemConfig().SetHideCursor(a[0].BoolValue());
    return V();
  });
  Add(m, "SetConfig_VoiceGroup", {K::String, K::Float}, K::Void, true, [&g](const Args& a) {
    g.SetVoiceGroup(GroupOf(a[0].Text()), Arg32(a[1]));
    return V();
  });
  Add(m, "SetConfig_VoiceDetail", {K::String, K::Float}, K::Void, true, [&g](const Args& a) {
    g.SetVoiceDetail(a[0].Text(), Arg32(a[1]));
    return V();
  });
  SV_BOOL_SETTER("SetConfig_VoiceContinue", SetIsVoiceContinue)
#undef SV_BOOL_SETTER
  Add(m, "SetConfig_VoicePlay", {K::Int}, K::Void, true, [&g](const Args& a) {
    g.SetVoicePlay(VoiceMode(a[0].IntValue()));
    return V();
  });
  Add(m, "SetConfig_VoiceWait", {K::Int}, K::Void, true, [&g](const Args& a) {
    g.SetVoiceWait(VoiceMode(a[0].IntValue()));
    return V();
  });
  Add(m, "InitializeConfig", {}, K::Void, true, [&g](const Args&) {
    // The names are gathered at the call, not when the registry is filled, so the reset works with
    // the voice table as it is loaded at that moment.
    VoiceNames names = VoiceNamesOf(SystemTables::Instance());
    g.ResetGameSettings(&names);
    SystemConfig& sys = GetSystemConfig();
    // These four volumes are held by SystemConfig, not GameConfig, and so are set separately from
    // the reset above.
    sys.SetSEVolume(100);
    sys.SetBGMVolume(100);
    sys.SetVoiceVolume(100);
    sys.SetSystemVolume(100);
    return V();
  });

  using LT = platform::LocalTimeFields;
  Add(m, "RealYear", {}, K::Int, false, [](const Args&) { return I(RealField(&LT::year, 1900)); });
  Add(m, "RealMonth", {}, K::Int, false, [](const Args&) { return I(RealField(&LT::mon, 1)); });
  Add(m, "RealDay", {}, K::Int, false, [](const Args&) { return I(RealField(&LT::mday, 0)); });
  Add(m, "RealDayOfWeek", {}, K::Int, false, [](const Args&) { return I(RealField(&LT::wday, 0)); });
  Add(m, "RealHour", {}, K::Int, false, [](const Args&) { return I(RealField(&LT::hour, 0)); });
  Add(m, "RealMin", {}, K::Int, false, [](const Args&) { return I(RealField(&LT::min, 0)); });
  Add(m, "RealSec", {}, K::Int, false, [](const Args&) { return I(RealField(&LT::sec, 0)); });
  // Integer division drops the rest: a stored 61999 is given to the script as 61.
  Add(m, "PlayTime", {}, K::Int, false,
      [](const Args&) { return I(static_cast<int32_t>(GetPlayData().GetPlayTime() / 1000)); });
  Add(m, "PlayTimeTotal", {}, K::Int, false,
      [](const Args&) { return I(static_cast<int32_t>(GetShareData().GetPlayTimeTotal() / 1000)); });
  Add(m, "BootNum", {}, K::Int, false, [](const Args&) { return I(static_cast<int32_t>(GetShareData().BootCount)); });
  Add(m, "SaveNum", {}, K::Int, false,
      [](const Args&) { return I(static_cast<int32_t>(GetShareData().GetSaveCount())); });
  Add(m, "LoadNum", {}, K::Int, false, [](const Args&) { return I(static_cast<int32_t>(GetShareData().LoadCount)); });
  // The text is made into a Path first, because images are marked and looked up by Path and not by
  // the string the script wrote.
  Add(m, "IsUsedImage", {K::String}, K::Bool, false,
      [](const Args& a) { return B(GetShareData().IsImageSeen(Path(a[0].Text()))); });
  Add(m, "IsUsedSound", {K::String}, K::Bool, false,
      [](const Args& a) { return B(GetShareData().IsSoundUsed(Path(a[0].Text()))); });
  // The value comes first, then the two bounds, and both bounds count as inside: (5, 1, 5) is
  // true. With the bounds swapped, as in (3, 5, 1), no value can match.
  Add(m, "IsRange", {K::Int, K::Int, K::Int}, K::Bool, false, [](const Args& a) {
    return B(a[1].IntValue() <= a[0].IntValue() && a[0].IntValue() <= a[2].IntValue());
  });
  Add(m, "RangeRandom", {K::Int, K::Int}, K::Int, false, [](const Args& a) {
    const int32_t low = a[0].IntValue(), high = a[1].IntValue();
    // An empty or reversed range gives low without drawing, so the random sequence does not
    // advance.
    if (high <= low) return I(low);
    // In 64 bits: the span of a wide range does not overflow.
    const int64_t span = static_cast<int64_t>(high) - low + 1;
    // Both ends can come up. For 1 to 6 the span is 6, and a drawn 13 gives 1 + 13 % 6 = 2.
    return I(static_cast<int32_t>(low + CRand::Runtime().Next() % span));
  });
}

// Only the filling function is handed over here; the entries come with EnsureFilled, so code that
// needs them has to go through SystemFunctionRegistry.
FunctionMap g_registry(Fill);
}  // namespace

FunctionMap& SystemFunctionRegistry() {
  g_registry.EnsureFilled();
  return g_registry;
}

VoiceNames VoiceNamesOf(const SystemTables& tables) {
  VoiceNames names;
  for (const auto& [name, entry] : tables.Voices()) names.push_back(name);
  return names;
}
