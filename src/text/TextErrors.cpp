#include "text/TextErrors.h"

#include "core/Error.h"
#include "script/vm/compiler/CompilerErrors.h"

void ReportSyntaxError(int sourceFileId, int line) {
  ReportFatalError(sourceFileId, line, 0, "Sintax Error", "スクリプト解析中に不正な処理を行いました");
}

void ReportTextTooLong(int sourceFileId) {
  // The script's own fault: a command that a script made at run time with
  // such a text ends with this box alone (ScriptCompiler::RunCommand).
  ReportScriptDataFault(sourceFileId, kLineTextTooLong, "スクリプト処理中に不正な処理を行いました\nメッセージが長すぎます");
}
