/*
 * Takes a headless script run from its command-line paths to its result. ScriptSetup::Prepare
 * resolves the paths, sets the base directory, loads the definitions and, for a loose script, puts
 * a temporary pack in place; the object must outlive the run, since its destructor undoes that.
 * ReadTimedInput splits an input file into events and hash points, which RunHeadless plays against
 * a SceneManager frame by frame. Paths come in two forms: native (UTF-8, "/") and engine (CP932,
 * backslashes). The base directory, pack index, definition tables and recorded boxes are shared by
 * the whole process.
 */
#include "tools/dev/ScriptSetup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "core/File.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "app/SceneManager.h"
#include "app/settings/SystemConfig.h"
#include "decor/Decor.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "graphics/PixelHash.h"
#include "graphics/Transform2D.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "script/vm/ScriptCache.h"
#include "core/Error.h"
#include "decors/balloon/BalloonNames.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/SystemTables.h"
#include "script/values/ExpressionEval.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "render3d/Commands3D.h"
#include "text/FontDefinitions.h"
#include "text/TextCommands.h"
#include "text/TextStyle.h"
#include "platform/TextCodec.h"

namespace {

// Backslashes as "/": 0x5C is never part of a longer UTF-8 character.
std::string ForwardSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string FolderOf(const std::string& nativePath) {
  const size_t cut = nativePath.find_last_of('/');
  if (cut == std::string::npos) return std::string();
  // A file directly below the root keeps "/" as its folder: "/a.txt" gives "/", "/x/a.txt" gives
  // "/x", and a bare name gives an empty string.
  return cut == 0 ? std::string("/") : nativePath.substr(0, cut);
}

std::string NameOf(const std::string& nativePath) {
  const size_t cut = nativePath.find_last_of('/');
  return cut == std::string::npos ? nativePath : nativePath.substr(cut + 1);
}

// The engine form (CP932, backslashes) of a native path.
std::string EngineForm(const std::string& nativePath) {
  std::string s = platform::Utf8ToCp932(nativePath);
  for (char& c : s) {
    if (c == '/') c = '\\';  // 0x2F is never a CP932 trail byte
  }
  return s;
}

// The part of path below folder, or false when path is not inside it. ASCII
// letters may differ in case (the file layer matches names that way).
bool RelativeTo(const std::string& path, const std::string& folder, std::string& rest) {
  // The closing slash makes the match end at a whole component, so "/game" does not contain
  // "/game2/a.txt". The root already ends in one.
  const std::string prefix = folder == "/" ? folder : folder + "/";
  // A path equal to the folder has no part below it. The check also keeps path[i] in range in the
  // loop.
  if (path.size() <= prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = path[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  rest = path.substr(prefix.size());
  return true;
}

}  // namespace

std::string CurrentNativeFolder() {
  // The engine form of "." is the current folder made absolute.
  std::string folder = ForwardSlashes(platform::Cp932ToUtf8(platform::EnginePathFromNative(".")));
  return AbsoluteNativePath(folder, "/");
}

std::string AbsoluteNativePath(const std::string& path, const std::string& from) {
  std::string full = ForwardSlashes(path);
  // Only a path that does not start with "/" is joined to from; an empty path therefore yields
  // from itself.
  if (full.empty() || full[0] != '/') full = ForwardSlashes(from) + "/" + full;
  std::vector<std::string> parts;
  size_t at = 0;
  // Empty parts, from doubled or trailing slashes, and "." are skipped, while ".." drops the part
  // before it: "/a/./b/../c" collects a, b, then a, c and gives "/a/c". A ".." with nothing left
  // to drop is ignored, so the result never climbs above "/".
  while (at <= full.size()) {
    size_t end = full.find('/', at);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? std::string("/") : out;
}

// The game's definition files, as the game loads them at its start: the
// balloon paddings (the room the balloons leave around their text), the
// font definitions and the text styles, so that balloons are sized and text
// decors find the styles and faces as in the game.
bool LoadGameDefinitions(std::string& error) {
  const Path padding("System\\BalloonPadding.def"), fonts("System\\Font.def"), styles("System\\TextStyle.def");
  // A System pack that is there but damaged: the game stops at its start
  // with the pack's Load Error. Going on without the definitions would only
  // fail later, in a script naming a style or face they hold.
  for (const Path* file : {&padding, &fonts, &styles}) {
    if (!PackEntryToLoad(*file)) continue;
    std::vector<uint8_t> bytes;
    // A trial read: the bytes are thrown away and only the code counts. All three files are tried
    // before any is loaded, so a failure leaves the definition tables as they were.
    const int32_t code = ReadFileBytes(*file, bytes, false);
    if (code == 0) continue;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(code));
    error = "the pack " + platform::Cp932ToUtf8(DisplayPath(Path(PackPathOf(*file)))) + " is damaged: cannot read " +
            platform::Cp932ToUtf8(file->FileName()) + " from it (code " + hex + ")";
    return false;
  }
  LoadBalloonPaddingAtStartup();
  // Cleared even when the base folder has no Font.def, so fonts loaded for an earlier base do not
  // linger.
  FontDefinitionTable::Instance().Clear();
  if (PackEntryToLoad(fonts)) LoadFontDefinitions(fonts);
  if (PackEntryToLoad(styles)) LoadTextStyles(TextStyleTable::Instance(), styles);
  return true;
}

bool ScriptSetup::Prepare(const std::string& baseFolder, bool baseGiven, const std::string& script,
                          std::string& error) {
  // The order matters: the script is resolved against the finished base. From /home/u, base "game"
  // and script "scr/a.txt" give /home/u/game and /home/u/game/scr/a.txt.
  nativeBase_ = AbsoluteNativePath(baseFolder, CurrentNativeFolder());
  nativeScript_ = AbsoluteNativePath(script, nativeBase_);
  std::string relative;
  if (!RelativeTo(nativeScript_, nativeBase_, relative)) {
    if (baseGiven) {
      error = "the script " + nativeScript_ + " is not inside the base folder " + nativeBase_;
      return false;
    }
    // Named by a path outside the current folder: it runs as it would from
    // its own folder.
    nativeBase_ = FolderOf(nativeScript_);
    relative = NameOf(nativeScript_);
  }
  if (platform::GetPathKind(EngineForm(nativeBase_)) != platform::PathKind::Directory) {
    error = "the base folder " + nativeBase_ + " does not exist";
    return false;
  }
  script_ = EngineForm(relative);
  SetBaseDirectory(EngineForm(nativeBase_));
  // The index is dropped once the base has changed and before the first read, so that the lookups
  // below start afresh under the new base.
  ClearPackIndex();
  if (!LoadGameDefinitions(error)) {
    script_.clear();
    return false;
  }

  const Path path(script_);
  // The twin has the script's folder and stem: "scr\a.txt" looks for "scr\a.tkn". If either is
  // packed, Prepare ends here with nothing substituted, and the destructor has nothing to undo.
  const Path twin(path.GetDirectory() + "\\" + StemOf(script_) + ".tkn");
  if (PackEntryExists(path) || PackEntryCheck(twin) == 0) return true;
  if (!LooseFileExists(path)) {
    error = "no script " + nativeScript_ + " (neither in the pack " + FolderOf(nativeScript_) +
            ".dat nor a loose file)";
    return false;
  }

  // The loose folder packed into a temporary pack of the same name, read in
  // place of the folder's pack; the base folder stays the real one.
  temporaryRoot_ = platform::MakeTemporaryDirectory("sorvane-dev-script-");
  if (temporaryRoot_.empty()) {
    error = "cannot create a temporary folder";
    return false;
  }
  const std::string folder = FolderOf(nativeScript_);
  // The root folder has no name to give its pack, so it gets a fixed one; "/game/scr" gives
  // "scr.dat".
  const std::string packName = folder == "/" ? std::string("root.dat") : NameOf(folder) + ".dat";
  // Stored before packing starts, so that the destructor also removes a pack that PackFolder left
  // half written.
  packPath_ = temporaryRoot_ + "\\" + platform::Utf8ToCp932(packName);
  std::string packError;
  if (!PackFolder(Path(EngineForm(folder)), Path(packPath_), true, packError)) {
    error = "cannot pack the loose folder " + folder + ": " + platform::Cp932ToUtf8(packError);
    return false;
  }
  // Set only after packing has succeeded, because the destructor takes a non-empty substituted_ as
  // a substitution to undo. The checks above have already consulted the index, so it is cleared
  // again after the switch.
  substituted_ = PackPathOf(path);
  SubstitutePackFile(substituted_, packPath_);
  ClearPackIndex();
  return true;
}

ScriptSetup::~ScriptSetup() {
  // The substitution is taken back and the index cleared before the temporary pack is deleted, so
  // that no later lookup is sent to a file that is gone. The folder goes last, since a directory
  // must be empty to be removed.
  if (!substituted_.empty()) SubstitutePackFile(substituted_, std::string());
  if (temporaryRoot_.empty()) return;
  ClearPackIndex();
  if (!packPath_.empty()) platform::RemoveFile(packPath_);
  std::remove(platform::NativePath(temporaryRoot_).c_str());
}

void PrintNewBoxes(size_t& shown) {
  const std::vector<std::string> boxes = platform::RecordedBoxes();
  // shown is the caller's position in the recorded list, so passing the same variable again prints
  // each box once.
  for (; shown < boxes.size(); ++shown) std::printf("box %s\n", BoxLine(boxes[shown]).c_str());
}

bool ParseCount(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The whole text must be used up, so "12x" fails, as do negative values and those above the
  // int32_t range. out is left alone on failure.
  if (end == nullptr || *end != '\0' || value < 0 || value > 0x7FFFFFFFL) return false;
  out = static_cast<int32_t>(value);
  return true;
}

std::string BoxLine(const std::string& cp932Record) {
  const std::string text = platform::Cp932ToUtf8(cp932Record);
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      // With "\r" dropped below, "\r\n" and "\n" both become the two characters \n, which keeps a
      // record on one output line.
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

void InstallAllCommandHandlers() {
  InstallTextCommandHandlers();
  InstallRender3DCommandHandlers();
}

void TableVariables::TakeVariableDefinitions(SystemTables& tables) {
  for (const VariableTable* table : {&tables.ShareVariableDefinitions(), &tables.PlayVariableDefinitions()}) {
    for (const auto& [name, variable] : table->Items()) context_.Set(name, variable);
  }
}

bool LoadGameTables(ObjectDefinitions& objects, SystemTables& tables, SimpleScriptContext& variables) {
  TableVariables receiver(variables);
  try {
    // The objects come first because the tables are loaded with them. After a false return,
    // objects, tables and variables may hold part of the data.
    objects.Load(Path("SVSystem\\Object.txt"));
    tables.Load(&variables, nullptr, &objects, &receiver, nullptr);
  } catch (const CException&) {
    return false;
  }
  return true;
}

namespace {
// Splits the "<ms> hash [name]" lines off the input text (their places
// become comments, so the lines keep their numbers in the parser's
// messages). False with a message naming the line of a bad or repeated
// name.
bool TakeHashLines(std::string& text, std::vector<HashPoint>& points, std::string& error) {
  std::string out;
  std::set<std::string> names;
  size_t pos = 0;
  int32_t number = 0;
  while (pos < text.size()) {
    ++number;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    char word[16] = {};
    unsigned long ms = 0;
    int used = 0;
    // %n is not counted in the result, so 2 means that the time and the word were read; used is
    // then the offset of the name, or of the line's end. A time above 0x7FFFFFFF is not taken
    // here, and its line stays in the text for the event parser.
    if (std::sscanf(line.c_str(), " %lu %15s %n", &ms, word, &used) == 2 && std::string(word) == "hash" &&
        ms <= 0x7FFFFFFFul) {
      const size_t last = line.find_last_not_of(" \t\r");
      HashPoint point;
      point.ms = static_cast<uint32_t>(ms);
      // For "500 hash title", used is 9 and last is 13, so the name is the 5 characters "title".
      // For "500 hash" with a trailing "\r", used is past last and the point stays unnamed. The
      // name runs to the last non-blank character, so one with a space inside is refused below.
      if (last != std::string::npos && static_cast<size_t>(used) <= last) {
        point.name = line.substr(used, last + 1 - used);
        if (!IsCheckpointName(point.name)) {
          error = "line " + std::to_string(number) + ": the checkpoint name '" + point.name +
                  "' is not letters, digits, '-', '_' and '.' (not first)";
          return false;
        }
        if (!names.insert(point.name).second) {
          error = "line " + std::to_string(number) + ": the checkpoint name '" + point.name + "' comes twice";
          return false;
        }
      }
      points.push_back(point);
      line = "#";
    }
    out += line;
    // The newline is put back only where there was one, so the line count stays the same.
    if (end < text.size()) out += "\n";
    pos = end + 1;
  }
  text = out;
  return true;
}

bool ReadFile(const std::string& nativePath, std::string& text) {
  std::FILE* f = std::fopen(nativePath.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return true;
}

}  // namespace

bool ReadTimedInput(const std::string& nativePath, TimedInputFile& out, std::string& error) {
  std::string text;
  if (!ReadFile(nativePath, text)) {
    error = "cannot open the input file " + nativePath;
    return false;
  }
  std::string why;
  out.hashes.clear();
  if (!TakeHashLines(text, out.hashes, why)) {
    error = nativePath + ", " + why;
    return false;
  }
  // RunHeadless walks the points with a single forward index, so they must be in time order.
  std::stable_sort(out.hashes.begin(), out.hashes.end(),
                   [](const HashPoint& a, const HashPoint& b) { return a.ms < b.ms; });
  if (!out.input.Parse(text, &why)) {
    error = nativePath + ", " + why;
    return false;
  }
  // The maximum runs over events and hash points alike, so a run that reaches lastTime also covers
  // a checkpoint set after the last event.
  out.lastTime = 0;
  for (const InputScriptEvent& e : out.input.Events()) out.lastTime = e.ms > out.lastTime ? e.ms : out.lastTime;
  for (const HashPoint& p : out.hashes) out.lastTime = p.ms > out.lastTime ? p.ms : out.lastTime;
  return true;
}

bool IsCheckpointName(const std::string& name) {
  // Refusing a leading dot also rules out "." and "..", and the set below has no path separators,
  // so a name cannot lead to another folder.
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

void PrintDecorTree(Decor& d, const std::string& path) {
  double x = 0, y = 0, opacity = 0;
  int32_t w = 0, h = 0;
  d.GetPosition(x, y);
  d.GetOpacity(&opacity);
  d.GetSize(&w, &h);
  std::printf("tree %s type=%d pos=%g,%g size=%dx%d visible=%d opacity=%g\n",
              platform::Cp932ToUtf8(path).c_str(), d.GetTypeId(), x, y, w, h, d.IsVisible() ? 1 : 0, opacity);
  // Children are printed depth first after their parent, with paths joined by "/": child "text" of
  // "main" is "main/text". Under an empty path the child's name stands alone.
  for (const auto& [name, child] : d.ChildrenByName())
    PrintDecorTree(*child, path.empty() ? name : path + "/" + name);
}

namespace {

// The settings-changed message (a volume set on the config screen, a game
// setting), which the game's window hands to its listeners: the scene
// manager (the screens' listeners) and the sound manager. A headless run has
// no window, so this hands it on in the same order while the run lasts.
class WindowlessConfigReceiver : public MessageListener {
 public:
  explicit WindowlessConfigReceiver(SceneManager& manager) : manager_(manager) {
    SetWindowlessConfigReceiver(this);
  }
  ~WindowlessConfigReceiver() override { SetWindowlessConfigReceiver(nullptr); }
  // Not copyable, because the destructor clears the one registration: a copy going out of scope
  // would cut off the original.
  WindowlessConfigReceiver(const WindowlessConfigReceiver&) = delete;
  WindowlessConfigReceiver& operator=(const WindowlessConfigReceiver&) = delete;
  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override {
    // A non-zero answer ends the hand-on, so the sound manager sees only messages that the scene
    // manager left unanswered.
    if (const int32_t answer = manager_.Dispatch(window, message, wParam, lParam)) return answer;
    return manager_.Sound().OnMessage(window, message, wParam, lParam);
  }

 private:
  SceneManager& manager_;
};

}  // namespace

bool RunHeadless(Scene* first, TimedInputFile& timed, int32_t frames, int32_t frameMs,
                 const std::function<void(SceneManager&)>& report, const std::string& pngPath, bool* pngWritten,
                 const HashedPicture& hashed, const DrawnFrame& drawn) {
  bool fatal = false;
  size_t shown = 0;
  try {
    SceneManager manager;
    // Declared after manager and so destroyed before it, which means the registration never
    // outlives the manager it refers to.
    const WindowlessConfigReceiver settings(manager);
    manager.KeyFilter().SetSender(
        [&manager](WindowHandle w, uint32_t m, WParam wp, LParam lp) { return manager.Dispatch(w, m, wp, lp); });
    const InputScript::Sender send = [&manager](uint32_t m, WParam w, LParam l) {
      return manager.Dispatch(nullptr, m, w, l);
    };
    PixelBuffer back;
    back.CreateFilled(800, 600, 0xFF000000u);
    const Transform2D identity;
    try {
      manager.Start(first);
      PrintNewBoxes(shown);
      report(manager);
      uint32_t elapsed = 0;
      size_t nextHash = 0;
      // No window takes the game's close here: the run ends on it instead.
      const auto closed = [&] {
        if (!manager.ClosePosted()) return false;
        std::printf("close %u\n", elapsed);
        return true;
      };
      // closed() is tested before the frame count, so a close posted in the last frame is still
      // printed. It prints once, because a true result ends the loop.
      for (int32_t frame = 0; !closed() && frame < frames; ++frame) {
        // Input is delivered at the time before the step, hashes are taken at the time after it.
        // With 16 ms frames, an event at 20 is delivered at 32 and first shows in the picture of
        // 48, while a hash at 20 is taken from the picture of 32.
        timed.input.DeliverUntil(elapsed, send);
        const uint32_t ms = static_cast<uint32_t>(frameMs);
        // On a virtual clock the audio moves only when told to, so it is advanced by the same step
        // as the frame, before the update.
        if (platform::IsVirtualClock()) platform::AdvanceVirtualAudio(ms);
        elapsed += ms;
        manager.BeginFrame();
        manager.Update(ms);
        manager.PrepareDraw(identity);
        manager.Draw(back, identity, back.Bounds());
        if (drawn) drawn(manager, elapsed, back);
        PrintNewBoxes(shown);
        report(manager);
        // Points that fall due within one frame share its picture, and the time printed is the
        // frame's, not the one asked for. Points later than the last frame are not printed.
        for (; nextHash < timed.hashes.size() && timed.hashes[nextHash].ms <= elapsed; ++nextHash) {
          const HashPoint& point = timed.hashes[nextHash];
          std::printf("hash %u %016llx%s%s\n", elapsed, static_cast<unsigned long long>(HashPixels(back)),
                      point.name.empty() ? "" : " ", point.name.c_str());
          if (hashed) hashed(point, elapsed, back);
        }
      }
      if (!pngPath.empty()) {
        // Saved after the loop, so back holds the last frame, or just its initial fill when no
        // frame ran. A fatal error skips this and leaves *pngWritten untouched.
        const bool written = SavePng(&back, Path(pngPath.c_str())) == kSavePngOk;
        if (pngWritten != nullptr) *pngWritten = written;
      }
    } catch (CException&) {
      fatal = true;
    }
    PrintNewBoxes(shown);
    try {
      manager.Shutdown();
    } catch (CException&) {
      fatal = true;
    }
  } catch (CException&) {
    fatal = true;
  }
  PrintNewBoxes(shown);
  try {
    // The programs are released only after the manager has been destroyed at the end of the block
    // above, and also when the run failed.
    ProgramRegistry::Instance().Shutdown();
  } catch (CException&) {
    fatal = true;
  }
  return !fatal;
}

int ParseFrameOption(const std::vector<std::string>& args, size_t& i, const char* command, int32_t& frames,
                     int32_t& frameMs) {
  // An option that comes last, with no value after it, also returns 0, so the caller has to deal
  // with it.
  if (i + 1 >= args.size()) return 0;
  if (args[i] == "--frames") {
    if (ParseCount(args[++i], frames)) return 1;
    std::fprintf(stderr, "sorvane-dev %s: --frames needs a count, not '%s'\n", command, args[i].c_str());
    return 2;
  }
  if (args[i] == "--frame-ms") {
    // Zero is refused because the run's time would never advance. i has moved to the value even
    // when it is bad, which is why the message prints args[i].
    if (ParseCount(args[++i], frameMs) && frameMs != 0) return 1;
    std::fprintf(stderr, "sorvane-dev %s: --frame-ms needs milliseconds above 0, not '%s'\n", command,
                 args[i].c_str());
    return 2;
  }
  return 0;
}
