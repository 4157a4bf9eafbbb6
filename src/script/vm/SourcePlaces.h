#pragma once
// Where each entry of a code unit was written (the script file and the line
// of its statement), noted by the compiler as it appends entries, and the
// text a script fault ends the game with: the run loops that execute
// entries (the slice loop, a function body) add the cause, the file and
// the line to the message of the exception a faulty entry throws, which is
// what the top-level error box shows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ScriptFunction;
class TextScanner;

struct EntrySource {
  uint32_t file = 0;  // SourceFileName's number; 0: not known
  int32_t line = 0;   // 1-based; 0: not known
  bool operator==(const EntrySource&) const = default;
};

// The places of a unit's entries, one pointer wide. While the unit is being
// built, one place per entry in a list (entries may still be removed, and
// one unit's joined to another's); once it is complete (Pack), runs of
// entries that share a place in bytes, most runs (a statement's entries, the
// next line on) in one byte. A compiled program keeps every entry's place,
// so this is most of what the places cost: about 2 bytes a source line
// packed, against 13 as a list.
class EntryPlaces {
 public:
  EntryPlaces() = default;
  EntryPlaces(const EntryPlaces& other);
  EntryPlaces& operator=(const EntryPlaces& other);
  EntryPlaces(EntryPlaces&& other) noexcept : word_(other.word_) { other.word_ = 0; }
  EntryPlaces& operator=(EntryPlaces&& other) noexcept;
  ~EntryPlaces() { Clear(); }

  // The entry at index (the unit has index entries before it) was written
  // at place; entries before it that have none noted get {0, 0}. Nothing is
  // kept while no entry has a known place.
  void Note(size_t index, EntrySource place) {
    if (word_ != 0 && !IsPacked() && List()->size() == index) {
      List()->push_back(place);
    } else {
      NoteSlow(index, place);
    }
  }
  // Only the first count entries keep their places.
  void Truncate(size_t count);
  // other's places follow this unit's count entries (other's places made
  // `other_count` entries long); other is left without any (its list kept
  // for the entries it will be given next).
  void Join(size_t count, EntryPlaces& other, size_t other_count);
  // The unit is complete: the places packed (a later change unpacks them).
  void Pack();
  void Clear();
  // The place of the entry at index ({0, 0} when not known).
  EntrySource At(size_t index) const;

 private:
  bool IsPacked() const { return (word_ & 1u) != 0; }
  std::vector<EntrySource>* List() const { return reinterpret_cast<std::vector<EntrySource>*>(word_); }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(word_ & ~uintptr_t{1}); }
  void NoteSlow(size_t index, EntrySource place);
  // The places as a list (unpacked, or a new empty one).
  std::vector<EntrySource>& Unpacked();
  // 0: no places; else a std::vector<EntrySource>* (low bit 0) or the
  // packed bytes, allocated with new[] (low bit 1).
  uintptr_t word_ = 0;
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
