/*
 * Each helper passes its own title and message to ReportFatalError, which must not return, since
 * the header declares all three as noreturn.
 */
#include "scenario/ScenarioErrors.h"

#include "core/Error.h"

void ScenarioSyntaxError(int sourceFileId, int line) {
  ReportFatalError(sourceFileId, line, 0, "Sintax Error", "スクリプト解析中に不正な処理を行いました");
}

void ScenarioInternalError(int sourceFileId, int line) {
  ReportFatalError(sourceFileId, line, 0, "Internal Error", "内部で不正な処理を行いました");
}

void ScenarioScriptError(int sourceFileId, int line) {
  ReportFatalError(sourceFileId, line, 0, "Script Error", "スクリプト処理中に不正な処理を行いました");
}
