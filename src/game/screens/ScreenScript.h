#pragma once
// What the game's screens do to their own UI script beyond the script
// screen's start: stop it where it stands (before a skip or a change of
// state that an order asks for), restart it at another block, and the
// background picture a sub-screen shows behind its own decors.

#include <cstdint>
#include <memory>

class PixelBuffer;
class ScriptScreen;

// The started flag set, the event queue emptied, the thread stopped, the
// variables cleared, the current wait ended.
void StopScreenScript(ScriptScreen& screen);
// StopScreenScript, then the screen's own script started at block.
void RestartScreenScript(ScriptScreen& screen, const char* block);

// Attaches the calling screen's picture behind everything at "OldVision"
// (depth 1000), taking it over; without a picture an 800 x 600 rectangle of
// the colour there.
void AttachOldVision(ScriptScreen& screen, std::unique_ptr<PixelBuffer> picture, uint32_t colour);
