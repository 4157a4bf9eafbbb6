#pragma once
// The reader of the game's definition files (animation definitions and the
// system tables): a comment-aware FreeFormScanner over the text plus typed
// reading of comma-separated literal value lists.
//
//   DefinitionReader reader(text);
//   int32_t x; std::string name; Path file;
//   reader.ReadValues(DefinitionSlot::Int(x), DefinitionSlot::String(name), DefinitionSlot::File(file));
//
// Every slot names the kind of value it accepts and where it goes; the kinds
// must match exactly (an int is no float, a percent is no float).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/Path.h"
#include "script/values/CommandValue.h"
#include "script/values/Variant.h"

// Source-file id of the reader's reports.
enum : int { kSourceDefinitionReader = 20532 };

// One (type code, destination) pair of a value list. Made only through the
// factories, so the destination always has the type its code stores.
class DefinitionSlot {
 public:
  // The reader's type codes.
  enum Code : int {
    kEnd = 1,
    kBool = 2,
    kInt = 3,
    kFloat = 4,
    kPercent = 5,
    kColor = 6,
    kString = 7,
    kCommand = 8,
    kAny = 9,
    kDrop = 10,
    kFile = 11,
    kOptionalFile = 12,
  };

  static DefinitionSlot Bool(bool& out) { return DefinitionSlot(kBool, &out); }
  static DefinitionSlot Int(int32_t& out) { return DefinitionSlot(kInt, &out); }
  static DefinitionSlot Float(float& out) { return DefinitionSlot(kFloat, &out); }
  // A percent value, stored without scaling (50% gives 50.0f).
  static DefinitionSlot Percent(float& out) { return DefinitionSlot(kPercent, &out); }
  static DefinitionSlot Color(uint32_t& out) { return DefinitionSlot(kColor, &out); }
  static DefinitionSlot String(std::string& out) { return DefinitionSlot(kString, &out); }
  static DefinitionSlot Command(CommandValue& out) { return DefinitionSlot(kCommand, &out); }
  // A value of any kind, copied.
  static DefinitionSlot Any(Variant& out) { return DefinitionSlot(kAny, &out); }
  // A value of any kind, read and dropped.
  static DefinitionSlot Drop() { return DefinitionSlot(kDrop, nullptr); }
  // A string naming a file that must exist (loose or in a pack).
  static DefinitionSlot File(Path& out) { return DefinitionSlot(kFile, &out); }
  // As File, but an empty string gives an empty path and checks nothing.
  static DefinitionSlot OptionalFile(Path& out) { return DefinitionSlot(kOptionalFile, &out); }

  int Code() const { return code_; }

 private:
  friend class DefinitionReader;
  DefinitionSlot(int code, void* destination) : code_(code), destination_(destination) {}
  int code_;
  void* destination_;
};

class DefinitionReader {
 public:
  // Over a text buffer the caller keeps alive. A negative length is a fatal
  // "Internal Error".
  DefinitionReader(const char* text, int32_t length);
  // Over the bytes of a string that must outlive the reader.
  explicit DefinitionReader(const std::string& text);
  DefinitionReader(std::string&&) = delete;
  DefinitionReader(const DefinitionReader&) = delete;
  DefinitionReader& operator=(const DefinitionReader&) = delete;
  ~DefinitionReader();

  // File values (File, OptionalFile) are joined to this folder with
  // CombinePath before they are stored and checked. Empty by default: the
  // text is taken as written, relative to the base directory.
  void SetBasePath(const std::string& basePath) { basePath_ = basePath; }
  const std::string& BasePath() const { return basePath_; }

  // Reads one literal value per slot, separated by ",". An empty list, a
  // missing ",", a value of the wrong kind or an unreadable value is a fatal
  // "Sintax Error" report (after the box of the inner failure, if any); a
  // missing file shows the "Load Error" box first.
  void ReadValues(std::initializer_list<DefinitionSlot> slots);
  template <typename... Slots>
  void ReadValues(const Slots&... slots) {
    static_assert((std::is_same_v<Slots, DefinitionSlot> && ...), "ReadValues takes DefinitionSlot values");
    ReadValues({static_cast<const DefinitionSlot&>(slots)...});
  }

  // One literal value; true and stored when it is of the kind asked for,
  // false otherwise (the value is consumed either way). No report of their
  // own beyond the literal parser's.
  bool ReadBool(bool& out);
  bool ReadInt(int32_t& out);
  // The next token; true when it is an identifier.
  bool ReadIdentifier(std::string& out);
  // The next token; true when it is the symbol `symbol`. Consumed either way.
  bool AcceptSymbol(const std::string& symbol);

  // The store step of ReadValues: checks the value's kind against the slot
  // and stores it (fatal "Sintax Error" on a mismatch).
  void StoreValue(const DefinitionSlot& slot, const Variant& value);

  // The scanner, for section names, keywords and symbols.
  FreeFormScanner& Scanner() { return scanner_; }
  int Peek(std::string& text) { return scanner_.Peek(text); }
  void Skip() { scanner_.Skip(); }
  int ReadToken(std::string& text) { return scanner_.ReadToken(text); }
  bool IsAtEnd() { return scanner_.IsAtEnd(); }
  int32_t GetLine() { return scanner_.GetLine(); }

 private:
  void ReadOneValue(Variant& out);
  [[noreturn]] static void ReportSintax(int line);

  OperatorTable symbols_;
  FreeFormScanner scanner_;
  std::string basePath_;
};
