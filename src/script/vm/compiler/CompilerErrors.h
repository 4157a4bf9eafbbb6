#pragma once
// Source-file ids and the shared reports of the script compiler.

#include <cstdint>
#include <string>

#include "core/Error.h"

enum : int {
  kSourceCompilerFiles = 20510,
  kSourceCompilerDefinitions = 20511,
  kSourceCompilerBlocks = 20512,
  kSourceCompilerParams = 20513,
  kSourceCompilerStatements = 20520,
  kSourceCompilerControl = 20521,
  kSourceCompilerCalls = 20522,
  kSourceCompilerWaits = 20523,
  kSourceCompilerSelect = 20524,
  kSourceCompilerTables = 20530,
  kSourceCompilerDeclarations = 20531,
  kSourceParamFormats = 20533,
};

// A report's line number is part of its code (file id and line name the
// place that reported): each site states its number, so that code moved
// about or added above it leaves every code as it was. A new site takes a
// number no other site of its file uses.

// "Sintax Error" / "スクリプト解析中に不正な処理を行いました": the box, then the
// fatal exception.
[[noreturn]] void ReportCompilerSyntaxError(int sourceFileId, int line);
// "Script Error" / "スクリプト処理中に不正な処理を行いました", one per file whose
// compilation a fault escaped.
[[noreturn]] void ReportCompilerScriptError(int sourceFileId, int line);
// "Internal Error" / "内部で不正な処理を行いました".
[[noreturn]] void ReportCompilerInternalError(int sourceFileId, int line);

// A fault of the script's own data that a command's handler reports with a
// "Script Error" box of its own (a text past the text decors' limit): the
// exception thrown after that box. A file's compilation adds its "Script
// Error" box after it as after any fault; the compilation of a deferred
// command at run time ends with the handler's box alone, where any other
// fault there is the compiler's "Internal Error".
class CException_ScriptDataFault : public CException_Internal {
 public:
  using CException_Internal::CException_Internal;
};
// The "Script Error" box with `message`, then CException_ScriptDataFault.
[[noreturn]] void ReportScriptDataFault(int sourceFileId, int line, const std::string& message);
