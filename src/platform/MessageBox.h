#pragma once
// Message boxes. Texts are engine strings (CP932 bytes); the back-end
// converts them for display.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class BoxIcon { None, Error, Warning, Information, Question };
// Answers keep the classic numeric values (OK 1, Cancel 2, ... Yes 6, No 7).
enum class BoxAnswer { None = 0, Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct BoxRequest {
  std::string caption;  // CP932
  std::string text;     // CP932
  BoxButtons buttons = BoxButtons::Ok;
  BoxIcon icon = BoxIcon::None;
  int defaultButton = 0;  // 0-based index of the default button
  // Shows the program's own icon (SetProgramIcon) in place of `icon`.
  bool programIcon = false;
};

// The program's own icon: ARGB pixels, row by row. The toolkit back-end
// shows it on boxes that ask for it and as the icon of the program's
// dialogs. Without one (the start) boxes keep their standard icons.
struct ProgramIcon {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;
};
void SetProgramIcon(ProgramIcon icon);
ProgramIcon GetProgramIcon();

// The first button of a set, the second, ...: used for default answers.
BoxAnswer ButtonAnswer(BoxButtons buttons, int index);

using BoxBackend = std::function<BoxAnswer(const BoxRequest&)>;

// Installs the interactive back-end (the Qt one). Without one, or when the
// platform is headless, boxes are recorded and answered from the queue.
void SetBoxBackend(BoxBackend backend);

BoxAnswer ShowBox(const BoxRequest& request);
BoxAnswer ShowBox(const std::string& caption, const std::string& text,
                  BoxButtons buttons = BoxButtons::Ok, BoxIcon icon = BoxIcon::None,
                  int defaultButton = 0);

// Headless side: every box shown is recorded as "caption|text" (CP932).
// When SORVANE_BOX_LOG names a file, each recorded box is also appended to
// it as one line of UTF-8 (line ends inside the text written as "\n"), so
// that a test can watch a program it runs as a child.
std::vector<std::string> RecordedBoxes();
void ClearRecordedBoxes();
// Answers given to the next boxes, in order; when the queue is empty a box
// gets its default button.
void QueueBoxAnswer(BoxAnswer answer);
void ClearBoxAnswers();
// The answer of Yes/No boxes when the queue is empty; None (the start)
// gives them their default button.
void SetYesNoAnswer(BoxAnswer answer);

}  // namespace platform
