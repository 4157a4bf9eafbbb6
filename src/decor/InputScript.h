#pragma once
// Timed input for the headless runners (sorvane-dev stage and run, and
// tests): a text of one event per line, "<ms> <event> <arguments>", turned
// into the window messages a player's mouse and keyboard would give, in
// picture coordinates. The format is described by InputScriptHelp().

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/MessageListener.h"

struct InputScriptEvent {
  enum class Kind { Move, Down, Up, Wheel, KeyDown, KeyUp, Char, Ime, Activate, Deactivate };
  uint32_t ms = 0;
  Kind kind = Kind::Move;
  int32_t x = 0, y = 0;
  // Down and Up: 0 left, 1 right, 2 middle. Wheel: notches. Keys: the
  // virtual key.
  int32_t value = 0;
  // Char and Ime: the text in code page 932.
  std::string text;
  int32_t line = 0;
};

class InputScript {
 public:
  // How a message reaches the runner's listeners; the answer is the
  // consumer's.
  using Sender = std::function<int32_t(uint32_t message, WParam wParam, LParam lParam)>;

  // Reads the text (UTF-8); false with "line N: <what is wrong>" in error.
  bool Parse(const std::string& text, std::string* error);
  // Reads a file (a native path); false with what failed in error.
  bool Load(const std::string& nativePath, std::string* error);

  // Sends every event due at or before ms, in order of time (equal times
  // in order of the lines). The cursor of the script services follows the
  // mouse events; key states follow the key events; the keyboard mode
  // follows the device last used, as the main window keeps it.
  void DeliverUntil(uint32_t ms, const Sender& send);
  // Sends one event.
  static void Deliver(const InputScriptEvent& event, const Sender& send);
  bool Done() const { return next_ >= events_.size(); }
  const std::vector<InputScriptEvent>& Events() const { return events_; }

 private:
  std::vector<InputScriptEvent> events_;
  size_t next_ = 0;
};

// The description of the format, for --help texts.
const char* InputScriptHelp();
