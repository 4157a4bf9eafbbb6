#pragma once
// The process-wide timing and display state of the game manager: the
// reset-timing request, the long-gap memory of the frame clock, the
// full-screen modes found at start-up and the live display device.

#include <cstdint>
#include <functional>

class DisplayDevice;
class SoundManager;

// The next frame counts 17 ms (menus, resizing, activation, screen changes,
// long operations).
extern bool resetTiming;
// The previous frame already had a gap above 3000 ms.
extern bool longGapSeen;
// An 800 x 600 mode exists at 16, 24, 32 bits per pixel.
struct FullModeAvailability {
  bool bpp16 = false, bpp24 = false, bpp32 = false;
};
extern FullModeAvailability fullModeAvailable;
// The live display device while a game manager exists, else null.
extern DisplayDevice* currentDisplay;

// The milliseconds a pass of the main loop counts: the clock's gap since
// lastFrameMs (which becomes now) with the long-gap and reset-timing rules,
// or, while a sound-synchronised run is active and its sound plays, the
// advance of that sound's play position. `sound` finds the channel (null:
// the run is treated as stopped).
uint32_t FrameTime(uint32_t now, uint32_t& lastFrameMs, SoundManager* sound);
// The same over a query that answers whether the channel `number` of group
// `groupId` plays, and its play position in ms.
using SyncPositionQuery = std::function<bool(int32_t groupId, int32_t number, uint32_t& positionMs)>;
uint32_t FrameTime(uint32_t now, uint32_t& lastFrameMs, const SyncPositionQuery& query);
