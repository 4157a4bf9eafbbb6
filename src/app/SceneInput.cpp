/*
 * Keeps the two factories that build the input listeners and calls them on request; with an empty
 * factory the create functions return null.
 */
#include "app/SceneInput.h"

namespace {
KeyFilterFactory g_keyFilter;
CursorAutoHideFactory g_cursorAutoHide;
}  // namespace

void RegisterSceneInput(KeyFilterFactory keyFilter, CursorAutoHideFactory cursorAutoHide) {
  g_keyFilter = std::move(keyFilter);
  g_cursorAutoHide = std::move(cursorAutoHide);
}

std::unique_ptr<MessageListener> CreateKeyFilter() { return g_keyFilter ? g_keyFilter() : nullptr; }

std::unique_ptr<CursorAutoHide> CreateCursorAutoHide() { return g_cursorAutoHide ? g_cursorAutoHide() : nullptr; }
