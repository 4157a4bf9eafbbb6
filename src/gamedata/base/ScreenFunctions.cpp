/*
 * Builds the table of native functions that screen scripts call by name. Fill enters bodies that
 * work on the system configuration, the mouse, the keyboard or the calling screen, and adds
 * forwarders to the decor queries held in a second table. A script call is first checked against
 * the declared argument kinds, then run with the screen as its owner. The tables are
 * function-local statics filled once, so FillScreenFunctionRegistry must run before a script's
 * names are looked up.
 */
#include "gamedata/base/ScreenFunctions.h"

#include <map>
#include <memory>

#include "app/GameTiming.h"
#include "app/settings/SystemConfig.h"
#include "core/Error.h"
#include "core/String.h"
#include "decor/InputServices.h"
#include "decor/ScriptHostBase.h"
#include "gamedata/base/ScreenReports.h"
#include "gamedata/base/ScriptScreen.h"
#include "platform/WindowMessages.h"
#include "script/values/ScriptType.h"
#include "script/vm/ScriptServices.h"

namespace {

using Args = std::vector<Variant>;
using Body = std::function<Variant(ScriptScreen&, const Args&)>;

// A function of the table: exactly the listed argument kinds, one result
// kind, the flag (true for the setters), and a body over the calling screen.
class ScreenFunction : public NativeFunction {
 public:
  ScreenFunction(std::vector<int> kinds, int result, bool setter, Body body)
      : kinds_(std::move(kinds)), result_(result), setter_(setter), body_(std::move(body)) {}
  // The count and the plain kind of each argument must match exactly, with no conversion: a
  // function declared with one Percent refuses an Int as well as two Percents. The bodies rely on
  // this when they read a[0] without testing the size.
  TypeSpec& Check(TypeSpec& result, const std::vector<TypeSpec>& types, const TypeSpec*) override {
    if (types.size() != kinds_.size()) throw CException_Operate();
    for (size_t i = 0; i < kinds_.size(); ++i)
      if (!types[i].IsPlain(kinds_[i])) throw CException_Operate();
    result = TypeSpec(result_);
    return result;
  }
  bool HasSideEffect() override { return setter_; }
  Variant& Call(Variant& result, void* owner, const Args& args) override {
    // The pointer must have been made from a ScriptScreen*. The class has several bases, and a
    // pointer to one of them could hold a different address.
    result = body_(*static_cast<ScriptScreen*>(owner), args);
    return result;
  }

 private:
  std::vector<int> kinds_;
  int result_;
  bool setter_;
  Body body_;
};

void Add(FunctionMap& m, const char* name, std::initializer_list<int> args, int result, bool setter, Body body) {
  m.Add(name, std::make_unique<ScreenFunction>(std::vector<int>(args), result, setter, std::move(body)));
}

Variant Void() { return MakeVoidValue(); }

// Gives the decor queries the root for their path search; the owner follows the same pointer rule
// as in ScreenFunction::Call.
Decor* StageOf(void* owner) { return &static_cast<ScriptScreen*>(owner)->Stage(); }

// "Window", "Full16", "Full24", "Full32", "Expand" by ScreenMode value.
const char* const kModeNames[] = {"Window", "Full16", "Full24", "Full32", "Expand"};

// Whether the display offered the full-screen mode of that depth at start-up.
bool FullModeAvailable(int32_t bits) {
  switch (bits) {
    case 16:
      return fullModeAvailable.bpp16;
    case 24:
      return fullModeAvailable.bpp24;
    case 32:
      return fullModeAvailable.bpp32;
    default:
      return false;
  }
}

// The depth of a full-screen mode name, 0 for any other name.
int32_t FullModeBits(const std::string& name) {
  if (name == "Full16") return 16;
  if (name == "Full24") return 24;
  if (name == "Full32") return 32;
  return 0;
}

void SetScreenMode(const std::string& name) {
  SystemConfig& config = GetSystemConfig();
  if (const int32_t bits = FullModeBits(name)) {
    // "Full24" gives 24 and is stored as 3, which ScreenModeName turns back through kModeNames[2].
    // A known mode that the display does not offer leaves the setting alone without a report; an
    // unknown name takes the report below.
    if (FullModeAvailable(bits)) config.SetScreenMode(bits == 16 ? 2 : bits == 24 ? 3 : 4);
    return;
  }
  if (name == "Window") {
    config.SetScreenMode(1);
  } else if (name == "Expand") {
    config.SetScreenMode(5);
  } else {
    ReportInternalError(kSourceScriptScreen, kLineScreenModeName);
  }
}

bool IsValidScreenMode(const std::string& name) {
  if (name == "Window") return true;
  const int32_t bits = FullModeBits(name);
  return bits != 0 && FullModeAvailable(bits);
}

using KeyTable = std::map<std::string, int32_t>;

const KeyTable& Keys() {
  // Built by the first look-up and shared by the later ones.
  static const KeyTable table = [] {
    namespace vk = platform::vk;
    KeyTable t = {
        {"LButton", vk::LButton},   {"RButton", vk::RButton},     {"MButton", vk::MButton},
        {"BackSpace", vk::Back},    {"Tab", vk::Tab},             {"Enter", vk::Return},
        {"Shift", vk::Shift},       {"Ctrl", vk::Control},        {"Alt", vk::Menu},
        {"Pause", vk::Pause},       {"CapsLock", vk::Capital},    {"Kana", vk::Kana},
        {"Kanji", vk::Kanji},       {"Esc", vk::Escape},          {"Convert", vk::Convert},
        {"NonConvert", vk::NonConvert}, {"Space", vk::Space},     {"PageUp", vk::Prior},
        {"PageDown", vk::Next},     {"End", vk::End},             {"Home", vk::Home},
        {"Left", vk::Left},         {"Up", vk::Up},               {"Right", vk::Right},
        {"Down", vk::Down},         {"PrintScreen", vk::Snapshot}, {"Insert", vk::Insert},
        {"Delete", vk::Delete},     {"LWin", vk::LWin},           {"RWin", vk::RWin},
        {"Application", vk::Apps},  {"NumPadMultiply", vk::Multiply}, {"NumPadAdd", vk::Add},
        {"NumPadSeparator", vk::Separator}, {"NumPadSub", vk::Subtract},
        {"NumPadDecimal", vk::Decimal}, {"NumPadDivide", vk::Divide},
    };
    for (int i = 0; i < 10; ++i) {
      // Relies on the digit codes being consecutive: i = 7 enters "7" as Key0 + 7 and "NumPad7" as
      // Numpad0 + 7.
      t[std::string(1, static_cast<char>('0' + i))] = static_cast<int32_t>(vk::Key0) + i;
      t["NumPad" + std::to_string(i)] = static_cast<int32_t>(vk::Numpad0) + i;
    }
    for (int i = 0; i < 26; ++i) t[std::string(1, static_cast<char>('A' + i))] = static_cast<int32_t>(vk::KeyA) + i;
    // The names count from 1 and the codes from 0, so i = 11 enters "F12" as F1 + 11.
    for (int i = 0; i < 12; ++i) t["F" + std::to_string(i + 1)] = static_cast<int32_t>(vk::F1) + i;
    return t;
  }();
  return table;
}

// The nine decor queries as screens answer them: paths from the calling
// screen's stage, the opacity as stored, the flag false.
FunctionMap& ScreenDecorQueries() {
  // This table owns the query objects and lasts as long as the process, which lets ForwardedQuery
  // keep bare pointers into it.
  static FunctionMap table;
  static bool filled = false;
  if (!filled) {
    filled = true;
    DecorQueryOptions options;
    options.sourceId = kSourceScriptScreen;
    options.globalXLine = kLineGlobalX;
    options.globalYLine = kLineGlobalY;
    options.opacityScale = 1.0;
    options.sideEffect = false;
    options.root = &StageOf;
    RegisterDecorQueries(table, options);
  }
  return table;
}

// One of the decor queries, entered under its name in the screens' table.
class ForwardedQuery : public NativeFunction {
 public:
  explicit ForwardedQuery(NativeFunction* query) : query_(query) {}
  TypeSpec& Check(TypeSpec& result, const std::vector<TypeSpec>& argTypes, const TypeSpec* target) override {
    return query_->Check(result, argTypes, target);
  }
  bool HasSideEffect() override { return query_->HasSideEffect(); }
  Variant& Call(Variant& result, void* owner, const Args& args) override { return query_->Call(result, owner, args); }

 private:
  // Not owned: it points into the table of ScreenDecorQueries.
  NativeFunction* query_;
};

void Fill(FunctionMap& m) {
  namespace K = TypeKind;
  // Takes a SystemConfig member function and returns a body that calls it, so the four volume
  // setters share one piece of code. The percent argument is rounded to a whole number before it
  // is stored.
  auto volumeSetter = [](void (SystemConfig::*set)(int32_t)) {
    return [set](ScriptScreen&, const Args& a) {
      (GetSystemConfig().*set)(RoundToInt(a[0].NumberValue()));
      return Void();
    };
  };
  // The counterpart for reading: the stored whole number goes back to the script as a percent
  // value.
  auto volumeGetter = [](int32_t (SystemConfig::*get)() const) {
    return [get](ScriptScreen&, const Args&) {
      return MakePercentValue(static_cast<double>((GetSystemConfig().*get)()));
    };
  };
  Add(m, "SetConfig_SEVolume", {K::Percent}, K::Void, true, volumeSetter(&SystemConfig::SetSEVolume));
  Add(m, "SetConfig_BGMVolume", {K::Percent}, K::Void, true, volumeSetter(&SystemConfig::SetBGMVolume));
  Add(m, "SetConfig_VoiceVolume", {K::Percent}, K::Void, true, volumeSetter(&SystemConfig::SetVoiceVolume));
  Add(m, "SetConfig_SystemVolume", {K::Percent}, K::Void, true, volumeSetter(&SystemConfig::SetSystemVolume));
  Add(m, "GetConfig_SEVolume", {}, K::Percent, false, volumeGetter(&SystemConfig::GetSEVolume));
  Add(m, "GetConfig_BGMVolume", {}, K::Percent, false, volumeGetter(&SystemConfig::GetBGMVolume));
  Add(m, "GetConfig_VoiceVolume", {}, K::Percent, false, volumeGetter(&SystemConfig::GetVoiceVolume));
  Add(m, "GetConfig_SystemVolume", {}, K::Percent, false, volumeGetter(&SystemConfig::GetSystemVolume));
  Add(m, "GetConfig_ScreenMode", {}, K::String, false, [](ScriptScreen&, const Args&) {
    // A stored mode outside 1 to 5 reaches the script as an empty string.
    return MakeStringValue(ScreenModeName(GetSystemConfig().GetScreenMode()));
  });
  Add(m, "SetConfig_ScreenMode", {K::String}, K::Void, true, [](ScriptScreen&, const Args& a) {
    SetScreenMode(a[0].Text());
    return Void();
  });
  Add(m, "GetMouseX", {}, K::Int, false, [](ScriptScreen&, const Args&) {
    // Asks for the position at the moment of the call, not the sample the screen keeps for its hit
    // test.
    int32_t x = 0, y = 0;
    GetCursorPosition(&x, &y);
    return MakeIntValue(x);
  });
  Add(m, "GetMouseY", {}, K::Int, false, [](ScriptScreen&, const Args&) {
    int32_t x = 0, y = 0;
    GetCursorPosition(&x, &y);
    return MakeIntValue(y);
  });
  Add(m, "IsKeyDown", {K::String}, K::Bool, false, [](ScriptScreen&, const Args& a) {
    // The look-up gives -1 for an unknown name, which is reported as an error of the script and
    // not answered as a key that is up.
    const int32_t key = LookupScreenKeyName(a[0].Text());
    if (key < 0) ReportInternalError(kSourceScriptScreen, kLineKeyName);
    return MakeBoolValue(IsVirtualKeyDown(key));
  });
  Add(m, "IsValidScreenMode", {K::String}, K::Bool, false,
      [](ScriptScreen&, const Args& a) { return MakeBoolValue(IsValidScreenMode(a[0].Text())); });
  Add(m, "IsKeyOperation", {}, K::Bool, false,
      [](ScriptScreen&, const Args&) { return MakeBoolValue(GetScriptSystemServices().IsKeyboardMode()); });
  // Unlike the bodies above, this one reads the calling screen, so two screens can answer
  // differently.
  Add(m, "IsFirstRunning", {}, K::Bool, false,
      [](ScriptScreen& screen, const Args&) { return MakeBoolValue(screen.IsFirstRun()); });
  FunctionMap& queries = ScreenDecorQueries();
  // The registry takes ownership of what is added, while the queries belong to their own table; a
  // small forwarder under the same name joins the two.
  for (const std::string& name : queries.Names()) m.Add(name, std::make_unique<ForwardedQuery>(queries.Find(name)));
  // Accepts its string and does nothing, so scripts that contain trace calls still compile and
  // run.
  Add(m, "Trace", {K::String}, K::Void, false, [](ScriptScreen&, const Args&) { return Void(); });
}

}  // namespace

FunctionMap& ScreenFunctionRegistry() {
  static FunctionMap registry;
  return registry;
}

void FillScreenFunctionRegistry() {
  static bool filled = false;
  // Screens call this at each activation; the flag keeps the functions from being entered again.
  if (filled) return;
  filled = true;
  Fill(ScreenFunctionRegistry());
}

int32_t LookupScreenKeyName(const std::string& name) {
  const KeyTable& keys = Keys();
  const auto it = keys.find(name);
  // Codes in the table are not negative, so -1 can stand for a missing name.
  return it != keys.end() ? it->second : -1;
}

// Modes count from 1 and the array from 0: mode 5 gives kModeNames[4], "Expand", while 0 and 6
// give "". The pointers refer to literals and need no freeing.
const char* ScreenModeName(int32_t mode) { return mode >= 1 && mode <= 5 ? kModeNames[mode - 1] : ""; }
