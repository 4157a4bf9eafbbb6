// sorvane-dev tables: loads "SVSystem/Object.txt" and the system tables of
// "SVSystem/" as the first game screen does and prints their records, or
// the boxes that ended the load.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/CommandHandlers.h"
#include "decors/DecorCreateCommands.h"
#include "text/TextCommands.h"
#include "render3d/Commands3D.h"
#include "core/Error.h"
#include "core/Pack.h"
#include "core/Path.h"
#include "core/String.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/SystemTables.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "script/values/ExpressionEval.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// Implements the "tables" command: Run reads the arguments, prepares the platform and the base
// folder, has LoadGameTables fill the object definitions and system tables, and passes both to
// PrintTables. The printing goes table by table, and small helpers turn paths, colours, values and
// positions into text. Strings stay in CP932 until the moment they are printed, when U converts
// them to UTF-8. The base folder must be set before the load and stay set during printing, because
// P cuts it off the front of each path. A failed load prints the recorded boxes and no tables.
const char kUsage[] =
    "usage: sorvane-dev tables [--base <folder>]\n"
    "\n"
    "Loads the game's object definitions (\"SVSystem/Object.txt\") and then\n"
    "its system tables (\"SVSystem/Data.txt\", \"Style.txt\", \"Sound.txt\",\n"
    "\"Music.txt\", \"Voice.txt\", \"Char.txt\", \"MessageBack.txt\",\n"
    "\"Episode.txt\", \"GalleryGraphics.txt\", \"GalleryMusic.txt\",\n"
    "\"GalleryScene.txt\") from the packs of the game folder, as the game's\n"
    "first screen loads them, and prints every record: file paths relative\n"
    "to the game folder, colours as AARRGGBB. Gallery conditions may use the\n"
    "share and play variables of Data.txt.\n"
    "\n"
    "The game folder is --base, else the current folder. When the load\n"
    "fails, the error boxes the game would show are printed instead, one a\n"
    "line.\n"
    "\n"
    "Exit code: 0 loaded, 1 the load failed or the folder does not exist,\n"
    "2 usage error.\n";

// Meant for output only: comparisons such as the one in P work on the CP932 bytes, so convert
// last, after all cutting and matching.
std::string U(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }
// A path below the game folder as written in the tables (letter case kept),
// relative to that folder.
std::string P(const Path& path) {
  // An empty path prints as "-", which keeps the number of columns in a record the same whether or
  // not a picture or file was given.
  if (path.Empty()) return "-";
  const std::string& absolute = path.String();
  const std::string base = GetBaseDirectory();
  // The base must be a proper prefix: a path as long as the base or shorter skips the comparison
  // and prints whole. Lower-casing serves the comparison alone. With base "C:/Game/", the path
  // "c:/game/BGM/A.ogg" matches and prints as "BGM/A.ogg", cut from the original spelling.
  if (absolute.size() > base.size() && ToLowerSjisCopy(absolute.substr(0, base.size())) == ToLowerSjisCopy(base)) {
    return U(absolute.substr(base.size()));
  }
  return U(absolute);
}

// Pads to eight digits so that a zero alpha stays visible: 0x00FFFFFF gives "00FFFFFF", not
// "FFFFFF". The "#" is left to the callers.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

// Each kind gets its own notation so that values can be told apart in the output: an absent value
// is -, an empty string is a pair of quotes, and a percent of 50 is 50% while a float of 50 is 50.
// The accessor called has to match Kind(), which is why the switch comes first.
std::string ValueText(const Variant& v) {
  char text[64];
  switch (v.Kind()) {
    case TypeKind::None:
      return "-";
    case TypeKind::Bool:
      return v.BoolValue() ? "true" : "false";
    case TypeKind::Int:
      return std::to_string(v.IntValue());
    case TypeKind::Float:
      // %g drops trailing zeros, so 0.5 prints as "0.5" and 2.0 as "2"; the type word printed
      // beside a variable is what shows that the latter is a float.
      std::snprintf(text, sizeof text, "%g", v.NumberValue());
      return text;
    case TypeKind::Percent:
      std::snprintf(text, sizeof text, "%g%%", v.NumberValue());
      return text;
    case TypeKind::Color:
      return "#" + Hex(v.ColorValue());
    case TypeKind::String:
      return "\"" + U(v.Text()) + "\"";
    case TypeKind::Command:
      // A command value may hold no command; the null test keeps ToString from being called on it,
      // and "@" stands for that case.
      return v.Command() != nullptr ? U(v.Command()->ToString()) : "@";
    default:
      return "(kind " + std::to_string(v.Kind()) + ")";
  }
}

// Names the declared type of a variable, while ValueText goes by the kind of the value it holds.
// The two can differ: a "variant" variable may print a value in any of the notations above.
const char* TypeWord(int32_t kind) {
  switch (kind) {
    case TypeKind::Bool: return "bool";
    case TypeKind::Int: return "int";
    case TypeKind::Float: return "float";
    case TypeKind::Percent: return "percent";
    case TypeKind::Color: return "color";
    case TypeKind::String: return "string";
    case TypeKind::Command: return "command";
    case TypeKind::Variant: return "variant";
    default: return "?";
  }
}

// Joins name and value pairs in the map's key order, so the same definitions give the same text on
// each run. A map with a = 0 and b = 10 gives "a:0,b:10"; the comma is added only once something
// is already in the string.
std::string Positions(const std::map<std::string, int32_t>& positions) {
  std::string out;
  for (const auto& [name, value] : positions) out += (out.empty() ? "" : ",") + U(name) + ":" + std::to_string(value);
  return out.empty() ? "-" : out;
}

void PrintDefinition(const char* indent, const std::string& name, const ObjectDefinition& d) {
  std::string line = std::string(indent);
  // Kind() decides which static_cast is valid, so a new kind needs its own case before its fields
  // can be read. A class prints its name and returns at once; the other kinds go on to the shared
  // origin and position columns at the end.
  switch (d.Kind()) {
    case kObjectClass:
      std::printf("%sclass %s\n", indent, U(name).c_str());
      return;
    case kObjectColor: {
      const auto& c = static_cast<const ColorDefinition&>(d);
      line += "color " + U(name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " #" + Hex(c.color) +
              " blend " + std::to_string(c.blend);
      break;
    }
    case kObjectImage:
    // Frames share this branch because they carry the image fields too; the second cast then adds
    // the outline columns for frames only.
    case kObjectFrame: {
      const auto& i = static_cast<const ImageDefinition&>(d);
      line += std::string(d.Kind() == kObjectImage ? "image " : "frame ") + U(name) + " " + P(i.picture) +
              " blend " + std::to_string(i.blend) + " sampling " + std::to_string(i.sampling);
      if (d.Kind() == kObjectFrame) {
        const auto& f = static_cast<const FrameDefinition&>(d);
        line += " outline " + std::to_string(f.shape) + " #" + Hex(f.color) + " thick " + std::to_string(f.thick);
      }
      break;
    }
    default:
      line += "? " + U(name);
  }
  line += " origin " + ValueText(d.ox) + "," + ValueText(d.oy) + " x " + Positions(d.xDefine) + " y " +
          Positions(d.yDefine);
  std::printf("%s\n", line.c_str());
}

void PrintTables(const ObjectDefinitions& objects, const SystemTables& t) {
  std::printf("Object.txt\n");
  for (const auto& [name, d] : objects.Definitions()) PrintDefinition("  ", name, *d);
  // Both block tables have the same shape, so one loop prints them, and the word is chosen by
  // comparing addresses. That works because the accessors return references to the same object on
  // each call; returning a copy would break it.
  for (const auto* blocks : {&objects.CharBlocks(), &objects.FaceBlocks()}) {
    const char* word = blocks == &objects.CharBlocks() ? "char" : "face";
    for (const auto& [block, entries] : *blocks) {
      std::printf("  %s %s\n", word, U(block).c_str());
      for (const auto& [name, d] : *entries) PrintDefinition("    ", name, *d);
    }
  }
  std::printf("Data.txt\n");
  for (const auto* table : {&t.ShareVariableDefinitions(), &t.PlayVariableDefinitions()}) {
    const char* word = table == &t.ShareVariableDefinitions() ? "share" : "play";
    for (const auto& [name, v] : table->Items()) {
      std::printf("  %s %s %s = %s\n", word, TypeWord(v.Type().Kind()), U(name).c_str(), ValueText(v.Value()).c_str());
    }
  }
  std::printf("Style.txt\n");
  for (const auto& [name, s] : t.Styles()) {
    // The strings made by U and Hex are temporaries that live until the whole printf call ends, so
    // their c_str() pointers are valid here. Storing such a pointer in a variable first would
    // leave it dangling.
    std::printf("  %s size %d color #%s shadow #%s rim #%s face \"%s\" effect %d interval %u speed %d char_space %d "
                "ruby_size %d ruby_offset %d line_space %d line_min %d\n",
                U(name).c_str(), s->style.size, Hex(s->style.color).c_str(), Hex(s->style.shadow).c_str(),
                Hex(s->style.rim).c_str(), U(s->style.face).c_str(), s->style.effect, s->style.interval,
                s->style.speed, s->charSpace, s->rubySize, s->rubyOffset, s->lineSpace, s->lineMin);
  }
  // Rows point into the maps of t, which the caller keeps alive. Another table of plain path
  // entries can be printed in the same format by adding a row.
  const struct {
    const char* file;
    const std::map<std::string, std::unique_ptr<PathEntry>>* table;
  } pathTables[] = {{"Sound.txt", &t.Sounds()}, {"Music.txt", &t.Musics()}};
  for (const auto& pt : pathTables) {
    std::printf("%s\n", pt.file);
    for (const auto& [name, e] : *pt.table) std::printf("  %s %s\n", U(name).c_str(), P(e->path).c_str());
  }
  std::printf("Voice.txt\n");
  for (const auto& [name, v] : t.Voices()) {
    // Any group other than kVoiceGroupMale is printed as "Female".
    std::printf("  %s %s\n", U(name).c_str(), v->group == kVoiceGroupMale ? "Male" : "Female");
  }
  std::printf("Char.txt\n");
  for (const auto& [name, c] : t.Chars()) {
    std::printf("  %s voice %s name %s message %s text %s balloon %s %s log %s\n", U(name).c_str(),
                U(c->voice).c_str(), P(c->messageNamePicture).c_str(), U(c->messageStyle).c_str(),
                U(c->textStyle).c_str(), U(c->balloonStyle).c_str(), U(c->balloonShape).c_str(),
                P(c->logNamePicture).c_str());
  }
  std::printf("MessageBack.txt\n");
  for (const auto& [name, e] : t.MessageBacks()) std::printf("  %s %s\n", U(name).c_str(), P(e->path).c_str());
  std::printf("Episode.txt\n");
  for (const auto& [name, e] : t.Episodes()) {
    std::printf("  %s save %s log %s\n", U(name).c_str(), P(e->savePicture).c_str(), P(e->logPicture).c_str());
  }
  std::printf("GalleryGraphics.txt\n");
  for (const auto& group : t.GalleryGraphics()) {
    std::printf("  group %s\n", P(group->thumbnail).c_str());
    for (const auto& e : group->entries) {
      // isFile tells which of the two fields is meaningful: a path, shortened by P, or the name of
      // a definition, printed as it is. Only the presence of a condition is shown, not its text or
      // result.
      std::printf("    %s %s%s\n", e->isFile ? "file" : "definition", e->isFile ? P(e->file).c_str() : U(e->name).c_str(),
                  e->hasCondition ? " (condition)" : "");
    }
  }
  std::printf("GalleryMusic.txt\n");
  for (const auto& e : t.GalleryMusic()) {
    std::printf("  %s %s %s%s\n", P(e->picture).c_str(), e->isFile ? "file" : "music",
                e->isFile ? P(e->file).c_str() : (e->name.empty() ? "-" : U(e->name).c_str()),
                e->hasCondition ? " (condition)" : "");
  }
  std::printf("GalleryScene.txt\n");
  // Indexed by the kind of the scene: 1 gives "QZR", 3 gives "ADV_MSG", and 0 as well as anything
  // above 3 gives "?". The test in the loop and the length of this array have to change together.
  static const char* const kKinds[] = {"?", "QZR", "ADV_QZR", "ADV_MSG"};
  for (const auto& e : t.GalleryScenes()) {
    std::printf("  %s %s %s\n", P(e->thumbnail).c_str(), e->kind <= 3 ? kKinds[e->kind] : "?",
                P(e->sceneFile).c_str());
  }
}

int Run(const std::vector<std::string>& args) {
  std::string base;
  for (size_t i = 0; i < args.size(); ++i) {
    // The option needs a following argument and an empty base, so a trailing --base or a second
    // one after a folder was given ends in the usage text and exit code 2.
    if (args[i] == "--base" && i + 1 < args.size() && base.empty()) {
      base = args[++i];
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  const std::string baseNative = AbsoluteNativePath(base.empty() ? "." : base, CurrentNativeFolder());
  std::error_code ec;
  // The error_code overload does not throw: a folder that cannot be queried is treated like one
  // that does not exist.
  if (!std::filesystem::is_directory(baseNative, ec)) {
    std::fprintf(stderr, "sorvane-dev tables: the game folder %s does not exist\n", baseNative.c_str());
    return 1;
  }
  // Headless mode comes before anything that can raise a box, and the clearing makes the list
  // printed on failure hold this load's boxes only.
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  // Adds a slash only where none is present, so the base ends in exactly one and P can cut it off
  // without leaving a leading slash.
  SetBaseDirectory(platform::EnginePathFromNative(baseNative.back() == '/' ? baseNative : baseNative + "/"));
  ClearPackIndex();
  // Class definitions may use the object commands in their bodies.
  InstallAllCommandHandlers();

  ObjectDefinitions objects;
  SystemTables tables;
  SimpleScriptContext variables;
  // The boxes go to standard output, since they are the result of the command in this case; only
  // usage and folder errors go to standard error.
  if (!LoadGameTables(objects, tables, variables)) {
    std::printf("the tables of %s did not load:\n", baseNative.c_str());
    for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
    return 1;
  }
  PrintTables(objects, tables);
  return 0;
}

// Nothing here calls Run directly. Constructing this object during static initialisation hands
// over the name, summary, usage and function.
const DevCommandRegistrar kRegistrar({"tables", "print a game's object definitions and system tables", kUsage, Run});

}  // namespace
