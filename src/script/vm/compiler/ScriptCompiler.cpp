// The compiler object: its look-ups, the file and directive layer, the top
// level of a file and the run-time compilation of deferred commands.

#include "script/vm/compiler/ScriptCompiler.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/String.h"
#include "core/TokenStream.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/CompilerErrors.h"
#include "script/vm/compiler/ScratchUnit.h"

namespace {

// Does not return, which callers rely on: CheckCalls, for one, uses a pointer straight after the
// test that reports it as null. Each call passes a number of its own, so a report can be traced to
// the check that made it.
[[noreturn]] void Syntax(int line) { ReportCompilerSyntaxError(kSourceCompilerFiles, line); }

// The name a run-time fault gives a script file: relative to the game
// folder, as the main script is named, in the case it was written in. An
// included file's path is made absolute by the including file's folder;
// a file outside the game folder keeps its name as given.
std::string SourceNameOf(const Path& file) {
  const std::string& absolute = file.String();
  std::string base = GetBaseDirectory();
  // The prefix test compares characters, so the base needs one kind of slash and both sides one
  // case. Only copies are changed; the name returned is cut from the path as written.
  SlashesToBackward(base);
  std::string lower = absolute;
  ToLowerSjis(lower);
  ToLowerSjis(base);
  if (!base.empty() && lower.size() > base.size() && lower.compare(0, base.size(), base) == 0) {
    return absolute.substr(base.size());
  }
  return file.Text();
}

const OperatorTable& DefaultSymbols() {
  // Static, so that the reference handed out stays valid after the call.
  static OperatorTable table;
  table.RegisterDefaults();
  return table;
}

// Compiles a deferred command with its arguments evaluated on the host and
// hands every entry it produced to the host.
void RunDeferredCommand(ScriptHost& host, const DeferredCommandNode& node) {
  // Declared outside the inner braces because the entries are run from it after the compiler is
  // gone.
  ScriptFunction block;
  CommandValue value;
  node.Args().EvaluateInto(value, host);
  {
    // A host that does not implement one of these interfaces gives null, which the compiler's
    // look-ups take as having no owner to ask.
    ScriptContext* context = dynamic_cast<ScriptContext*>(&host);
    ScriptNameResolver* names = dynamic_cast<ScriptNameResolver*>(&host);
    std::unique_ptr<ScriptCompiler> compiler(ScriptCompiler::MakeForDeferred(node, context, names));
    compiler->RunCommand(value, node.Context(), block);
  }
  for (int i = 0; i < block.EntryCount(); ++i) {
    ProgramEntry* entry = block.EntryAt(i);
    host.Execute(entry->TargetRef(), entry->GetInstruction());
  }
}

// Keeps the include stack in step with CompileFile, also when a report
// leaves it.
class IncludeGuard {
 public:
  // The guards are locals of nested calls, so they end in reverse order and pop_back removes the
  // key this one pushed.
  IncludeGuard(std::vector<std::string>& stack, const std::string& key) : stack_(stack) { stack_.push_back(key); }
  ~IncludeGuard() { stack_.pop_back(); }
  IncludeGuard(const IncludeGuard&) = delete;
  IncludeGuard& operator=(const IncludeGuard&) = delete;

 private:
  std::vector<std::string>& stack_;
};

}  // namespace

ScriptCompiler::ScriptCompiler(ScriptContext* ownerContext, ScriptNameResolver* ownerNames, int ownerMode)
    : ownerMode_(ownerMode), ownerContext_(ownerContext), ownerNames_(ownerNames) {
  // Lets a deferred command node reach the compiler while the program runs; the same function is
  // passed at each construction.
  SetDeferredCommandRunner(&RunDeferredCommand);
}

ScriptCompiler::~ScriptCompiler() { ScratchUnit::ReleaseKept(); }

// ---- Look-ups ----------------------------------------------------------------

Variable* ScriptCompiler::FindVariable(const NameRef& name) {
  // The first match wins, from the innermost scope outwards: compile-time variables, the current
  // class, the current struct, the globals, then the owner. A local therefore hides a global of
  // the same name.
  if (Variable* v = variables_.Find(std::string(name.Text()))) return v;
  if (currentClass_ != nullptr) {
    if (Variable* v = currentClass_->Variables().Find(name)) return v;
  }
  if (currentStruct_ != nullptr) {
    if (Variable* v = currentStruct_->Variables().Find(name)) return v;
  }
  if (module_ != nullptr) {
    if (Variable* v = module_->Globals().Variables().Find(name)) return v;
  }
  return FindOuterVariable(name);
}

Variable* ScriptCompiler::FindOuterVariable(const NameRef& name) {
  return ownerContext_ != nullptr ? ownerContext_->FindOuterVariable(name) : nullptr;
}

StructDefinition* ScriptCompiler::FindStruct(NameRef name) {
  return module_ != nullptr ? module_->FindStruct(name) : nullptr;
}

// Searches only the program being compiled. The owner's functions are not ScriptFunction objects
// to return, so HasFunction and CheckFunction ask the owner themselves when this gives null.
ScriptFunction* ScriptCompiler::FindScopeFunction(NameRef name) {
  if (currentClass_ != nullptr) {
    if (ScriptFunction* f = currentClass_->FindFunction(name)) return f;
  }
  if (currentStruct_ != nullptr) {
    if (ScriptFunction* f = currentStruct_->FindFunction(name)) return f;
  }
  if (module_ != nullptr) return module_->Globals().FindFunction(name);
  return nullptr;
}

bool ScriptCompiler::HasFunction(NameRef name) {
  if (FindScopeFunction(name) != nullptr) return true;
  return ownerNames_ != nullptr && ownerNames_->HasFunction(name);
}

TypeSpec& ScriptCompiler::CheckFunction(TypeSpec& result, const std::string& name,
                                        const std::vector<TypeSpec>& argTypes) {
  // A function of the program comes before one of the owner with the same name. If neither is
  // there to ask, the result is a default TypeSpec and nothing is reported here.
  if (ScriptFunction* f = FindScopeFunction(name)) {
    result = f->CheckArguments(argTypes);
    return result;
  }
  if (ownerNames_ != nullptr) return ownerNames_->CheckFunction(result, name, argTypes);
  result = TypeSpec();
  return result;
}

bool ScriptCompiler::HasSideEffect(const std::string& name, bool& out) {
  // Only the owner is asked; the program's own functions are not looked up here.
  if (ownerNames_ != nullptr) return ownerNames_->HasSideEffect(name, out);
  out = false;
  return false;
}

Variant& ScriptCompiler::CallFunction(Variant& result, const CallRecord& call) {
  // Functions of the program being compiled are not run from here: the call goes to the owner, or
  // gives a default Variant without one.
  if (ownerNames_ != nullptr) return ownerNames_->CallFunction(result, call);
  result = Variant();
  return result;
}

Variant& ScriptCompiler::CallMethod(Variant& result, VariableTable*, NameRef , const CallRecord&) {
  // Methods are not run during compilation; the instance, the class and the arguments are ignored.
  result = Variant();
  return result;
}

// ---- Files ---------------------------------------------------------------------

void ScriptCompiler::Compile(const Path& file, ProgramModule* module, bool statementMarkers) {
  BeginCompilation(file, module, statementMarkers);
  // BeginCompilation has already set both folders from this file, so it is compiled without
  // switching folders again.
  CompileFile(file, module, false);
  // Declared defaults last for one compilation; BeginCompilation does not remove them, so this
  // must happen at the end.
  baseInstructions_.clear();
}

void ScriptCompiler::CompileSource(const std::string& source, const Path& file, ProgramModule* module,
                                   bool statementMarkers) {
  BeginCompilation(file, module, statementMarkers);
  // Puts the source's own file on the stack, so that an include leading back to it is refused. It
  // also gives included files a depth of at least two, which leaves the call check to this method.
  IncludeGuard guard(includeStack_, file.LowerString());
  FreeFormScanner scanner(source, true);
  scanner.SetOperatorTable(DefaultSymbols());
  try {
    ParseTopLevel(scanner, module);
    CheckCalls();
  } catch (CException&) {
    ReportCompilerScriptError(kSourceCompilerFiles, 151);
  }
  baseInstructions_.clear();
}

void ScriptCompiler::BeginCompilation(const Path& file, ProgramModule* module, bool statementMarkers) {
  // An empty path is the caller's mistake and not the script's, hence the internal error.
  if (file.Empty()) ReportCompilerInternalError(kSourceCompilerFiles, 157);
  scriptPath_ = file;
  statementMarkers_ = statementMarkers;
  scriptFolder_ = file.GetDirectory() + "\\";
  baseFolder_ = scriptFolder_;
  module_ = module;
  currentClass_ = nullptr;
  currentStruct_ = nullptr;
  mode_ = kModeTopLevel;
  versionSeen_ = false;
  loopDepth_ = 0;
  version_ = 100;
  variables_.Clear();
  labelNames_.clear();
  // An earlier compilation that a report cut short may have left entries behind. Those in
  // callChecks_ point to classes of the earlier module and must not be checked against this one.
  includeStack_.clear();
  callChecks_.clear();
  returnType_ = TypeSpec();
}

void ScriptCompiler::CompileFile(const Path& file, ProgramModule* module, bool ownFolder) {
  // A file that is already being compiled would include itself without end.
  const std::string key = file.LowerString();
  for (const std::string& open : includeStack_) {
    // Only files still open are refused. A file that has been finished is off the stack, so
    // including it twice in a row compiles it twice, while A including B including A ends here.
    if (open == key) Syntax(180);
  }
  // Tested before the push, and the outermost file counts: with 63 files open one more is
  // accepted, with 64 it is refused.
  if (static_cast<int>(includeStack_.size()) >= kMaxIncludeDepth) Syntax(182);
  IncludeGuard guard(includeStack_, key);
  const ErrorFileScope reading(file);
  const SourceFileScope place(SourceNameOf(file));

  const std::string keptScriptFolder = scriptFolder_;
  const std::string keptBaseFolder = baseFolder_;
  // With ownFolder the file sees its own folder and the includer's folders come back at the end.
  // Without it the file shares the includer's folders, so a "base_path" inside it stays in force
  // after it ends.
  if (ownFolder) {
    scriptFolder_ = file.GetDirectory() + "\\";
    baseFolder_ = scriptFolder_;
  }

  // Declared before the scanner and so destroyed after it: the scanner is given a pointer to the
  // bytes this object holds.
  File source;
  TokenStream tokens;
  std::unique_ptr<FreeFormScanner> text;
  TextScanner* scanner = nullptr;
  // The source text is preferred; the token set is looked for only when the source is not in the
  // packs.
  if (PackEntryExists(file)) {
    const int32_t result = source.OpenRead(file, false);
    if (result != 0) ShowLoadErrorAndExit(kSourceCompilerFiles, 198, static_cast<uint32_t>(result));
    text = std::make_unique<FreeFormScanner>(reinterpret_cast<const char*>(source.GetData()),
                                             static_cast<int32_t>(source.GetSize()), true);
    text->SetOperatorTable(DefaultSymbols());
    scanner = text.get();
  } else {
    // The twin lies in the same folder under the same stem, so "main.txt" is looked for as
    // "main.tkn".
    const Path twin(file.GetDirectory() + "/" + StemOf(file.Text()) + ".tkn");
    const int32_t check = PackEntryCheck(twin);
    if (check != 0) ShowLoadErrorAndExit(kSourceCompilerFiles, 206, static_cast<uint32_t>(check));
    int32_t loaded = 0;
    try {
      loaded = tokens.LoadTokenSet(twin);
    } catch (CException_IO&) {
      // A token set that ends inside its records is as unreadable as a bad one.
      loaded = TokenStream::kBadRecord;
    }
    if (loaded != 0) ShowLoadErrorAndExit(kSourceCompilerFiles, 214, static_cast<uint32_t>(loaded));
    scanner = &tokens;
  }

  try {
    ParseTopLevel(*scanner, module);
    // A call may name a unit defined later or in another file, so the check waits until the
    // outermost file has been read to its end.
    if (includeStack_.size() == 1) CheckCalls();
  } catch (CException&) {
    ReportCompilerScriptError(kSourceCompilerFiles, 222);
  }
  if (ownFolder) {
    scriptFolder_ = keptScriptFolder;
    baseFolder_ = keptBaseFolder;
  }
}

void ScriptCompiler::ParseTopLevel(TextScanner& scanner, ProgramModule* module) {
  ScriptClass& globals = module->Globals();
  for (;;) {
    std::string word;
    const int kind = scanner.ReadToken(word);
    if (kind == kScanEnd) return;
    // The clean end was handled above, so what is left here is a token cut short or not readable.
    if (IsTokenEndOrError(kind)) Syntax(236);
    if (kind == kTokenSymbol) {
      if (word != "#") Syntax(238);
      ParseDirective(scanner, module);
      continue;
    }
    if (kind != kTokenIdentifier) Syntax(242);
    if (word == "motion" || word == "unpass") {
      if (word == "unpass") {
        std::string next;
        // Read into a second string, since word must still say "unpass" when the mode is chosen
        // below.
        if (scanner.ReadToken(next) != kTokenIdentifier || next != "motion") Syntax(246);
      }
      // The mode tells the code of the unit which commands it accepts and AddCallCheck where to
      // look for a called unit. It is put back so that the next definition starts from the
      // top-level mode.
      const int kept = mode_;
      mode_ = word == "motion" ? kModeMotion : kModeUnpass;
      CompileNamedUnit(scanner, globals);
      mode_ = kept;
    } else if (word == "class") {
      ParseClass(scanner, module);
    } else if (word == "struct") {
      ParseStruct(scanner, module);
    } else if (word == "function") {
      ParseFunction(scanner, globals);
    } else {
      // Any other word has to be a type that opens a global variable, as in "int a = 1;". The word
      // is already read, so ParseType is told not to read it again; a word that is no type ends in
      // the syntax error below.
      TypeSpec type;
      ParseType(type, scanner, word, false);
      if (type.Kind() == TypeKind::None) Syntax(261);
      ParseMemberDeclaration(scanner, globals.Variables(), type);
    }
  }
}

void ScriptCompiler::ParseDirective(TextScanner& scanner, ProgramModule* module) {
  std::string name;
  if (scanner.ReadIdentifier(name) != kScanOk) Syntax(269);
  if (name == "include" || name == "embed" || name == "local_include") {
    Path path;
    ParseScriptPath(scanner, path);
    // Only "include" keeps the includer's folders; "embed" and "local_include" both give the file
    // its own.
    CompileFile(path, module, name != "include");
  } else if (name == "base_path") {
    std::string text;
    if (scanner.ReadString(text) != kScanOk) Syntax(276);
    // Joined to the script's folder and not to the present base, so a second "base_path" replaces
    // the first instead of going deeper.
    baseFolder_ = CombinePath(scriptFolder_, text);
  } else if (name == "version") {
    // The flag is reset by BeginCompilation and not per file, so the main file and all its
    // includes may hold one "version" between them.
    if (versionSeen_) Syntax(279);
    versionSeen_ = true;
    std::string digits;
    if (scanner.ReadInteger(digits) != kScanOk) Syntax(282);
    // A number written with a leading zero (or too large for the counter)
    // would leave the version undefined.
    uint32_t number = 0;
    // A single "0" passes the first test, "010" does not. The last test keeps the number within an
    // int: 2147483647 is accepted, 2147483648 refused.
    if ((digits.size() > 1 && digits[0] == '0') || !ParseUnsignedLoose(digits, number) || number > 0x7FFFFFFFu) {
      Syntax(287);
    }
    version_ = static_cast<int>(number);
    if (module_ != nullptr) module_->SetVersion(version_);
  } else if (name == "base_instruction") {
    ParseBaseInstruction(scanner);
  } else {
    // "define", "undef" and every other name.
    Syntax(295);
  }
}

void ScriptCompiler::ParseBaseInstruction(TextScanner& scanner) {
  std::string command;
  if (scanner.ReadIdentifier(command) != kScanOk) Syntax(301);
  auto parsed = std::make_unique<CallArgs>();
  ParseArgumentList(scanner, command, *parsed);
  // The first declaration for a command is stored as it is; a later one is merged into it, so
  // defaults add up across the files of one compilation.
  auto it = baseInstructions_.find(command);
  if (it == baseInstructions_.end()) {
    baseInstructions_[command] = std::move(parsed);
    return;
  }
  // Merge in the new list's order: a name already present takes the new
  // expression in its place; a new name goes to the end.
  CallArgs& stored = *it->second;
  // The expressions are copied out because ClearArgs empties the stored list before it is filled
  // again. Stored "time=100, alpha=50" with a new "alpha=80, x=3" becomes "time=100, alpha=80,
  // x=3".
  std::vector<std::pair<std::string, Expression>> items;
  for (int i = 0; i < stored.ParamCount(); ++i) {
    items.emplace_back(stored.ParamAt(i)->Name(), *stored.ParamAt(i)->Expression());
  }
  for (int j = 0; j < parsed->ParamCount(); ++j) {
    const NamedArg* arg = parsed->ParamAt(j);
    bool replaced = false;
    for (auto& item : items) {
      if (item.first == arg->Name()) {
        item.second = *arg->Expression();
        replaced = true;
        break;
      }
    }
    if (!replaced) items.emplace_back(arg->Name(), *arg->Expression());
  }
  stored.ClearArgs();
  for (const auto& item : items) stored.AddArg(item.first, item.second);
}

void ScriptCompiler::AddCallCheck(const CallArgs& call) {
  // A method calls units of its own class, other code those of the globals. A command compiled at
  // run time has no module, so its scope is null and nothing is recorded.
  ScriptClass* scope = mode_ == kModeMethod ? currentClass_ : (module_ != nullptr ? &module_->Globals() : nullptr);
  if (scope == nullptr) return;
  CallCheck check{scope, call.Name(), {}};
  for (int i = 0; i < call.ParamCount(); ++i) {
    const NamedArg* arg = call.ParamAt(i);
    // The name and the type are all the later check needs, so the call's arguments need not be
    // kept until then. The scope is kept as a bare pointer, so the module has to live until
    // CheckCalls has run.
    check.arguments.emplace_back(arg->Name(), arg->Expression()->type);
  }
  callChecks_.push_back(std::move(check));
}

void ScriptCompiler::CheckCalls() {
  for (const CallCheck& check : callChecks_) {
    // Methods are found through FindMotion too, so one look-up serves both kinds of scope.
    const ScriptFunction* unit = check.scope->FindMotion(check.unit);
    if (unit == nullptr) Syntax(346);
    // Only the arguments written in the call are checked; a parameter the call leaves out is not
    // reported.
    for (const auto& [name, type] : check.arguments) {
      const ScriptParameter* parameter = nullptr;
      for (const ScriptParameter& p : unit->Parameters()) {
        if (p.Name() == name) {
          parameter = &p;
          break;
        }
      }
      if (parameter == nullptr || !IsAssignableType(parameter->Type(), type)) Syntax(355);
    }
  }
  callChecks_.clear();
}

void ScriptCompiler::RunCommand(const CommandValue& call, const CommandContext& context, ScriptFunction& block) {
  // The folders are those saved where the command was written, so its relative paths mean the same
  // at run time as they did there.
  scriptPath_ = context.scriptPath;
  scriptFolder_ = context.scriptFolder;
  baseFolder_ = context.baseFolder;
  // Without a module, class or struct, names not found among the compile-time variables are looked
  // up in the owner, which is the running host.
  module_ = nullptr;
  currentClass_ = nullptr;
  currentStruct_ = nullptr;
  version_ = 100;
  try {
    // The values were evaluated by RunDeferredCommand beforehand, so the command is compiled from
    // finished values and not from the script's expressions.
    const CallArgs args(call);
    // The dispatcher is virtual, so a derived compiler chosen by the node brings its own commands
    // here.
    DispatchMotionCommand(args, block);
  } catch (const CException_ScriptDataFault&) {
    // The script's own fault, its "Script Error" box shown: not the
    // compiler's.
    throw;
  } catch (CException&) {
    ReportCompilerInternalError(kSourceCompilerFiles, 373);
  }
}
