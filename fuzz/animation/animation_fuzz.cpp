// Feeds text to the animation definition parser: half the inputs as raw
// bytes, half as sequences of the format's words chosen by the input bytes.
// The pictures "a.png" and "b.png" exist in the pack of the base folder, so
// both accepted and refused picture names are reached. Every failure must
// be a report; an accepted definition must hold only frames of its images.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "decors/AnimationDefinition.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"

namespace {

const char* const kWords[] = {
    "image", "action", "interval", "fps",  "repeat", "{",       "}",        ",",     "=",      "blank",
    "wait",  "flip_h", "flip_v",   "#",    "Blank",  "Interval", "\"a.png\"", "\"b.png\"", "\"c.png\"", "\"x\"",
    "\"@0000\"", "1",  "0",        "-1",   "3",      "30",      "true",     "false", "Main",   "Walk",
    "\r\n",  " ",      "//",       "\"",   "2.5",    "50%",     "表",       "@",     "(",      ")",
};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

std::string g_base;

void MakeGameFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string native = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_animation_" + std::to_string(::getpid());
  (void)std::system(("mkdir -p '" + native + "'").c_str());
  std::vector<PackInput> files = {{"a.png", {1, 2, 3}, false}, {"b.png", {4, 5, 6}, false}};
  std::vector<uint8_t> pack;
  if (BuildPack("Anim.dat", files, pack)) {
    std::ofstream(native + "/Anim.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
  }
  const std::string base = platform::EnginePathFromNative(native + "/");
  SetBaseDirectory(base);
  ClearPackIndex();
  g_base = base + "Anim\\";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    platform::SetHeadless(true);
    MakeGameFolder();
    return true;
  }();
  (void)once;
  std::string text;
  const uint8_t mode = size > 0 ? data[0] : 0;
  if (mode & 1) {
    for (size_t i = 1; i < size; ++i) {
      text += kWords[data[i] % kWordCount];
      if (data[i] & 0x80) text += ' ';
    }
  } else if (size > 0) {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  AnimationDefinition d;
  try {
    ParseAnimationDefinitionText(d, text.data(), static_cast<int32_t>(text.size()), g_base);
    for (const auto& [name, action] : d.Actions()) {
      if (!(action->interval > 0.0)) std::abort();
      for (const AnimationFrame* f : action->frames) {
        if (f == nullptr) std::abort();
        if (f->Kind() == AnimationFrame::kImage && d.FindImage(static_cast<const ImageFrame*>(f)->Image()) == nullptr)
          std::abort();
      }
    }
  } catch (const CException&) {
    // A report: its box has been recorded.
  }
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  return 0;
}
