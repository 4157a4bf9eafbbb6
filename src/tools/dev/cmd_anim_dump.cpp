// sorvane-dev anim-dump: reads an animation definition as a decor reads it
// (from its folder's pack, or a loose folder packed for the run) and prints
// its images and actions, or the boxes the game would show.
#include <cstdio>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Path.h"
#include "core/String.h"
#include "decors/AnimationDefinition.h"
#include "platform/TextCodec.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// Turns one frame into its word on an action line. A null frame or a frame of another kind becomes
// "-". The flips share one colon, so an image "a" flipped both ways gives "a:hv", and an unflipped
// one just "a". The text is still CP932 here; the caller converts it.
std::string FrameText(const AnimationFrame* f) {
  if (f == nullptr || f->Kind() != AnimationFrame::kImage) return "-";
  const auto* i = static_cast<const ImageFrame*>(f);
  std::string text = i->Image();
  if (i->FlipH() || i->FlipV()) text += std::string(":") + (i->FlipH() ? "h" : "") + (i->FlipV() ? "v" : "");
  return text;
}

// The file below the base folder as it was written (the engine's relative
// form is lower-cased).
std::string Shown(const Path& file) {
  // The prefix is compared in lower case on both sides, but the cut is made in the original
  // string, so the letters of the file name keep their case. The strict size test leaves a path
  // that is no longer than the base as it is, so the result is not empty.
  const std::string& full = file.String();
  const std::string base = GetBaseDirectory();
  if (full.size() > base.size() && ToLowerSjisCopy(full.substr(0, base.size())) == ToLowerSjisCopy(base))
    return full.substr(base.size());
  return full;
}

int RunAnimDump(const std::vector<std::string>& args) {
  std::string base = ".";
  bool baseGiven = false;
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    // A "--base" at the very end has no value to take, fails this test and is reported as an
    // unknown option below.
    if (args[i] == "--base" && i + 1 < args.size()) {
      base = args[++i];
      // Kept apart from the folder itself, because an explicit "--base ." and the default "."
      // would otherwise look the same to Prepare.
      baseGiven = true;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      std::fprintf(stderr, "sorvane-dev anim-dump: unknown option '%s'\n", args[i].c_str());
      return 2;
    } else {
      words.push_back(args[i]);
    }
  }
  if (words.size() != 1) {
    std::fprintf(stderr, "usage: sorvane-dev anim-dump [--base <folder>] <definition>\n");
    return 2;
  }
  platform::SetHeadless(true);
  // Empties the record first, so that the boxes printed on a failure belong to this run alone.
  platform::ClearRecordedBoxes();
  ScriptSetup setup;
  std::string error;
  if (!setup.Prepare(base, baseGiven, words[0], error)) {
    std::fprintf(stderr, "sorvane-dev anim-dump: %s: %s\n", words[0].c_str(), error.c_str());
    return 1;
  }
  AnimationDefinition d;
  try {
    ParseAnimationDefinition(d, Path(setup.Script()));
  } catch (const CException&) {
    // The boxes go to standard output as the result of the run, while the closing message goes to
    // standard error. No image or action line is printed in this case, since the definition may be
    // half filled.
    for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
    std::fprintf(stderr, "sorvane-dev anim-dump: %s could not be read (the boxes above)\n",
                 setup.NativeScript().c_str());
    return 1;
  }
  for (const auto& [name, image] : d.Images()) {
    std::printf("image %s %s %d %d\n", platform::Cp932ToUtf8(name).c_str(),
                platform::Cp932ToUtf8(Shown(image->file)).c_str(), image->anchor_x, image->anchor_y);
  }
  for (const auto& [name, action] : d.Actions()) {
    // Seventeen significant digits are enough to read back the same double, so two intervals that
    // differ at all also print differently.
    std::printf("action %s interval %.17g repeat %s frames %zu:", platform::Cp932ToUtf8(name).c_str(),
                action->interval, action->repeat ? "true" : "false", action->frames.size());
    for (const AnimationFrame* f : action->frames) std::printf(" %s", platform::Cp932ToUtf8(FrameText(f)).c_str());
    std::printf("\n");
  }
  return 0;
}

const DevCommandRegistrar kRegistrar({
    "anim-dump",
    "print the images and actions of an animation definition",
    "usage: sorvane-dev anim-dump [--base <folder>] <definition>\n"
    "\n"
    "Reads the definition as an animation decor does: from the pack of its\n"
    "folder below the base folder (the current folder, or --base); a folder\n"
    "that is not packed is packed for the run from its loose files. Prints\n"
    "one line per image (name, file relative to the base folder, anchor x and\n"
    "y) and per action (interval in milliseconds at full precision, repeat\n"
    "flag, frame count and frames: an image name, with :h, :v or :hv for\n"
    "its flips, or - for a blank frame). A definition with a fault prints\n"
    "the boxes the game would show and exits with 1.\n",
    RunAnimDump,
});

}  // namespace
