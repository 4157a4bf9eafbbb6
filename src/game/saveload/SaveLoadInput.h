#pragma once
// The save and load screen's own input: the right button, the leave keys
// and the wheel press the screen's buttons ("Exit" while a slot to save or
// load is chosen, "Cancel" while one to delete, move or copy is, the page
// buttons, the caution's "No"), and the number keys show pages 0 to 8.
// The screen sends "ButtonDown" to the button named, so that it animates
// and orders what it stands for.

#include <cstdint>
#include <string>

#include "core/MessageListener.h"

struct SaveLoadInputAction {
  enum Kind : int32_t { kNone, kPressButton, kShowPage };
  Kind kind = kNone;
  std::string button;  // kPressButton: the decor that gets "ButtonDown"
  int32_t page = 0;    // kShowPage
  // Whether the message is taken (not offered to other listeners).
  bool taken = false;
};

class SaveLoadInput {
 public:
  // What the message does in the state on the page shown. outsideCaution:
  // a left button went down on no part of the "Caution" dialog.
  SaveLoadInputAction OnMessage(int32_t state, uint32_t message, WParam wParam, int32_t page, bool outsideCaution);
  // Every page change starts the count of wheel turns past the ends again.
  void ResetWheel() { wheelPastEnd_ = 0; }
  int32_t WheelPastEnd() const { return wheelPastEnd_; }

 private:
  int32_t wheelPastEnd_ = 0;
};
