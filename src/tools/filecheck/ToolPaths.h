#pragma once
// Hashwick's paths: its own folder, names of the check list made absolute
// against it, and the rule that keeps a check list inside that folder.
//
// Paths here are UTF-8 and use "/" (names read from the check list are
// converted from Shift-JIS first, see SjisText.h). UTF-8 never puts an ASCII
// byte inside a multi-byte character, so walking a path byte by byte is safe
// for "/" and "\" here; a Shift-JIS text is never walked as a path.

#include <string>
#include <string_view>

namespace hashwick {

// First byte of a Shift-JIS double-byte character, as the check list reader
// counts them (0x80-0xA0, 0xE0-0xFF); the byte after it belongs to it.
inline bool IsLeadByte(unsigned char c) { return (c >= 0x80 && c <= 0xA0) || c >= 0xE0; }

// The full path of the running program ("" when it cannot be had).
std::string ProgramPath();

// The folder of the running program with "/" at the end; the current
// directory when the program path cannot be had.
std::string ModuleFolder();

// The tool folder every check-list name is resolved against. Empty until
// set; always ends with "/" once set.
void SetToolFolder(const std::string& folder);
const std::string& ToolFolder();

// Makes `name` absolute against `folder` (the tool folder when omitted):
//  - "\" becomes "/";
//  - "//..." (network form) is kept as written; "/..." stays on the root;
//  - a name holding ":" keeps its drive form ("D:x" -> "D:/x"), which names
//    nothing on this system;
//  - any other name is put under the folder;
//  - then the components "." and ".." of the name are folded (never above
//    the root, never into the server and share of a network name) and
//    doubled separators dropped; a component that merely begins with a dot
//    (".hidden", "..x", "....") is a name and stays whole; the folder's own
//    components stay as written.
std::string MakeAbsolute(std::string_view name, std::string_view folder);
std::string MakeAbsolute(std::string_view name);

// True when `absolute` (from MakeAbsolute) names something strictly inside
// `folder`: check lists may not send the tool anywhere else on the machine.
bool IsInsideFolder(std::string_view absolute, std::string_view folder);

// The folder test above is made on the names as written; a link inside the
// folder can still lead elsewhere. Answers in `real` the path with every link
// followed, and true only when that path lies strictly inside the folder's
// own real path (the folder may itself be reached through links). A path
// that does not exist answers false.
bool ResolveInsideFolder(const std::string& path, std::string_view folder, std::string& real);

// Files written on Windows may differ in letter case from the names in the
// list. When `absolute` does not exist, each component below `folder` that
// is missing is looked up again ignoring ASCII case; answers the path found,
// or `absolute` unchanged.
std::string ResolveLetterCase(const std::string& absolute, std::string_view folder);

}  // namespace hashwick
