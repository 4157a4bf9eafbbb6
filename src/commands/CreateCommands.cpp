/*
 * Turns the Create statements of a script into entries of a function block. Apart from the empty
 * scroll-bar handler, each handler parses the named arguments into locals that already hold the
 * defaults, stops there in check-only mode, then builds and configures one prototype decor.
 * FinishCreate2D comes last: it checks the common values, appends the entry that inserts the
 * child, and after it the operations that find the child by name. Ownership of the prototype moves
 * in that call, so a handler must make its own settings first. A failed check does not return, so
 * the code after it may rely on the checked value.
 */
#include "commands/CreateCommands.h"

#include <utility>

#include "commands/CommandHandlers.h"
#include "commands/Movers.h"
#include "commands/PropertyOperations.h"
#include "commands/TreeOperations.h"
#include "decor/Button.h"
#include "decor/ButtonEx.h"
#include "decor/Decor.h"
#include "decor/Edit.h"
#include "decor/Hit.h"
#include "decor/Node.h"
#include "decor/ObjectDecor.h"
#include "decor/Slider.h"
#include "decor/SubStage.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/ParamFormats.h"

namespace {

// Lines of the Create handlers' checks.
enum : int {
  // Each check has its own number, so a report tells which one refused the statement. A new check
  // needs a number not used here.
  kLineNameMissing = 120,
  kLinePropagation = 160,
  kLineFollow = 175,
  kLineHit = 190,
  kLineHitWidth = 310,
  kLineHitHeight = 312,
  kLineSliderDirection = 420,
  // Ours: the slider divides by its pitch.
  kLineSliderPitch = 425,
};

// The kind is tested first, so IntValue is read from integers alone. A keyword, a percentage or a
// real 0.0 answers false and gets its operation appended.
bool IsIntZero(const Variant& v) { return v.Kind() == TypeKind::Int && v.IntValue() == 0; }
// Matches the percentage 100 exactly. The plain integer 100 is a different kind and answers false,
// so it is passed on to its operation.
bool IsPercentHundred(const Variant& v) { return v.Kind() == TypeKind::Percent && v.NumberValue() == 100.0; }

// The parameters every control takes.
struct ControlCommon {
  // The fields from classCommand to keyDown are filled by SORVANE_CONTROL_PARAMS. The last two,
  // tabStop and tabOrder, are not script parameters: ParseCreateTab derives them from the raw tab
  // value.
  CommandValue classCommand;
  Variant tab = MakeIntValue(0);
  std::string group;
  std::string keyLeft, keyRight, keyUp, keyDown;
  bool tabStop = true;
  uint32_t tabOrder = 0;
};

}  // namespace

void ReportCreateSyntaxError(int line) { ReportCompilerSyntaxError(kSourceCreateCommands, line); }

// The comparison is exact and case-sensitive. The 0 for an unknown word is what FinishCreate2D
// tests for, so a hit mode may not use 0 as its code.
int32_t CreateHitModeCode(const std::string& word) {
  if (word == "None") return kHitNone;
  if (word == "Rect") return kHitRect;
  if (word == "Ellipse") return kHitEllipse;
  if (word == "Detail") return kHitDetail;
  return 0;
}

// The report does not return, so IntValue is reached for integers alone: 64 passes, while 64.0 or
// 64 % ends the compilation.
int32_t RequireIntValue(const Variant& value, int line) {
  if (value.Kind() != TypeKind::Int) ReportCreateSyntaxError(line);
  return value.IntValue();
}

void ParseCreateTab(const Variant& value, bool& tabStop, uint32_t& tabOrder) {
  // The compiler's tab-order syntax: an integer, or "Invalid" for no stop.
  int32_t index = 0;
  // ParseTabOrder writes a signed index, while the controls keep an unsigned order, hence the
  // local and the cast.
  ParseTabOrder(value, tabStop, index);
  tabOrder = static_cast<uint32_t>(index);
}

void FinishCreate2D(ScriptCompiler& compiler, ScriptFunction& block, std::unique_ptr<Decor> prototype,
                    const Create2DCommon& c) {
  // A missing name is refused first, because the operations appended further down reach the child
  // through it. This runs when building, so check-only mode does not notice a missing name.
  if (c.name.empty()) ReportCreateSyntaxError(kLineNameMissing);
  // All the checks come before the first append in this function, so a refused value leaves no
  // half-built child in the block. Until the release below, the unique_ptr still owns the
  // prototype.
  CheckPositionXKeyword(c.x);
  CheckPositionYKeyword(c.y);
  CheckZoomXKeyword(c.sx);
  CheckZoomYKeyword(c.sy);
  CheckAngleKeyword(c.angle);
  CheckOpacityKeyword(c.alpha);
  CheckOriginXKeyword(c.ox);
  CheckOriginYKeyword(c.oy);
  prototype->SetOwnerMode(compiler.OwnerModeValue());

  // The settings go onto the prototype before the entry takes it; the
  // checks below still end the compilation, which throws the module away.
  if (c.propagation.Kind() != TypeKind::Bool) ReportCreateSyntaxError(kLinePropagation);
  // One boolean drives all four transform flags: propagation is switched on or off as a whole.
  const bool propagate = c.propagation.BoolValue();
  bool followTempo = true;
  // Two forms are accepted: the boolean true and the word "NoTempo". Anything else, the boolean
  // false included, ends in the report.
  if (c.follow.Kind() == TypeKind::Bool && c.follow.BoolValue()) {
    followTempo = true;
  } else if (c.follow.Kind() == TypeKind::String && c.follow.Text() == "NoTempo") {
    followTempo = false;
  } else {
    ReportCreateSyntaxError(kLineFollow);
  }
  const int32_t hitMode = CreateHitModeCode(c.hit);
  if (hitMode == 0) ReportCreateSyntaxError(kLineHit);
  prototype->SetTransformFlags(propagate, propagate, propagate, propagate);
  prototype->SetFollowTempo(followTempo);
  prototype->SetHitMode(hitMode);
  // The insert entry has to precede the operations below, which look the child up by c.name. The
  // release hands the raw pointer to the new operation, so prototype is null from here on and no
  // setting can be made through it.
  block.AppendInstruction(new InsertChildOperation(c.name, prototype.release()));

  // Paired values are skipped or sent together: with ox = 0 and oy = 10 the operation carries
  // both, so the untouched half is stated as 0.
  if (!(IsIntZero(c.ox) && IsIntZero(c.oy))) {
    block.AppendTargetOperation(c.name, new SetOriginOperation(c.ox, c.oy, false));
  }
  // The leading 0 is the duration, so the child takes its position at once instead of travelling
  // there. Zoom, Rotate, Opacity and Tempo below work the same way.
  if (!(IsIntZero(c.x) && IsIntZero(c.y))) {
    block.AppendTargetOperation(c.name, new MoveOperation(0, c.x, c.y, false, false, 1, false, nullptr));
  }
  if (!(IsPercentHundred(c.sx) && IsPercentHundred(c.sy))) {
    block.AppendTargetOperation(c.name, new ZoomOperation(0, c.sx, c.sy, false, false, nullptr));
  }
  if (!IsIntZero(c.angle)) block.AppendTargetOperation(c.name, new RotateOperation(0, c.angle, false, nullptr));
  if (!IsPercentHundred(c.alpha)) {
    block.AppendTargetOperation(c.name, new OpacityOperation(0, c.alpha, false, nullptr));
  }
  // Tempo is a plain float here, already read as a percentage, and the operation takes a factor: a
  // script's 50 becomes 0.5. At exactly 100 the factor would be 1 and the entry is left out.
  if (c.tempo != 100.0f) {
    block.AppendTargetOperation(c.name, new TempoOperation(0, c.tempo * 0.01, false, nullptr));
  }
}

// The simplest handler, and the pattern for the rest. The constructor gets 0, 0 as position
// because x and y are still raw values that may be keywords; they reach the child through the Move
// entry. Depth z is a plain integer and goes straight in.
void CompileCreateNodeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common)});
  if (compiler.CheckOnly()) return;
  FinishCreate2D(compiler, block, std::make_unique<Node>(0, 0, common.z), common);
}

// Registered so that scripts written for it still compile; it creates
// nothing and reads nothing.
void CompileCreateScrollBarCommand(ScriptCompiler&, const CallArgs&, ScriptFunction&) {}

// SetSilent has to be called before the finisher, because std::move leaves decor null. The script
// path of the compiler goes along with the class command.
void CompileCreateObjectCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  CommandValue classCommand;
  bool silent = false;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamCommand>("class", classCommand),
                                   Param<kParamBool>("silent", silent)});
  if (compiler.CheckOnly()) return;
  auto decor = std::make_unique<ObjectDecor>(0, 0, common.z, compiler.ScriptPath(), classCommand);
  decor->SetSilent(silent);
  FinishCreate2D(compiler, block, std::move(decor), common);
}

// Unlike the object handler, this passes the path given in the script parameter, not the path of
// the script being compiled. When begin is omitted, the command is "Main".
void CompileCreateSubStageCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  Path script;
  CommandValue begin("Main");
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamFilePath>("script", script),
                                   Param<kParamCommand>("begin", begin)});
  if (compiler.CheckOnly()) return;
  FinishCreate2D(compiler, block, std::make_unique<SubStage>(0, 0, common.z, script, begin), common);
}

// The size is read as a raw value and its default is 100 %, which RequireIntValue refuses. A
// script must therefore give both w and h as integers; leaving one out is reported when building,
// but not in check-only mode.
void CompileCreateHitCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  Variant w = MakePercentValue(100.0), h = MakePercentValue(100.0);
  CommandValue classCommand;
  bool hold = true;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamAny>("w", w),
                                   Param<kParamAny>("h", h), Param<kParamCommand>("class", classCommand),
                                   Param<kParamBool>("hold", hold)});
  if (compiler.CheckOnly()) return;
  const int32_t width = RequireIntValue(w, kLineHitWidth);
  const int32_t height = RequireIntValue(h, kLineHitHeight);
  FinishCreate2D(compiler, block,
                 std::make_unique<Hit>(0, 0, common.z, width, height, compiler.ScriptPath(), classCommand, hold),
                 common);
}

// Expands to entries inside a ParseNamedParams list, each tying a script name to a field of k. It
// has no trailing comma, so the caller writes the separators. A parameter added here is taken by
// Button, ButtonEx and Slider alike.
#define SORVANE_CONTROL_PARAMS(k)                                                                       \
  Param<kParamCommand>("class", (k).classCommand), Param<kParamAny>("tab", (k).tab),                    \
      Param<kParamString>("group", (k).group), Param<kParamString>("key_left", (k).keyLeft),            \
      Param<kParamString>("key_right", (k).keyRight), Param<kParamString>("key_up", (k).keyUp),         \
      Param<kParamString>("key_down", (k).keyDown)

void CompileCreateButtonCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  ControlCommon k;
  int32_t pressBegin = 0, pressCycle = 0;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), SORVANE_CONTROL_PARAMS(k),
                                   Param<kParamInt>("press_begin", pressBegin),
                                   Param<kParamInt>("press_cycle", pressCycle)});
  // The tab value is parsed before the check-only return, so a bad one is reported in that mode
  // too. The common values are different: FinishCreate2D checks them when building.
  ParseCreateTab(k.tab, k.tabStop, k.tabOrder);
  if (compiler.CheckOnly()) return;
  auto decor = std::make_unique<Button>(0, 0, common.z, compiler.ScriptPath(), k.classCommand, k.tabStop, k.tabOrder,
                                        pressBegin, pressCycle);
  // Neighbours and groups are not constructor arguments, so they are set on the prototype while
  // the handler still owns it.
  decor->SetNeighbours(k.keyLeft, k.keyRight, k.keyUp, k.keyDown);
  decor->SetGroups(k.group);
  FinishCreate2D(compiler, block, std::move(decor), common);
}

// Takes what CreateButton takes plus the paths of four states, a sound, a target and an order
// command. In the constructor call the order precedes the paths, and the two press values come at
// the end.
void CompileCreateButtonExCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  ControlCommon k;
  int32_t pressBegin = 0, pressCycle = 0;
  Path normal, focus, down, invalid, sound;
  std::string target;
  CommandValue order;
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_2D_PARAMS(common), SORVANE_CONTROL_PARAMS(k), Param<kParamInt>("press_begin", pressBegin),
             Param<kParamInt>("press_cycle", pressCycle), Param<kParamFilePath>("normal", normal),
             Param<kParamFilePath>("focus", focus), Param<kParamFilePath>("down", down),
             Param<kParamFilePath>("invalid", invalid), Param<kParamFilePath>("sound", sound),
             Param<kParamString>("target", target), Param<kParamCommand>("order", order)});
  ParseCreateTab(k.tab, k.tabStop, k.tabOrder);
  if (compiler.CheckOnly()) return;
  auto decor = std::make_unique<ButtonEx>(0, 0, common.z, compiler.ScriptPath(), k.classCommand, k.tabStop,
                                          k.tabOrder, order, normal, focus, down, invalid, sound, target, pressBegin,
                                          pressCycle);
  decor->SetNeighbours(k.keyLeft, k.keyRight, k.keyUp, k.keyDown);
  decor->SetGroups(k.group);
  FinishCreate2D(compiler, block, std::move(decor), common);
}

void CompileCreateSliderCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  ControlCommon k;
  // The default is one of the two words compared below, letter for letter, so a call without
  // direction passes the check and gives a horizontal slider.
  std::string notify, direction = "Horizonal";
  int32_t min = 0, max = 0, init = 0, pitch = 1, snap = 0, page = 0, length = 0;
  bool reverse = false;
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_2D_PARAMS(common), SORVANE_CONTROL_PARAMS(k), Param<kParamTargetPaths>("notify", notify),
             Param<kParamInt>("min", min), Param<kParamInt>("max", max), Param<kParamInt>("init", init),
             Param<kParamInt>("pitch", pitch), Param<kParamInt>("snap", snap), Param<kParamInt>("page", page),
             Param<kParamBool>("reverse", reverse), Param<kParamString>("direction", direction),
             Param<kParamInt>("length", length)});
  ParseCreateTab(k.tab, k.tabStop, k.tabOrder);
  if (compiler.CheckOnly()) return;
  // Direction and pitch are tested after the check-only return, so a wrong word or a pitch of 0 is
  // reported when building. The default pitch of 1 passes.
  bool vertical = false;
  if (direction == "Horizonal") {
    vertical = false;
  } else if (direction == "Vertical") {
    vertical = true;
  } else {
    ReportCreateSyntaxError(kLineSliderDirection);
  }
  // The slider divides its values by the pitch: a pitch below 1 is refused
  // here rather than left to fail when the slider moves.
  if (pitch < 1) ReportCreateSyntaxError(kLineSliderPitch);
  // Here page is passed before snap, though the parameter list names snap first. Both are int32_t,
  // so swapping them would compile without complaint.
  auto decor = std::make_unique<Slider>(0, 0, common.z, compiler.ScriptPath(), k.classCommand, k.tabStop, k.tabOrder,
                                        notify, min, max, init, pitch, page, snap, length, vertical, reverse);
  decor->SetNeighbours(k.keyLeft, k.keyRight, k.keyUp, k.keyDown);
  decor->SetGroups(k.group);
  FinishCreate2D(compiler, block, std::move(decor), common);
}

// Does not use ControlCommon, because an edit field takes no neighbour keys. Its tab state goes in
// through SetTab instead of the constructor, and w and h are plain integers that default to 0,
// where CreateHit insists on given values.
void CompileCreateEditCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create2DCommon common;
  CommandValue classCommand;
  Variant tab = MakeIntValue(0);
  std::string group, format, defaultText;
  int32_t w = 0, h = 0;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamCommand>("class", classCommand),
                                   Param<kParamAny>("tab", tab), Param<kParamString>("group", group),
                                   Param<kParamInt>("w", w), Param<kParamInt>("h", h),
                                   Param<kParamString>("format", format), Param<kParamString>("default", defaultText)});
  bool tabStop = true;
  uint32_t tabOrder = 0;
  ParseCreateTab(tab, tabStop, tabOrder);
  if (compiler.CheckOnly()) return;
  auto decor = std::make_unique<Edit>(0, 0, common.z, w, h, compiler.ScriptPath(), classCommand);
  decor->SetTab(tabStop, tabOrder);
  decor->SetFormat(format);
  decor->SetDefaultText(defaultText);
  decor->SetGroups(group);
  FinishCreate2D(compiler, block, std::move(decor), common);
}

// The first column is the word a script writes. A handler added to this file needs its row here to
// be found under its name.
void InstallCreateCommandHandlers() {
  InstallCommandHandlers({
      {"CreateNode", CompileCreateNodeCommand},
      {"CreateScrollBar", CompileCreateScrollBarCommand},
      {"CreateObject", CompileCreateObjectCommand},
      {"CreateSubStage", CompileCreateSubStageCommand},
      {"CreateHit", CompileCreateHitCommand},
      {"CreateButton", CompileCreateButtonCommand},
      {"CreateButtonEx", CompileCreateButtonExCommand},
      {"CreateSlider", CompileCreateSliderCommand},
      {"CreateEdit", CompileCreateEditCommand},
  });
}
