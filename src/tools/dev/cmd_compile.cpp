// sorvane-dev compile: compiles a script the way a screen's script cache
// does (its source from its folder's pack, else the ".tkn" twin there) and
// prints the boxes the compilation showed and, with --dump, the program.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/File.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ProgramDump.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "tools/dev/DevCommand.h"

namespace {

const char kUsage[] =
    "usage: sorvane-dev compile [--base <folder>] [--owner-mode N] [--markers] <script> [--dump]\n"
    "\n"
    "Compiles <script> (a path relative to the base folder, default the current\n"
    "folder, e.g. SVGeneral/Script/Title.txt) as a screen's script cache does: the\n"
    "source from the pack of its folder (SVGeneral/Script.dat), else its\n"
    "pre-tokenised twin (Title.tkn) from that pack. When neither is packed but the\n"
    "script exists as a loose file, the loose files of its folder are first packed\n"
    "into a temporary pack (only that folder: includes from other folders are read\n"
    "from their own packs in the base folder).\n"
    "\n"
    "  --owner-mode N   the owner mode (default 500, a screen; below 500 the blend\n"
    "                   names Dodge, Burn and Difference read as their \"5\" forms)\n"
    "  --markers        emit statement markers in motion bodies\n"
    "  --dump           print the compiled program\n"
    "\n"
    "Every box the compilation showed is printed first, one line each, as\n"
    "\"caption|text\" with the text's line ends written as \\n.\n"
    "\n"
    "The dump starts with \"version <N>\" (the \"#version\" directive's number, else\n"
    "100), then lists the globals, each class and each struct: one line per code\n"
    "unit, \"<scope>.<unit>: <entries>\" (scope \"global\", a class name or\n"
    "\"struct <name>\"; units are motions and methods, then functions ending in\n"
    "\"()\"), and one line per variable, \"<scope> $<name>: <type> = <value>\" (a\n"
    "derived struct lists what it took from its base). Entries are class ids\n"
    "with their fields:\n"
    "  30022(k1) 30022(k4,l2)  scope node: kind (1 push frame, 2 pop frame, 3 push\n"
    "                          scope, 4 pop scopes) and the level of 3 and 4\n"
    "  10004(+1) 10004(=5)     jump: relative offset, or absolute target\n"
    "  30009(3)                conditional jump and its offset\n"
    "  10000(100)              wait of milliseconds\n"
    "  30023(b)                declaration of the local $b\n"
    "  10006(name)             label\n"
    "  30028(#0) 30029(#0) 30044(#1)  statement markers (begin, end, next)\n"
    "  30021(Move)             command compiled at run time\n"
    "  30004                   any other instruction: its bare id\n"
    "  \"path\"->40001           an entry acting on the decors at path\n"
    "\n"
    "Exit code: 0 compiled, 1 the compilation failed, 2 usage error.\n";

std::string OneLine(const std::string& cp932) {
  std::string text = platform::Cp932ToUtf8(cp932);
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

std::string EngineFolderOf(const std::string& relative) {
  const size_t cut = relative.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : relative.substr(0, cut);
}

// Packs the loose files of folder (relative to the current base) into
// <temporary base>/<folder>.dat; the temporary base replaces the base.
bool PackLooseFolder(const std::string& folder, std::string& temporaryBase, std::string& packPath,
                     std::string& error) {
  const std::string base = GetBaseDirectory();
  char name[64];
  std::snprintf(name, sizeof name, "/tmp/sorvane-dev-compile-%u-%d", platform::NowMs(), std::rand() % 100000);
  temporaryBase = platform::EnginePathFromNative(name);
  if (!platform::MakeDirectory(temporaryBase)) {
    error = "cannot create a temporary folder";
    return false;
  }
  std::string relativeFolder = folder;
  for (char& c : relativeFolder) {
    if (c == '/') c = '\\';
  }
  packPath = temporaryBase + "\\" + relativeFolder + ".dat";
  // Nested folders: the pack's parent folders.
  for (size_t at = relativeFolder.find('\\'); at != std::string::npos; at = relativeFolder.find('\\', at + 1)) {
    platform::MakeDirectory(temporaryBase + "\\" + relativeFolder.substr(0, at));
  }
  return PackFolder(Path(CombinePath(base, relativeFolder)), Path(packPath), true, error);
}

void RemoveTemporary(const std::string& temporaryBase, const std::string& packPath, const std::string& folder) {
  if (!packPath.empty()) platform::RemoveFile(packPath);
  // Empty folders, innermost first.
  std::string relative = folder;
  for (char& c : relative) {
    if (c == '/') c = '\\';
  }
  for (;;) {
    const size_t cut = relative.find_last_of('\\');
    if (cut == std::string::npos) break;
    relative.resize(cut);
    std::remove(platform::NativePath(temporaryBase + "\\" + relative).c_str());
  }
  if (!temporaryBase.empty()) std::remove(platform::NativePath(temporaryBase).c_str());
}

int Run(const std::vector<std::string>& args) {
  std::string baseFolder = ".";
  std::string script;
  int ownerMode = 500;
  bool markers = false;
  bool dump = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--base" && i + 1 < args.size()) {
      baseFolder = args[++i];
    } else if (a == "--owner-mode" && i + 1 < args.size()) {
      char* end = nullptr;
      ownerMode = static_cast<int>(std::strtol(args[++i].c_str(), &end, 10));
      if (end == nullptr || *end != '\0') {
        std::fprintf(stderr, "sorvane-dev compile: --owner-mode needs a number\n");
        return 2;
      }
    } else if (a == "--markers") {
      markers = true;
    } else if (a == "--dump") {
      dump = true;
    } else if (!a.empty() && a[0] != '-' && script.empty()) {
      script = platform::Utf8ToCp932(a);
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (script.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  SetBaseDirectory(platform::EnginePathFromNative(baseFolder));
  ClearPackIndex();

  const Path path(script);
  const Path twin(path.GetDirectory() + "/" + StemOf(script) + ".tkn");
  std::string temporaryBase;
  std::string packPath;
  const std::string folder = EngineFolderOf(script);
  if (!PackEntryExists(path) && PackEntryCheck(twin) != 0 && LooseFileExists(path)) {
    std::string error;
    if (!PackLooseFolder(folder, temporaryBase, packPath, error)) {
      std::fprintf(stderr, "sorvane-dev compile: cannot pack the loose folder: %s\n",
                   platform::Cp932ToUtf8(error).c_str());
      RemoveTemporary(temporaryBase, packPath, folder);
      return 1;
    }
    SetBaseDirectory(temporaryBase);
    ClearPackIndex();
  }

  ProgramModule module;
  bool failed = false;
  try {
    ScriptCompiler compiler(nullptr, nullptr, ownerMode);
    compiler.Compile(Path(script), &module, markers);
  } catch (CException&) {
    failed = true;
  }
  RemoveTemporary(temporaryBase, packPath, folder);
  for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", OneLine(box).c_str());
  if (failed) return 1;
  if (dump) {
    std::printf("version %d\n", static_cast<int>(module.Version()));
    std::printf("%s", platform::Cp932ToUtf8(DumpProgramModule(module)).c_str());
  }
  return 0;
}

const DevCommandRegistrar kRegistrar({"compile", "compile a script into a program (boxes, --dump)", kUsage, Run});

}  // namespace
