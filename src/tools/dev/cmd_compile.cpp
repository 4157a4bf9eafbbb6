// sorvane-dev compile: compiles a script the way a screen's script cache
// does (its source from its folder's pack, else the ".tkn" twin there) and
// prints the boxes the compilation showed and, with --dump, the program.

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/Error.h"
#include "commands/CommandHandlers.h"
#include "gamedata/base/ScreenFunctions.h"
#include "gamedata/base/SystemFunctions.h"
#include "scenario/commands/AdventureSubCompiler.h"
#include "decors/DecorCreateCommands.h"
#include "text/TextCommands.h"
#include "render3d/Commands3D.h"
#include "core/Path.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "script/values/NativeFunction.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ProgramDump.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "tools/dev/DevCommand.h"
#include "tools/dev/ScriptSetup.h"

namespace {

const char kUsage[] =
    "usage: sorvane-dev compile [--base <folder>] [--owner-mode N] [--markers] <script> [--dump]\n"
    "                           [--names [--adventure-sub] [--function <name>]...]\n"
    "\n"
    "Compiles <script> (a path relative to the base folder, default the current\n"
    "folder, e.g. SVGeneral/Script/Title.txt, or an absolute path) as a screen's\n"
    "script cache does: the source from the pack of its folder\n"
    "(SVGeneral/Script.dat), else its pre-tokenised twin (Title.tkn) from that\n"
    "pack. When neither is packed but the script exists as a loose file, the loose\n"
    "files of its folder are first packed into a temporary pack that stands in for\n"
    "that folder's pack (only that folder: includes, embeds and far calls into\n"
    "other folders are read from their own packs in the base folder). A script\n"
    "outside the base folder is an error with --base; without it, the script's\n"
    "own folder is the base.\n"
    "\n"
    "  --owner-mode N   the owner mode (default 500, a screen; below 500 the blend\n"
    "                   names Dodge, Burn and Difference read as their \"5\" forms)\n"
    "  --markers        emit statement markers in motion bodies\n"
    "  --dump           print the compiled program\n"
    "  --names          compile as a game screen's script does (the game's and\n"
    "                   the screens' functions are known) and list what the\n"
    "                   program holds, one line each, sorted within each kind:\n"
    "                     block <name>     a block (a motion of the script)\n"
    "                     class <name>     a class\n"
    "                     method <class>.<name>  a method of a class (the\n"
    "                                      orders its decors answer)\n"
    "                     function <name>  a function of the host it calls\n"
    "  --adventure-sub  with --names: compile with the adventure layer's compiler\n"
    "                   (LogBorder and WaitVoice known), as AdventureSub.txt is\n"
    "  --function <name>  with --names: one more host function, taking nothing\n"
    "                   and answering a bool (a screen's own, like the gallery's\n"
    "                   IsMusicPlay); may be repeated\n"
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
    "  30024(Sub)              call of a unit of the same script\n"
    "  30025(\"Script\\Other.txt\",Go)  far call: the script (below the base\n"
    "                          folder when it lies there) and its unit\n"
    "  30021(Move)             command compiled at run time\n"
    "  30011(1:3,2:6,default:9)  switch: each case's value and offset, then the\n"
    "                          default offset\n"
    "  30010(0,3,4)            select: the offset of each choice\n"
    "  30007(-1) 30007(?)      key wait: its limit, ? when evaluated at run time\n"
    "  30004                   any other instruction: its bare id\n"
    "  \"path\"->40001           an entry acting on the decors at path\n"
    "\n"
    "Exit code: 0 compiled, 1 the compilation failed, 2 usage error.\n";

// The functions a game screen's script may call (the game's, then every
// screen's, then the extra names given on the command line), remembering
// each one the compiler asked for.
class ListingNames : public ScriptNameResolver {
 public:
  // Fills the screens' registry up front, because the lookups below read it as soon as the
  // compiler asks for a name.
  explicit ListingNames(std::set<std::string> extra) : extra_(std::move(extra)) { FillScreenFunctionRegistry(); }
  const std::set<std::string>& Used() const { return used_; }

  bool HasFunction(NameRef name) override {
    // Looks in the same places as CheckFunction but records nothing: asking whether a name exists
    // does not yet make it a function the script calls.
    return extra_.count(name.Text()) != 0 || SystemFunctionRegistry().Has(name) || ScreenFunctionRegistry().Has(name);
  }
  TypeSpec& CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes) override {
    if (extra_.count(name) != 0) {
      // The extra names are known only as functions without arguments, so a call with some is
      // refused as an operation error. This comes before the insert, which keeps the refused call
      // out of the list.
      if (!argTypes.empty()) throw CException_Operate();
      used_.insert(name);
      result = TypeSpec(TypeKind::Bool);
      return result;
    }
    // The game's functions are tried before the screens', so a name held by both is checked by the
    // game's entry. The name is recorded first, and then the map's own check decides on the
    // arguments and the result type.
    for (FunctionMap* map : {&SystemFunctionRegistry(), &ScreenFunctionRegistry()}) {
      if (map->Has(name)) {
        used_.insert(name);
        return map->Check(result, name, argTypes, nullptr);
      }
    }
    // A name found nowhere gives a default type and is not recorded.
    result = TypeSpec();
    return result;
  }
  bool HasSideEffect(const std::string& name, bool& out) override {
    if (extra_.count(name) != 0) {
      // The return value says that the name is known, and "out" carries the answer itself. The
      // extra names count as free of side effects.
      out = false;
      return true;
    }
    // The second registry is asked only when the first does not know the name, the same order as
    // in CheckFunction.
    return SystemFunctionRegistry().HasSideEffect(name, out) || ScreenFunctionRegistry().HasSideEffect(name, out);
  }
  // Nothing runs here: the program is only compiled.
  Variant& CallFunction(Variant& result, const CallRecord&) override { return result; }
  // Hands back the caller's result untouched, as CallFunction does.
  Variant& CallMethod(Variant& result, VariableTable*, NameRef , const CallRecord&) override {
    return result;
  }

 private:
  std::set<std::string> extra_;
  // A set, so a function called in ten places is listed once, and the list comes out sorted by the
  // bytes of the names.
  std::set<std::string> used_;
};

void PrintNames(const ProgramModule& module, const ListingNames& names) {
  for (const auto& [name, unit] : module.Globals().Motions()) std::printf("block %s\n", platform::Cp932ToUtf8(name).c_str());
  // The classes are walked twice, here and for their methods, so that all class lines come before
  // the first method line.
  for (const auto& [name, scope] : module.Classes()) std::printf("class %s\n", platform::Cp932ToUtf8(name).c_str());
  for (const auto& [name, scope] : module.Classes())
    for (const auto& [method, unit] : scope->Motions())
      std::printf("method %s.%s\n", platform::Cp932ToUtf8(name).c_str(), platform::Cp932ToUtf8(method).c_str());
  for (const std::string& name : names.Used()) std::printf("function %s\n", platform::Cp932ToUtf8(name).c_str());
}

int Run(const std::vector<std::string>& args) {
  std::string baseFolder = ".";
  bool baseGiven = false;
  std::string script;
  int ownerMode = 500;
  bool markers = false;
  bool dump = false;
  bool listNames = false;
  bool adventureSub = false;
  std::set<std::string> extraFunctions;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that lacks its value fails this test, and the similar ones below, and ends in the
    // usage text with exit code 2.
    if (a == "--base" && i + 1 < args.size()) {
      baseFolder = args[++i];
      baseGiven = true;
    } else if (a == "--owner-mode" && i + 1 < args.size()) {
      char* end = nullptr;
      ownerMode = static_cast<int>(std::strtol(args[++i].c_str(), &end, 10));
      // The number has to fill the whole argument, so "500x" is refused and not read as 500.
      if (end == nullptr || *end != '\0') {
        std::fprintf(stderr, "sorvane-dev compile: --owner-mode needs a number\n");
        return 2;
      }
    } else if (a == "--markers") {
      markers = true;
    } else if (a == "--dump") {
      dump = true;
    } else if (a == "--names") {
      listNames = true;
    } else if (a == "--adventure-sub") {
      adventureSub = true;
    } else if (a == "--function" && i + 1 < args.size()) {
      extraFunctions.insert(args[++i]);
    } else if (!a.empty() && a[0] != '-' && script.empty()) {
      // Only the first plain word becomes the script. A second one finds the name already set and
      // falls through to the usage text, as does an empty argument.
      script = a;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  // --adventure-sub and --function make sense only with --names, since without it the compiler
  // gets no resolver. They are refused rather than silently ignored.
  if (script.empty() || ((adventureSub || !extraFunctions.empty()) && !listNames)) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  platform::SetHeadless(true);
  // Cleared before the preparation, so that the list printed later holds the boxes of this run
  // only.
  platform::ClearRecordedBoxes();
  // Has to come before the compilation, which looks up the script's commands among these handlers.
  InstallAllCommandHandlers();
  ScriptSetup setup;
  std::string error;
  if (!setup.Prepare(baseFolder, baseGiven, script, error)) {
    std::fprintf(stderr, "sorvane-dev compile: %s\n", error.c_str());
    return 1;
  }

  // Declared outside the try block because the names and the dump are read from it afterwards.
  ProgramModule module;
  // Built on every run, but handed to the plain compiler only with --names. It must outlive the
  // compiler, which gets its address.
  ListingNames names(extraFunctions);
  bool failed = false;
  try {
    if (adventureSub) {
      // This compiler is given the resolver but no owner mode, so --owner-mode has no effect
      // together with --adventure-sub.
      AdventureSubCompiler compiler(nullptr, &names);
      compiler.Compile(Path(setup.Script()), &module, markers);
    } else {
      // Without --names the resolver is null, and the game's and the screens' functions are not
      // offered to the script.
      ScriptCompiler compiler(nullptr, listNames ? &names : nullptr, ownerMode);
      compiler.Compile(Path(setup.Script()), &module, markers);
    }
  } catch (CException&) {
    // Only noted here, so that the boxes, which usually tell the reason, are printed before the
    // run ends.
    failed = true;
  }
  for (const std::string& box : platform::RecordedBoxes()) std::printf("%s\n", BoxLine(box).c_str());
  // Only an exception makes the exit code 1; a compilation that showed boxes but ran to its end
  // goes on. After a failure the program may be incomplete, so neither names nor dump are printed.
  if (failed) return 1;
  if (listNames) PrintNames(module, names);
  // Independent of --names: with both options the list of names comes first and the dump follows
  // it.
  if (dump) {
    std::printf("version %d\n", static_cast<int>(module.Version()));
    // The dump is converted as one text and passed through "%s", so that percent signs taken from
    // the script are not read as format codes.
    std::printf("%s", platform::Cp932ToUtf8(DumpProgramModule(module)).c_str());
  }
  return 0;
}

const DevCommandRegistrar kRegistrar({"compile", "compile a script into a program (boxes, --dump)", kUsage, Run});

}  // namespace
