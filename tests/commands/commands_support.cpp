/*
 * Builds and tears down the small decor tree that the command tests run on, and drains and
 * searches the recorded message boxes for error reports.
 */
#include "commands_support.h"

#include "core/Path.h"
#include "platform/MessageBox.h"

namespace cmdtest {

Stage::Stage() : root_(std::make_unique<BoxDecor>(0, 0, 800, 600)) {
  host_.root = root_.get();
  // The host already holds the root here, so it can answer with it during Setup.
  root_->SetScriptHostTree(&host_);
  root_->Setup();
  root_->SetVisible(true, false);
}

Stage::~Stage() {
  root_->Dispose();
  root_.reset();
}

BoxDecor* Stage::Add(const std::string& path, int32_t x, int32_t y, int32_t w, int32_t h) {
  return AddDecor(path, new BoxDecor(x, y, w, h));
}

std::vector<std::string> TakeBoxes() {
  std::vector<std::string> boxes = platform::RecordedBoxes();
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  return boxes;
}

std::string Code(int source, int line) { return FormatErrorCode(source, line, 0); }

bool HasReport(const std::vector<std::string>& boxes, const std::string& caption, int source, int line) {
  for (const std::string& b : boxes) {
    // Searching back from position 0 matches only a prefix, and the closing "|" makes the caption
    // match whole.
    if (b.rfind("Sorvane - " + caption + "|", 0) == 0 && b.find(Code(source, line)) != std::string::npos) return true;
  }
  return false;
}

}  // namespace cmdtest
