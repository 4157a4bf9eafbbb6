/*
 * Turns the compiler's failures into fatal error reports with a fixed heading for each kind, and
 * gives faults in script data an exception type of their own so that callers can tell them apart.
 */
#include "script/vm/compiler/CompilerErrors.h"

#include "core/Error.h"

void ReportCompilerSyntaxError(int sourceFileId, int line) {
  ReportFatalError(sourceFileId, line, 0, "Sintax Error", "スクリプト解析中に不正な処理を行いました");
}

void ReportCompilerScriptError(int sourceFileId, int line) {
  ReportFatalError(sourceFileId, line, 0, "Script Error", "スクリプト処理中に不正な処理を行いました");
}

void ReportCompilerInternalError(int sourceFileId, int line) {
  ReportFatalError(sourceFileId, line, 0, "Internal Error", "内部で不正な処理を行いました");
}

void ReportScriptDataFault(int sourceFileId, int line, const std::string& message) {
  try {
    // Only CException_Internal is replaced; any other exception passes through unchanged.
    ReportFatalError(sourceFileId, line, 0, "Script Error", message);
  } catch (const CException_Internal&) {
    throw CException_ScriptDataFault();
  }
}
