/*
 * Reads a check list, a text that opens with the word MD5X and holds bracketed sections of key =
 * value pairs, into a list of entries. ReadFile finds and loads the file, then hands its text to
 * ParseText, which does all the parsing through one tokenizer. Keys and values are turned from
 * Shift-JIS into UTF-8 as they are stored. Whatever goes wrong, the caller gets an error code and
 * an empty entry list.
 */
#include "tools/filecheck/CheckListParser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tools/filecheck/SjisText.h"
#include "tools/filecheck/TextTokenizer.h"
#include "tools/filecheck/ToolPaths.h"

namespace hashwick {
namespace {

// A check list names the files of one game; anything this large is not one
// and is not loaded into memory.
constexpr off_t kMaxListBytes = off_t{64} << 20;

bool ReadWholeFile(const std::string& path, std::string& out) {
  // Without O_NONBLOCK, opening a named pipe could wait forever for a writer; the regular-file
  // test below then turns it away.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxListBytes;
  if (ok) {
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = read(fd, out.data() + got, out.size() - got);
      // A read cut short by a signal is tried again; 0 or another error ends the loop with what
      // was read so far.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    out.resize(got);  // a file that shrank meanwhile
  }
  close(fd);
  return ok;
}

bool IsFailure(int kind) { return kind == TextTokenizer::kEnd || kind == TextTokenizer::kNothing; }

}  // namespace

int CheckListParser::ReadFile(std::string_view fileName, std::string_view folder,
                              std::vector<CheckEntry>& entries, std::string* title) {
  entries.clear();
  const std::string path = ResolveLetterCase(MakeAbsolute(fileName, folder), folder);
  std::string text;
  if (path.empty() || !ReadWholeFile(path, text)) return kCannotOpen;
  return ParseText(text, entries, title);
}

int CheckListParser::ParseText(std::string_view text, std::vector<CheckEntry>& entries,
                               std::string* title) {
  entries.clear();
  TextTokenizer tok(text.data(), text.size());
  tok.RegisterPunctuation({"=", "[", "]", ""});
  if (tok.Expect("MD5X") != 0) return kNotCheckList;

  std::string section, key, value, peek;
  auto fail = [&entries]() {
    entries.clear();
    return static_cast<int>(kInvalid);
  };
  while (!tok.AtEnd()) {
    if (tok.Expect("[") != 0) return fail();
    if (IsFailure(tok.ReadToken(section))) return fail();
    if (tok.Expect("]") != 0) return fail();

    while (!tok.AtEnd()) {
      // Only a look ahead: a "[" starts the next section and must stay for the outer loop to
      // consume.
      const int kind = tok.PeekToken(peek);
      if (kind == TextTokenizer::kPunctuation && peek == "[") break;
      if (IsFailure(tok.ReadToken(key))) return fail();
      if (tok.Expect("=") != 0) return fail();
      if (IsFailure(tok.ReadToken(value))) return fail();
      // Pairs of other sections, and other keys of Property, are checked for form and then
      // dropped. The title is set at once, so it stays set even if a later line makes the parse
      // fail.
      if (section == "Property") {
        if (key == "Title" && title != nullptr) *title = SjisToUtf8(value);
      } else if (section == "CheckCode") {
        entries.push_back({SjisToUtf8(key), SjisToUtf8(value)});
      }
      // Consumes blanks before AtEnd is asked again, so blank space at the end of the text is not
      // taken for another key.
      tok.SkipBlanks();
    }
  }
  return kRead;
}

}  // namespace hashwick
