/*
 * Plays a text of timed input events as window messages. Load reads a file and hands its text to
 * Parse, which either fills events_ in time order or leaves it empty and explains the bad line.
 * DeliverUntil then sends the events that are due and moves next_ forward, so each goes out once.
 * Deliver updates the shared cursor, input mode, activation and key state before sending, so a
 * receiver that asks for them sees the values that belong to the message.
 */
#include "decor/InputScript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/InputMethod.h"
#include "platform/KeyState.h"
#include "platform/TextCodec.h"
#include "script/vm/ScriptServices.h"

namespace msg = platform::msg;

namespace {

// Parse has its own checks for names, argument counts and ranges, so a change to an event must be
// made in both places.
const char kHelp[] =
    "Input file: one event per line, \"<ms> <event> <arguments>\", <ms> counted from\n"
    "the start of the run (an event is sent before the first frame that starts at\n"
    "or after its time); empty lines and lines starting with # are skipped.\n"
    "Coordinates are in the 800x600 picture.\n"
    "  <ms> move X Y               the cursor moves to X,Y\n"
    "  <ms> down X Y [left|right|middle]   a button goes down at X,Y (default left)\n"
    "  <ms> up X Y [left|right|middle]     a button goes up at X,Y\n"
    "  <ms> wheel N                the wheel turns N notches (positive: away from\n"
    "                              the user) at the cursor\n"
    "  <ms> keydown VK             a key goes down (again while held: an\n"
    "                              auto-repeat); VK decimal or 0x hex (13 Return,\n"
    "                              9 Tab, 16 Shift, 37..40 arrows)\n"
    "  <ms> keyup VK               the key goes up\n"
    "  <ms> char TEXT              typed text, one character message per byte\n"
    "  <ms> ime TEXT               text committed by the input method\n"
    "  <ms> activate               the window becomes active\n"
    "  <ms> deactivate             the window loses the activation\n";

// Splits off at most count words at runs of spaces and tabs; fewer come back when the line ends
// early. rest, if wanted, receives what follows the last word taken.
std::vector<std::string> Words(const std::string& line, size_t count, std::string* rest) {
  std::vector<std::string> words;
  size_t i = 0;
  while (words.size() < count) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    words.push_back(line.substr(i, j - i));
    i = j;
  }
  if (rest != nullptr) {
    // Only one separator is removed, so further blanks belong to the text: "100 char  hi" with two
    // spaces before hi leaves " hi".
    if (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    *rest = i < line.size() ? line.substr(i) : std::string();
  }
  return words;
}

bool ToInt(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 takes decimal and 0x hex, but a leading zero means octal: "0x0D" is 13 and "010" is 8.
  // The end check refuses trailing characters, as in "12a".
  const long v = std::strtol(text.c_str(), &end, 0);
  if (end == nullptr || *end != '\0' || v < -0x7FFFFFFFL || v > 0x7FFFFFFFL) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

LParam Point(int32_t x, int32_t y) { return platform::PackPoint(x, y); }

}  // namespace

const char* InputScriptHelp() { return kHelp; }

bool InputScript::Parse(const std::string& text, std::string* error) {
  events_.clear();
  next_ = 0;
  int32_t lineNumber = 0;
  size_t pos = 0;
  // The bound includes text.size() so that an empty text, or the empty piece after a final
  // newline, passes through once and leaves by the break below. A text without events is accepted.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    // The file is read as raw bytes, so the carriage return of a CR LF line end would otherwise
    // stick to the last word or typed text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> head = Words(line, 1, nullptr);
    // The first word is tested, not the first character, so an indented # also starts a comment.
    if (head.empty() || head[0][0] == '#') {
      if (end == text.size()) break;
      continue;
    }
    // Drops the events gathered so far, so a script with one bad line plays nothing. It returns
    // false so that callers can write return fail(...).
    auto fail = [&](const std::string& what) {
      if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + what;
      events_.clear();
      return false;
    };
    std::string rest;
    // Only the time and event name are split off here; rest keeps the inner blanks that char and
    // ime must send unchanged.
    const std::vector<std::string> w = Words(line, 2, &rest);
    InputScriptEvent e;
    e.line = lineNumber;
    int32_t ms = 0;
    if (!ToInt(w[0], &ms) || ms < 0) return fail("the time must be milliseconds, not '" + w[0] + "'");
    e.ms = static_cast<uint32_t>(ms);
    if (w.size() < 2) return fail("an event is missing after the time");
    const std::string& kind = w[1];
    // The limit of 8 is above what any event takes, so surplus words are still counted and
    // refused: "move 1 2 3" yields three arguments and fails.
    const std::vector<std::string> args = Words(rest, 8, nullptr);
    auto point = [&](size_t first) {
      return args.size() > first + 1 && ToInt(args[first], &e.x) && ToInt(args[first + 1], &e.y);
    };
    if (kind == "move") {
      e.kind = InputScriptEvent::Kind::Move;
      if (args.size() != 2 || !point(0)) return fail("move needs X Y");
    } else if (kind == "down" || kind == "up") {
      e.kind = kind == "down" ? InputScriptEvent::Kind::Down : InputScriptEvent::Kind::Up;
      if (args.size() < 2 || args.size() > 3 || !point(0)) return fail(kind + " needs X Y [left|right|middle]");
      if (args.size() == 3) {
        if (args[2] == "left") {
          // The values 0, 1 and 2 index the button tables in Deliver, so the order must match
          // there.
          e.value = 0;
        } else if (args[2] == "right") {
          e.value = 1;
        } else if (args[2] == "middle") {
          e.value = 2;
        } else {
          return fail("the button must be left, right or middle, not '" + args[2] + "'");
        }
      }
    } else if (kind == "wheel") {
      e.kind = InputScriptEvent::Kind::Wheel;
      // The wheel amount travels in a signed 16-bit half. At the 120 units Windows uses per notch,
      // 273 gives 32760, which fits, while 274 would give 32880, above 32767.
      if (args.size() != 1 || !ToInt(args[0], &e.value) || e.value < -273 || e.value > 273)
        return fail("wheel needs a notch count from -273 to 273");
    } else if (kind == "keydown" || kind == "keyup") {
      e.kind = kind == "keydown" ? InputScriptEvent::Kind::KeyDown : InputScriptEvent::Kind::KeyUp;
      if (args.size() != 1 || !ToInt(args[0], &e.value) || e.value < 1 || e.value > 254)
        return fail(kind + " needs a virtual key from 1 to 254");
    } else if (kind == "char" || kind == "ime") {
      e.kind = kind == "char" ? InputScriptEvent::Kind::Char : InputScriptEvent::Kind::Ime;
      if (rest.empty()) return fail(kind + " needs text");
      // Converted here because Deliver sends char text byte by byte: a kana that takes two bytes
      // in code page 932 becomes two messages.
      e.text = platform::Utf8ToCp932(rest);
    } else if (kind == "activate" || kind == "deactivate") {
      e.kind = kind == "activate" ? InputScriptEvent::Kind::Activate : InputScriptEvent::Kind::Deactivate;
      if (!args.empty()) return fail(kind + " takes no arguments");
    } else {
      return fail("unknown event '" + kind + "'");
    }
    events_.push_back(e);
    if (end == text.size()) break;
  }
  // Lines may stand in any order in the file. The sort must be stable so that a down and an up
  // with the same time keep their written order.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const InputScriptEvent& a, const InputScriptEvent& b) { return a.ms < b.ms; });
  return true;
}

bool InputScript::Load(const std::string& nativePath, std::string* error) {
  std::FILE* f = std::fopen(nativePath.c_str(), "rb");
  if (f == nullptr) {
    if (error != nullptr) *error = "cannot open the input file " + nativePath;
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  std::string why;
  if (!Parse(text, &why)) {
    if (error != nullptr) *error = nativePath + ", " + why;
    return false;
  }
  return true;
}

// With events at 0, 16 and 40, a call with 20 sends the first two and leaves the third for a later
// call. next_ moves on before Deliver runs, so a send that leads back here does not repeat the
// event.
void InputScript::DeliverUntil(uint32_t ms, const Sender& send) {
  while (next_ < events_.size() && events_[next_].ms <= ms) Deliver(events_[next_++], send);
}

void InputScript::Deliver(const InputScriptEvent& e, const Sender& send) {
  ScriptSystemServices& services = GetScriptSystemServices();
  static const uint32_t kDown[] = {msg::LButtonDown, msg::RButtonDown, msg::MButtonDown};
  static const uint32_t kUp[] = {msg::LButtonUp, msg::RButtonUp, msg::MButtonUp};
  static const uint32_t kKeys[] = {platform::kMkLButton, platform::kMkRButton, platform::kMkMButton};
  // The input device in use, as the main window tracks it: keys set the
  // keyboard mode (the controls then keep the keyboard focus instead of
  // following the resting cursor), button presses and the wheel clear it,
  // and a move clears it only when the cursor really moved.
  switch (e.kind) {
    case InputScriptEvent::Kind::Move:
      // Compares with the previous cursor, so this switch must come before the one below, which
      // overwrites cursorX and cursorY.
      if (e.x != services.cursorX || e.y != services.cursorY) services.keyboardMode = false;
      break;
    case InputScriptEvent::Kind::Down:
    case InputScriptEvent::Kind::Wheel: services.keyboardMode = false; break;
    case InputScriptEvent::Kind::KeyDown:
    case InputScriptEvent::Kind::KeyUp: services.keyboardMode = true; break;
    default: break;
  }
  switch (e.kind) {
    case InputScriptEvent::Kind::Move:
      services.cursorX = e.x, services.cursorY = e.y;
      send(msg::MouseMove, 0, Point(e.x, e.y));
      break;
    case InputScriptEvent::Kind::Down:
      services.cursorX = e.x, services.cursorY = e.y;
      send(kDown[e.value], kKeys[e.value], Point(e.x, e.y));
      break;
    case InputScriptEvent::Kind::Up:
      services.cursorX = e.x, services.cursorY = e.y;
      send(kUp[e.value], 0, Point(e.x, e.y));
      break;
    case InputScriptEvent::Kind::Wheel:
      // The amount goes in the high half. One notch towards the user is -120, whose low 16 bits
      // 0xFF88 read as -120 again when taken as signed.
      send(msg::MouseWheel, platform::MakeWParam(0, static_cast<uint32_t>(e.value * platform::kWheelDelta)),
           Point(services.cursorX, services.cursorY));
      break;
    case InputScriptEvent::Kind::KeyDown: {
      // A key already down repeats (bit 30: it was down).
      const bool repeat = platform::IsVirtualKeyDown(e.value);
      platform::NoteKeyStateMessage(msg::KeyDown, static_cast<WParam>(e.value));
      send(msg::KeyDown, static_cast<WParam>(e.value), repeat ? 0x40000001 : 1);
      break;
    }
    case InputScriptEvent::Kind::KeyUp:
      platform::NoteKeyStateMessage(msg::KeyUp, static_cast<WParam>(e.value));
      // Bits 31 and 30 say that the key is being released and was down before; the low 1 is the
      // repeat count.
      send(msg::KeyUp, static_cast<WParam>(e.value), static_cast<LParam>(0xC0000001u));
      break;
    case InputScriptEvent::Kind::Char:
      // Unsigned, so a byte such as 0x82 is sent as 0x82 and not as a negative number.
      for (unsigned char c : e.text) send(msg::Char, c, 1);
      break;
    case InputScriptEvent::Kind::Ime:
      send(msg::ImeStartComposition, 0, 0);
      // Set before the composition message, which carries only a flag, so the receiver can fetch
      // the text while handling it; cleared afterwards so it is not read again.
      platform::SetImeResultString(e.text);
      send(msg::ImeComposition, 0, platform::kImeResultString);
      platform::SetImeResultString(std::string());
      break;
    case InputScriptEvent::Kind::Activate:
      services.windowActive = true;
      // The application is told before the window here; deactivation uses the reverse order.
      send(msg::ActivateApp, 1, 0);
      send(msg::Activate, platform::MakeWParam(platform::kActive, 0), 0);
      break;
    case InputScriptEvent::Kind::Deactivate:
      services.windowActive = false;
      // As with keys, the key state learns of the change before the window gets its message.
      platform::NoteKeyStateMessage(msg::Activate, platform::MakeWParam(platform::kInactive, 0));
      send(msg::Activate, platform::MakeWParam(platform::kInactive, 0), 0);
      send(msg::ActivateApp, 0, 0);
      break;
  }
}
