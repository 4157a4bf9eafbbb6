// sorvane-dev share: reads a share file ("UserData/Share.dat") against a
// game's variable definitions ("System/Data.def") as the game does at
// start-up, and prints the reader's code, the time stamp and the variables.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ShareFile.h"
#include "app/VariableDefinitions.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "script/values/ScriptType.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// Checks a share file outside the game by going through the engine's own loading steps. RunShare
// makes both paths absolute, points the engine at the base folder and fills the shared
// VariableDefinitions from the pack. A ShareFile is then reset to those definitions and reads the
// file against them, so the definitions must be complete before the read. The code that Read
// returns decides whether the stamp and the variables are printed at all.
const char kUsage[] =
    "usage: sorvane-dev share <base-folder> <Share.dat>\n"
    "\n"
    "Reads the game's variable definitions (System/Data.def from the pack\n"
    "System.dat in <base-folder>; none when the pack does not hold it), then\n"
    "<Share.dat> (relative to the current folder or absolute) as the game\n"
    "reads UserData/Share.dat at start-up, and prints:\n"
    "  result <code> <meaning>    0 read; 1 open, 2 magic, 3 version, 4 size,\n"
    "                             5 check value, 100 the variables no longer\n"
    "                             match the definitions\n"
    "  saved  YYYY-MM-DD hh:mm:ss the file's time stamp (when read)\n"
    "  <type> $<name> = <value>   one line per share variable (when read)\n"
    "\n"
    "Exit code 0 when the file was read, 1 otherwise (also when Data.def\n"
    "cannot be read: the engine's box is printed on standard error).\n";

// The default keeps the result line whole for a code not listed here, since RunShare prints the
// number beside the words.
const char* Meaning(int32_t code) {
  switch (code) {
    case kShareOk: return "read";
    case kShareOpen: return "cannot open";
    case kShareMagic: return "not a share file (magic)";
    case kShareVersion: return "unknown version";
    case kShareSize: return "size: the file is short or its table does not fit";
    case kShareCheck: return "check value: the file was altered or damaged";
    case kShareLayout: return "the variables no longer match Data.def";
    default: return "unknown";
  }
}

// Takes the kind number of a variable's declared type, and gives "?" for a number not in the list.
const char* TypeWord(int32_t kind) {
  switch (kind) {
    case 1: return "bool";
    case 2: return "int";
    case 3: return "float";
    case 4: return "percent";
    case 5: return "color";
    case 6: return "string";
    case 100: return "command";
    case 200: return "variant";
    default: return "?";
  }
}

int RunShare(const std::vector<std::string>& args) {
  // There are no options, so a leading dash is taken as a mistake. A file whose name does begin
  // with one can be given as "./-name".
  if (args.size() != 2 || args[0].empty() || args[0][0] == '-' || args[1].empty() || args[1][0] == '-') {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  platform::SetHeadless(true);
  std::error_code ec;
  // lexically_normal removes "." and ".." by text alone, without looking at links: from /games,
  // "a/../b" becomes /games/b. The result is then put into the engine's path form.
  auto absolute = [&](const std::string& p) {
    return platform::EnginePathFromNative(std::filesystem::absolute(p, ec).lexically_normal().string());
  };
  // Both paths are fixed before SetBaseDirectory, so the share file is still looked up from the
  // folder the command was started in.
  const std::string base = absolute(args[0]);
  const std::string share = absolute(args[1]);
  SetBaseDirectory(base);
  VariableDefinitions& defs = GetVariableDefinitions();
  // The definitions are a shared object, so they are emptied first; otherwise entries from an
  // earlier load could mix with this game's.
  defs.Clear();
  try {
    Path dataDef("System\\Data.def");
    // A pack without the entry is no error: the definitions stay empty and the share file is read
    // against none.
    if (PackEntryExists(dataDef)) defs.Load(dataDef);
  } catch (const CException_Internal&) {
    // The last box recorded in headless mode holds the engine's own message, which says more than
    // the general line printed first.
    std::vector<std::string> boxes = platform::RecordedBoxes();
    std::fprintf(stderr, "sorvane-dev share: cannot read %s\n",
                 platform::NativePath(Path("System\\Data.def").String()).c_str());
    if (!boxes.empty()) std::fprintf(stderr, "%s\n", platform::Cp932ToUtf8(BoxLine(boxes.back())).c_str());
    return 1;
  }
  ShareFile file;
  file.Reset(defs);
  const int32_t code = file.Read(Path(share), defs);
  // Printed for failures as well, so standard output always names the code once Read has returned.
  // Only a file that cannot be opened also gets a line on standard error.
  std::printf("result %d %s\n", code, Meaning(code));
  if (code != kShareOk) {
    if (code == kShareOpen)
      std::fprintf(stderr, "sorvane-dev share: cannot read %s\n", platform::NativePath(share).c_str());
    return 1;
  }
  const ShareFile::Stamp& t = file.SavedAt();
  // The stamp counts as the C library's tm does, seconds first, years from 1900 and months from 0:
  // a stored year of 100 prints as 2000 and a month of 0 as 01.
  std::printf("saved  %04d-%02d-%02d %02d:%02d:%02d\n", t[5] + 1900, t[4] + 1, t[3], t[2], t[1], t[0]);
  for (const auto& [name, variable] : file.Current().Items()) {
    const Variant& v = variable.Value();
    std::string text;
    // Quotes make an empty string or trailing spaces visible; quotes inside the text are not
    // escaped.
    if (v.Kind() == TypeKind::String) {
      text = "\"" + platform::Cp932ToUtf8(v.Text()) + "\"";
    } else if (v.Kind() == TypeKind::Color) {
      char buf[16];
      // Always eight hex digits, so 255 prints as #000000FF; with the sign and the end mark that
      // takes 10 of the 16 bytes.
      std::snprintf(buf, sizeof buf, "#%08X", v.ColorValue());
      text = buf;
    } else {
      text = platform::Cp932ToUtf8(v.ToString());
    }
    // The word follows the declared type while the text follows the value held, so a variant
    // holding a string prints as variant $name = "text".
    std::printf("%s $%s = %s\n", TypeWord(variable.Type().Kind()), platform::Cp932ToUtf8(name).c_str(),
                text.c_str());
  }
  return 0;
}

const DevCommandRegistrar kRegistrar({
    "share",
    "read a share file (UserData/Share.dat) against the game's Data.def",
    kUsage,
    RunShare,
});

}  // namespace
