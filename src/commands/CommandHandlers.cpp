/*
 * Turns the named arguments of a script command into an operation or instruction node added to the
 * ScriptFunction being built. A handler puts defaults into locals, lets ParseNamedParams fill in
 * what the script gave, checks the values, stops there if the compiler only checks, and otherwise
 * appends a new node. Value checks stand before the CheckOnly return, so a checking pass refuses
 * the same arguments as a real compile. The handlers share no state and work on locals and the
 * passed block alone. InstallObjectCommandHandlers binds the script names to them and also runs
 * the create, sound and system installers.
 */
#include "commands/CommandHandlers.h"

#include <memory>
#include <string>
#include <vector>

#include "commands/CreateCommands.h"
#include "commands/EnterExit.h"
#include "commands/SoundCommands.h"
#include "commands/SystemCommands.h"
#include "commands/ImageEffects.h"
#include "commands/Movers.h"
#include "commands/PropertyOperations.h"
#include "commands/Transitions.h"
#include "commands/TreeOperations.h"
#include "decor/ControlFactories.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/ParamFormats.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

// Lines of the handlers' keyword checks.
enum : int {
  // These values go only into the error report. Where an argument has a pair, the Word line is
  // used for text that is not an accepted word and the Kind line for a value of the wrong type.
  kLineEnterEffect = 40,
  kLineEnterSubject = 47,
  kLineExitEffect = 83,
  kLineExitSubject = 92,
  kLineMoveRelativeWord = 164,
  kLineMoveRelativeKind = 171,
  kLineMoveShakeRelativeWord = 259,
  kLineMoveShakeRelativeKind = 266,
  kLineZoomRelativeWord = 433,
  kLineZoomRelativeKind = 440,
  kLineDirectiveSpeedWord = 499,
  kLineDirectiveSpeedKind = 516,
  kLineHitMode = 614,
  kLineFlipHWord = 702,
  kLineFlipHKind = 714,
  kLineFlipVWord = 730,
  kLineFlipVKind = 742,
  kLineBlurType = 973,
  // Ours: the endless shake divides by its interval and by each amplitude
  // plus one, so it is given nothing it cannot run.
  kLineShakeValues = 1012,
};

// Callers depend on this not returning: after a refusal their outputs may still be unset, as in
// ParseRelative, or hold a placeholder such as mode 0.
[[noreturn]] void Reject(int line) { ReportCompilerSyntaxError(kSourceCommandHandlers, line); }

// Negative times become 0. A bare cast would turn -1 into 4294967295 ms, an effect lasting about
// 49 days.
uint32_t Time(int32_t ms) { return static_cast<uint32_t>(ms < 0 ? 0 : ms); }

// A relative argument: a bool for both axes, or the word of one axis.
void ParseRelative(const Variant& v, const char* xWord, const char* yWord, int badWord, int badKind, bool* x,
                   bool* y) {
  // Both outputs are written on every path that returns, so callers may read them without checking
  // anything. The default of the callers is the bool false, which makes both axes absolute.
  if (v.Kind() == TypeKind::Bool) {
    *x = *y = v.BoolValue();
    return;
  }
  // The kind is tested before the text is read, so a number such as relative=1 is refused here and
  // is not taken as a bool.
  if (v.Kind() != TypeKind::String) Reject(badKind);
  // The words belong to the command: Move passes "x" and "y", Zoom passes "sx" and "sy", so
  // relative="x" is accepted by Move and refused by Zoom. Naming one axis makes the other
  // absolute.
  if (v.Text() == xWord) {
    *x = true;
    *y = false;
  } else if (v.Text() == yWord) {
    *x = false;
    *y = true;
  } else {
    // Matching is exact, so "X" or an empty string ends here too.
    Reject(badWord);
  }
}

// Copies the points one for one and in order, since the order defines the curve. An empty list
// gives an empty list.
std::vector<CurveControlPoint> ToControlPoints(const std::vector<Point>& points) {
  std::vector<CurveControlPoint> out;
  out.reserve(points.size());
  for (const Point& p : points) out.push_back(CurveControlPoint{p.x, p.y});
  return out;
}

// Shared body of the three curve commands. The kind selects the parser for the point text and is
// also stored in the operation, so both have to agree on the layout of the points.
void CompileCurveMover(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block, CurveKind kind) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  std::string points;
  bool relative = false, uniform = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamString>("points", points),
                                   Param<kParamBool>("relative", relative), Param<kParamBool>("uniform", uniform)});
  std::vector<Point> parsed;
  // There is no default branch: a new CurveKind without a case here would leave the list empty and
  // still build an operation. The parsers run before the CheckOnly return, so a checking pass
  // reads the point text as well.
  switch (kind) {
    case CurveKind::kBezier:
      ParseBezierPoints(points, parsed);
      break;
    case CurveKind::kHermite:
      ParseHermitePoints(points, parsed);
      break;
    case CurveKind::kBSpline:
      ParseSplinePoints(points, parsed);
      break;
  }
  // Leaves before anything is allocated, so a checking pass adds nothing to the block and has
  // nothing to free.
  if (compiler.CheckOnly()) return;
  // The new operation is handed over as a bare pointer and is not deleted here. The same holds for
  // the appends in the other handlers.
  block.AppendTargetOperation(
      to, new CurveMoveOperation(kind, uniform, Time(time), ToControlPoints(parsed), relative, step));
}

}  // namespace

// This shake takes no time and no easing, which sets it apart from CompileMoveShakeCommand, whose
// operation gets both.
void CompileShakeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t x = 0, y = 0, interval = 50;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("x", x),
                                   Param<kParamInt>("y", y), Param<kParamInt>("interval", interval)});
  // An amplitude of -1 would make a divisor of -1 + 1 = 0, and an interval of 0 would be one
  // itself. The smallest accepted values are interval 1 with x and y 0, and the defaults 0, 0 and
  // 50 pass.
  if (interval < 1 || x < 0 || y < 0) Reject(kLineShakeValues);
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new ShakeOperation(x, y, interval));
}

// Both "to" and "target" are read as target paths: the operation is appended for "to", while
// "target" travels inside it as text.
void CompileMoveHomingCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to, target;
  int32_t speed = 1, angle = 0, angleSpeed = 1;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamTargetPaths>("target", target),
                                   Param<kParamInt>("speed", speed), Param<kParamInt>("angle", angle),
                                   Param<kParamInt>("angle_speed", angleSpeed)});
  if (compiler.CheckOnly()) return;
  // Dividing by 60.0 and not by 60 keeps the fraction: speed 90 becomes 1.5, and the default 1
  // becomes about 0.0167 where integer division would give 0. The start angle is passed on
  // undivided.
  block.AppendTargetOperation(to, new MoveHomingOperation(target, speed / 60.0, angle, angleSpeed / 60.0));
}

void CompileColorCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  // A script that leaves out "color" gets the value 0.
  uint32_t colour = 0;
  // Accepted and kept for scripts that give it; the colour operation always
  // goes to the colour given.
  bool relative = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamColor>("color", colour),
                                   Param<kParamBool>("relative", relative)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new ColorOperation(Time(time), colour, step));
}

void CompileTempoCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  float tempo = 100.0f;
  bool relative = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamPercent>("tempo", tempo),
                                   Param<kParamBool>("relative", relative)});
  if (compiler.CheckOnly()) return;
  // The percentage becomes a factor: the default 100 gives 1.0 and 50 gives 0.5. A relative tempo
  // is scaled the same way, and the flag goes along for the operation to apply.
  block.AppendTargetOperation(to, new TempoOperation(Time(time), tempo / 100.0, relative, step));
}

void CompileSetDepthCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t z = 0;
  bool relative = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("z", z),
                                   Param<kParamBool>("relative", relative)});
  if (compiler.CheckOnly()) return;
  // The depth takes effect without a duration, so there is no time or easing to pass. z may be
  // negative, as no range is checked here.
  block.AppendTargetOperation(to, new SetDepthOperation(z, relative));
}

void CompileSetBlendCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t blend = 1;
  // kParamBlend turns the argument into the integer code stored in blend, so the operation never
  // sees the script's own spelling. Without the argument the code stays 1.
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamBlend>("blend", blend)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new SetBlendOperation(blend));
}

void CompileSetSamplingCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  uint8_t sampling = 0;
  // The local has to be a uint8_t to match what the kParamSampling parameter writes, and it stays
  // 0 when the argument is left out.
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamSampling>("sampling", sampling)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new SetSamplingOperation(sampling));
}

void CompileLockCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new LockOperation());
}

void CompileUnlockCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new UnlockOperation());
}

void CompileRenameCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string oldName, newName;
  compiler.ParseNamedParams(call, {Param<kParamObjectName>("old", oldName), Param<kParamObjectName>("new", newName)});
  if (compiler.CheckOnly()) return;
  // Both names are object names and not target paths, so the node is added with AppendInstruction
  // and there is no target to give apart from it.
  block.AppendInstruction(new RenameOperation(oldName, newName));
}

void CompileRequestCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  CommandValue order;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamCommand>("order", order)});
  if (compiler.CheckOnly()) return;
  // The target text goes into the node itself and the node is appended as a plain instruction,
  // unlike the operations that are given their target through AppendTargetOperation.
  block.AppendInstruction(new RequestNode(to, order));
}

namespace {
// Enter and Exit read the same parameters and differ in their effect names,
// their report lines and the operation they append.
template <class Operation>
void CompileEnterOrExit(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block,
                        int32_t (*effectCode)(const std::string&), int effectLine, int subjectLine) {
  // These defaults have to pass the checks below, because they are checked like given values:
  // "Instant" must be a name effectCode knows, and "Unit" one of the two subjects.
  std::string to, effect = "Instant", subject = "Unit";
  // Enter and Exit last 500 ms unless told otherwise, while the other timed commands here start
  // from 0.
  int32_t time = 500;
  EasingFunction step = EaseLinear;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamString>("effect", effect),
                                   Param<kParamString>("subject", subject)});
  // The effect table is passed in because the two commands have their own names. Code 0 means an
  // unknown name, so no real effect may use 0.
  const int32_t code = effectCode(effect);
  if (code == 0) Reject(effectLine);
  // Anything but these two words is refused first, so the test against "Group" below can safely
  // reduce the subject to a bool: false there can only mean "Unit".
  if (subject != "Unit" && subject != "Group") Reject(subjectLine);
  if (compiler.CheckOnly()) return;
  // Operation is a template parameter, so a type used here needs a constructor taking the time,
  // effect code, group flag and easing in this order.
  block.AppendTargetOperation(to, new Operation(Time(time), code, subject == "Group", step));
}
}  // namespace

void CompileEnterCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  // The operation type, effect table and two report lines form one set. Mixing in one from Exit
  // would still compile, but would accept the wrong names or report the wrong line.
  CompileEnterOrExit<EnterOperation>(compiler, call, block, EnterEffectCode, kLineEnterEffect, kLineEnterSubject);
}

void CompileExitCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompileEnterOrExit<ExitOperation>(compiler, call, block, ExitEffectCode, kLineExitEffect, kLineExitSubject);
}

void CompileDeleteCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to)});
  if (compiler.CheckOnly()) return;
  // DeleteOperation holds the target text itself and is appended as an instruction, the way
  // Request is, not through AppendTargetOperation.
  block.AppendInstruction(new DeleteOperation(to));
}

void CompileSetHitModeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to, hit = "Detail";
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamString>("hit", hit)});
  // The 0 is only a placeholder. Each branch below either sets a kHit constant or refuses the
  // word, so it never reaches the operation.
  int32_t mode = 0;
  if (hit == "None") {
    mode = kHitNone;
  } else if (hit == "Rect") {
    mode = kHitRect;
  } else if (hit == "Ellipse") {
    mode = kHitEllipse;
  } else if (hit == "Detail") {
    mode = kHitDetail;
  } else {
    // The words are case-sensitive, so "rect" ends here. A new hit mode needs its own branch
    // above.
    Reject(kLineHitMode);
  }
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new SetHitModeOperation(mode));
}

void CompileTransformCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to, effect;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  float begin = 0.0f, end = 100.0f;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamPercent>("begin", begin),
                                   Param<kParamPercent>("end", end), Param<kParamString>("effect", effect)});
  if (compiler.CheckOnly()) return;
  // begin and end arrive as percentages and leave as fractions: 25 and 75 become 0.25 and 0.75,
  // and the defaults cover 0.0 to 1.0. The effect name is passed on as text and is not compared
  // with anything here, unlike the effect of Enter and Exit.
  block.AppendTargetOperation(to, new WipeTransformOperation(Time(time), effect, begin / 100.0, end / 100.0, step));
}

void CompileTransitCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  float begin = 0.0f, end = 100.0f;
  Path image;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamPercent>("begin", begin), Param<kParamPercent>("end", end),
                                   Param<kParamEasing>("step", step), Param<kParamFilePath>("image", image)});
  if (compiler.CheckOnly()) return;
  // The image is stored as a path and is not opened in this handler. begin and end are scaled to
  // fractions as for Transform.
  block.AppendTargetOperation(to, new TransitOperation(Time(time), image, begin / 100.0, end / 100.0, step));
}

void CompileUniversalTransitCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0, fade = 1;
  EasingFunction step = EaseLinear;
  float begin = 0.0f, end = 100.0f;
  Path mask;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamPercent>("begin", begin),
                                   Param<kParamPercent>("end", end), Param<kParamFilePath>("mask", mask),
                                   Param<kParamInt>("fade", fade)});
  if (compiler.CheckOnly()) return;
  // fade is handed over as the plain integer from the script, default 1. Only begin and end are
  // percentages and divided by 100.
  block.AppendTargetOperation(
      to, new UniversalTransitOperation(Time(time), mask, fade, begin / 100.0, end / 100.0, step));
}

void CompileMapTransformCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  // Here begin and end are file paths, although the other transition commands use the same
  // argument names for percentages.
  Path begin, end;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamFilePath>("begin", begin),
                                   Param<kParamFilePath>("end", end)});
  if (compiler.CheckOnly()) return;
  // The two paths come first and the time third, unlike the neighbouring operations that start
  // with the time.
  block.AppendTargetOperation(to, new MapTransformOperation(begin, end, Time(time), step));
}

void CompileBlurCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to, type = "Box";
  int32_t time = 0, wBegin = 0, hBegin = 0, wEnd = 0, hEnd = 0;
  float begin = 0.0f, end = 100.0f;
  EasingFunction step = EaseLinear;
  bool overflow = false;
  compiler.ParseNamedParams(
      call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time), Param<kParamPercent>("begin", begin),
             Param<kParamPercent>("end", end), Param<kParamEasing>("step", step), Param<kParamInt>("w_begin", wBegin),
             Param<kParamInt>("h_begin", hBegin), Param<kParamInt>("w_end", wEnd), Param<kParamInt>("h_end", hEnd),
             Param<kParamString>("type", type), Param<kParamBool>("overflow", overflow)});
  // The type word becomes a code from 1 to 3, and the 0 never gets past the final else. The
  // accepted spelling is "Gaus"; "Gauss" is refused.
  int32_t kind = 0;
  if (type == "Box") {
    kind = 1;
  } else if (type == "Stack") {
    kind = 2;
  } else if (type == "Gaus") {
    kind = 3;
  } else {
    Reject(kLineBlurType);
  }
  if (compiler.CheckOnly()) return;
  // The sizes go in as width and height at the start, then width and height at the end.
  // MoveShakeOperation wants both widths first, and since all four are int32_t, a swapped order
  // would compile without a word.
  block.AppendTargetOperation(to, new BlurOperation(Time(time), kind, overflow, wBegin, hBegin, wEnd, hEnd,
                                                    begin / 100.0, end / 100.0, step));
}

void CompileMoveBezierCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  // The three curve commands differ only in this kind, so a change to their arguments belongs in
  // CompileCurveMover and reaches them all.
  CompileCurveMover(compiler, call, block, CurveKind::kBezier);
}

void CompileMoveHermiteCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompileCurveMover(compiler, call, block, CurveKind::kHermite);
}

void CompileMoveBSplineCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompileCurveMover(compiler, call, block, CurveKind::kBSpline);
}

void CompileRotateCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  // The angle stays a Variant, so its type survives into the operation. This handler checks
  // neither its kind nor its range.
  Variant angle = MakeIntValue(0);
  bool relative = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamAny>("angle", angle),
                                   Param<kParamBool>("relative", relative)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new RotateOperation(Time(time), angle, relative, step));
}

void CompileRotateDirectiveCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  float offset = 0.0f;
  // The default is the word itself, so leaving out "speed" takes the same path as writing
  // "Instant".
  Variant speed = MakeStringValue("Instant");
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamFloat>("offset", offset),
                                   Param<kParamAny>("speed", speed)});
  // A separate flag is needed because a rate of 0 is a legal number: speed=0 gives instant false
  // with rate 0.0, while "Instant" gives instant true with the same rate.
  bool instant = false;
  double rate = 0.0;
  if (speed.Kind() == TypeKind::String) {
    // A number written as a string, such as "30", is refused here, as it has the String kind and
    // is not the one accepted word.
    if (speed.Text() != "Instant") Reject(kLineDirectiveSpeedWord);
    instant = true;
  } else if (IsNumberValue(speed)) {
    rate = NumberOf(speed);
  } else {
    Reject(kLineDirectiveSpeedKind);
  }
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new RotateDirectiveOperation(offset, instant, rate));
}

void CompileOpaqueCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  // The default is a Variant marked as a percentage, not a plain 100. It is passed on undivided,
  // so the operation receives the value along with its kind, unlike the tempo, which is scaled in
  // its handler.
  Variant alpha = MakePercentValue(100.0);
  bool relative = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamAny>("alpha", alpha),
                                   Param<kParamBool>("relative", relative)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new OpacityOperation(Time(time), alpha, relative, step));
}

void CompileSetFlipCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  Variant flipH = MakeStringValue("Intact"), flipV = MakeStringValue("Intact");
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamAny>("flip_h", flipH),
                                   Param<kParamAny>("flip_v", flipV)});
  // Reads one axis into two flags, since there are three cases: "Intact" gives change false, false
  // gives change true with value false, and true gives both true. An explicit false is thus not
  // the same as leaving the argument out.
  auto axis = [](const Variant& v, int badWord, int badKind, bool* change, bool* value) {
    *change = *value = false;
    if (v.Kind() == TypeKind::String) {
      if (v.Text() != "Intact") Reject(badWord);
      // Returns with both flags false, which leaves this axis as it is.
      return;
    }
    if (v.Kind() != TypeKind::Bool) Reject(badKind);
    *change = true;
    *value = v.BoolValue();
  };
  bool changeH = false, changeV = false, h = false, v = false;
  // The axes are read independently, each with its own report lines, so flip_h=true alone changes
  // the horizontal flip and keeps the vertical one. When both are wrong, the horizontal one is
  // reported.
  axis(flipH, kLineFlipHWord, kLineFlipHKind, &changeH, &h);
  axis(flipV, kLineFlipVWord, kLineFlipVKind, &changeV, &v);
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new SetFlipOperation(changeH, changeV, h, v));
}

void CompileSetOriginCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  Variant ox = MakeStringValue("Intact"), oy = MakeStringValue("Intact");
  bool save = true;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamAny>("ox", ox),
                                   Param<kParamAny>("oy", oy), Param<kParamBool>("save", save)});
  if (compiler.CheckOnly()) return;
  // ox and oy go on as Variants, so the word "Intact" itself reaches SetOriginOperation. It is not
  // turned into flags here as SetFlip does.
  block.AppendTargetOperation(to, new SetOriginOperation(ox, oy, save));
}

void CompileMoveCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0, pitch = 1;
  EasingFunction step = EaseLinear;
  // x and y default to the word "Intact" and not to 0, which keeps a coordinate left out apart
  // from a move to 0. relative is a Variant because it may be a bool or an axis word.
  Variant x = MakeStringValue("Intact"), y = MakeStringValue("Intact"), relative = MakeBoolValue(false);
  bool all = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamInt>("pitch", pitch),
                                   Param<kParamAny>("x", x), Param<kParamAny>("y", y),
                                   Param<kParamAny>("relative", relative), Param<kParamBool>("all", all)});
  bool rx = false, ry = false;
  // For example, relative="x" gives rx true and ry false, so x is taken as an offset and y as a
  // position. This runs before the CheckOnly return so that a bad word is reported by a checking
  // pass too.
  ParseRelative(relative, "x", "y", kLineMoveRelativeWord, kLineMoveRelativeKind, &rx, &ry);
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new MoveOperation(Time(time), x, y, rx, ry, pitch, all, step));
}

void CompileMoveShakeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0, wBegin = 0, wEnd = 0, hBegin = 0, hEnd = 0, interval = 50;
  EasingFunction step = EaseLinear;
  Variant x = MakeStringValue("Intact"), y = MakeStringValue("Intact"), relative = MakeBoolValue(false);
  bool save = false;
  compiler.ParseNamedParams(
      call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time), Param<kParamEasing>("step", step),
             Param<kParamAny>("x", x), Param<kParamAny>("y", y), Param<kParamInt>("w_begin", wBegin),
             Param<kParamInt>("w_end", wEnd), Param<kParamInt>("h_begin", hBegin), Param<kParamInt>("h_end", hEnd),
             Param<kParamInt>("interval", interval), Param<kParamAny>("relative", relative),
             Param<kParamBool>("save", save)});
  bool rx = false, ry = false;
  ParseRelative(relative, "x", "y", kLineMoveShakeRelativeWord, kLineMoveShakeRelativeKind, &rx, &ry);
  if (compiler.CheckOnly()) return;
  // Both widths come before both heights here, the reverse of the grouping in BlurOperation. The
  // values are plain int32_t, so the compiler cannot catch a mix-up.
  block.AppendTargetOperation(to, new MoveShakeOperation(Time(time), x, y, rx, ry, wBegin, wEnd, hBegin, hEnd,
                                                         interval, save, step));
}

void CompileZoomCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  Variant sx = MakeStringValue("Intact"), sy = MakeStringValue("Intact"), relative = MakeBoolValue(false);
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamAny>("sx", sx),
                                   Param<kParamAny>("sy", sy), Param<kParamAny>("relative", relative)});
  bool rx = false, ry = false;
  // The words follow this command's own argument names: relative="sx" makes only the horizontal
  // scale relative.
  ParseRelative(relative, "sx", "sy", kLineZoomRelativeWord, kLineZoomRelativeKind, &rx, &ry);
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new ZoomOperation(Time(time), sx, sy, rx, ry, step));
}

void InstallObjectCommandHandlers() {
  // ButtonEx's fades are opacity operations of this library.
  RegisterOpacityOperationFactory([](int32_t ms, double opacity, const std::string& curve) {
    // An empty curve name becomes a null easing and not EaseLinear, so the opacity operation has
    // to be able to take a null here. Any other name is looked up with EasingFromName.
    EasingFunction ease = curve.empty() ? nullptr : EasingFromName(curve);
    // Negative times are cut to 0 as in Time. The false makes the opacity an absolute goal, and
    // the unique_ptr passes ownership of the new operation to whoever called the factory.
    return std::unique_ptr<NodeOperation>(
        OpacityOperation::InitWithAlpha(static_cast<uint32_t>(ms < 0 ? 0 : ms), opacity, false, ease));
  });
  // The strings are the command names as scripts write them. A new handler has to be listed here
  // to be bound, and renaming an entry breaks the scripts that use the old name.
  InstallCommandHandlers({
      {"Enter", CompileEnterCommand},
      {"Exit", CompileExitCommand},
      {"Delete", CompileDeleteCommand},
      {"Move", CompileMoveCommand},
      {"Zoom", CompileZoomCommand},
      {"Rotate", CompileRotateCommand},
      {"RotateDirective", CompileRotateDirectiveCommand},
      {"Opaque", CompileOpaqueCommand},
      {"Shake", CompileShakeCommand},
      {"MoveShake", CompileMoveShakeCommand},
      {"MoveHermite", CompileMoveHermiteCommand},
      {"MoveBezier", CompileMoveBezierCommand},
      {"MoveBSpline", CompileMoveBSplineCommand},
      {"MoveHoming", CompileMoveHomingCommand},
      {"Color", CompileColorCommand},
      {"Tempo", CompileTempoCommand},
      {"SetHitMode", CompileSetHitModeCommand},
      {"SetDepth", CompileSetDepthCommand},
      {"SetBlend", CompileSetBlendCommand},
      {"SetSampling", CompileSetSamplingCommand},
      {"SetFlip", CompileSetFlipCommand},
      {"SetOrigin", CompileSetOriginCommand},
      {"Rename", CompileRenameCommand},
      {"Request", CompileRequestCommand},
      {"Lock", CompileLockCommand},
      {"Unlock", CompileUnlockCommand},
      {"Transform", CompileTransformCommand},
      {"Transit", CompileTransitCommand},
      {"UniversalTransit", CompileUniversalTransitCommand},
      {"MapTransform", CompileMapTransformCommand},
      {"Blur", CompileBlurCommand},
  });
  // A caller of this function gets these three groups as well and need not call their installers
  // itself.
  InstallCreateCommandHandlers();
  InstallSoundCommandHandlers();
  InstallSystemCommandHandlers();
}
