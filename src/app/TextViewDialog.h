#pragma once
// The read-only text view (dialog 198): "ReadMe.txt" and the diagnosis
// report from the Help menu. The file is read whole (loose first, then its
// pack); an unreadable file shows an empty text.

#include <cstdint>
#include <string>

#include "platform/Dialog.h"

class Path;

class TextViewDialog : public platform::DialogModel {
 public:
  TextViewDialog(const std::string& title, const Path& path);

  // 1 when closed, -1 when the dialog could not be made (after its box).
  static int32_t Run(const std::string& title, const Path& path);

  std::string Title() override { return title_; }
  int Width() override { return 640; }
  int Height() override { return 480; }
  platform::DialogPage& Frame() override { return frame_; }
  size_t PageCount() override { return 0; }
  platform::DialogPage& Page(size_t) override { return frame_; }
  int CurrentPage() override { return 0; }
  void Initialize() override {}
  int OnEvent(int page, uint32_t id, platform::DialogEvent event, int value, const std::string& text) override;

 private:
  std::string title_;
  platform::DialogPage frame_;
};
