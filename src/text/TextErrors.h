#pragma once
// Source-file ids of the text library's reports and the two reports every
// reader here makes.

#include <cstddef>
#include <cstdint>

enum : int {
  kSourceGlyphCache = 10232,
  kSourceFontDefinitions = 10234,
  kSourceRasterFont = 10236,
  kSourceCharEffect = 20108,
  kSourceTextStyles = 20583,
};

// "Sintax Error" / "スクリプト解析中に不正な処理を行いました", system error 0.
[[noreturn]] void ReportSyntaxError(int sourceFileId, int line);

// How much text one text decor takes. Every character is laid out, and its
// glyph drawn and kept, some kilobytes a character: a text without end (a
// script that builds one in a loop, or writes one out in full) would take
// all the memory and many seconds to lay out. The limits of the message
// windows hold for every text decor (a window's text, a decor of
// CreateText, a balloon's text, a line of a static text page): beyond them
// the decor ends with the "Script Error" box of line kLineTextTooLong (ours)
// of its own source id. A game's longest page holds some hundred characters.
constexpr size_t kMaxTextMarkupBytes = 256 * 1024;
constexpr int32_t kMaxTextChars = 16384;
constexpr int kLineTextTooLong = 1201;
// "Script Error" / "...メッセージが長すぎます", then CException_ScriptDataFault
// (script/vm/compiler/CompilerErrors.h): a fault of the script's text, so
// a command compiled at run time ends with this box alone.
[[noreturn]] void ReportTextTooLong(int sourceFileId);
