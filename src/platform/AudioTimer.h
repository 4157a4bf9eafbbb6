#pragma once
// Periodic timers for the sound refills (the 100 ms ticks of streaming
// sounds).
//
// On the real clock every timer runs on one timer thread of ours, one
// callback at a time. On the virtual clock (headless programs and tests)
// timers are fired by AdvanceVirtualAudio (platform/Audio.h) on the thread
// that advances the clock, at their exact due times.
//
// KillPeriodicTimer is safe from anywhere: called from inside the timer's
// own callback it only cancels the next ticks; called from another thread
// it returns once a tick in progress has finished, so the caller may then
// free what the callback uses.

#include <cstdint>
#include <functional>

namespace platform {

// Starts a timer that calls `callback` every periodMs (at least 1 ms),
// first periodMs from now. Returns its id, never 0.
uint32_t StartPeriodicTimer(uint32_t periodMs, std::function<void()> callback);
// Stops a timer; unknown ids and 0 are ignored.
void KillPeriodicTimer(uint32_t id);
// Number of timers running (both kinds).
size_t PeriodicTimerCount();

// Fires the virtual timers due at the virtual time `now` (each as many
// times as it fell due). Used by AdvanceVirtualAudio; returns the number of
// ticks fired.
int RunDueVirtualTimers(uint32_t now);
// Milliseconds from `now` to the next virtual timer's due time; false when
// no virtual timer runs.
bool NextVirtualTimerDue(uint32_t now, uint32_t* delay);

}  // namespace platform
