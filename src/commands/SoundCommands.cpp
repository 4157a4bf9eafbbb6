/*
 * Compiles the sound commands of a script into nodes of the function being built. Each handler
 * sets its defaults, lets ParseNamedParams overwrite them from the call, turns keywords into codes
 * and only then asks Builds whether to allocate and append. That order matters: a bad keyword is
 * reported even in a checking pass or on a machine without sound. Commands of the same form share
 * a template or helper, and the install function at the end ties the script names to the handlers.
 */
#include "commands/SoundCommands.h"

#include <string>

#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "sound/SoundOperation.h"
#include "sound/SoundSettings.h"

namespace {

// Lines of the keyword checks.
enum : int {
  // These numbers identify a check in the report and do not follow the position of the code in
  // this file. Play and sync play have separate pairs, so a report tells which of the two commands
  // was wrong.
  kLineLoadOverlap = 40,
  kLineLoadBuffer = 50,
  kLinePlayFlow = 90,
  kLinePlayOverlap = 100,
  kLineSyncPlayFlow = 136,
  kLineSyncPlayOverlap = 146,
  kLineFlowFlow = 324,
};

// Being noreturn is what lets Code3 end without a return value, so the report function must leave
// by other means than returning.
[[noreturn]] void Reject(int line) { ReportCompilerSyntaxError(kSourceSoundCommands, line); }

// The code of word among three words (1, 2, 3), else the report at line.
int32_t Code3(const std::string& word, const char* a, const char* b, const char* c, int line) {
  // The match is exact and case-sensitive. With "Once", "Repeat", "Auto" the word "Repeat" gives
  // 2, while "repeat" or an empty word ends in the report.
  if (word == a) return 1;
  if (word == b) return 2;
  if (word == c) return 3;
  Reject(line);
}

// Nothing is built while only checking, nor without a sound device.
bool Builds(const ScriptCompiler& compiler) { return !compiler.CheckOnly() && SoundAvailable; }

// The operation is handed to the node and the node to the block as raw pointers; nothing here
// deletes either. The pattern is passed on as text, without being matched to channels at this
// point.
void AppendSound(ScriptFunction& block, const std::string& pattern, SoundOperation* operation) {
  block.AppendInstruction(new SoundCommandNode(pattern, operation));
}

// Shared body of play and sync play, which differ only in the sync flag and in the lines they
// report.
void CompilePlay(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block, bool sync, int flowLine,
                 int overlapLine) {
  // An omitted flow becomes code 3 and an omitted overlap code 2. The overlap default differs from
  // that of SoundLoad, which is "Auto".
  std::string to, flow = "Auto", overlap = "Continue";
  float volume = 100.0f, pan = 0.0f, frequency = 100.0f;
  compiler.ParseNamedParams(call, {Param<kParamSoundPatterns>("to", to), Param<kParamPercent>("volume", volume),
                                   Param<kParamPercent>("pan", pan), Param<kParamPercent>("frequency", frequency),
                                   Param<kParamString>("flow", flow), Param<kParamString>("overlap", overlap)});
  // Both codes are worked out before the Builds test, so scripts are checked the same way with or
  // without a sound device.
  const int32_t flowCode = Code3(flow, "Once", "Repeat", "Auto", flowLine);
  const int32_t overlapCode = Code3(overlap, "Replay", "Continue", "Auto", overlapLine);
  if (!Builds(compiler)) return;
  // Scripts write percentages and the operation takes fractions: a volume of 80 becomes 0.8, and
  // the defaults become 1.0, 0.0 and 1.0. Widening before the division gives the quotient double
  // precision.
  AppendSound(block, to,
              new SoundPlayOperation(static_cast<double>(volume) / 100.0, static_cast<double>(pan) / 100.0,
                                     static_cast<double>(frequency) / 100.0, flowCode, overlapCode, sync));
}

// For commands whose only parameter is the channel pattern. Operation must be
// default-constructible.
template <typename Operation>
void CompileTargetOnly(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to;
  compiler.ParseNamedParams(call, {Param<kParamSoundPatterns>("to", to)});
  if (!Builds(compiler)) return;
  AppendSound(block, to, new Operation());
}

// For the changes over time. Operation must accept milliseconds, a fraction, the relative flag and
// the curve in that order; valueName is the parameter name scripts use for the value.
template <typename Operation>
void CompileTimed(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block, const char* valueName,
                  float defaultValue) {
  std::string to;
  int32_t time = 0;
  EasingFunction step = EaseLinear;
  float value = defaultValue;
  bool relative = false;
  compiler.ParseNamedParams(call, {Param<kParamSoundPatterns>("to", to), Param<kParamInt>("time", time),
                                   Param<kParamEasing>("step", step), Param<kParamPercent>(valueName, value),
                                   Param<kParamBool>("relative", relative)});
  if (!Builds(compiler)) return;
  // Negative times become an immediate change. Without the clamp, -1 would convert to 4294967295
  // ms, about 49 days.
  const uint32_t ms = static_cast<uint32_t>(time < 0 ? 0 : time);
  AppendSound(block, to, new Operation(ms, static_cast<double>(value) / 100.0, relative, step));
}

}  // namespace

void CompileSoundLoadCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string channel, overlap = "Auto", buffer = "Auto";
  Path sound;
  compiler.ParseNamedParams(call, {Param<kParamSoundChannel>("channel", channel), Param<kParamFilePath>("sound", sound),
                                   Param<kParamString>("overlap", overlap), Param<kParamString>("buffer", buffer)});
  // The codes are the same 1 to 3 as for play, but here 1 stands for "Reload" and not "Replay".
  const int32_t overlapCode = Code3(overlap, "Reload", "Continue", "Auto", kLineLoadOverlap);
  const int32_t bufferCode = Code3(buffer, "Static", "Stream", "Auto", kLineLoadBuffer);
  if (!Builds(compiler)) return;
  AppendSound(block, channel, new SoundLoadOperation(sound, overlapCode, bufferCode));
}

void CompileSoundPlayCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompilePlay(compiler, call, block, false, kLinePlayFlow, kLinePlayOverlap);
}

void CompileSoundSyncPlayCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompilePlay(compiler, call, block, true, kLineSyncPlayFlow, kLineSyncPlayOverlap);
}

void CompileSoundUnsyncCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  // The command takes no parameters, but the call still goes through the parser like the others.
  compiler.ParseNamedParams(call, {});
  if (!Builds(compiler)) return;
  // Appended directly, since there is neither a pattern nor an operation for AppendSound to wrap.
  block.AppendInstruction(new SoundUnsyncNode());
}

void CompileSoundStopCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompileTargetOnly<SoundStopOperation>(compiler, call, block);
}

void CompileSoundClearCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompileTargetOnly<SoundClearOperation>(compiler, call, block);
}

void CompileSoundPauseCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompileTargetOnly<SoundPauseOperation>(compiler, call, block);
}

void CompileSoundResumeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompileTargetOnly<SoundResumeOperation>(compiler, call, block);
}

void CompileSoundVolumeCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompileTimed<SoundVolumeOperation>(compiler, call, block, "volume", 100.0f);
}

void CompileSoundPanCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  // Pan rests at 0, the middle, while volume and frequency default to 100, which reaches the
  // operation as 1.0.
  CompileTimed<SoundPanOperation>(compiler, call, block, "pan", 0.0f);
}

void CompileSoundFrequencyCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  CompileTimed<SoundFrequencyOperation>(compiler, call, block, "frequency", 100.0f);
}

void CompileSoundFlowCommand(ScriptCompiler& compiler, const CallArgs& call, ScriptFunction& block) {
  std::string to, flow = "Auto";
  compiler.ParseNamedParams(call, {Param<kParamSoundPatterns>("to", to), Param<kParamString>("flow", flow)});
  // Keep the word order equal to that in CompilePlay, so that a flow code means the same from
  // either command.
  const int32_t flowCode = Code3(flow, "Once", "Repeat", "Auto", kLineFlowFlow);
  if (!Builds(compiler)) return;
  AppendSound(block, to, new SoundFlowOperation(flowCode));
}

void InstallSoundCommandHandlers() {
  // The strings are the names scripts use. A new command needs its entry here as well as its
  // handler.
  InstallCommandHandlers({
      {"SoundLoad", CompileSoundLoadCommand},
      {"SoundPlay", CompileSoundPlayCommand},
      {"SoundSyncPlay", CompileSoundSyncPlayCommand},
      {"SoundUnsync", CompileSoundUnsyncCommand},
      {"SoundStop", CompileSoundStopCommand},
      {"SoundClear", CompileSoundClearCommand},
      {"SoundPause", CompileSoundPauseCommand},
      {"SoundResume", CompileSoundResumeCommand},
      {"SoundVolume", CompileSoundVolumeCommand},
      {"SoundPan", CompileSoundPanCommand},
      {"SoundFrequency", CompileSoundFrequencyCommand},
      {"SoundFlow", CompileSoundFlowCommand},
  });
}
