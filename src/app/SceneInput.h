#pragma once
// Where the input layer plugs into the scene manager: the key filter (turns
// raw key-down and key-up messages into the private key messages 0x800A to
// 0x800C) and the cursor auto-hide (hides an idle cursor, ticked with each
// frame's milliseconds). The scene manager adds both to its own listener
// list when it starts and removes them at shut-down; until the input layer
// registers them, raw key messages reach the screens unfiltered and the
// cursor stays visible.

#include <cstdint>
#include <functional>
#include <memory>

#include "core/MessageListener.h"

class CursorAutoHide : public MessageListener {
 public:
  // Clears the idle counter and the hidden state.
  virtual void Reset() = 0;
  virtual void Tick(uint32_t ms) = 0;
};

using KeyFilterFactory = std::function<std::unique_ptr<MessageListener>()>;
using CursorAutoHideFactory = std::function<std::unique_ptr<CursorAutoHide>()>;

// Called once by the program (or a test) before the game manager is built;
// null factories take the registration back.
void RegisterSceneInput(KeyFilterFactory keyFilter, CursorAutoHideFactory cursorAutoHide);
std::unique_ptr<MessageListener> CreateKeyFilter();
std::unique_ptr<CursorAutoHide> CreateCursorAutoHide();
