#pragma once
// The reader of "Check.mdx": the word MD5X, then sections. [Property] may
// give the dialog's title line (key Title); every [CheckCode] pair is one
// entry {file name = expected digest}.

#include <string>
#include <string_view>
#include <vector>

namespace hashwick {

// One listed file; both texts converted from Shift-JIS to UTF-8.
struct CheckEntry {
  std::string name;    // as written in the list
  std::string digest;  // expected digest text, compared exactly
};

class CheckListParser {
 public:
  enum Result : int { kRead = 0, kCannotOpen = 1, kNotCheckList = 2, kInvalid = 3 };

  // The list file's usual name, in the tool folder.
  static constexpr const char* kListName = "Check.mdx";

  // Reads `fileName` made absolute against `folder`. `entries` is rebuilt
  // (left empty unless the answer is kRead). `title`, when given, receives
  // every Title read, the last one winning, even when the file turns out
  // invalid further on.
  static int ReadFile(std::string_view fileName, std::string_view folder,
                      std::vector<CheckEntry>& entries, std::string* title);

  // The same on text already in memory (Shift-JIS bytes).
  static int ParseText(std::string_view text, std::vector<CheckEntry>& entries,
                       std::string* title);
};

}  // namespace hashwick
