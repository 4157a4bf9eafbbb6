/*
 * Turns the clock into the milliseconds one pass of the game counts. While a sound-synchronised
 * run is active, the advance of the play position replaces the clock; when the query fails, the
 * run ends and the clock's gap takes over in the same call. lastFrameMs moves on in both cases, so
 * that gap covers one pass and not the whole run.
 */
#include "app/GameTiming.h"

#include "sound/SoundChannel.h"
#include "sound/SoundManager.h"

bool resetTiming = false;
bool longGapSeen = false;
FullModeAvailability fullModeAvailable;
DisplayDevice* currentDisplay = nullptr;

namespace {
constexpr uint32_t kStandInMs = 17;
constexpr uint32_t kLongGapMs = 3000;
constexpr uint32_t kVeryLongGapMs = 10000;
}  // namespace

uint32_t FrameTime(uint32_t now, uint32_t& lastFrameMs, const SyncPositionQuery& query) {
  // A clock that went back counts as no time.
  uint32_t gap = static_cast<int32_t>(now - lastFrameMs) < 0 ? 0 : now - lastFrameMs;
  lastFrameMs = now;
  SoundSyncState& sync = GetSoundSyncState();
  if (sync.active) {
    uint32_t position = 0;
    if (sync.groupId >= 2 && sync.groupId <= 5 && query && query(sync.groupId, sync.number, position)) {
      // The reset-timing request stays pending for the first clock frame.
      const uint32_t advance = position > sync.lastElapsed ? position - sync.lastElapsed : 0;
      sync.lastElapsed = position;
      return advance;
    }
    sync.active = false;
  }
  // A second long gap in a row counts in full and clears the flag: gaps of 4000, 4000, 4000 give
  // 17, 4000, 17. Above 10000 the result is 17 either way.
  if (gap > kLongGapMs && !longGapSeen) {
    longGapSeen = true;
    gap = kStandInMs;
  } else {
    longGapSeen = false;
    if (gap > kVeryLongGapMs) gap = kStandInMs;
  }
  if (resetTiming) {
    resetTiming = false;
    return kStandInMs;
  }
  return gap;
}

uint32_t FrameTime(uint32_t now, uint32_t& lastFrameMs, SoundManager* sound) {
  return FrameTime(now, lastFrameMs, [sound](int32_t groupId, int32_t number, uint32_t& position) {
    if (!sound) return false;
    SoundChannelGroup* group = sound->GroupById(groupId);
    SoundChannel* channel = group ? group->FindChannel(number) : nullptr;
    if (!channel || !channel->GetHandle().IsPlaying()) return false;
    position = channel->GetHandle().GetElapsed();
    return true;
  });
}
