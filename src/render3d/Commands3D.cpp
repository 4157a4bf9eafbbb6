#include "render3d/Commands3D.h"

#include <utility>

#include "commands/CreateCommands.h"
#include "commands/TreeOperations.h"
#include "core/Vector3.h"
#include "decors/DecorCreateCommands.h"
#include "render3d/Node3D.h"
#include "render3d/Operations3D.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

// Lines of the 3D finisher's checks.
enum : int {
  kLineSort = 1210,
  kLineHit3D = 1220,
};

constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

void FinishCreate3D(ScriptCompiler& compiler, ScriptFunction& block, std::unique_ptr<Node3D> prototype,
                    const Create3DCommon& c) {
  bool sortFlag = false;
  int32_t sortValue = 0;
  if (c.sort.Kind() == TypeKind::Bool) {
    sortFlag = c.sort.BoolValue();
  } else if (c.sort.Kind() == TypeKind::Int) {
    sortFlag = true;
    sortValue = c.sort.IntValue();
  } else {
    ReportCreateSyntaxError(kLineSort);
  }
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
  prototype->SetOpacity(c.alpha * 0.01);
  prototype->SetPosition(Vector3(c.x, c.y, c.z));
  prototype->SetScale(Vector3(c.sx * 0.01, c.sy * 0.01, c.sz * 0.01));
  prototype->SetRotation(Vector3(c.rx * kRadiansPerDegree, c.ry * kRadiansPerDegree, c.rz * kRadiansPerDegree));
  prototype->SetSortFlag(sortFlag);
  prototype->SetSortValue(sortValue);
  prototype->SetHitMode3D(hit);
  prototype->SetOwnerMode(compiler.OwnerModeValue());
  // An empty name is the insert-child operation's "Internal Error"; the
  // prototype goes with the report.
  block.AppendInstruction(new InsertChildOperation(c.name, prototype.release()));
}

void CompileCreate3DNodeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  Create3DCommon common;
  compiler.ParseNamedParams(call, {SORVANE_CREATE_3D_PARAMS(common)});
  if (compiler.CheckOnly()) return;
  FinishCreate3D(compiler, block, std::make_unique<Node3D>(), common);
}

void CompileMove3DCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  Variant x = MakeStringValue("Intact"), y = MakeStringValue("Intact"), z = MakeStringValue("Intact");
  bool relative = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamAny>("x", x),
                                   Param<kParamAny>("y", y), Param<kParamAny>("z", z),
                                   Param<kParamBool>("relative", relative)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(
      to, new Move3DOperation(static_cast<uint32_t>(time < 0 ? 0 : time), x, y, z, relative, step));
}

void CompileZoom3DCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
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
  float rx = 0.0f, ry = 0.0f, rz = 0.0f;
  bool relative = false;
  compiler.ParseNamedParams(call, {Param<kParamTargetPaths>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamFloat>("rx", rx),
                                   Param<kParamFloat>("ry", ry), Param<kParamFloat>("rz", rz),
                                   Param<kParamBool>("relative", relative)});
  if (compiler.CheckOnly()) return;
  block.AppendTargetOperation(to, new Rotate3D(time, rx, ry, rz, relative, step));
}

void InstallRender3DCommandHandlers() {
  InstallDecorCommandHandlers();
  InstallCommandHandlers({
      {"Create3DNode", CompileCreate3DNodeCommand},
      {"Move3D", CompileMove3DCommand},
      {"Zoom3D", CompileZoom3DCommand},
      {"Rotate3D", CompileRotate3DCommand},
  });
}
