/*
 * Compiles the commands that play, fade and stop music and sound effects. The public handlers only
 * choose between the two families; Play, Volume and Stop do the work, with the differences passed
 * in as constants. Parameters are checked in full before SoundAvailable is asked, so a faulty
 * scenario is refused on a machine without sound as well, and a correct one merely gets no node
 * there. Percentages from the scenario become fractions for the nodes.
 */
#include "scenario/commands/ScenarioSoundCommands.h"

#include <cstdint>

#include "core/File.h"
#include "core/String.h"
#include "scenario/ScenarioDefinitions.h"
#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParameters.h"
#include "scenario/ScenarioParseContext.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "sound/SoundOperation.h"
#include "sound/SoundSettings.h"

namespace {

using namespace handler_line;

[[noreturn]] void Refuse(int line) { ScenarioSyntaxError(kSourceScenarioHandlers, line); }

// What sets music apart from sound effects in Play: the node's kind, the default of "loop" and the
// error line for each check.
struct PlayKind {
  int32_t kind;
  bool loop;  // the default of "loop"
  int channel, volume, pan, frequency, fileMissing;
};

// Music loops unless told otherwise; a sound effect plays once unless told otherwise.
constexpr PlayKind kBgm{SoundNode::kKindBgm, true, kBgmChannel, kBgmVolume, kBgmPan, kBgmFrequency, kBgmFileMissing};
constexpr PlayKind kSe{SoundNode::kKindSe, false, kSeChannel, kSeVolume, kSePan, kSeFrequency, kSeFileMissing};

void Play(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit, const PlayKind& k) {
  int32_t ch = 0;
  std::string sound;
  float volume = 100.0f, pan = 0.0f, frequency = 100.0f;
  uint8_t loop = k.loop ? 1 : 0;
  int32_t time = 0;
  BindCommandParameters(context, command,
                        {Key<kScenarioInt>("ch", ch), Key<kScenarioString>("sound", sound),
                         Key<kScenarioPercent>("volume", volume), Key<kScenarioPercent>("pan", pan),
                         Key<kScenarioPercent>("frequency", frequency), Key<kScenarioBool>("loop", loop),
                         Key<kScenarioInt>("time", time)});
  // The node parks the old piece on ch + 10000 while it cross-fades; a
  // channel whose partner number does not exist is refused with the other
  // out-of-range channels.
  if (ch < 0 || ch > INT32_MAX - kCrossFadeChannelOffset) Refuse(k.channel);
  // Written as a negated range so that a NaN, which fails every comparison, is refused too. The
  // tests of pan and frequency follow the same form.
  if (!(volume >= 0.0f && volume <= 100.0f)) Refuse(k.volume);
  if (!(pan >= -100.0f && pan <= 100.0f)) Refuse(k.pan);
  if (!(frequency >= 0.0f && frequency <= 100.0f)) Refuse(k.frequency);
  std::string name;
  Path file;
  // A dot makes it a file under the family's folder; without one it is a name from the music or
  // sound table.
  if (FindSjisChar(sound, '.') < 0) {
    // A table entry; a name the table lacks ends the program in its look-up.
    file = k.kind == SoundNode::kKindBgm ? context.Tables().MusicFile(sound) : context.Tables().SoundFile(sound);
    // Only a table entry has a name to hand on; for a direct file it stays empty and the node goes
    // by the path.
    name = sound;
  } else {
    file = Path(CombinePath(k.kind == SoundNode::kKindBgm ? context.BgmPath() : context.SePath(), sound));
    if (!PackEntryExists(file)) Refuse(k.fileMissing);
  }
  if (!SoundAvailable) return;
  // Scales to fractions: volume 80 becomes 0.8 and pan -50 becomes -0.5.
  unit.AppendInstruction(new SoundNode(k.kind, ch, name, file, volume * 0.01f, pan * 0.01f, frequency * 0.01f,
                                       loop != 0, time));
}

// ch of the volume and stop commands: a channel number or "All".
std::string ChannelTarget(const Variant& ch, const char* prefix, int negativeLine, int kindLine) {
  if (ch.Kind() == TypeKind::Int) {
    if (ch.IntValue() < 0) Refuse(negativeLine);
    return FormatString("%s%d", prefix, static_cast<int>(ch.IntValue()));
  }
  if (ch.Kind() == TypeKind::String && ch.Text() == "All") return std::string(prefix) + "*";
  Refuse(kindLine);
}

// The family's prefix and the error lines for Volume, as PlayKind is for Play. The initialisers
// below rely on the field order.
struct VolumeLines {
  const char* prefix;
  int channel, channelKind, volume, time;
};

void Volume(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit, const VolumeLines& k) {
  // Leaving out "ch" means channel 0 alone, not the whole family; that takes "All".
  Variant ch = MakeIntValue(0);
  float volume = 100.0f;
  int32_t time = 0;
  BindCommandParameters(context, command, {Key<kScenarioAny>("ch", ch), Key<kScenarioPercent>("volume", volume),
                                           Key<kScenarioInt>("time", time)});
  const std::string target = ChannelTarget(ch, k.prefix, k.channel, k.channelKind);
  if (!(volume >= 0.0f && volume <= 100.0f)) Refuse(k.volume);
  // Must precede the cast to unsigned below, which would turn -1 into a huge time.
  if (time < 0) Refuse(k.time);
  if (!SoundAvailable) return;
  unit.AppendInstruction(new SoundCommandNode(
      target, new SoundVolumeOperation(static_cast<uint32_t>(time), volume * 0.01, false, EaseLinear)));
}

void Stop(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit, const char* prefix,
          int channel, int channelKind) {
  // The same default as for volume: a bare stop command addresses channel 0 only.
  Variant ch = MakeIntValue(0);
  BindCommandParameters(context, command, {Key<kScenarioAny>("ch", ch)});
  // Done before the sound test, so a bad channel is reported even where no stop node will be made.
  const std::string target = ChannelTarget(ch, prefix, channel, channelKind);
  if (!SoundAvailable) return;
  unit.AppendInstruction(new SoundCommandNode(target, new SoundStopOperation()));
}

}  // namespace

void ScenarioBgm(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  Play(context, command, unit, kBgm);
}

void ScenarioSe(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  Play(context, command, unit, kSe);
}

void ScenarioBgmVolume(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  // The prefix must match the family, since it is the only thing that directs the operation to
  // music rather than effects.
  Volume(context, command, unit, {"BGM", kBgmVolumeChannel, kBgmVolumeChannelKind, kBgmVolumeVolume, kBgmVolumeTime});
}

void ScenarioSeVolume(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  Volume(context, command, unit, {"SE", kSeVolumeChannel, kSeVolumeChannelKind, kSeVolumeVolume, kSeVolumeTime});
}

void ScenarioBgmStop(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  Stop(context, command, unit, "BGM", kBgmStopChannel, kBgmStopChannelKind);
}

void ScenarioSeStop(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit) {
  Stop(context, command, unit, "SE", kSeStopChannel, kSeStopChannelKind);
}
