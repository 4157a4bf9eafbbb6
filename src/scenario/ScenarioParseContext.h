#pragma once
// The scenario compiler: one ScenarioParseContext compiles one scenario file
// (with the files it includes) into the unit "Main" of a ProgramModule. It
// reads the file line by line, hands command lines to the handlers of the
// command tables, records labels, surrounds pages with page markers and
// closes every file with a far call to the block "PageWait" of the
// adventure sub-script.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Path.h"
#include "script/values/CommandValue.h"
#include "script/values/ScriptType.h"
#include "script/values/Variables.h"

class CrlfScanner;
class ProgramModule;
class ScriptFunction;
class ScenarioDefinitions;
class ScenarioOwner;
class ScriptContext;

// The adventure sub-script whose blocks the scenario calls by name.
extern const char kAdventureSubScript[];
// The script of the talk effects.
extern const char kTalkEffectScript[];

// Files included through one another deeper than this are refused.
constexpr int kMaxScenarioIncludeDepth = 64;

class ScenarioParseContext {
 public:
  ScenarioParseContext() = default;
  ScenarioParseContext(const ScenarioParseContext&) = delete;
  ScenarioParseContext& operator=(const ScenarioParseContext&) = delete;
  virtual ~ScenarioParseContext() = default;

  // The tables the picture commands consult; null answers "no such
  // character or definition" to every lookup. Not owned.
  void SetDefinitions(const ScenarioDefinitions* definitions) { definitions_ = definitions; }
  const ScenarioDefinitions* Definitions() const { return definitions_; }
  // The definitions, or empty tables when none were given.
  const ScenarioDefinitions& Tables() const;

  // The variables the expressions of "if" and "operate" see; null: none
  // (only the built-in functions). Not owned.
  void SetExpressionScope(ScriptContext* scope) { expressionScope_ = scope; }
  ScriptContext* ExpressionScope() const { return expressionScope_; }

  // Compiles the file into program (created and owned by the caller).
  void Compile(const Path& file, ProgramModule* program, ScenarioOwner* owner, bool flag);

  // The same over text already in memory, standing for file (tools, fuzzing).
  void CompileSource(const std::string& text, const Path& file, ProgramModule* program, ScenarioOwner* owner,
                     bool flag);

  void CompileFile(const Path& file, ProgramModule* program);
  void IncludeFile(const Path& file, ScriptFunction& unit);
  void CompileLines(CrlfScanner& scanner, ScriptFunction& unit);

  void BeginPage(ScriptFunction& unit);
  void EndPage(ScriptFunction& unit);
  void NextPage(ScriptFunction& unit);

  void ReadCommandLine(CrlfScanner& scanner, ScriptFunction& unit);
  void ReadDirective(CrlfScanner& scanner, ScriptFunction& unit);
  void ReadLabelLine(CrlfScanner& scanner, ScriptFunction& unit);
  void ReadActionLines(CrlfScanner& scanner, ScriptFunction& unit);
  void ReadFlipLines(CrlfScanner& scanner, ScriptFunction& unit);
  std::string ReadMessageText(CrlfScanner& scanner);

  // State the handlers read.
  bool Flag() const { return flag_; }
  const Path& File() const { return file_; }
  const std::string& Folder() const { return folder_; }
  const std::string& BasePath() const { return basePath_; }
  const std::string& BackPath() const { return backPath_; }
  const std::string& CharPath() const { return charPath_; }
  const std::string& SpritePath() const { return spritePath_; }
  const std::string& SePath() const { return sePath_; }
  const std::string& BgmPath() const { return bgmPath_; }
  const std::string& VoicePath() const { return voicePath_; }
  const std::string& FacePath() const { return facePath_; }
  const std::string& MessageNamePath() const { return messageNamePath_; }
  const std::string& LogNamePath() const { return logNamePath_; }
  uint32_t FileNumber() const { return fileNumber_; }
  uint32_t Page() const { return page_; }
  ProgramModule* Program() const { return program_; }
  ScenarioOwner* Owner() const { return owner_; }
  VariableStore& Variables() { return variables_; }
  // The counter the "select" handler reads and advances.
  int32_t& SelectCounter() { return selectCounter_; }

 private:
  enum SubTable : int { kActionSub = 2, kFlipSub = 3 };
  void ReadSubCommandLines(CrlfScanner& scanner, ScriptFunction& unit, int table);
  void CompileText(const Path& file, const uint8_t* data, uint32_t size, ScriptFunction& unit);
  void EnterFile(const Path& file);
  void Begin(const Path& file, ProgramModule* program, ScenarioOwner* owner, bool flag);

  const ScenarioDefinitions* definitions_ = nullptr;
  ScriptContext* expressionScope_ = nullptr;
  bool flag_ = false;
  Path file_;
  std::string folder_;
  std::string basePath_;
  std::string backPath_, charPath_, spritePath_, sePath_, bgmPath_, voicePath_, facePath_, messageNamePath_,
      logNamePath_;
  std::string work_;
  uint32_t fileNumber_ = 100;
  bool workFlag_ = false;
  int32_t workWord_ = 1;
  std::string workText_;
  ProgramModule* program_ = nullptr;
  int32_t workWord2_ = 0;
  bool workFlag2_ = false;
  TypeSpec type_;
  VariableStore variables_;
  uint32_t page_ = 0;
  int32_t workWord3_ = 0;
  int32_t selectCounter_ = 0;
  ScenarioOwner* owner_ = nullptr;
  // The files being compiled, outermost first, by their lower-cased paths.
  std::vector<std::string> includeChain_;
  // Set when an include was refused for the chain itself (a cycle, or
  // deeper than kMaxScenarioIncludeDepth): its box is the compile's only one.
  bool chainRefused_ = false;
};
