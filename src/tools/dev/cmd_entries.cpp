// sorvane-dev entries: compiles one statement inside a motion, as compile
// does, and prints the program entries it becomes with their fields.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/CommandHandlers.h"
#include "decors/DecorCreateCommands.h"
#include "text/TextCommands.h"
#include "render3d/Commands3D.h"
#include "commands/OperationDescriber.h"
#include "core/Error.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// Shown in two ways: Run prints it to stderr on a usage error, and the registrar at the end
// receives it as the command's help. A change to the options in Run has to be repeated here by
// hand.
const char kUsage[] =
    "usage: sorvane-dev entries [--base <folder>] [--owner-mode <n>] '<statement>' [--check-only]\n"
    "\n"
    "Compiles <statement> (for example 'Move(to = \"A\", x = \"Center\", time = 500);')\n"
    "as the body of a motion of a script in the base folder (default: the current\n"
    "folder; file paths of the statement are read below it), with the object\n"
    "commands' handlers installed and the base folder's System pack read as the\n"
    "game reads it at its start (its Font.def, TextStyle.def and balloon\n"
    "paddings), and prints one line per program entry it becomes:\n"
    "  \"<target>\" <class id> <name> <field>=<value> ...\n"
    "An insert-child entry (the first entry of a Create command) shows the name,\n"
    "the type id of its prototype decor, the arguments the prototype was\n"
    "constructed with in their order (\"args(...)\"), the settings its Create\n"
    "command gave it after construction (\"settings(...)\"; for a 3D kind also the\n"
    "values of the 3D finisher), and the prototype's depth, owner mode,\n"
    "propagation, follow and hit settings.\n"
    "The target is empty for entries that act on the decor running the script.\n"
    "Entries of classes outside the command library show the compiler's own\n"
    "listing.\n"
    "\n"
    "  --owner-mode <n>  compile as a script of owner mode <n> (default 500); the\n"
    "                 Create commands copy it onto their prototypes and\n"
    "                 CreateAnimation chooses its form by it\n"
    "  --check-only   compile the command in check-only mode, as the compiler does\n"
    "                 for a command whose arguments are known only at run time:\n"
    "                 its arguments and keywords are checked, nothing is built\n"
    "\n"
    "Every box the compilation showed is printed first, one line each, as\n"
    "\"caption|text\" with the text's line ends written as \\n.\n"
    "\n"
    "Exit code: 0 compiled, 1 the compilation failed, 2 usage error.\n";

// Compiles the object commands in check-only mode.
class CheckOnlyCompiler : public ScriptCompiler {
 public:
  using ScriptCompiler::ScriptCompiler;
  // Switches check-only mode on just for the time of the base class's dispatch, so the rest of the
  // compilation runs in its usual mode. The earlier mode is saved and put back, not simply set to
  // false, so a dispatch nested in another one does not switch the mode off for the outer one.
  int DispatchMotionCommand(const CallArgs& call, ScriptFunction& block) override {
    const bool kept = CheckOnly();
    SetCheckOnly(true);
    const int result = ScriptCompiler::DispatchMotionCommand(call, block);
    SetCheckOnly(kept);
    return result;
  }
};

// Parses the arguments, sets up the engine for the base folder, compiles the statement inside a
// small motion, then prints the boxes followed by the entries. The set-up order counts: the base
// folder, the command handlers and the game's definitions must be in place before the compiler
// starts.
int Run(const std::vector<std::string>& args) {
  std::string baseFolder = ".";
  std::string statement;
  bool haveStatement = false;
  bool checkOnly = false;
  int ownerMode = 500;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--base" && i + 1 < args.size()) {
      baseFolder = args[++i];
    } else if (a == "--owner-mode" && i + 1 < args.size()) {
      const std::string& n = args[++i];
      char* end = nullptr;
      const long v = std::strtol(n.c_str(), &end, 10);
      // The text must be a number to its last character. One too long for a long comes back from
      // strtol as its limit and fails the range check like any other large value, so the cast to
      // int below is exact.
      if (n.empty() || *end != '\0' || v < 0 || v > 100000) {
        std::fprintf(stderr, "sorvane-dev entries: the owner mode %s is not a number from 0 to 100000\n", n.c_str());
        return 2;
      }
      ownerMode = static_cast<int>(v);
    } else if (a == "--check-only") {
      checkOnly = true;
    } else if (!haveStatement && (a.empty() || a[0] != '-' || a.size() == 1)) {
      statement = a;
      haveStatement = true;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (!haveStatement) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  const std::string base = AbsoluteNativePath(baseFolder, CurrentNativeFolder());
  std::vector<platform::DirectoryEntry> listing;
  // Only the result of the call is used, as a test that the folder can be listed. The entries
  // themselves are not looked at, so an empty folder passes here.
  if (!platform::ListDirectory(platform::EnginePathFromNative(base), listing)) {
    std::fprintf(stderr, "sorvane-dev entries: the base folder %s does not exist\n", base.c_str());
    return 1;
  }
  // This comes before the definitions are loaded and the statement compiled, so the boxes of both
  // steps are recorded and can be printed below.
  platform::SetHeadless(true);
  platform::ClearRecordedBoxes();
  SetBaseDirectory(platform::EnginePathFromNative(base + "/"));
  InstallAllCommandHandlers();

  ProgramModule module;
  bool failed = false;
  // The wrapper's motion name must stay the same as the one given to FindMotion below. The
  // statement starts on the second line of the source and is converted to code page 932, the
  // encoding the printed lines are converted back from.
  const std::string source = "motion Entries() {\r\n" + platform::Utf8ToCp932(statement) + "\r\n}\r\n";
  try {
    // The base folder's fonts, text styles and balloon paddings, as the
    // game loads them at its start (CreateText names its styles there).
    std::string why;
    // Loading can fail in two ways: a false result ends the run at once with its reason, while a
    // CException is caught below and counts as a failed compilation.
    if (!LoadGameDefinitions(why)) {
      std::fprintf(stderr, "sorvane-dev entries: %s\n", why.c_str());
      return 1;
    }
    if (checkOnly) {
      // Both branches pass the same arguments and source; only the class differs, so a difference
      // in the output comes from check-only mode alone.
      CheckOnlyCompiler compiler(nullptr, nullptr, ownerMode);
      compiler.CompileSource(source, Path("Entries.txt"), &module, false);
    } else {
      ScriptCompiler compiler(nullptr, nullptr, ownerMode);
      compiler.CompileSource(source, Path("Entries.txt"), &module, false);
    }
  } catch (CException&) {
    // The handler only notes the failure, so that the boxes, which tell what went wrong, are still
    // printed before the exit code 1.
    failed = true;
  }
  for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
  if (failed) return 1;
  const ScriptFunction* unit = module.Globals().FindMotion("Entries");
  int shown = 0;
  if (unit != nullptr) {
    // Entries without an instruction are passed over. Scope nodes are left out only at the two
    // ends: of five entries, those at 0 and 4 are dropped if they are scope nodes, while one at 2
    // belongs to the statement and is printed.
    for (int i = 0; i < unit->EntryCount(); ++i) {
      const ProgramEntry* entry = unit->EntryAt(i);
      const Instruction* in = entry->GetInstruction();
      if (in == nullptr) continue;
      // The motion's own frame (its first and last scope nodes) is not the
      // statement's.
      if (in->ClassId() == kScopeNodeId && (i == 0 || i == unit->EntryCount() - 1)) continue;
      // The line is put together in code page 932 and converted once as a whole when it is
      // printed.
      const std::string line = "\"" + entry->TargetRef() + "\" " + DescribeCommandOperation(*in);
      std::printf("%s\n", platform::Cp932ToUtf8(line).c_str());
      ++shown;
    }
  }
  // Also reached when the module holds no motion of that name, and when the wrapper's own scope
  // nodes were the only entries. The exit code is still 0, since the compilation did not fail.
  if (shown == 0) std::printf("(no entries)\n");
  return 0;
}

// Constructing this object at static initialization hands Run to the command list; nothing else in
// this namespace refers to Run.
const DevCommandRegistrar kRegistrar({"entries", "compile one statement and print the entries it becomes", kUsage,
                                      Run});

}  // namespace
