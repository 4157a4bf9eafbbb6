#pragma once
// Where each entry of a code unit was written (the script file and the line
// of its statement), noted by the compiler as it appends entries, and the
// text a script fault ends the game with: the run loops that execute
// entries (the slice loop, a function body) add the cause, the file and
// the line to the message of the exception a faulty entry throws, which is
// what the top-level error box shows.

#include <cstdint>
#include <string>

class ScriptFunction;
class TextScanner;

struct EntrySource {
  uint32_t file = 0;  // SourceFileName's number; 0: not known
  int32_t line = 0;   // 1-based; 0: not known
};

// The number of a script file's name (the same number for the same name).
uint32_t InternSourceFile(const std::string& name);
// The name of a number InternSourceFile gave ("" for 0 or an unknown one).
std::string SourceFileName(uint32_t file);

// While one lives, the entries appended on this thread come from file.
class SourceFileScope {
 public:
  explicit SourceFileScope(const std::string& file);
  ~SourceFileScope();
  SourceFileScope(const SourceFileScope&) = delete;
  SourceFileScope& operator=(const SourceFileScope&) = delete;

 private:
  uint32_t kept_;
};

// While one lives, the entries appended on this thread belong to the
// statement it was made for; the line is the scanner's where the first of
// them is appended, unless Set gave it before. Nested statements have their
// own; once one ends, the enclosing statement's line holds again (the jump
// back of a loop is the loop's).
class StatementLineScope {
 public:
  explicit StatementLineScope(TextScanner& scanner);
  ~StatementLineScope();
  StatementLineScope(const StatementLineScope&) = delete;
  StatementLineScope& operator=(const StatementLineScope&) = delete;
  void Set(int32_t line);

 private:
  TextScanner* keptScanner_;
  int32_t keptLine_;
};

// The place of the entry being appended now ({0, 0} outside the compiler).
EntrySource CurrentEntrySource();

// Called in a handler of an exception thrown by the entry at index of unit
// (unit may be null, index out of range): a script fault (CException_Variant
// or CException_Operate) gets the message the player sees, naming its
// cause, and the file and line when they are known; a message made so
// already (by a nested run loop, nearer to the fault) is kept. Any other
// exception is left as it is. The caller rethrows.
void LocateScriptFault(const ScriptFunction* unit, int index);

// The message's first line, which every message LocateScriptFault makes
// begins with.
extern const char kScriptFaultHeading[];
