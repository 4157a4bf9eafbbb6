// sorvane-dev scenario: compiles a scenario file the way the scenario
// message object does and prints the boxes it showed and, with --dump, the
// entries of its unit "Main" and its labels; or, with --adventure-sub, an
// object-script file through the adventure sub-script's compiler.

#include <cstdio>
#include <string>
#include <vector>

#include "commands/CommandHandlers.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/SystemTables.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "scenario/GameScenarioDefinitions.h"
#include "scenario/ScenarioDump.h"
#include "scenario/ScenarioParseContext.h"
#include "scenario/commands/AdventureSubCompiler.h"
#include "script/values/ExpressionEval.h"
#include "script/vm/ProgramModule.h"
#include "sound/SoundSettings.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

// Checks that a scenario or an adventure sub-script compiles, and can list what it compiled to.
// Run prepares the script through ScriptSetup and installs the command handlers, then splits. The
// sub-script route compiles straight into a ProgramModule and returns; the scenario route first
// loads the object definitions and system tables that exist, then compiles with them as lookups.
// On both routes the compiler signals failure by an exception, the recorded boxes are printed
// whatever the outcome, and a dump follows only after success.
const char kUsage[] =
    "usage: sorvane-dev scenario [--base <folder>] <file> [--dump] [--no-sound]\n"
    "       sorvane-dev scenario [--base <folder>] --adventure-sub <script> [--dump]\n"
    "\n"
    "Compiles the scenario <file> (a path relative to the base folder, default the\n"
    "current folder, e.g. SVScript/SC/Main.txt, or an absolute path) as the\n"
    "scenario message object does: the file and every file it includes are read\n"
    "from the packs of their folders. When the file is not packed but exists as a\n"
    "loose file, the loose files of its folder are first packed into a temporary\n"
    "pack that stands in for that folder's pack (only that folder). A file outside\n"
    "the base folder is an error with --base; without it, the file's own folder is\n"
    "the base.\n"
    "\n"
    "  --dump       print the compiled program\n"
    "  --no-sound   compile as a game without usable sound does: the sound\n"
    "               commands are checked but add no entries\n"
    "  --adventure-sub <script>\n"
    "               compile the object-script file <script> (named as <file> is)\n"
    "               with the adventure sub-script's compiler (its commands\n"
    "               LogBorder and WaitVoice, statement markers on); --dump\n"
    "               prints every unit as \"unit <scope>.<name>\" (\"<name>()\" for\n"
    "               functions; scope \"global\" or the class) followed by its\n"
    "               entries in the form below\n"
    "\n"
    "Every box the compilation showed is printed first, one line each, as\n"
    "\"caption|text\" with the text's line ends written as \\n (the text holds its\n"
    "\"Code: KX05-1.0-<file>-<line>\" line).\n"
    "\n"
    "The dump has one line per entry of the unit \"Main\":\n"
    "  <position> <category> <class id> <class name> [@\"<target>\"] <field>=<value>...\n"
    "Scenario nodes (category 33, and 32 for the adventure sub-script's own) show\n"
    "their class id in hexadecimal; fields are\n"
    "in script text form (strings quoted, RGBA(...) colours, 50.0% percents); an\n"
    "insert shows its prototype decor. Then one line per label:\n"
    "  label <name> <position>\n"
    "\n"
    "The characters, object definitions and table entries (music, sounds,\n"
    "episodes, message backs, faces) the commands look up come\n"
    "from the base folder's \"SVSystem/Object.txt\" and system tables\n"
    "(\"SVSystem/Data.txt\", \"Char.txt\" and the rest, all of them), read from\n"
    "their pack when it holds them; without them no character or definition is\n"
    "known. A table that fails to load is reported with its boxes (exit 1).\n"
    "\n"
    "Exit code: 0 compiled, 1 the compilation failed, 2 usage error.\n";

int Run(const std::vector<std::string>& args) {
  std::string baseFolder = ".";
  bool baseGiven = false;
  std::string file;
  bool dump = false;
  bool noSound = false;
  bool adventureSub = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--base" && i + 1 < args.size()) {
      baseFolder = args[++i];
      baseGiven = true;
    } else if (a == "--dump") {
      dump = true;
    } else if (a == "--no-sound") {
      noSound = true;
    } else if (a == "--adventure-sub" && i + 1 < args.size() && file.empty()) {
      file = args[++i];
      adventureSub = true;
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  // The sub-script route never looks at the sound setting, so --no-sound together with it is
  // refused instead of being ignored.
  if (file.empty() || (adventureSub && noSound)) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  platform::SetHeadless(true);
  // Cleared before the preparation, so the boxes printed later belong to this call alone.
  platform::ClearRecordedBoxes();
  ScriptSetup setup;
  std::string error;
  if (!setup.Prepare(baseFolder, baseGiven, file, error)) {
    std::fprintf(stderr, "sorvane-dev scenario: %s\n", error.c_str());
    return 1;
  }

  // Both compilers below run after the handlers are in place.
  InstallAllCommandHandlers();
  if (adventureSub) {
    ProgramModule module;
    bool failed = false;
    try {
      AdventureSubCompiler compiler(nullptr, nullptr);
      compiler.Compile(Path(setup.Script()), &module, true);
    } catch (CException&) {
      failed = true;
    }
    // The boxes are printed before the failure check, so those shown by a compilation that
    // succeeded appear too.
    for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
    if (failed) return 1;
    if (dump) std::printf("%s", platform::Cp932ToUtf8(DumpScriptProgramUnits(module)).c_str());
    return 0;
  }

  // The game's tables, when its folder has them.
  ObjectDefinitions objects;
  SystemTables systemTables;
  // Gallery conditions, and the expressions of "if" and "operate", compile
  // against the share and play variables, as on the adventure screen.
  SimpleScriptContext variables;
  // The receiver is built on the same variables object that the tables and the scenario's
  // expressions use, so all three share one set of variables.
  TableVariables receiver(variables);
  bool haveObjects = false, haveTables = false;
  try {
    // A missing file is not an error: its flag stays false and a null pointer is handed on in its
    // place.
    if (PackEntryExists(Path("SVSystem\\Object.txt"))) {
      objects.Load(Path("SVSystem\\Object.txt"));
      haveObjects = true;
    }
    if (PackEntryExists(Path("SVSystem\\Data.txt"))) {
      // The object definitions are loaded first because the system tables take them as an
      // argument, or null when there are none.
      systemTables.Load(&variables, nullptr, haveObjects ? &objects : nullptr, &receiver, nullptr);
      haveTables = true;
    }
  } catch (CException&) {
    std::printf("the tables of %s did not load:\n", setup.NativeBase().c_str());
    for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
    return 1;
  }
  GameScenarioDefinitions tables(haveTables ? &systemTables : nullptr, haveObjects ? &objects : nullptr);

  ProgramModule module;
  bool failed = false;
  // SoundAvailable is a setting outside this function. The old value is kept and put back after
  // the handler, so it is restored whether the compilation succeeds or throws a CException.
  const bool soundWas = SoundAvailable;
  SoundAvailable = !noSound;
  try {
    ScenarioParseContext context;
    // The context gets a pointer to the definitions, which therefore have to outlive it; they are
    // declared outside the try block.
    context.SetDefinitions(&tables);
    // Without the system tables no expression scope is set, although the variables object exists.
    if (haveTables) context.SetExpressionScope(&variables);
    context.Compile(Path(setup.Script()), &module, nullptr, true);
  } catch (CException&) {
    failed = true;
  }
  SoundAvailable = soundWas;
  for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
  if (failed) return 1;
  // The dump text is in CP932, like the script's own strings, and is converted as a whole for the
  // terminal.
  if (dump) std::printf("%s", platform::Cp932ToUtf8(DumpScenarioProgram(module)).c_str());
  return 0;
}

const DevCommandRegistrar kRegistrar({"scenario", "compile a scenario file (boxes, --dump)", kUsage, Run});

}  // namespace
