// sorvane-dev play: runs a whole game headless from its start (the title
// screen), on the virtual clock with a fixed local time and random seed,
// and prints what a tester follows: the screens and their states, the
// boxes, the player's files written and, where the input file asks, the
// picture's hash.

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/SceneManager.h"
#include "core/CRand.h"
#include "core/File.h"
#include "core/Pack.h"
#include "core/Path.h"
#include "game/base/GameScreen.h"
#include "game/episode/AdventureScreens.h"
#include "game/episode/EpisodeScreen.h"
#include "game/saveload/SaveLoadScreen.h"
#include "game/screens/ConfigScreen.h"
#include "game/screens/SkippableScreen.h"
#include "game/screens/TitleScreen.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

const char kUsage[] =
    "usage: sorvane-dev play [--base <folder>] [--input <file>] [--frames N] [--frame-ms M]\n"
    "\n"
    "Runs the game of the game folder (--base, else the current folder) from\n"
    "its start as the game does, headless: the title screen first (it loads\n"
    "the game's tables and the player's files of UserData/, made when\n"
    "missing), then every screen the game opens, under a scene manager on the\n"
    "virtual clock, for N frames (default 600, or as many as the input file\n"
    "needs) of M ms (default 17). The local time is fixed (2026-01-01\n"
    "00:00:00 plus the virtual clock) and the random numbers start from a\n"
    "fixed seed, so two runs print the same.\n"
    "\n"
    "Prints, in order:\n"
    "  screen <name> <state>         each change of the current screen or of\n"
    "                                its state (Title, Episode, Skippable,\n"
    "                                SaveLoad, Config, Adventure, or the class id)\n"
    "  box <caption>|<text>          every box shown (line ends written as \\n)\n"
    "  file <path> [removed]         each player file written or removed\n"
    "  hash <ms> <hex>               the FNV-1a hash of the picture\n"
    "\n"
    "--input plays timed input into the game as sorvane-dev screen does (same\n"
    "format, below, with its \"<ms> hash\" lines). Every Yes/No box is\n"
    "answered No. Scenario scenes need the adventure screen: without it an\n"
    "adventure scene ends the run with an \"Internal Error\" box.\n"
    "\n"
    "Exit code: 0 ran, 1 a fatal report, no title script in the game folder\n"
    "or an unreadable input file, 2 usage error.\n";

std::string ScreenName(Scene* scene) {
  if (dynamic_cast<TitleScreen*>(scene)) return "Title";
  if (dynamic_cast<EpisodeScreen*>(scene)) return "Episode";
  if (dynamic_cast<SkippableScreen*>(scene)) return "Skippable";
  if (dynamic_cast<SaveLoadScreen*>(scene)) return "SaveLoad";
  if (dynamic_cast<ConfigScreen*>(scene)) return "Config";
  if (auto* screen = dynamic_cast<ScriptScreen*>(scene)) {
    if (screen->GetClassId() == kAdventureScreenClassId) return "Adventure";
    return "class" + std::to_string(screen->GetClassId());
  }
  return scene != nullptr ? "stage" : "none";
}

// The player's files and a hash of each, to tell which were written.
using FileHashes = std::map<std::string, uint64_t>;

FileHashes HashUserFiles(const std::string& nativeFolder) {
  FileHashes hashes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(nativeFolder, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::FILE* f = std::fopen(entry.path().c_str(), "rb");
    if (f == nullptr) continue;
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the bytes
    int c = 0;
    while ((c = std::fgetc(f)) != EOF) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    std::fclose(f);
    hashes[entry.path().filename().string()] = h;
  }
  return hashes;
}

void PrintFileChanges(const std::string& nativeFolder, FileHashes& known) {
  FileHashes now = HashUserFiles(nativeFolder);
  for (const auto& [name, h] : now) {
    auto it = known.find(name);
    if (it == known.end() || it->second != h) std::printf("file UserData/%s\n", name.c_str());
  }
  for (const auto& [name, h] : known)
    if (now.count(name) == 0) std::printf("file UserData/%s removed\n", name.c_str());
  known = std::move(now);
}

int RunPlay(const std::vector<std::string>& args) {
  std::string base = ".";
  std::string inputFile;
  int32_t frames = -1;
  int32_t frameMs = 17;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--base" && hasValue) {
      base = args[++i];
    } else if (a == "--input" && hasValue) {
      inputFile = args[++i];
    } else if (const int frameOption = ParseFrameOption(args, i, "play", frames, frameMs)) {
      if (frameOption == 2) return 2;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  // The input file is read from the current folder, before the base folder
  // changes.
  TimedInputFile timed;
  if (!inputFile.empty()) {
    std::string why;
    if (!ReadTimedInput(AbsoluteNativePath(inputFile, CurrentNativeFolder()), timed, why)) {
      std::fprintf(stderr, "sorvane-dev play: %s\n", why.c_str());
      return 1;
    }
  }
  if (frames < 0) {
    const int32_t needed = inputFile.empty() ? 0 : static_cast<int32_t>(timed.lastTime / static_cast<uint32_t>(frameMs)) + 1;
    frames = needed > 600 ? needed : 600;
  }

  const std::string baseNative = AbsoluteNativePath(base, CurrentNativeFolder());
  std::error_code ec;
  if (!std::filesystem::is_directory(baseNative, ec)) {
    std::fprintf(stderr, "sorvane-dev play: the game folder %s does not exist\n", baseNative.c_str());
    return 1;
  }
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(platform::BoxAnswer::No);
  SetBaseDirectory(platform::EnginePathFromNative(baseNative.back() == '/' ? baseNative : baseNative + "/"));
  ClearPackIndex();
  if (!PackEntryExists(Path("SVGeneral\\Script\\Title.txt"))) {
    std::fprintf(stderr, "sorvane-dev play: no title script SVGeneral/Script/Title.txt in the packs of %s\n",
                 baseNative.c_str());
    return 1;
  }
  CreateDirectoryIfMissing(Path("UserData"));
  const std::string userData = baseNative + (baseNative.back() == '/' ? "" : "/") + "UserData";
  InstallAllCommandHandlers();
  RegisterEpisodeRunner();
  CRand::Runtime().Seed(CRand::kDefaultSeed);

  FileHashes files = HashUserFiles(userData);
  std::string last;
  const bool ran = RunHeadless(new TitleScreen(), timed, frames, frameMs, [&](SceneManager& manager) {
    PrintFileChanges(userData, files);
    Scene* current = manager.GetCurrentScene();
    std::string now = ScreenName(current);
    if (auto* state = dynamic_cast<StateScreen*>(current)) now += " " + std::to_string(state->GetState());
    if (now == last) return;
    last = now;
    std::printf("screen %s\n", now.c_str());
  });
  PrintFileChanges(userData, files);  // the last game screen writes the player's files
  return ran ? 0 : 1;
}

const std::string kHelp = std::string(kUsage) + "\n" + InputScriptHelp();

const DevCommandRegistrar kRegistrar({"play", "run a whole game headless from its title and print its screens, boxes and files",
                                      kHelp.c_str(), RunPlay});

}  // namespace
