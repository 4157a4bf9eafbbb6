/*
 * Compiles the script's 3D commands into instructions of a script block. Each handler fills its
 * variables with defaults, lets ParseNamedParams overwrite those the call names, and appends
 * nothing when the compiler is only checking. The create commands build a prototype decor and pass
 * it to FinishCreate3D, which applies the shared parameters and wraps it in an insert operation;
 * the stage goes through the 2D counterpart instead. The move, zoom and rotate commands append an
 * operation on target paths. InstallRender3DCommandHandlers ties the command names to the handlers
 * and must run before scripts that use them are compiled.
 */
#include "render3d/Commands3D.h"

#include <utility>

#include "commands/CreateCommands.h"
#include "commands/OperationDescriber.h"
#include "commands/TreeOperations.h"
#include "core/Vector3.h"
#include "decor/DecorConstruction.h"
#include "decors/DecorCreateCommands.h"
#include "render3d/Animation3D.h"
#include "render3d/Content3D.h"
#include "render3d/Node3D.h"
#include "render3d/Object3D.h"
#include "render3d/Stage3D.h"
#include "render3d/Operations3D.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

// Lines of the 3D finisher's checks.
enum : int {
  // Each check passes its own value to ReportCreateSyntaxError, so a report tells which parameter
  // was wrong.
  kLineSort = 1210,
  kLineHit3D = 1220,
  kLineStageProj = 1300,
  kLineStageRender = 1310,
  kLineStageOriginX = 1320,
  kLineStageOriginY = 1330,
  kLineRender = 1400,
  kLineNumberAlign3D = 1500,
};

// Render words: "Default" 1 .. "Glow" 7; 0 for any other word.
int32_t RenderCode(const std::string& word) {
  static const char* const kWords[] = {"Default", "Point", "SharpWire", "FineWire", "Plane", "Flat", "Glow"};
  for (int i = 0; i < 7; ++i) {
    // The match is exact, including case: "Flat" gives 6, "flat" gives 0. The order of the table
    // fixes the codes, so a new word belongs at its end.
    if (word == kWords[i]) return i + 1;
  }
  return 0;
}

// For handlers where "Default" is a valid word: only unknown words are reported. The stage calls
// RenderCode itself because it is stricter.
int32_t RequireRender(const std::string& word) {
  const int32_t code = RenderCode(word);
  if (code == 0) ReportCreateSyntaxError(kLineRender);
  return code;
}

// An integer is taken as it is, even outside the stage; the one word allowed for the axis gives
// half the size, so 800 gives 400 and 601 gives 300. Nothing is returned after the report, so this
// counts on ReportCreateSyntaxError not coming back.
int32_t StageOrigin(const Variant& v, const char* word, int32_t size, int line) {
  if (v.Kind() == TypeKind::Int) return v.IntValue();
  if (v.Kind() == TypeKind::String && v.Text() == word) return size / 2;
  ReportCreateSyntaxError(line);
}

// Pi / 180: 90 degrees become about 1.5708 radians.
constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

// Takes ownership of the prototype, converts the script's units to the decor's and appends the
// insert operation. Settings special to one decor type must be made before this call, since the
// caller's pointer is empty afterwards.
void FinishCreate3D(ScriptCompiler& compiler, ScriptFunction& block, std::unique_ptr<Node3D> prototype,
                    const Create3DCommon& c) {
  bool sortFlag = false;
  int32_t sortValue = 0;
  // A boolean sets only the flag and leaves the value at 0. An integer always turns the flag on,
  // so 0 acts like true, and false is the one way to turn it off.
  if (c.sort.Kind() == TypeKind::Bool) {
    sortFlag = c.sort.BoolValue();
  } else if (c.sort.Kind() == TypeKind::Int) {
    sortFlag = true;
    sortValue = c.sort.IntValue();
  } else {
    ReportCreateSyntaxError(kLineSort);
  }
  // The 0 never reaches the decor: each accepted word sets 1 to 3 and any other is reported.
  int32_t hit = 0;
  if (c.hit == "None") {
    hit = 1;
  } else if (c.hit == "Normal") {
    hit = 2;
  } else if (c.hit == "Detail") {
    hit = 3;
  } else {
    ReportCreateSyntaxError(kLineHit3D);
  }
  // Alpha and scale are percentages in the script: an alpha of 50 becomes 0.5 and a scale of 150
  // becomes 1.5. Angles are given in degrees and stored in radians.
  prototype->SetOpacity(c.alpha * 0.01);
  prototype->SetPosition(Vector3(c.x, c.y, c.z));
  prototype->SetScale(Vector3(c.sx * 0.01, c.sy * 0.01, c.sz * 0.01));
  prototype->SetRotation(Vector3(c.rx * kRadiansPerDegree, c.ry * kRadiansPerDegree, c.rz * kRadiansPerDegree));
  prototype->SetSortFlag(sortFlag);
  prototype->SetSortValue(sortValue);
  prototype->SetHitMode3D(hit);
  // The owner mode is read from the compiler at this point, so the prototype keeps the mode in
  // force where the command stands in the script.
  prototype->SetOwnerMode(compiler.OwnerModeValue());
  // An empty name is the insert-child operation's "Internal Error"; the
  // prototype goes with the report.
  block.AppendInstruction(new InsertChildOperation(c.name, prototype.release()));
}

void CompileCreate3DNodeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create3DCommon common;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_3D_PARAMS(common)});
  // Comes after the parsing, so a check-only run still goes through the parameters but builds no
  // decor. The sort and hit words are looked at in FinishCreate3D, thus only when code is really
  // produced.
  if (compiler.CheckOnly()) return;
  FinishCreate3D(compiler, block, std::make_unique<Node3D>(), common);
}

void CompileCreate3DObjectCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create3DCommon common;
  CommandValue classCommand;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_3D_PARAMS(common), Param<kParamCommand>("class", classCommand)});
  if (compiler.CheckOnly()) return;
  // The class command is stored with the decor together with the compiler's script path; nothing
  // is run at this point.
  FinishCreate3D(compiler, block, std::make_unique<Object3D>(compiler.ScriptPath(), classCommand), common);
}

void CompileCreate3DButtonCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create3DCommon common;
  CommandValue classCommand;
  std::string group;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_3D_PARAMS(common), Param<kParamCommand>("class", classCommand),
                                   Param<kParamString>("group", group)});
  if (compiler.CheckOnly()) return;
  // Keyboard-focusable, priority 0, the first repeat after 500 ms and one
  // every 100 ms after it.
  auto decor = std::make_unique<Button3D>(compiler.ScriptPath(), classCommand, true, 0, 500, 100);
  // Set on the prototype before it is moved into FinishCreate3D.
  decor->SetControlGroup(group);
  FinishCreate3D(compiler, block, std::move(decor), common);
}

void CompileCreate3DStageCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  // The stage is a 2D decor that holds a 3D scene, so it takes the 2D parameters and ends in
  // FinishCreate2D. The decors of the other create commands here take the 3D set.
  Create2DCommon common;
  int32_t w = 800, h = 600;
  std::string proj = "Perspective", render = "Flat";
  Variant originX = MakeStringValue("Center"), originY = MakeStringValue("Middle");
  compiler.ParseNamedParams(call, {SORVANE_CREATE_2D_PARAMS(common), Param<kParamInt>("w", w), Param<kParamInt>("h", h),
                                   Param<kParamString>("proj", proj), Param<kParamString>("render", render),
                                   Param<kParamAny>("origin_x", originX), Param<kParamAny>("origin_y", originY)});
  // The words and origins are checked before the CheckOnly test, so a check-only run reports them
  // too.
  bool ortho = false;
  if (proj == "Ortho") {
    ortho = true;
  } else if (proj != "Perspective") {
    ReportCreateSyntaxError(kLineStageProj);
  }
  const int32_t renderCode = RenderCode(render);
  // Refuses "Default" (1) as well as unknown words (0): a stage has to name one of the modes from
  // "Point" to "Glow".
  if (renderCode <= 1) ReportCreateSyntaxError(kLineStageRender);
  // Uses the width and height after parsing, so the default words follow the size the script gave.
  // The default 800 by 600 gives an origin of 400, 300.
  const int32_t ox = StageOrigin(originX, "Center", w, kLineStageOriginX);
  const int32_t oy = StageOrigin(originY, "Middle", h, kLineStageOriginY);
  if (compiler.CheckOnly()) return;
  auto stage = std::make_unique<Stage3D>(0, 0, common.z, w, h, ox, oy);
  stage->SetOrthographic(ortho);
  stage->SetRenderMode(renderCode);
  FinishCreate2D(compiler, block, std::move(stage), common);
}

void CompileCreate3DImageCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create3DCommon common;
  Path image;
  int32_t blend = 1;
  uint8_t sampling = 0;
  bool back = false;
  // Kept as variants because each may be a word or a number. They are not checked here but handed
  // unread to Image3DAlignment.
  Variant ox = MakeStringValue("Center"), oy = MakeStringValue("Middle");
  std::string render = "Default";
  compiler.ParseNamedParams(call, {SORVANE_CREATE_3D_PARAMS(common), Param<kParamFilePath>("image", image),
                                   Param<kParamBlend>("blend", blend), Param<kParamSampling>("sampling", sampling),
                                   Param<kParamBool>("back", back), Param<kParamAny>("ox", ox),
                                   Param<kParamAny>("oy", oy), Param<kParamString>("render", render)});
  // Stands before the CheckOnly test so that a wrong render word is reported in a check-only run
  // as well.
  const int32_t code = RequireRender(render);
  if (compiler.CheckOnly()) return;
  auto decor = std::make_unique<Image3D>(image, code, blend, sampling != 0);
  // The sense is reversed: "back" asks for the back face to be seen, which means culling must be
  // off.
  decor->SetBackFaceCulling(!back);
  // The insert has to be appended before the alignment below, which finds the decor by its name
  // and so needs it in the tree.
  FinishCreate3D(compiler, block, std::move(decor), common);
  // Every copy is aligned once it is attached.
  block.AppendTargetOperation(common.name, new Image3DAlignment(ox, oy, false));
}

void CompileCreate3DColorCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create3DCommon common;
  // Without w and h in the call the rectangle has no extent. They are floats, so sizes in the
  // scene need not be whole numbers.
  float w = 0.0f, h = 0.0f;
  uint32_t colour = 0xFF000000u;
  int32_t blend = 1;
  std::string render = "Default";
  compiler.ParseNamedParams(call, {SORVANE_CREATE_3D_PARAMS(common), Param<kParamFloat>("w", w),
                                   Param<kParamFloat>("h", h), Param<kParamColor>("color", colour),
                                   Param<kParamBlend>("blend", blend), Param<kParamString>("render", render)});
  const int32_t code = RequireRender(render);
  if (compiler.CheckOnly()) return;
  FinishCreate3D(compiler, block, std::make_unique<Color3D>(w, h, colour, code, blend), common);
}

void CompileCreate3DModelCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create3DCommon common;
  Path model;
  int32_t blend = 1;
  std::string render = "Default";
  compiler.ParseNamedParams(call, {SORVANE_CREATE_3D_PARAMS(common), Param<kParamFilePath>("model", model),
                                   Param<kParamString>("render", render), Param<kParamBlend>("blend", blend)});
  // The code is needed for the constructor below, but it is worked out first so that check-only
  // runs report an unknown word.
  const int32_t code = RequireRender(render);
  if (compiler.CheckOnly()) return;
  FinishCreate3D(compiler, block, std::make_unique<Model3D>(model, code, blend), common);
}

void CompileCreate3DAnimationCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create3DCommon common;
  // One frame every 33 ms is about 30 frames a second. A lower bound is not applied here;
  // Animation3D raises anything below 1 to 1.
  int32_t blend = 1, interval = 33;
  uint8_t sampling = 0;  // accepted, not used
  Path script;
  bool loop = false, silent = false;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_3D_PARAMS(common), Param<kParamBlend>("blend", blend),
                                   Param<kParamSampling>("sampling", sampling), Param<kParamFilePath>("script", script),
                                   Param<kParamInt>("interval", interval), Param<kParamBool>("loop", loop),
                                   Param<kParamBool>("silent", silent)});
  if (compiler.CheckOnly()) return;
  // This command has no render parameter: 6 is the code RenderCode gives for "Flat".
  auto decor = std::make_unique<Animation3D>(script, interval, loop, 6, blend);
  decor->SetSilent(silent);
  FinishCreate3D(compiler, block, std::move(decor), common);
}

void CompileCreate3DNumberCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create3DCommon common;
  Path image;
  int32_t blend = 1, value = 0, digit = 1, offset = 0;
  uint8_t sampling = 0;
  // "Auto" or a size; the variants are passed on as they are for Number3D to interpret.
  Variant w = MakeStringValue("Auto"), h = MakeStringValue("Auto");
  bool fill = false;
  std::string align = "Right";
  compiler.ParseNamedParams(
      call, {SORVANE_CREATE_3D_PARAMS(common), Param<kParamFilePath>("image", image), Param<kParamBlend>("blend", blend),
             Param<kParamSampling>("sampling", sampling), Param<kParamAny>("w", w), Param<kParamAny>("h", h),
             Param<kParamInt>("value", value), Param<kParamInt>("digit", digit), Param<kParamBool>("fill", fill),
             Param<kParamInt>("offset", offset), Param<kParamString>("align", align)});
  // Left, Center and Right become 1, 2 and 3. The starting 0 never reaches Number3D, since any
  // other word is reported, in a check-only run too.
  int32_t alignCode = 0;
  if (align == "Left") {
    alignCode = 1;
  } else if (align == "Center") {
    alignCode = 2;
  } else if (align == "Right") {
    alignCode = 3;
  } else {
    ReportCreateSyntaxError(kLineNumberAlign3D);
  }
  if (compiler.CheckOnly()) return;
  FinishCreate3D(compiler, block,
                 std::make_unique<Number3D>(blend, sampling != 0, image, w, h, value, digit, fill, alignCode, offset),
                 common);
}

void CompileMove3DCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  // An axis the script leaves out keeps the word "Intact". The variants go unread to
  // Move3DOperation, so this handler does not report a wrong word.
  Variant x = MakeStringValue("Intact"), y = MakeStringValue("Intact"), z = MakeStringValue("Intact");
  bool relative = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamAny>("x", x),
                                   Param<kParamAny>("y", y), Param<kParamAny>("z", z),
                                   Param<kParamBool>("relative", relative)});
  if (compiler.CheckOnly()) return;
  // A negative time is raised to 0 before the cast, as -1 would otherwise turn into 4294967295 ms,
  // about 49 days. The block gets the new operation together with its target paths.
  block.AppendTargetOperation(
      to, new Move3DOperation(static_cast<uint32_t>(time < 0 ? 0 : time), x, y, z, relative, step));
}

void CompileZoom3DCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  // Percentages, divided by 100 below: the default 100 becomes a factor of 1, and 250 becomes 2.5.
  float sx = 100.0f, sy = 100.0f, sz = 100.0f;
  bool relative = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamPercent>("sx", sx),
                                   Param<kParamPercent>("sy", sy), Param<kParamPercent>("sz", sz),
                                   Param<kParamBool>("relative", relative)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new Zoom3D(time, sx / 100.0, sy / 100.0, sz / 100.0, relative, step));
}

void CompileRotate3DCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  // Passed to Rotate3D as written, not multiplied by kRadiansPerDegree as FinishCreate3D does for
  // a new decor.
  float rx = 0.0f, ry = 0.0f, rz = 0.0f;
  bool relative = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamFloat>("rx", rx),
                                   Param<kParamFloat>("ry", ry), Param<kParamFloat>("rz", rz),
                                   Param<kParamBool>("relative", relative)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new Rotate3D(time, rx, ry, rz, relative, step));
}

namespace {

// The entries' lines of the 3D operations (sorvane-dev entries).
std::string Describe3DOperation(const Instruction& in) {
  FieldList fields;
  const char* name = nullptr;
  // Stays null for the alignment, which has no duration; its line then has no timing part.
  const Tween* progress = nullptr;
  if (auto* move = dynamic_cast<const Move3DOperation*>(&in)) {
    name = "Move3D";
    progress = &move->Progress();
    fields.Value("x", move->X()).Value("y", move->Y()).Value("z", move->Z()).Flag("relative", move->Relative());
  } else if (auto* turn = dynamic_cast<const Rotate3D*>(&in)) {
    name = "Rotate3D";
    progress = &turn->Progress();
    const Vector3& t = turn->Target();
    fields.Triple("radians", t.x, t.y, t.z).Flag("relative", turn->Relative());
  } else if (auto* zoom = dynamic_cast<const Zoom3D*>(&in)) {
    name = "Zoom3D";
    progress = &zoom->Progress();
    const Vector3& t = zoom->Target();
    fields.Triple("scale", t.x, t.y, t.z).Flag("relative", zoom->Relative());
  } else if (auto* align = dynamic_cast<const Image3DAlignment*>(&in)) {
    name = "Image3DAlignment";
    fields.Value("ox", align->X()).Value("oy", align->Y()).Flag("keep", align->KeepsInPlace());
  } else {
    // An empty string means that the instruction is none of the four types tested here.
    return std::string();
  }
  // The parts are joined by spaces in a fixed order: class id, name, timing where there is one,
  // then the fields.
  std::string line = std::to_string(in.ClassId()) + " " + name;
  if (progress != nullptr) line += " " + DescribeTiming(*progress);
  return line + " " + fields.Joined();
}

}  // namespace

// Also installs the decor command handlers, so the 2D create commands come with the 3D ones. A new
// 3D command needs a row in this table, and a new operation needs its own branch in
// Describe3DOperation to be described.
void InstallRender3DCommandHandlers() {
  InstallDecorCommandHandlers();
  RegisterOperationDescriber(&Describe3DOperation);
  InstallCommandHandlers({
      {"Create3DNode", CompileCreate3DNodeCommand},
      {"Create3DObject", CompileCreate3DObjectCommand},
      {"Create3DButton", CompileCreate3DButtonCommand},
      {"Create3DStage", CompileCreate3DStageCommand},
      {"Create3DImage", CompileCreate3DImageCommand},
      {"Create3DColor", CompileCreate3DColorCommand},
      {"Create3DModel", CompileCreate3DModelCommand},
      {"Create3DAnimation", CompileCreate3DAnimationCommand},
      {"Create3DNumber", CompileCreate3DNumberCommand},
      {"Move3D", CompileMove3DCommand},
      {"Zoom3D", CompileZoom3DCommand},
      {"Rotate3D", CompileRotate3DCommand},
  });
}
