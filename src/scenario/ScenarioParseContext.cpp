/*
 * Compiles scenario text into the function "Main" of a program module. Begin resets the state of
 * one compile and sets up a new "Main"; the text, read from a file or given in memory, then runs
 * through CompileLines, which picks a reader by the first character of each line. Command lines go
 * through the command tables to handlers that receive this context and append to the function. An
 * include compiles into the same function at the point where it stands, sharing the page counter
 * and base paths, so a path directive inside it stays in force after it ends.
 */
#include "scenario/ScenarioParseContext.h"

#include "core/CrlfScanner.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/OperatorTable.h"
#include "scenario/ScenarioCommandTables.h"
#include "scenario/ScenarioDefinitions.h"
#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParameters.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"

const char kAdventureSubScript[] = "SVGeneral/Script/AdventureSub.txt";
const char kTalkEffectScript[] = "SVSystem/TalkEffect.txt";

namespace {

using namespace compiler_line;

// Being noreturn lets callers leave out the break or return after a refusal, as the '-' and '\\'
// cases of CompileLines do.
[[noreturn]] void Syntax(int line) { ScenarioSyntaxError(kSourceScenarioCompiler, line); }

const OperatorTable& StandardSymbols() {
  static OperatorTable table;
  table.RegisterDefaults();
  return table;
}

// Keeps a file on the include chain while it compiles.
class ChainGuard {
 public:
  // The destructor pops the entry even when an exception leaves the compile, so the chain holds
  // just the files still open. It removes the last entry, whatever that is, so guards must end in
  // reverse order of their making, as locals of nested calls do.
  ChainGuard(std::vector<std::string>& chain, const std::string& key) : chain_(chain) { chain_.push_back(key); }
  ~ChainGuard() { chain_.pop_back(); }
  ChainGuard(const ChainGuard&) = delete;
  ChainGuard& operator=(const ChainGuard&) = delete;

 private:
  std::vector<std::string>& chain_;
};

// The bounds test comes first because the cursor may stand at the end of the text, where there is
// no character to read.
bool StartsWith(CrlfScanner& scanner, char c) {
  return scanner.Cursor() < scanner.TextEnd() && *scanner.Cursor() == c;
}

}  // namespace

const ScenarioDefinitions& ScenarioParseContext::Tables() const {
  static const ScenarioDefinitionTable none;
  return definitions_ != nullptr ? *definitions_ : none;
}

void ScenarioParseContext::Compile(const Path& file, ProgramModule* program, ScenarioOwner* owner, bool flag) {
  // Begin has to come first: it creates the "Main" that CompileFile looks up, and clears the chain
  // that EnterFile checks.
  Begin(file, program, owner, flag);
  CompileFile(file, program);
}

void ScenarioParseContext::CompileSource(const std::string& text, const Path& file, ProgramModule* program,
                                         ScenarioOwner* owner, bool flag) {
  Begin(file, program, owner, flag);
  // The file is put on the chain although it is not opened, so text that includes the file it
  // stands for is refused as a cycle.
  ChainGuard guard(includeChain_, file.LowerString());
  CompileText(file, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()),
              *program->Globals().FindMotion("Main"));
}

// Definitions and the expression scope are not reset here; they are kept from one compile to the
// next.
void ScenarioParseContext::Begin(const Path& file, ProgramModule* program, ScenarioOwner* owner, bool flag) {
  if (file.Empty()) ScenarioInternalError(kSourceScenarioCompiler, kEmptyFile);
  file_ = file;
  flag_ = flag;
  folder_ = DirectoryPart(file.Text()) + "\\";
  basePath_ = folder_;
  // Until a directive changes them, all base paths are the folder of the file being compiled.
  backPath_ = charPath_ = spritePath_ = sePath_ = bgmPath_ = voicePath_ = facePath_ = messageNamePath_ =
      logNamePath_ = folder_;
  program_ = program;
  owner_ = owner;
  fileNumber_ = 100;
  workWord_ = 1;
  workFlag_ = false;
  workWord2_ = 0;
  variables_.Clear();
  page_ = 0;
  workWord3_ = 0;
  selectCounter_ = 0;
  includeChain_.clear();
  // A compile that ended in a refused include leaves this set. Carried over, it would make
  // IncludeFile rethrow ordinary failures without their "Script Error" box.
  chainRefused_ = false;
  program->Globals().SetMotion("Main", new ScriptFunction());
}

// Must run before the file's own ChainGuard, or the file would find itself on the chain and be
// refused. Paths are compared lower-cased, so a different spelling of case does not hide a cycle.
void ScenarioParseContext::EnterFile(const Path& file) {
  // A file already on the chain would include itself without end.
  for (const std::string& open : includeChain_) {
    if (open == file.LowerString()) {
      chainRefused_ = true;
      Syntax(kIncludeCycle);
    }
  }
  // The outermost file counts too. With 63 files open one more may enter and makes 64; the next
  // finds 64 on the chain and is refused, so at most 63 includes nest below the outermost file.
  if (static_cast<int>(includeChain_.size()) >= kMaxScenarioIncludeDepth) {
    chainRefused_ = true;
    Syntax(kIncludeTooDeep);
  }
}

void ScenarioParseContext::CompileFile(const Path& file, ProgramModule* program) {
  const ErrorFileScope reading(file);
  EnterFile(file);
  ChainGuard guard(includeChain_, file.LowerString());
  ::File source;
  const int32_t result = source.OpenRead(file, false);
  if (result != 0) ShowLoadErrorAndExit(kSourceScenarioCompiler, kOpenFailed, static_cast<uint32_t>(result));
  ScriptFunction* unit = program->Globals().FindMotion("Main");
  if (unit == nullptr) ScenarioInternalError(kSourceScenarioCompiler, kEmptyFile);
  // The scanner is given a bare pointer to the file's data, so the file is closed only after the
  // text is compiled.
  CompileText(file, source.GetData(), source.GetSize(), *unit);
  source.Close();
}

void ScenarioParseContext::IncludeFile(const Path& file, ScriptFunction& unit) {
  const ErrorFileScope reading(file);
  EnterFile(file);
  ChainGuard guard(includeChain_, file.LowerString());
  ::File source;
  const int32_t result = source.OpenRead(file, false);
  if (result != 0) ShowLoadErrorAndExit(kSourceScenarioCompiler, kIncludeOpenFailed, static_cast<uint32_t>(result));
  try {
    CompileText(file, source.GetData(), source.GetSize(), unit);
  } catch (CException&) {
    // The "Script Error" box of a failed include follows the box of what
    // failed inside it. A refusal of the chain itself (a cycle, too deep) is
    // no fault of the files it passes through: its one box names the
    // include, and every file of the chain ends without a box of its own
    // (a chain at the depth limit would show one box per level).
    if (chainRefused_) throw;
    ScenarioScriptError(kSourceScenarioCompiler, kIncludeFailed);
  }
  source.Close();
}

void ScenarioParseContext::CompileText(const Path& file, const uint8_t* data, uint32_t size, ScriptFunction& unit) {
  (void)file;
  CrlfScanner scanner(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), true);
  scanner.SetOperatorTable(StandardSymbols());
  CompileLines(scanner, unit);
}

// Opens a page before the first line and closes one after the last. The steps in between that
// change pages close one and open the next, so the page markers stay paired.
void ScenarioParseContext::CompileLines(CrlfScanner& scanner, ScriptFunction& unit) {
  BeginPage(unit);
  while (!scanner.IsAtEnd()) {
    // This test also moves past leading blanks, so the switch below sees the first character that
    // is not blank, and indented lines work like others.
    if (scanner.IsAtEndOfLine()) {
      scanner.NextLine();
      continue;
    }
    switch (*scanner.Cursor()) {
      case '@':
        ReadCommandLine(scanner, unit);
        break;
      case '#':
        ReadDirective(scanner, unit);
        break;
      case '-':
        // Dash lines are valid only after a block command, whose handler takes them through
        // ReadActionLines or ReadFlipLines before control returns here.
        Syntax(kDashOutsideBlock);
      case '*':
        ReadLabelLine(scanner, unit);
        break;
      case '\\':
        Syntax(kBackslashOutsideBody);
      default: {
        std::string rest;
        scanner.ReadRestOfLine(rest);
        Syntax(kTextOutsideBody);
      }
    }
  }
  // Runs at the end of each text, included ones as well, so an include ends with its own
  // "PageWait" before the including file goes on.
  CallArgs pageWait("PageWait");
  unit.AppendInstruction(new FarCallNode(pageWait, Path(kAdventureSubScript)));
  EndPage(unit);
}

// Markers carry file_, the file the compile began with, also for pages that come from an include.
// The page number therefore has to run on across includes.
void ScenarioParseContext::BeginPage(ScriptFunction& unit) {
  unit.AppendInstruction(new PageBeginNode(file_, fileNumber_, page_));
}

void ScenarioParseContext::EndPage(ScriptFunction& unit) {
  unit.AppendInstruction(new PageEndNode(file_, fileNumber_, page_));
  // Advances only after the end marker is made, so both markers of a page have the same number: a
  // file with one label gives begin 0, end 0, begin 1, end 1.
  ++page_;
}

void ScenarioParseContext::NextPage(ScriptFunction& unit) {
  EndPage(unit);
  BeginPage(unit);
}

// Looks in the top-level table first and in the block table only when the name is not there. A
// refused top-level name is therefore an error at once, even if a block had the same name.
void ScenarioParseContext::ReadCommandLine(CrlfScanner& scanner, ScriptFunction& unit) {
  if (scanner.ExpectSymbol("@") != 0) Syntax(kCommandNoAt);
  std::string name;
  if (scanner.ReadIdentifier(name) != kScanOk) Syntax(kCommandNoName);
  CommandValue command;
  ReadParameterList(scanner, name.c_str(), command);
  if (!scanner.IsAtEndOfLine()) Syntax(kCommandTrailingText);
  RegisterScenarioCommands();
  if (const ScenarioCommandEntry* top = FindScenarioCommand(kScenarioTopLevel, name)) {
    if (top->refused) Syntax(kCommandRefused);
    if (top->handler == nullptr) ScenarioInternalError(kSourceScenarioCompiler, kHandlerMissing);
    top->handler(*this, command, unit);
    scanner.NextLine();
    return;
  }
  const ScenarioCommandEntry* block = FindScenarioCommand(kScenarioBlock, name);
  if (block == nullptr) Syntax(kCommandUnknown);
  if (block->refused) Syntax(kBlockRefused);
  if (block->block == nullptr) ScenarioInternalError(kSourceScenarioCompiler, kHandlerMissing);
  // Unlike a top-level handler, a block handler gets the scanner, still at the end of the command
  // line, so that it can read the lines that belong to it. No NextLine follows here.
  block->block(*this, scanner, command, unit);
}

// Reads dash lines until the text ends or a line starts with another character; that line is left
// unread for the caller. Blank lines between are skipped, and finding no dash line at all is
// accepted. The table chooses the entries and which set of error lines is reported.
void ScenarioParseContext::ReadSubCommandLines(CrlfScanner& scanner, ScriptFunction& unit, int table) {
  const bool action = table == kScenarioAction;
  while (!scanner.IsAtEnd()) {
    if (scanner.IsAtEndOfLine()) {
      scanner.NextLine();
      continue;
    }
    if (!StartsWith(scanner, '-')) return;
    if (scanner.ExpectSymbol("-") != 0) Syntax(action ? kActionNoDash : kFlipNoDash);
    std::string name;
    if (scanner.ReadIdentifier(name) != kScanOk) Syntax(action ? kActionNoName : kFlipNoName);
    CommandValue command;
    ReadParameterList(scanner, name.c_str(), command);
    if (!scanner.IsAtEndOfLine()) Syntax(action ? kActionTrailingText : kFlipTrailingText);
    RegisterScenarioCommands();
    const ScenarioCommandEntry* entry = FindScenarioCommand(table, name);
    if (entry == nullptr) Syntax(action ? kActionUnknown : kFlipUnknown);
    if (entry->refused) Syntax(action ? kActionRefused : kFlipRefused);
    if (entry->handler == nullptr) ScenarioInternalError(kSourceScenarioCompiler, kHandlerMissing);
    entry->handler(*this, command, unit);
    scanner.NextLine();
  }
}

void ScenarioParseContext::ReadActionLines(CrlfScanner& scanner, ScriptFunction& unit) {
  ReadSubCommandLines(scanner, unit, kScenarioAction);
}

void ScenarioParseContext::ReadFlipLines(CrlfScanner& scanner, ScriptFunction& unit) {
  ReadSubCommandLines(scanner, unit, kScenarioFlip);
}

void ScenarioParseContext::ReadDirective(CrlfScanner& scanner, ScriptFunction& unit) {
  if (scanner.ExpectSymbol("#") != 0) Syntax(kDirectiveNoHash);
  std::string name;
  if (scanner.ReadIdentifier(name) != kScanOk) Syntax(kDirectiveNoName);
  // Ties a directive to the path member it sets and to the error line for a missing string, so one
  // loop serves them all.
  struct Specific {
    const char* name;
    std::string ScenarioParseContext::*field;
    int line;
  };
  static const Specific kSpecific[] = {
      {"base_path_back", &ScenarioParseContext::backPath_, kBasePathBackNoString},
      {"base_path_char", &ScenarioParseContext::charPath_, kBasePathCharNoString},
      {"base_path_sprite", &ScenarioParseContext::spritePath_, kBasePathSpriteNoString},
      {"base_path_se", &ScenarioParseContext::sePath_, kBasePathSeNoString},
      {"base_path_bgm", &ScenarioParseContext::bgmPath_, kBasePathBgmNoString},
      {"base_path_voice", &ScenarioParseContext::voicePath_, kBasePathVoiceNoString},
      {"base_path_face", &ScenarioParseContext::facePath_, kBasePathFaceNoString},
      {"base_path_message_name", &ScenarioParseContext::messageNamePath_, kBasePathMessageNameNoString},
      {"base_path_log_name", &ScenarioParseContext::logNamePath_, kBasePathLogNameNoString},
  };
  std::string text;
  if (name == "include") {
    if (scanner.ReadString(text) != kScanOk) Syntax(kIncludeNoString);
    const Path path(CombinePath(basePath_, text));
    // The included text opens and closes its own pages, so the current page must end first. With
    // page 0 open, an include without labels gives end 0, begin 1, end 1, begin 2.
    EndPage(unit);
    IncludeFile(path, unit);
    BeginPage(unit);
    return;
  }
  if (name == "base_path") {
    if (scanner.ReadString(text) != kScanOk) Syntax(kBasePathNoString);
    // Joined to the compile's starting folder, not to the former base path, so repeated directives
    // do not add up.
    basePath_ = CombinePath(folder_, text);
    // Overwrites the specific paths too, so a directive such as "base_path_se" has effect only
    // when it comes after "base_path".
    for (const Specific& s : kSpecific) this->*(s.field) = basePath_;
    return;
  }
  for (const Specific& s : kSpecific) {
    if (name == s.name) {
      if (scanner.ReadString(text) != kScanOk) Syntax(s.line);
      this->*(s.field) = CombinePath(folder_, text);
      return;
    }
  }
  // Any other directive is passed over; the rest of its line is read as a
  // line of its own.
}

void ScenarioParseContext::ReadLabelLine(CrlfScanner& scanner, ScriptFunction& unit) {
  if (scanner.ExpectSymbol("*") != 0) Syntax(kLabelNoStar);
  std::string name;
  if (scanner.ReadIdentifier(name) != kScanOk) Syntax(kLabelNoName);
  if (!scanner.IsAtEndOfLine()) Syntax(kLabelTrailingText);
  // Included files share the function, so a label name must be unique across the whole compile,
  // not just within its file.
  if (unit.HasLabel(name)) Syntax(kLabelRepeated);
  EndPage(unit);
  // Set after the old page's end marker and before the new page's begin marker, so a jump to the
  // label enters at the start of a page.
  unit.SetLabel(name, unit.EntryCount());
  BeginPage(unit);
  scanner.NextLine();
}

// Joins the lines of a message with "<BR>" up to a line starting with a backslash or the end of
// the text. The lines "A", "B" and "\\" give "A<BR>B", with the cursor on the line after the
// backslash.
std::string ScenarioParseContext::ReadMessageText(CrlfScanner& scanner) {
  if (scanner.IsAtEnd()) Syntax(kBodyNoText);
  std::string text;
  int lines = 0;
  while (!scanner.IsAtEnd()) {
    if (scanner.IsAtEndOfLine()) Syntax(kBodyEmptyLine);
    const char c = *scanner.Cursor();
    if (c == '@') Syntax(kBodyAt);
    if (c == '-') Syntax(kBodyDash);
    if (c == '*') Syntax(kBodyStar);
    if (c == '[') Syntax(kBodyBracket);
    if (c == '\\') {
      // Whatever follows the backslash on its line is dropped.
      scanner.NextLine();
      break;
    }
    std::string line;
    scanner.ReadRestOfLine(line);
    // The next line's leading blanks are not part of its text.
    scanner.IsAtEndOfLine();
    if (!text.empty()) text += "<BR>";
    text += line;
    ++lines;
  }
  // Reached with no lines when the backslash comes first: an empty message is refused, not
  // returned as empty text.
  if (lines == 0) Syntax(kBodyNoText);
  return text;
}
