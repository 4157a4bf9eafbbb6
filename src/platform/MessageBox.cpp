/*
 * Sends a box either to the installed back-end or, when headless or without one, to a record that
 * is answered at once. A recorded box takes the next queued answer, then the standing answer if it
 * is a Yes/No box, then its default button. Back-end, record, answers and icon share one state
 * behind one mutex, so they can be set and read from different threads.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/Platform.h"
#include "platform/TextCodec.h"

namespace platform {
namespace {
struct BoxState {
  std::mutex lock;
  BoxBackend backend;
  std::vector<std::string> recorded;
  std::deque<BoxAnswer> answers;
  BoxAnswer yesNoAnswer = BoxAnswer::None;
  ProgramIcon icon;
};
BoxState& State() {
  static BoxState state;
  return state;
}

void AppendToBoxLog(const std::string& record) {
  const char* log = std::getenv("SORVANE_BOX_LOG");
  if (!log || !*log) return;
  std::string line;
  // Line ends are folded so that one box stays one line: a CR LF pair becomes a backslash and an
  // "n".
  for (char c : Cp932ToUtf8(record)) {
    if (c == '\n')
      line += "\\n";
    else if (c != '\r')
      line += c;
  }
  line += '\n';
  // The file is opened and closed for each record, so the line is written out before the box is
  // answered; a failed open drops it.
  if (std::FILE* f = std::fopen(log, "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}
}  // namespace

// An index outside the set, such as 5 or -1, gives the first button's answer, so the result is
// never None.
BoxAnswer ButtonAnswer(BoxButtons buttons, int index) {
  switch (buttons) {
    case BoxButtons::Ok: return BoxAnswer::Ok;
    case BoxButtons::OkCancel: return index == 1 ? BoxAnswer::Cancel : BoxAnswer::Ok;
    case BoxButtons::YesNo: return index == 1 ? BoxAnswer::No : BoxAnswer::Yes;
    case BoxButtons::YesNoCancel:
      return index == 1 ? BoxAnswer::No : index == 2 ? BoxAnswer::Cancel : BoxAnswer::Yes;
    case BoxButtons::RetryCancel: return index == 1 ? BoxAnswer::Cancel : BoxAnswer::Retry;
    case BoxButtons::AbortRetryIgnore:
      return index == 1 ? BoxAnswer::Retry : index == 2 ? BoxAnswer::Ignore : BoxAnswer::Abort;
  }
  return BoxAnswer::Ok;
}

void SetBoxBackend(BoxBackend backend) {
  std::lock_guard<std::mutex> g(State().lock);
  State().backend = std::move(backend);
}

BoxAnswer ShowBox(const BoxRequest& request) {
  BoxBackend backend;
  {
    BoxState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!IsHeadless() && s.backend) {
      // Copied here and called after the lock is released: the mutex is not recursive, so a
      // back-end that shows another box or asks for the program icon would otherwise deadlock.
      backend = s.backend;
    } else {
      s.recorded.push_back(request.caption + "|" + request.text);
      AppendToBoxLog(s.recorded.back());
      if (!s.answers.empty()) {
        BoxAnswer a = s.answers.front();
        s.answers.pop_front();
        return a;
      }
      if (request.buttons == BoxButtons::YesNo && s.yesNoAnswer != BoxAnswer::None) return s.yesNoAnswer;
      return ButtonAnswer(request.buttons, request.defaultButton);
    }
  }
  return backend(request);
}

BoxAnswer ShowBox(const std::string& caption, const std::string& text, BoxButtons buttons,
                  BoxIcon icon, int defaultButton) {
  BoxRequest r;
  r.caption = caption;
  r.text = text;
  r.buttons = buttons;
  r.icon = icon;
  r.defaultButton = defaultButton;
  return ShowBox(r);
}

void SetProgramIcon(ProgramIcon icon) {
  std::lock_guard<std::mutex> g(State().lock);
  State().icon = std::move(icon);
}
ProgramIcon GetProgramIcon() {
  std::lock_guard<std::mutex> g(State().lock);
  return State().icon;
}

std::vector<std::string> RecordedBoxes() {
  std::lock_guard<std::mutex> g(State().lock);
  return State().recorded;
}
void ClearRecordedBoxes() {
  std::lock_guard<std::mutex> g(State().lock);
  State().recorded.clear();
}
void QueueBoxAnswer(BoxAnswer answer) {
  std::lock_guard<std::mutex> g(State().lock);
  State().answers.push_back(answer);
}
void ClearBoxAnswers() {
  std::lock_guard<std::mutex> g(State().lock);
  State().answers.clear();
}
void SetYesNoAnswer(BoxAnswer answer) {
  std::lock_guard<std::mutex> g(State().lock);
  State().yesNoAnswer = answer;
}

}  // namespace platform
