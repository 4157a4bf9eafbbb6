// sorvane-dev userdata: reads one of the player's files of "UserData/"
// (SVConfig.ini, SVKeyMap.dat, SVPass.dat, SVShare.dat, SVPL%04d.dat) with
// the game's own reader and prints its result code and content as text.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Path.h"
#include "gamedata/base/MessageLog.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/KeyMap.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "tools/dev/DevCommand.h"

namespace {

const char kUsage[] =
    "usage: sorvane-dev userdata <file>\n"
    "\n"
    "Reads <file> (relative to the current folder or absolute) with the\n"
    "game's reader for its kind, chosen by its first 8 bytes:\n"
    "  SVKeyMap  key map          PassData  read marks\n"
    "  SV_SHARE  share data       SV__PLAY  save slot\n"
    "and any other file as the game settings (SVConfig.ini). Prints\n"
    "  result <code> <meaning>\n"
    "then the content the reader left, one item a line. Share data is read\n"
    "without the game's tables, so stored share variables give result 5.\n"
    "\n"
    "Exit code 0 when the reader answered 0, 1 otherwise.\n";

// The readers keep text in code page 932; everything printed goes through this to come out as
// UTF-8.
std::string U(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

// The fields count as in the C library's tm: years from 1900 and months from 0. A year of 105 with
// month 0 and day 9 prints as 2005-01-09.
void PrintTime(const char* label, const TimeStamp& t) {
  const auto& f = t.Fields;
  std::printf("%s %04d-%02d-%02d %02d:%02d:%02d\n", label, f.year + 1900, f.mon + 1, f.mday, f.hour, f.min, f.sec);
}

// Shared by PlayFile for the slot's current state and for the state of each record on its scene
// stack, so both print in the same form.
void PrintState(const SceneState& s) {
  std::printf("scene \"%s\" id %u position %d page %d label \"%s\" episode \"%s\"\n", U(s.GetSceneName()).c_str(),
              s.SceneId(), s.GetPosition(), s.GetMessageValue(), U(s.GetLabel()).c_str(), U(s.EpisodeName()).c_str());
  for (int32_t i = 0; i < s.ItemCount(); ++i) {
    // A new string for each choice, so nothing from the choice before can show up in this one.
    std::string t;
    s.GetItem(i, t);
    std::printf("  choice \"%s\"\n", U(t).c_str());
  }
}

// Holds the codes that mean the same for all readers here. Null means that the code belongs to one
// reader, and ReportResult then takes the caller's text.
const char* CommonMeaning(uint32_t code) {
  switch (code) {
    case 0: return "read";
    case 100: return "the data ends early";
    case 101: return "the file exists but cannot be opened";
    default: return nullptr;
  }
}

// The common meaning wins over the caller's. For code 100 the callers' own tables are too short
// and they pass "unknown", yet the line reads "result 100 the data ends early". The return value
// becomes the exit code.
int ReportResult(uint32_t code, const char* meaning) {
  const char* common = CommonMeaning(code);
  std::printf("result %u %s\n", code, common ? common : meaning);
  return code == 0 ? 0 : 1;
}

// The slots are printed even after a failed read, since the content the reader left is part of the
// answer; the exit code still comes from the result.
int KeyMapFile(const Path& path) {
  KeyMap m;
  uint32_t code = m.Read(path);
  const char* meanings[] = {"read", "cannot open", "wrong magic", "wrong version"};
  // The bound must match the number of meanings above. Code 2 picks "wrong magic", while 4 or more
  // never indexes the table.
  int rc = ReportResult(code, code < 4 ? meanings[code] : "unknown");
  for (int i = 0; i < KeyMap::kSlots; ++i)
    std::printf("slot %2d key %3u action %u %s\n", i, KeyMap::SlotKey(i), m.Codes()[i],
                U(KeyMap::ActionText(m.Codes()[i])).c_str());
  return rc;
}

// As with the key map, the result line comes first and the marks the reader left follow, whatever
// the code was.
int PassFile(const Path& path) {
  ReadMarks r;
  uint32_t code = r.Load(path);
  const char* meanings[] = {"read", "cannot open", "wrong magic", "wrong version", "the block is longer than the data",
                            "check value: the file was altered or damaged"};
  int rc = ReportResult(code, code < 6 ? meanings[code] : "unknown");
  // The marks are nested as script, label, block and then pages. One line is printed for each
  // block, with its pages at the end, so a script or label without blocks prints nothing.
  for (const auto& [script, labels] : r.Items())
    for (const auto& [label, blocks] : labels)
      for (const auto& [block, pages] : blocks) {
        std::printf("%s label %d block %s pages", U(script).c_str(), label, U(block).c_str());
        for (int32_t p : pages) std::printf(" %d", p);
        std::printf("\n");
      }
  return rc;
}

int ShareFileKind(const Path& path) {
  ShareData s;
  uint32_t code = s.Read(path);
  // These codes are not those of the key map or the read marks: here 1 is the wrong magic, there
  // it is a file that cannot be opened. Each reader therefore needs a table of its own.
  const char* meanings[] = {"read", "wrong magic", "wrong version", "the block is longer than the data",
                            "check constant differs", "the share variables differ from the definitions"};
  int rc = ReportResult(code, code < 6 ? meanings[code] : "unknown");
  std::printf("title reached %u\nplay time %u ms\nboots %u saves %u loads %u\n", s.IsTitleReached, s.PlayTimeTotal,
              s.BootCount, s.SaveCount, s.LoadCount);
  PrintTime("last save", s.LastSaveTime);
  // Prints one line per set, so an empty set still shows its label with no numbers after it.
  auto ids = [](const char* name, const std::set<int32_t>& v) {
    std::printf("%s", name);
    for (int32_t i : v) std::printf(" %d", i);
    std::printf("\n");
  };
  ids("viewed graphics", s.ViewedGraphics);
  ids("viewed scenes", s.ViewedScenes);
  ids("viewed music", s.ViewedMusic);
  // Prints one line per name with the label repeated, so an empty set leaves no line at all.
  auto names = [](const char* name, const std::set<std::string>& v) {
    for (const std::string& t : v) std::printf("%s %s\n", name, U(t).c_str());
  };
  names("seen image", s.SeenImages);
  names("used sound", s.UsedSounds);
  names("seen definition", s.SeenDefinitions);
  names("heard music", s.HeardMusic);
  // Marks are kept per script and, within it, per key; each pair gives one line with its set of
  // numbers.
  for (const auto& [script, keys] : s.ItemMarks)
    for (const auto& [key, set] : keys) {
      std::printf("choice marks %s key %d:", U(script).c_str(), key);
      for (int32_t i : set) std::printf(" %d", i);
      std::printf("\n");
    }
  for (const auto& [name, variable] : s.ShareVariables.Items())
    std::printf("share variable $%s\n", U(name).c_str());
  std::printf("save/load page %d\ngallery %d %d %d %d\n", s.SaveLoadPage, s.GalleryState[0], s.GalleryState[1],
              s.GalleryState[2], s.GalleryState[3]);
  return rc;
}

int PlayFile(const Path& path) {
  PlayData p(false);
  uint32_t code = p.Load(path);
  const char* meanings[] = {"read", "wrong magic", "wrong version", "a block is longer than the data",
                            "block 1 fails its check constant", "block 2 fails its check constant",
                            "refused content (thumbnail size, log entry kind or empty face)"};
  // Codes 4 and 5 tell which of the two blocks failed its check, so the order of the table
  // matters. Codes from 7 on fall back to "unknown" unless CommonMeaning knows them.
  int rc = ReportResult(code, code < 7 ? meanings[code] : "unknown");
  std::printf("save number %d\n", p.SaveNumber);
  PrintTime("saved", p.SaveTime);
  // A slot whose thumbnail was not created prints 0x0; the size is asked for only when there is a
  // picture.
  std::printf("thumbnail %dx%d\nplay time %u ms\n", p.Thumbnail.IsCreated() ? p.Thumbnail.Width() : 0,
              p.Thumbnail.IsCreated() ? p.Thumbnail.Height() : 0, p.PlayTime);
  PrintState(p.State);
  // Just the names are listed, each with a "$" put before it; the values are not printed.
  for (const auto& [name, variable] : p.SceneStart.Variables.Items())
    std::printf("play variable $%s\n", U(name).c_str());
  std::printf("scene records %zu\n", p.SceneStack().size());
  for (const auto& r : p.SceneStack()) PrintState(r->State);
  std::printf("log entries %u height %d\n", p.Log.Count(), p.Log.TotalHeight());
  for (uint32_t i = 0; i < p.Log.Count(); ++i) {
    const MessageLogEntry& e = p.Log.Entry(i);
    std::string names;
    // Joins the names with commas and puts none before the first: "A" and "B" become "A,B".
    for (const auto& n : e.Names) names += (names.empty() ? "" : ",") + U(n);
    // Names and face are optional and bring their own space, so an entry without them goes
    // straight from the bottom value to the quoted text. The temporary strings behind c_str() live
    // until the printf call is done.
    std::printf("  %u bottom %d %s%s%s\"%s\"\n", e.Kind, e.Bottom, names.c_str(), names.empty() ? "" : " ",
                e.Face.empty() ? "" : (U(e.Face) + " ").c_str(), U(e.Text).c_str());
  }
  return rc;
}

// Settings are shown by writing them out again, so the output is what the object holds after the
// read, not a copy of the file's lines.
int ConfigFile(const Path& path) {
  GameConfig c;
  uint32_t code = c.Read(path, nullptr);
  // One meaning is enough here, as ReportResult supplies those of 0, 100 and 101 itself.
  int rc = ReportResult(code, code == 1 ? "cannot open" : "unknown");
  std::printf("%s", U(c.Serialize()).c_str());
  return rc;
}

int RunUserData(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // Set before any reader runs, so that the engine code used below starts out headless.
  platform::SetHeadless(true);
  std::error_code ec;
  // The error code form does not throw when the current folder cannot be found. The normal form
  // then drops "." and ".." by text alone, without looking at the disk.
  const std::filesystem::path native = std::filesystem::absolute(args[0], ec).lexically_normal();
  // This first open is for the magic, and it also catches a missing file. That case ends here with
  // a message and no result line.
  std::ifstream in(native, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sorvane-dev userdata: cannot open %s\n", native.string().c_str());
    return 1;
  }
  char magic[8] = {};
  in.read(magic, 8);
  // The length is what was really read. A file of 3 bytes gives a head of 3 characters, matches
  // none of the magics and is read as settings; an empty file goes the same way.
  const std::string head(magic, static_cast<size_t>(in.gcount()));
  // The file's own folder becomes the engine's base directory, which is set before the path object
  // is made and before any reader starts.
  SetBaseDirectory(platform::EnginePathFromNative(native.parent_path().string()));
  const Path path(platform::EnginePathFromNative(native.string()));
  // All eight bytes must match, with case. A damaged magic therefore sends the file to ConfigFile
  // and not to the reader of its kind.
  if (head == "SVKeyMap") return KeyMapFile(path);
  if (head == "PassData") return PassFile(path);
  if (head == "SV_SHARE") return ShareFileKind(path);
  if (head == "SV__PLAY") return PlayFile(path);
  return ConfigFile(path);
}

const DevCommandRegistrar kRegistrar({
    "userdata",
    "print a player file of UserData/ (settings, key map, read marks, share data, save slot)",
    kUsage,
    RunUserData,
});

}  // namespace
