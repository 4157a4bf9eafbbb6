#pragma once
// Source-file ids of the text library's reports and the two reports every
// reader here makes.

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
