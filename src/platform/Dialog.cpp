/*
 * Decides who runs a modal dialog and can play its user from a text script. RunModalDialog hands
 * the model to the toolkit back-end unless the platform is headless or none is set; otherwise it
 * initialises the model itself and passes it to the installed driver, or else to RunDialogScript.
 * The script player turns action lines into OnEvent calls on the model and stops at the first
 * non-zero result. The back-end and the driver are shared by the whole process and guarded by one
 * mutex, while each script run owns its log.
 */
#include "platform/Dialog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/Platform.h"
#include "platform/TextCodec.h"

namespace platform {

namespace {
struct Backends {
  std::mutex lock;
  DialogBackend backend;
  DialogBackend driver;
};
Backends& B() {
  // Built on first use, so a back-end can be registered from another file's static initialiser.
  static Backends b;
  return b;
}

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return "label";
    case ControlKind::GroupBox: return "group";
    case ControlKind::Button: return "button";
    case ControlKind::CheckBox: return "check";
    case ControlKind::Edit: return "edit";
    case ControlKind::SpinButtons: return "spin";
    case ControlKind::Slider: return "slider";
    case ControlKind::Combo: return "combo";
    case ControlKind::TextView: return "text";
    case ControlKind::Tab: return "tab";
  }
  return "?";
}

class ScriptLog {
 public:
  ScriptLog() {
    const char* path = std::getenv("SORVANE_DIALOG_LOG");
    if (path != nullptr && *path != 0) file_ = std::fopen(path, "ab");
  }
  ~ScriptLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  // A copy would close the same FILE twice.
  ScriptLog(const ScriptLog&) = delete;
  ScriptLog& operator=(const ScriptLog&) = delete;
  void Line(const std::string& utf8) {
    // Standard output also takes over when the named file cannot be opened. Each line is flushed,
    // so the log holds what was written up to a crash.
    std::FILE* out = file_ != nullptr ? file_ : stdout;
    std::fprintf(out, "%s\n", utf8.c_str());
    std::fflush(out);
  }

 private:
  std::FILE* file_ = nullptr;
};

// A model text as a quoted UTF-8 text, its line ends written as \n.
std::string Quoted(const std::string& cp932) {
  std::string out = "\"";
  for (char c : Cp932ToUtf8(cp932)) {
    if (c == '\n')
      out += "\\n";
    else if (c != '\r')
      out += c;
  }
  return out + "\"";
}

// A slider on page 0 comes out as: 0 105 slider enabled=1 pos=3 0..10 "Volume".
void ListPage(ScriptLog& log, int index, const DialogPage& page) {
  for (const DialogControl& c : page.controls) {
    std::string line = std::to_string(index) + " " + std::to_string(c.id) + " " + KindName(c.kind) +
                       " enabled=" + (c.enabled ? "1" : "0");
    if (c.kind == ControlKind::CheckBox) line += std::string(" checked=") + (c.checked ? "1" : "0");
    if (c.kind == ControlKind::Slider)
      line += " pos=" + std::to_string(c.pos) + " " + std::to_string(c.min) + ".." + std::to_string(c.max);
    if (c.kind == ControlKind::Combo) line += " selected=" + std::to_string(c.selected);
    log.Line(line + " " + Quoted(c.text));
  }
}

bool ReadNumber(std::istringstream& in, long& out) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  out = std::strtol(word.c_str(), &end, 10);
  // The whole word must be a number: "12" passes, "12x" fails. out may be written even then, so
  // look at it only after true.
  return end != word.c_str() && *end == 0;
}
}  // namespace

DialogControl* DialogPage::Find(uint32_t id) {
  // 0 marks controls without an id, so it never matches. The pointer leads into controls and goes
  // stale when that vector reallocates.
  for (DialogControl& c : controls)
    if (c.id == id && id != 0) return &c;
  return nullptr;
}

void SetDialogBackend(DialogBackend backend) {
  std::lock_guard<std::mutex> g(B().lock);
  B().backend = std::move(backend);
}

void SetHeadlessDialogDriver(DialogBackend driver) {
  std::lock_guard<std::mutex> g(B().lock);
  B().driver = std::move(driver);
}

int RunModalDialog(DialogModel& model) {
  // Copied out under the lock and called after it is released, so a running dialog can open
  // another one or set a back-end without deadlock.
  DialogBackend backend, driver;
  {
    std::lock_guard<std::mutex> g(B().lock);
    backend = B().backend;
    driver = B().driver;
  }
  // Initialize is not called on this path: the back-end has to do it before it makes its widgets.
  if (!IsHeadless() && backend) return backend(model);
  model.Initialize();
  if (driver) return driver(model);
  const char* script = std::getenv("SORVANE_DIALOG_SCRIPT");
  if (script != nullptr && *script != 0) return RunDialogScript(model, script);
  return 2;
}

// The model must already be initialised, as RunModalDialog does.
int RunDialogScript(DialogModel& model, const std::string& script) {
  ScriptLog log;
  // Returns 2, the same as Cancel, so only the log and standard error tell a refused script from
  // one that ran out.
  auto refuse = [&](const std::string& why) {
    log.Line("error " + why);
    std::fprintf(stderr, "dialog script %s: %s\n", script.c_str(), why.c_str());
    return 2;
  };
  std::FILE* f = std::fopen(script.c_str(), "rb");
  if (f == nullptr) return refuse("cannot be read");
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);

  int shown = model.CurrentPage();
  // Stays 0 without a tab control, and then every page action is refused.
  uint32_t tabId = 0;
  for (const DialogControl& c : model.Frame().controls)
    if (c.kind == ControlKind::Tab) tabId = c.id;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = "line " + std::to_string(number) + " \"" + line + "\"";
    std::istringstream in(line);
    std::string action;
    if (!(in >> action) || action[0] == '#') continue;
    if (action == "list") {
      log.Line("dialog " + Quoted(model.Title()));
      ListPage(log, -1, model.Frame());
      for (size_t i = 0; i < model.PageCount(); ++i) {
        log.Line("page " + std::to_string(i) + " " + Quoted(model.Page(i).title));
        ListPage(log, static_cast<int>(i), model.Page(i));
      }
      continue;
    }
    int result = 0;
    if (action == "close") {
      result = model.OnEvent(-1, 0, DialogEvent::Close, 0, {});
    } else if (action == "page") {
      long index = 0;
      if (!ReadNumber(in, index) || index < 0 || static_cast<size_t>(index) >= model.PageCount() || tabId == 0)
        return refuse(where + ": no such page");
      shown = static_cast<int>(index);
      result = model.OnEvent(-1, tabId, DialogEvent::PageSelected, shown, {});
    } else {
      long id = 0;
      if (!ReadNumber(in, id) || id <= 0) return refuse(where + ": a control id is needed");
      // The page shown first, then the dialog's own controls.
      int page = -1;
      DialogControl* c = nullptr;
      if (shown >= 0 && static_cast<size_t>(shown) < model.PageCount())
        if ((c = model.Page(static_cast<size_t>(shown)).Find(static_cast<uint32_t>(id))) != nullptr) page = shown;
      // The page wins when both hold the id, and page stays -1 for the dialog's own controls.
      if (c == nullptr) c = model.Frame().Find(static_cast<uint32_t>(id));
      if (c == nullptr) return refuse(where + ": no such control on the page shown");
      const uint32_t cid = static_cast<uint32_t>(id);
      long value = 0;
      // Action and kind must both fit. A combo with 3 items takes 0 to 2, and what matches no
      // branch is refused.
      if (action == "click" && (c->kind == ControlKind::Button || c->kind == ControlKind::CheckBox)) {
        result = model.OnEvent(page, cid, DialogEvent::Clicked, 0, {});
      } else if (action == "slider" && c->kind == ControlKind::Slider && ReadNumber(in, value)) {
        result = model.OnEvent(page, cid, DialogEvent::SliderMoved, static_cast<int>(value), {});
      } else if (action == "combo" && c->kind == ControlKind::Combo && ReadNumber(in, value) && value >= 0 &&
                 static_cast<size_t>(value) < c->items.size()) {
        result = model.OnEvent(page, cid, DialogEvent::ComboSelected, static_cast<int>(value), {});
      } else if (action == "edit" && c->kind == ControlKind::Edit) {
        // Takes the rest of the line with its inner spaces; with nothing after the id the edit's
        // new text is empty.
        std::string rest;
        std::getline(in >> std::ws, rest);
        result = model.OnEvent(page, cid, DialogEvent::EditChanged, 0, Utf8ToCp932(rest));
      } else {
        return refuse(where + ": not an action of that " + KindName(c->kind));
      }
    }
    if (result != 0) return result;
  }
  return 2;
}

}  // namespace platform
