#pragma once
// Which keys are held right now, kept from the window's key messages: a key
// goes down with its key-down (or system key-down) message and up with its
// key-up; losing the activation lets every key go, because the releases
// that happen while another window has the keyboard never arrive. Every
// back-end's messages pass through Window::Send, which notes them here; the
// synthetic messages of the headless back-end and of tests do the same.

#include <cstdint>

#include "platform/WindowMessages.h"

namespace platform {

// Whether the virtual key is held.
bool IsVirtualKeyDown(int32_t key);
// Notes one window message (key-down, key-up, deactivation); other
// messages change nothing.
void NoteKeyStateMessage(uint32_t message, WParam wParam);
void SetVirtualKeyDown(int32_t key, bool down);
void ClearKeyStates();

}  // namespace platform
