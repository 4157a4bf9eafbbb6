#pragma once
// The backlog's faces "SysLog" and "SysRuby" for the tests: one bitmap font
// of the printable ASCII characters in sizes 10, 20 and 24, every glyph a
// solid block half its size wide.

#include <string>

// The bytes of "System.dat" holding "Font.def" and the font file it names
// (stored: a font file is read in place).
std::string LogFontPack();
// Loads the written "System/Font.def" into empty font and glyph caches.
void LoadLogFont();
// Empties the font tables and caches again.
void ClearLogFont();
