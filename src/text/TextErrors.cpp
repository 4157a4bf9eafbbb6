#include "text/TextErrors.h"

#include "core/Error.h"

void ReportSyntaxError(int sourceFileId, int line) {
  ReportFatalError(sourceFileId, line, 0, "Sintax Error", "スクリプト解析中に不正な処理を行いました");
}

void ReportTextTooLong(int sourceFileId) {
  ReportFatalError(sourceFileId, kLineTextTooLong, 0, "Script Error",
                   "スクリプト処理中に不正な処理を行いました\nメッセージが長すぎます");
}
