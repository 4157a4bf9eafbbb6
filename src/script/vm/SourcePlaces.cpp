/*
 * Remembers which file and line each script entry came from, and puts that place into the message
 * when an entry fails. While a unit is compiled, nested scope objects set the current file and
 * scanner in thread-local variables, and CurrentEntrySource reads them. EntryPlaces then holds the
 * places in a single word: 0 for none, a pointer to a list while they are edited, or a pointer
 * with its low bit set to packed bytes. File names live in one table shared by the threads under a
 * mutex.
 */
#include "script/vm/SourcePlaces.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/Error.h"
#include "core/TextScanner.h"
#include "script/values/NumberFormat.h"
#include "script/vm/ProgramModule.h"

const char kScriptFaultHeading[] = "スクリプトの実行中にエラーが発生しました";

namespace {

std::mutex g_namesMutex;
std::vector<std::string>& Names() {
  // Slot 0 is the empty name, so real files are numbered from 1 and file 0 means unknown.
  static std::vector<std::string> names{std::string()};
  return names;
}
std::unordered_map<std::string, uint32_t>& Numbers() {
  static std::unordered_map<std::string, uint32_t> numbers;
  return numbers;
}

// The compiler's place on this thread.
thread_local uint32_t g_file = 0;
thread_local TextScanner* g_scanner = nullptr;
thread_local int32_t g_line = 0;

// The causes told when the exception came without one.
const char kValueFault[] = "型の合わない値、または扱えない値を演算しました";
const char kOperateFault[] = "式の評価または関数の呼び出しに失敗しました";

std::string FaultText(const std::string& cause, const ScriptFunction* unit, int index) {
  std::string text = kScriptFaultHeading;
  text += "\n\n原因: ";
  text += cause;
  const EntrySource place = unit != nullptr ? unit->SourceOf(index) : EntrySource{};
  if (place.line > 0) {
    text += "\nファイル: ";
    text += place.file != 0 ? SourceFileName(place.file) : std::string("(不明)");
    text += "\n行: ";
    text += FormatInt(place.line);
  }
  return text;
}

// The heading at the start marks a message that has its place already, so outer handlers keep the
// innermost one.
bool Located(const std::string& message) { return message.rfind(kScriptFaultHeading, 0) == 0; }

}  // namespace

uint32_t InternSourceFile(const std::string& name) {
  if (name.empty()) return 0;
  std::lock_guard<std::mutex> lock(g_namesMutex);
  // The number offered is the next free slot of Names; a name already known keeps its old number
  // and nothing is appended.
  auto [it, added] = Numbers().emplace(name, static_cast<uint32_t>(Names().size()));
  if (added) Names().push_back(name);
  return it->second;
}

std::string SourceFileName(uint32_t file) {
  std::lock_guard<std::mutex> lock(g_namesMutex);
  // Copied under the lock, since a later append may move the strings.
  return file < Names().size() ? Names()[file] : std::string();
}

// The old file is kept before the new one is set, so scopes must end in reverse order, as locals
// do.
SourceFileScope::SourceFileScope(const std::string& file) : kept_(g_file) { g_file = InternSourceFile(file); }

SourceFileScope::~SourceFileScope() { g_file = kept_; }

StatementLineScope::StatementLineScope(TextScanner& scanner) : keptScanner_(g_scanner), keptLine_(g_line) {
  g_scanner = &scanner;
  // 0 means not asked yet: the first CurrentEntrySource fetches the line from the scanner, and
  // later entries of the statement share it unless Set changes it.
  g_line = 0;
}

StatementLineScope::~StatementLineScope() {
  g_scanner = keptScanner_;
  g_line = keptLine_;
}

void StatementLineScope::Set(int32_t line) { g_line = line; }

EntrySource CurrentEntrySource() {
  if (g_line <= 0 && g_scanner != nullptr) g_line = g_scanner->GetLine();
  return EntrySource{g_file, g_line > 0 ? g_line : 0};
}

// Must be called inside a handler, because the bare throw ends the program when no exception is
// active. The catches take references, so assigning to e rewrites the exception in flight and the
// caller's own rethrow carries the new text. Other types pass through unchanged.
void LocateScriptFault(const ScriptFunction* unit, int index) {
  try {
    throw;
  } catch (CException_Variant& e) {
    if (!Located(e.Message())) {
      e = CException_Variant(FaultText(e.Message().empty() ? kValueFault : e.Message(), unit, index));
    }
  } catch (CException_Operate& e) {
    if (!Located(e.Message())) {
      e = CException_Operate(FaultText(e.Message().empty() ? kOperateFault : e.Message(), unit, index));
    }
  } catch (...) {
  }
}

// ---- EntryPlaces
//
// The packed form: the number of entries (a varint), then runs of entries
// sharing a place, from line 0 of file 0. A run of 1-16 entries in the same
// file, whose line is 0-15 after the run before's, is one byte: (count - 1)
// << 4 | line step. Any other run is 0xFF, then its count, its line step
// (zigzag, so that it may go back) and its file, each a varint.

namespace {

// As a short run this byte would mean 16 entries with line step 15, so Pack writes that one case
// in the long form.
constexpr uint8_t kLongRun = 0xFF;

// The bytes being packed (one buffer a thread, kept between units).
std::vector<uint8_t>& PackBuffer() {
  thread_local std::vector<uint8_t> buffer;
  return buffer;
}

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC 0x02.
inline void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

uint64_t GetVarint(const uint8_t*& p) {
  uint64_t v = 0;
  // Ends after ten bytes at the latest, enough for 64 bits; p is left on the byte after the
  // number.
  for (int shift = 0; shift < 64; shift += 7) {
    const uint8_t b = *p++;
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) break;
  }
  return v;
}

// Calls run(count, place) for each run of the packed bytes, in order, until
// it answers false; answers where the runs read end (past the last when
// run never answered false).
template <typename Run>
const uint8_t* ForEachRun(const uint8_t* p, Run run) {
  const uint64_t total = GetVarint(p);
  EntrySource place;
  for (uint64_t done = 0; done < total;) {
    const uint8_t b = *p++;
    uint64_t count;
    if (b != kLongRun) {
      // For example 0x23 is three entries, three lines after the previous run.
      count = (b >> 4) + 1u;
      place.line += b & 0x0F;
    } else {
      count = GetVarint(p);
      const uint64_t step = GetVarint(p);
      // Undoes the zigzag: 4 gives 2, and 3 gives -2.
      const int64_t signed_step = static_cast<int64_t>(step >> 1) ^ -static_cast<int64_t>(step & 1);
      place.line = static_cast<int32_t>(place.line + signed_step);
      place.file = static_cast<uint32_t>(GetVarint(p));
    }
    if (!run(count, place)) return p;
    done += count;
  }
  return p;
}

}  // namespace

EntryPlaces::EntryPlaces(const EntryPlaces& other) { *this = other; }

EntryPlaces& EntryPlaces::operator=(const EntryPlaces& other) {
  if (this == &other) return *this;
  Clear();
  if (other.word_ == 0) return *this;
  if (!other.IsPacked()) {
    word_ = reinterpret_cast<uintptr_t>(new std::vector<EntrySource>(*other.List()));
    return *this;
  }
  // The packed bytes' length: read through them.
  const uint8_t* start = other.Bytes();
  // The length is stored nowhere, so a full walk finds the end.
  const uint8_t* p = ForEachRun(start, [](uint64_t, EntrySource) { return true; });
  const size_t size = static_cast<size_t>(p - start);
  auto* bytes = new uint8_t[size];
  std::copy(start, p, bytes);
  // Memory from new is aligned, which leaves bit 0 of the address free as the mark of the packed
  // form.
  word_ = reinterpret_cast<uintptr_t>(bytes) | 1u;
  return *this;
}

EntryPlaces& EntryPlaces::operator=(EntryPlaces&& other) noexcept {
  if (this != &other) {
    Clear();
    word_ = other.word_;
    other.word_ = 0;
  }
  return *this;
}

void EntryPlaces::Clear() {
  if (word_ == 0) return;
  if (IsPacked()) {
    delete[] Bytes();
  } else {
    delete List();
  }
  word_ = 0;
}

// Brings the word into list form for editing, whichever form it had. The reference holds only
// until the next Clear or Pack.
std::vector<EntrySource>& EntryPlaces::Unpacked() {
  if (word_ == 0) {
    auto* list = new std::vector<EntrySource>();
    // (Room for a short unit's places at once, rather than growing by twos.)
    list->reserve(16);
    word_ = reinterpret_cast<uintptr_t>(list);
    return *list;
  }
  if (!IsPacked()) return *List();
  auto list = std::make_unique<std::vector<EntrySource>>();
  ForEachRun(Bytes(), [&](uint64_t count, EntrySource place) {
    list->insert(list->end(), static_cast<size_t>(count), place);
    return true;
  });
  // Freed only once the list is complete, so a failed allocation leaves the packed form intact.
  delete[] Bytes();
  word_ = reinterpret_cast<uintptr_t>(list.release());
  return *List();
}

void EntryPlaces::NoteSlow(size_t index, EntrySource place) {
  // An empty word already answers the default place everywhere, so units without places allocate
  // nothing.
  if (word_ == 0 && place == EntrySource{}) return;
  std::vector<EntrySource>& list = Unpacked();
  // Makes the new place land exactly at index: with 3 places and index 5, slots 3 and 4 get the
  // default; with 8, slots 5 to 7 are cut.
  list.resize(index);
  list.push_back(place);
}

void EntryPlaces::Truncate(size_t count) {
  if (word_ == 0) return;
  std::vector<EntrySource>& list = Unpacked();
  // A shorter list is left alone, as At answers the default past its end.
  if (list.size() > count) list.resize(count);
}

// The counts are numbers of entries, which may exceed the places noted. Both lists are brought to
// their counts first, so the other's place i ends up at count + i. The other is left without
// places.
void EntryPlaces::Join(size_t count, EntryPlaces& other, size_t other_count) {
  if (other.word_ == 0) {
    if (word_ != 0) Unpacked().resize(count + other_count);
    return;
  }
  std::vector<EntrySource>& theirs = other.Unpacked();
  theirs.resize(other_count);
  std::vector<EntrySource>& list = Unpacked();
  list.resize(count);
  // Room as the entries' list makes it: statements are joined one by one.
  if (count + theirs.size() > list.capacity()) list.reserve(std::max(count + theirs.size(), 2 * list.capacity()));
  list.insert(list.end(), theirs.begin(), theirs.end());
  theirs.clear();
}

void EntryPlaces::Pack() {
  if (word_ == 0 || IsPacked()) return;
  const std::vector<EntrySource>& list = *List();
  // Also true of an empty list; either way the word goes back to 0.
  if (std::all_of(list.begin(), list.end(), [](const EntrySource& e) { return e == EntrySource{}; })) {
    Clear();
    return;
  }
  std::vector<uint8_t>& out = PackBuffer();
  out.clear();
  PutVarint(out, list.size());
  EntrySource last;
  for (size_t i = 0; i < list.size();) {
    size_t j = i + 1;
    while (j < list.size() && list[j] == list[i]) ++j;
    const uint64_t count = j - i;
    const EntrySource& place = list[i];
    const int64_t step = static_cast<int64_t>(place.line) - last.line;
    // Three entries two lines on in the same file become 2 << 4 | 2, or 0x22.
    if (place.file == last.file && step >= 0 && step <= 15 && count <= 16 && !(count == 16 && step == 15)) {
      out.push_back(static_cast<uint8_t>((count - 1) << 4 | static_cast<uint64_t>(step)));
    } else {
      out.push_back(kLongRun);
      PutVarint(out, count);
      // Zigzag keeps small steps back short: -1 becomes 1, 1 becomes 2, -2 becomes 3.
      PutVarint(out, (static_cast<uint64_t>(step) << 1) ^ static_cast<uint64_t>(step >> 63));
      PutVarint(out, place.file);
    }
    last = place;
    i = j;
  }
  auto* bytes = new uint8_t[out.size()];
  std::copy(out.begin(), out.end(), bytes);
  // List reads the word, so the delete must come before the word is overwritten.
  delete List();
  word_ = reinterpret_cast<uintptr_t>(bytes) | 1u;
}

// The packed form is walked from its start, so a lookup costs more the later the entry; an index
// past the end gives the default place.
EntrySource EntryPlaces::At(size_t index) const {
  if (word_ == 0) return EntrySource{};
  if (!IsPacked()) return index < List()->size() ? (*List())[index] : EntrySource{};
  EntrySource found;
  uint64_t before = 0;
  ForEachRun(Bytes(), [&](uint64_t count, EntrySource place) {
    // The run covers the indexes from before up to, but not including, before + count.
    if (index < before + count) {
      found = place;
      return false;
    }
    before += count;
    return true;
  });
  return found;
}
