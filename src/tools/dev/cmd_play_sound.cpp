// sorvane-dev play-sound: plays sounds the way the game plays them (its
// sound manager, channels, streaming and segment lists) on the virtual
// output, following a list of timed commands, and writes the mix heard to a
// WAV file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/EasingCurves.h"
#include "core/Error.h"
#include "core/Pack.h"
#include "core/Path.h"
#include "platform/Audio.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "sound/SoundDevice.h"
#include "sound/SoundHandle.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"
#include "sound/SoundSettings.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// Printed by RunPlaySound on a bad command line and handed to kRegistrar at the end. The figures
// in it are typed out by hand: the hour matches kMaxLengthMs, 44100 matches the starting value of
// rate in RunPlaySound, and the command forms match ParseEvent, so a change to one of them needs a
// change here too.
const char kUsage[] =
    "usage: sorvane-dev play-sound [--base <folder>] [--packed] [--rate <hz>]\n"
    "                              <length-ms> <out.wav> <event>...\n"
    "\n"
    "Plays sounds as the game plays them (its sound manager, channels,\n"
    "streaming and segment lists) on a virtual output for <length-ms>\n"
    "milliseconds (at most an hour), and writes what was heard to <out.wav>:\n"
    "16-bit stereo at the output's rate (44100 Hz unless --rate says\n"
    "otherwise).\n"
    "\n"
    "Each <event> is <ms>:<command>, run when <ms> milliseconds have played;\n"
    "events at the same time run in the order given. Commands:\n"
    "  load:<channel>:<sound>      open <sound> on the channel (SoundLoad)\n"
    "  play:<channel>[:loop|:once] start it from its beginning (SoundPlay);\n"
    "                              without :loop or :once it loops on BGM\n"
    "                              channels only, as the game's \"Auto\"\n"
    "  stop:<targets>              SoundStop\n"
    "  pause:<targets>             SoundPause\n"
    "  resume:<targets>            SoundResume\n"
    "  loop:<targets>:on|off       switch looping while it plays (SoundFlow)\n"
    "  volume:<targets>:<percent>[:<fade-ms>]\n"
    "                              SoundVolume, linear over fade-ms (default 0)\n"
    "  seek:<channel>:<ms>         continue the sound from <ms> of its time\n"
    "  clear:<targets>             SoundClear\n"
    "<channel> is a group and a number: BGM0, SE1, VOICE2, SYSTEM0. <targets>\n"
    "is a channel, a whole group (BGM*, SE*, VOICE*, SYSTEM*) or *, or a\n"
    "comma-separated list of them.\n"
    "\n"
    "<sound> is a .wav, .ogg or .avi file, or a .txt segment list (a quoted\n"
    "sound path, then <A>,<B> byte offsets: at A the data continues from B),\n"
    "relative to the base folder or an absolute path inside it. The base\n"
    "folder is --base, else the current folder. The loose file is read first,\n"
    "then the pack of its folder (<folder>.dat); --packed reads packs only,\n"
    "as the game does.\n"
    "\n"
    "Example: an intro-and-loop BGM paused for a second, stopped at 20 s:\n"
    "  sorvane-dev play-sound 21000 out.wav 0:load:BGM0:bgm/theme.txt \\\n"
    "      0:play:BGM0 5000:pause:BGM0 6000:resume:BGM0 20000:stop:BGM0\n"
    "\n"
    "Exit code: 0 written, 1 a sound failed (its box is printed) or the file\n"
    "could not be written, 2 usage error.\n";

// One hour in milliseconds. At 44100 Hz, 16-bit stereo, an hour is 3600 * 44100 * 4 bytes, about
// 635 MB held in memory.
constexpr uint32_t kMaxLengthMs = 3600000;

enum class Action { Load, Play, Stop, Pause, Resume, Loop, Volume, Seek, Clear };

// One parsed command. ParseEvent fills only the fields its action uses and leaves the others at
// these defaults, so Apply must read a field only under the action that sets it.
struct Event {
  uint32_t ms = 0;
  Action action = Action::Play;
  // Needs no conversion from the command line's encoding: IsTargets lets through only the ASCII
  // group names, digits, '*', commas and spaces.
  std::string targets;  // engine text
  std::string sound;    // native, as given (load)
  // Set by play only; Auto stands when neither :loop nor :once was given.
  int32_t flow = kSoundFlowAuto;
  bool on = false;
  double volume = 1.0;
  uint32_t number = 0;  // fade ms, seek ms
  std::string text;     // as given, for messages
};

// Accepts plain decimal digits only, so signs, spaces and an empty string fail. On failure out
// keeps its old value.
bool ParseUnsigned(const std::string& text, uint32_t& out) {
  // Nine digits give at most 999999999, which fits in uint32_t, so neither strtoul nor the cast
  // can overflow and later sums such as now + 17 stay in range.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

// One target word: "*", a group with "*", or a group with a number.
bool IsTargetWord(const std::string& word, bool channelOnly) {
  // With channelOnly set, both wildcard forms are refused, because load, play and seek work on
  // exactly one channel.
  if (word == "*") return !channelOnly;
  for (const char* group : {"BGM", "SE", "VOICE", "SYSTEM"}) {
    const std::string g = group;
    if (word.compare(0, g.size(), g) != 0) continue;
    const std::string rest = word.substr(g.size());
    uint32_t n = 0;
    if (rest == "*") return !channelOnly;
    // Returning on the first matching group is enough because no group name is the beginning of
    // another. A bare "BGM" leaves an empty rest and fails, as does "SE1x".
    return ParseUnsigned(rest, n);
  }
  return false;
}

// Checks a whole target text before the engine sees it. A single channel is matched as it stands,
// without trimming, so "BGM0,SE1" fails there: the rest after BGM is "0,SE1", which is not a
// number.
bool IsTargets(const std::string& text, bool channelOnly) {
  if (channelOnly) return IsTargetWord(text, true);
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!word.empty() && word.front() == ' ') word.erase(word.begin());
    while (!word.empty() && word.back() == ' ') word.pop_back();
    // An empty word fails too, so "SE1,,SE2" and a trailing comma are refused. After a trailing
    // comma start equals the text's size, which substr still accepts.
    if (!IsTargetWord(word, false)) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Splits at the first maxParts - 1 colons and leaves later ones in the last part. With 4,
// "0:volume:BGM*:50:2000" gives "0", "volume", "BGM*" and "50:2000", and a sound path may itself
// contain colons. The result has at least one part, even for empty text.
std::vector<std::string> SplitColons(const std::string& text, size_t maxParts) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < maxParts) {
    const size_t colon = text.find(':', start);
    if (colon == std::string::npos) break;
    parts.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// "<ms>:<command>"; false with a reason.
bool ParseEvent(const std::string& text, Event& e, std::string& why) {
  e = Event();
  e.text = text;
  std::vector<std::string> p = SplitColons(text, 4);
  if (p.size() < 3 || !ParseUnsigned(p[0], e.ms)) {
    why = "an event is <ms>:<command>:<channel or targets>...";
    return false;
  }
  const std::string& command = p[1];
  const std::string targets = p[2];
  e.targets = targets;
  const std::string extra = p.size() > 3 ? p[3] : std::string();
  // Kept apart from extra because "0:stop:BGM0:" has a fourth part that is empty: it counts as
  // given and is refused, while "0:stop:BGM0" is accepted.
  const bool hasExtra = p.size() > 3;
  // These two helpers set why themselves, so a caller that gets false only has to return it.
  auto needChannel = [&] {
    if (IsTargets(targets, true)) return true;
    why = "'" + targets + "' is not one channel (BGM0, SE1, VOICE2, SYSTEM0)";
    return false;
  };
  auto needTargets = [&] {
    if (IsTargets(targets, false)) return true;
    why = "'" + targets + "' names no channels (BGM0, SE*, *, or a comma list)";
    return false;
  };
  if (command == "load") {
    e.action = Action::Load;
    e.sound = extra;
    if (!needChannel()) return false;
    if (e.sound.empty()) {
      why = "load needs a sound: <ms>:load:<channel>:<sound>";
      return false;
    }
    return true;
  }
  if (command == "play") {
    e.action = Action::Play;
    if (!needChannel()) return false;
    if (!hasExtra) return true;
    if (extra == "loop" || extra == "once") {
      e.flow = extra == "loop" ? kSoundFlowRepeat : kSoundFlowOnce;
      return true;
    }
    why = "play takes :loop or :once";
    return false;
  }
  if (command == "loop") {
    e.action = Action::Loop;
    if (!needTargets()) return false;
    if (extra == "on" || extra == "off") {
      e.on = extra == "on";
      return true;
    }
    why = "loop takes :on or :off";
    return false;
  }
  if (command == "volume") {
    e.action = Action::Volume;
    if (!needTargets()) return false;
    // v[0] exists even when no percent was given, since SplitColons returns one empty part for
    // empty text. For "50:2000" the result is volume 0.5 and a fade of 2000 ms; without the second
    // part number stays 0 and the change is immediate.
    std::vector<std::string> v = SplitColons(extra, 2);
    uint32_t percent = 0;
    if (!hasExtra || !ParseUnsigned(v[0], percent) || percent > 100 ||
        (v.size() > 1 && !ParseUnsigned(v[1], e.number))) {
      why = "volume takes :<percent 0..100>[:<fade-ms>]";
      return false;
    }
    e.volume = percent * 0.01;
    return true;
  }
  if (command == "seek") {
    e.action = Action::Seek;
    if (!needChannel()) return false;
    if (!hasExtra || !ParseUnsigned(extra, e.number)) {
      why = "seek takes :<ms>";
      return false;
    }
    return true;
  }
  struct Plain {
    const char* word;
    Action action;
  } plain[] = {{"stop", Action::Stop},
               {"pause", Action::Pause},
               {"resume", Action::Resume},
               {"clear", Action::Clear}};
  for (const Plain& c : plain) {
    if (command != c.word) continue;
    e.action = c.action;
    if (hasExtra) {
      why = std::string(c.word) + " takes only its targets";
      return false;
    }
    return needTargets();
  }
  why = "unknown command '" + command + "'";
  return false;
}

// The engine path of a sound given on the command line: relative paths as
// they are (against the base folder), absolute ones made relative to it.
bool EngineSoundPath(const std::string& native, const std::string& baseNative, std::string& out,
                     std::string& why) {
  // A relative path is only re-encoded; the base folder set in RunPlaySound resolves it when the
  // sound is loaded.
  if (native.empty() || native[0] != '/') {
    out = platform::Utf8ToCp932(native);
    return true;
  }
  std::error_code ec;
  // Both paths are brought to the same form, with links and ".." resolved where the path exists,
  // so that the comparison by text below is meaningful.
  const std::filesystem::path base = std::filesystem::weakly_canonical(baseNative, ec);
  const std::filesystem::path file = std::filesystem::weakly_canonical(native, ec);
  const std::filesystem::path relative = file.lexically_relative(base);
  // With base /snd, /snd/bgm/a.ogg becomes bgm/a.ogg and is accepted, while /other/a.ogg becomes
  // ../other/a.ogg and is refused. The empty test must come before the first element is read.
  if (ec || relative.empty() || *relative.begin() == "..") {
    why = native + " is not inside the base folder " + base.string() + " (give --base)";
    return false;
  }
  out = platform::Utf8ToCp932(relative.generic_string());
  return true;
}

// Carries out one event through the engine's own sound operations. sound is the engine path made
// by EngineSoundPath and is empty for everything but load. Errors leave as exceptions, which
// RunPlaySound catches.
void Apply(SoundManager& manager, const Event& e, const std::string& sound) {
  switch (e.action) {
    case Action::Load: {
      SoundLoadOperation op(Path(sound), kSoundOverlapReplay, kSoundBufferAuto);
      manager.ApplyToTargets(e.targets, op);
      break;
    }
    case Action::Play: {
      SoundPlayOperation op(1.0, 0.0, 1.0, e.flow, kSoundOverlapReplay, false);
      manager.ApplyToTargets(e.targets, op);
      break;
    }
    case Action::Stop: {
      SoundStopOperation op;
      manager.ApplyToTargets(e.targets, op);
      break;
    }
    case Action::Pause: {
      SoundPauseOperation op;
      manager.ApplyToTargets(e.targets, op);
      break;
    }
    case Action::Resume: {
      SoundResumeOperation op;
      manager.ApplyToTargets(e.targets, op);
      break;
    }
    case Action::Loop: {
      // Here looping is switched explicitly on or off; Auto is left to play.
      SoundFlowOperation op(e.on ? kSoundFlowRepeat : kSoundFlowOnce);
      manager.ApplyToTargets(e.targets, op);
      break;
    }
    case Action::Volume: {
      SoundVolumeOperation op(e.number, e.volume, false, EaseLinear);
      manager.ApplyToTargets(e.targets, op);
      break;
    }
    // Seek goes straight to the channel instead of through an operation. ParseEvent has already
    // made sure that the target is a single channel; if the manager has no such group or channel,
    // nothing happens.
    case Action::Seek: {
      int32_t group = 0, number = 0;
      ParseSoundTarget(e.targets, group, number);
      SoundChannelGroup* g = manager.GroupById(group);
      SoundChannel* channel = g != nullptr ? g->FindChannel(number) : nullptr;
      if (channel != nullptr) channel->PlayAt(e.number);
      break;
    }
    case Action::Clear: {
      SoundClearOperation op;
      manager.ApplyToTargets(e.targets, op);
      break;
    }
  }
}

// Checks all arguments and sound paths first, then sets up the engine, plays the events in time
// order and writes the file last. Mistakes in the form of the arguments return 2; a missing base
// folder, a sound path outside it and later failures return 1.
int RunPlaySound(const std::vector<std::string>& args) {
  std::string base;
  bool packedOnly = false;
  uint32_t rate = 44100;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but comes last fails this test and falls through to the unknown
    // option message.
    if (a == "--base" && i + 1 < args.size()) {
      base = args[++i];
    } else if (a == "--packed") {
      packedOnly = true;
    } else if (a == "--rate" && i + 1 < args.size()) {
      if (!ParseUnsigned(args[++i], rate) || rate < platform::kMinFrequency || rate > platform::kMaxFrequency) {
        std::fprintf(stderr, "sorvane-dev play-sound: --rate takes a rate from %u to %u Hz\n",
                     platform::kMinFrequency, platform::kMaxFrequency);
        return 2;
      }
    } else if (a.size() > 1 && a[0] == '-' && (a[1] < '0' || a[1] > '9')) {
      std::fprintf(stderr, "sorvane-dev play-sound: unknown option '%s'\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  uint32_t lengthMs = 0;
  if (positional.size() < 3 || !ParseUnsigned(positional[0], lengthMs)) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // The mix is kept in memory until it is written.
  if (lengthMs > kMaxLengthMs) {
    std::fprintf(stderr, "sorvane-dev play-sound: at most %u ms (one hour) are played\n", kMaxLengthMs);
    return 2;
  }
  const std::string out = positional[1];
  std::vector<Event> events;
  for (size_t i = 2; i < positional.size(); ++i) {
    Event e;
    std::string why;
    if (!ParseEvent(positional[i], e, why)) {
      std::fprintf(stderr, "sorvane-dev play-sound: %s: %s\n", positional[i].c_str(), why.c_str());
      return 2;
    }
    events.push_back(e);
  }
  // The sort must be stable: for "0:load:BGM0:a.ogg 0:play:BGM0" the load has to stay ahead of the
  // play.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.ms < b.ms; });
  for (const Event& e : events)
    if (e.ms > lengthMs)
      std::fprintf(stderr, "sorvane-dev play-sound: %s lies beyond the %u ms played; it does not run\n",
                   e.text.c_str(), lengthMs);

  std::error_code ec;
  if (base.empty()) base = std::filesystem::current_path(ec).string();
  const std::string baseNative = std::filesystem::absolute(base, ec).lexically_normal().string();
  if (ec || !std::filesystem::is_directory(baseNative, ec)) {
    std::fprintf(stderr, "sorvane-dev play-sound: the base folder %s does not exist\n", baseNative.c_str());
    return 1;
  }
  // Runs parallel to events and is filled after the sort, so the same index fits both. Resolving
  // the paths here reports a path outside the base folder before anything plays.
  std::vector<std::string> sounds(events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].action != Action::Load) continue;
    std::string why;
    if (!EngineSoundPath(events[i].sound, baseNative, sounds[i], why)) {
      std::fprintf(stderr, "sorvane-dev play-sound: %s\n", why.c_str());
      return 1;
    }
  }

  platform::SetHeadless(true);
  // The boxes are printed after the run, so ones recorded earlier must not be among them.
  platform::ClearRecordedBoxes();
  // A sound that does not open stops the run, as the game stops when the
  // player declines to go on.
  platform::SetYesNoAnswer(platform::BoxAnswer::No);
  std::string baseWithSlash = baseNative;
  if (baseWithSlash.empty() || baseWithSlash.back() != '/') baseWithSlash += '/';
  SetBaseDirectory(platform::EnginePathFromNative(baseWithSlash));
  ClearPackIndex();
  SoundHandle::SetReadLooseFiles(!packedOnly);
  platform::SetVirtualAudioRate(rate);

  // Declared outside the manager's block, so the device reference outlives the manager and its
  // channels.
  SoundDeviceReference device;
  if (device.Get() == nullptr || device->GetInitResult() != 0) {
    std::fprintf(stderr, "sorvane-dev play-sound: the virtual sound output does not open\n");
    return 1;
  }
  SoundAvailable = true;
  // Progress is shown only for runs of 30 s or more with stderr on a terminal, which keeps
  // redirected output free of it.
  const bool progress = lengthMs >= 30000 && isatty(2);
  std::vector<int16_t> mix;
  bool failed = false;
  uint32_t now = 0;
  size_t next = 0;
  // events.size() means that no event is being applied. If Apply throws, the index stays on its
  // event and the message can name it; an error from manager.Update names none.
  size_t running = events.size();  // the event being applied
  {
    SoundManager manager;
    platform::StartVirtualAudioCapture();
    try {
      for (;;) {
        // Due events run before the end check, so one at exactly lengthMs still runs, though no
        // time is played after it. With a length of 0, events at 0 run and the loop ends.
        while (next < events.size() && events[next].ms <= now) {
          running = next;
          Apply(manager, events[next], sounds[next]);
          running = events.size();
          ++next;
        }
        if (now >= lengthMs) break;
        // Frames of at most 17 ms, as the game's, cut at the next event.
        uint32_t until = std::min(now + 17, lengthMs);
        // With an event at 20 and a length of 40, time goes 0, 17, 20, 37, 40. The step is at
        // least 1: events due by now have already run, and now is below lengthMs.
        if (next < events.size()) until = std::min(until, events[next].ms);
        const uint32_t step = until - now;
        platform::AdvanceVirtualAudio(step);
        manager.Update(step);
        // True when the frame crosses a multiple of ten seconds: from 9996 to 10013 the quotient
        // changes from 0 to 1 and "played 10" is printed.
        if (progress && now / 10000 != until / 10000)
          std::fprintf(stderr, "played %u of %u s\n", until / 1000, lengthMs / 1000);
        // Moved on only after the whole frame succeeded, so after an error now holds the time at
        // which the failing frame or event began.
        now = until;
      }
    } catch (CException&) {
      // The exception's content is not used; the explanation comes from the recorded boxes printed
      // below.
      failed = true;
    }
    // The capture ends before the channels are cleared, so clearing adds nothing to the mix. It is
    // also stopped after an error.
    mix = platform::StopVirtualAudioCapture();
    try {
      // Clearing can throw as well, and that counts as a failed run: the finished mix is then not
      // written.
      manager.ClearAll();
    } catch (CException&) {
      failed = true;
    }
  }
  SoundHandle::SetReadLooseFiles(false);
  for (const std::string& box : platform::RecordedBoxes()) std::fprintf(stderr, "%s\n", BoxLine(box).c_str());
  if (failed) {
    std::string during;
    if (running < events.size()) {
      during = " while running " + events[running].text;
      if (events[running].action == Action::Load) {
        std::string file = events[running].sound;
        if (file.empty() || file[0] != '/') file = baseWithSlash + file;
        // For display only: a backslash is an ordinary character to std::filesystem here, so
        // lexically_normal would not see it as a separator.
        for (char& c : file)
          if (c == '\\') c = '/';
        during += " (" + std::filesystem::path(file).lexically_normal().string() + ")";
      }
    }
    std::fprintf(stderr, "sorvane-dev play-sound: stopped at %u ms by the error above%s; nothing written\n", now,
                 during.c_str());
    return 1;
  }
  // Reached only after a run without errors, so a failed run leaves an existing output file as it
  // was.
  if (!platform::WriteWavFile(out, mix, rate)) {
    std::string shown = std::filesystem::absolute(out, ec).lexically_normal().string();
    std::fprintf(stderr, "sorvane-dev play-sound: cannot write %s\n", shown.c_str());
    return 1;
  }
  // The mix holds left and right samples in turn, so 88200 samples are 44100 frames.
  std::printf("%s: %u ms, %zu frames at %u Hz\n", out.c_str(), lengthMs, mix.size() / 2, rate);
  return 0;
}

// Constructed during static initialisation, which makes the command known by its name.
// RunPlaySound is local to this namespace and is reached only through this object.
const DevCommandRegistrar kRegistrar({
    "play-sound",
    "play sounds as the game does (loops, segment lists, pause) into a WAV file",
    kUsage,
    RunPlaySound,
});

}  // namespace
