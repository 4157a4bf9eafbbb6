#pragma once
// The script commands of the 3D decors: the 3D finisher of the Create
// commands with Create3DNode, the scripted object and button, the stage,
// image, colour, model, animation and number kinds, and the timed Move3D,
// Zoom3D and Rotate3D commands. They register into the command library's maps.

#include <memory>
#include <string>

#include "script/values/Variant.h"

class CallArgs;
class Node3D;
class ScriptCompiler;
class ScriptFunction;

// The thirteen parameters every 3D kind takes, with their defaults.
struct Create3DCommon {
  std::string name;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float sx = 100.0f, sy = 100.0f, sz = 100.0f;
  float rx = 0.0f, ry = 0.0f, rz = 0.0f;
  float alpha = 100.0f;
  Variant sort = MakeBoolValue(false);
  std::string hit = "None";
};

#define SORVANE_CREATE_3D_PARAMS(c)                                                                           \
  Param<kParamObjectName>("name", (c).name), Param<kParamFloat>("x", (c).x), Param<kParamFloat>("y", (c).y),     \
      Param<kParamFloat>("z", (c).z), Param<kParamPercent>("sx", (c).sx), Param<kParamPercent>("sy", (c).sy),    \
      Param<kParamPercent>("sz", (c).sz), Param<kParamFloat>("rx", (c).rx), Param<kParamFloat>("ry", (c).ry),    \
      Param<kParamFloat>("rz", (c).rz), Param<kParamPercent>("alpha", (c).alpha), Param<kParamAny>("sort", (c).sort), \
      Param<kParamString>("hit", (c).hit)

// The last building step of every 3D kind: sort and hit are checked, the
// prototype takes opacity, position, scale, rotation (degrees to radians),
// sort, hit and the compiling script's owner mode, and the insert-child
// entry is appended. No property operations follow: the values are the
// prototype's own. An empty name is refused by the insert-child operation.
void FinishCreate3D(ScriptCompiler& compiler, ScriptFunction& block, std::unique_ptr<Node3D> prototype,
                    const Create3DCommon& common);

void CompileCreate3DNodeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreate3DObjectCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreate3DButtonCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreate3DStageCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreate3DImageCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreate3DColorCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreate3DModelCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreate3DAnimationCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileCreate3DNumberCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileMove3DCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileZoom3DCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);
void CompileRotate3DCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block);

// Installs the handlers above (and the drawn decors' and the command
// library's). Calling it again changes nothing.
void InstallRender3DCommandHandlers();
