/*
 * Turns sound commands and player settings into calls on numbered channels. A target list is split
 * into words, each word becomes a group id and a channel number, and the matching groups pass the
 * operation to their channels, with -1 standing for each channel that exists. A group owns its map
 * entries and their channels, and pushes its stored volume and mute to channels made later as well
 * as to present ones. Most group methods do nothing while SoundAvailable is false. ApplyConfig
 * must run before window messages can change mutes or volumes, and Update has to be called with
 * the elapsed milliseconds to move replay guards and channels on.
 */
#include "sound/SoundManager.h"

#include <vector>

#include "core/ApplicationBase.h"
#include "core/Error.h"
#include "core/String.h"
#include "sound/SoundErrors.h"
#include "sound/SoundOperation.h"

namespace {
constexpr int kSourceSoundGroup = 20525;
}  // namespace

// ---- SoundChannelGroup -----------------------------------------------------------

SoundChannelGroup::SoundChannelGroup(int32_t id) : id_(id) {}

SoundChannelGroup::~SoundChannelGroup() {
  // Whatever SoundAvailable says, the channels go with their group.
  while (!channels_.empty()) DeleteEntry(channels_.begin());
}

// The entry leaves the map before its channel is deleted, so the map never holds a dangling
// pointer while the channel's destructor runs. The iterator is dead afterwards: callers either
// restart from begin() or fetch the next one first.
void SoundChannelGroup::DeleteEntry(std::map<int32_t, ChannelEntry*>::iterator it) {
  ChannelEntry* entry = it->second;
  channels_.erase(it);
  delete entry->channel;
  delete entry;
}

void SoundChannelGroup::Update(uint32_t ms) {
  if (!SoundAvailable) return;
  for (auto& [number, entry] : channels_) {
    // Widened to 64 bits because ms is unsigned: in 32 bits 17 - 20 would wrap to a huge positive
    // value instead of going below zero. Here a guard of 17 becomes 1 after 16 ms, and 0 after 20
    // ms.
    int64_t g = static_cast<int64_t>(entry->replayGuard) - ms;
    entry->replayGuard = g < 0 ? 0 : static_cast<int32_t>(g);
    entry->channel->Update(ms);
  }
}

// Leaves the channels in place while sound is unavailable; the group's destructor frees them
// without that check.
void SoundChannelGroup::Clear() {
  if (!SoundAvailable) return;
  while (!channels_.empty()) DeleteEntry(channels_.begin());
}

void SoundChannelGroup::SetMute(bool mute) {
  // An unchanged flag is not sent to the channels again. While sound is unavailable the new flag
  // is not stored either.
  if (!SoundAvailable || mute == mute_) return;
  mute_ = mute;
  for (auto& [number, entry] : channels_) entry->channel->SetMute(mute);
}

void SoundChannelGroup::SetVolume(float v) {
  if (!SoundAvailable) return;
  // Kept as well as pushed, because Configure hands it to channels created, loaded or adopted
  // later.
  volume_ = v;
  for (auto& [number, entry] : channels_) entry->channel->SetGroupVolume(v);
}

bool SoundChannelGroup::HasChannel(int32_t number) const {
  return SoundAvailable && channels_.count(number) != 0;
}

SoundChannel* SoundChannelGroup::FindChannel(int32_t number) const {
  if (!SoundAvailable) return nullptr;
  auto it = channels_.find(number);
  return it == channels_.end() ? nullptr : it->second->channel;
}

void SoundChannelGroup::StopChannel(int32_t number) {
  if (SoundChannel* c = FindChannel(number)) c->Stop();
}

// Brings a new, reloaded or adopted channel in line with its group. Only a set mute is passed on,
// so a channel's own mute is not lifted here. The guard is cleared so that the next Play is
// accepted at once.
void SoundChannelGroup::Configure(int32_t number, ChannelEntry& entry) {
  entry.channel->SetGroup(this);
  entry.channel->SetNumber(number);
  if (mute_) entry.channel->SetMute(true);
  entry.channel->SetGroupVolume(volume_);
  entry.replayGuard = 0;
}

void SoundChannelGroup::CreateChannel(int32_t number) {
  // An existing number is left as it is, which lets Load and Apply call this without checking
  // first.
  if (!SoundAvailable || channels_.count(number) != 0) return;
  auto* entry = new ChannelEntry{new SoundChannel(), 0};
  channels_[number] = entry;
  Configure(number, *entry);
}

void SoundChannelGroup::Load(int32_t number, const Path& path) {
  if (!SoundAvailable) return;
  CreateChannel(number);
  ChannelEntry& entry = *channels_[number];
  // Repeated for a channel that already existed: its replay guard is cleared and the group volume
  // set again before the new file opens.
  Configure(number, entry);
  int r = entry.channel->Open(path, false);
  // Code 3 means the player chose to go on after the load error, so the channel stays in the group
  // without a usable sound. Other nonzero codes go to the exit report.
  if (r == 3)
    ShowLoadError(kSourceSoundGroup, 262, 3);
  else if (r != 0)
    ShowLoadErrorAndExit(kSourceSoundGroup, 266, static_cast<uint32_t>(r));
}

void SoundChannelGroup::Play(int32_t number, bool loop, float volume, float pan, float frequency) {
  if (!SoundAvailable) return;
  auto it = channels_.find(number);
  // Unlike Apply, Play does not create a missing channel. The dereference below relies on the
  // fatal report not returning.
  if (it == channels_.end())
    ReportFatalError(kSourceSoundGroup, 295, 0, kSoundErrorCaption, kSoundErrorMessage);
  ChannelEntry& entry = *it->second;
  // A second Play inside the guard time is dropped whole, its volume, pan, loop and frequency
  // included. Operations that come through Apply do not pass this check.
  if (entry.replayGuard != 0) return;
  entry.channel->SetVolume(volume);
  entry.channel->SetPan(pan);
  entry.channel->SetLoop(loop);
  entry.channel->SetFrequency(frequency);
  entry.channel->Play();
  // Started only by an accepted Play, so ignored calls do not prolong it. With updates of 16 ms,
  // 17 falls to 1 and then 0, and the second update opens the channel again.
  entry.replayGuard = replayGuardMs_;
}

void SoundChannelGroup::Apply(int32_t number, SoundOperation& op) {
  if (!SoundAvailable) return;
  // Handled before CreateChannel, so clearing an absent number does not create a channel, and the
  // group, as owner, does the deleting.
  if (op.ClassId() == kSoundClearId) {
    RemoveChannel(number);
    return;
  }
  CreateChannel(number);
  // The operation may replace this entry's channel through Adopt, so nothing here uses the channel
  // after the call.
  channels_[number]->channel->ApplyOperation(op);
}

void SoundChannelGroup::RemoveChannel(int32_t number) {
  if (!SoundAvailable) return;
  auto it = channels_.find(number);
  if (it != channels_.end()) DeleteEntry(it);
}

// Ownership passes to the group on each path: with sound unavailable the channel is deleted at
// once, and a null channel leaves the present one untouched. The replaced channel may be the one
// whose operation is running, so code further up the call must not use it afterwards.
void SoundChannelGroup::Adopt(int32_t number, SoundChannel* channel) {
  if (!SoundAvailable) {
    delete channel;
    return;
  }
  if (channel == nullptr) return;
  auto it = channels_.find(number);
  ChannelEntry* entry;
  if (it != channels_.end()) {
    entry = it->second;
    // Adopting the channel the entry already holds must not delete it.
    if (entry->channel != channel) delete entry->channel;
  } else {
    entry = new ChannelEntry{nullptr, 0};
    channels_[number] = entry;
  }
  entry->channel = channel;
  Configure(number, *entry);
}

// Whole entries change places, so a replay guard travels with its channel. If only one number
// exists, its channel moves: with only 5 present, swapping 2 and 5 leaves the channel at 2 and
// nothing at 5. Each moved channel is told its new number, which a prepared load later uses to
// find its place.
void SoundChannelGroup::SwapChannels(int32_t a, int32_t b) {
  auto ia = channels_.find(a);
  auto ib = channels_.find(b);
  if (ia != channels_.end() && ib != channels_.end()) {
    std::swap(ia->second, ib->second);
    ia->second->channel->SetNumber(a);
    ib->second->channel->SetNumber(b);
  } else if (ib != channels_.end()) {
    ChannelEntry* e = ib->second;
    channels_.erase(ib);
    channels_[a] = e;
    e->channel->SetNumber(a);
  } else if (ia != channels_.end()) {
    ChannelEntry* e = ia->second;
    channels_.erase(ia);
    channels_[b] = e;
    e->channel->SetNumber(b);
  }
}

void SoundChannelGroup::StopNonLooping() {
  for (auto& [number, entry] : channels_)
    if (!entry->channel->GetHandle().IsLoop()) entry->channel->Stop();
}

void SoundChannelGroup::RemoveNonLooping() {
  for (auto it = channels_.begin(); it != channels_.end();) {
    // Fetched before the deletion, since erasing from a map invalidates only the iterator of the
    // erased element.
    auto next = std::next(it);
    if (!it->second->channel->GetHandle().IsLoop()) DeleteEntry(it);
    it = next;
  }
}

void SoundChannelGroup::NotifyPlayObserver(const Path& path) {
  if (observer_) observer_->OnSoundPlay(path);
}

bool SoundChannelGroup::IsBusy(int32_t number, int32_t action) {
  if (!SoundAvailable) return false;
  if (number == -1) {
    for (auto& [n, entry] : channels_)
      if (SoundChannel::IsBusy(*entry->channel, action)) return true;
    return false;
  }
  SoundChannel* c = FindChannel(number);
  return c != nullptr && SoundChannel::IsBusy(*c, action);
}

uint32_t SoundChannelGroup::RemainingTime(int32_t number, int32_t action) {
  if (!SoundAvailable) return 0;
  if (number == -1) {
    uint32_t most = 0;
    for (auto& [n, entry] : channels_) {
      uint32_t r = SoundChannel::RemainingTime(*entry->channel, action);
      // No finite time can outlast a sound that runs until stopped, so the search ends here.
      if (r == kSoundUntilStopped) return r;
      if (r > most) most = r;
    }
    return most;
  }
  SoundChannel* c = FindChannel(number);
  return c == nullptr ? 0 : SoundChannel::RemainingTime(*c, action);
}

// ---- SoundManager -------------------------------------------------------------

SoundManager::SoundManager() = default;

SoundManager::~SoundManager() {
  // Does nothing while sound is unavailable; the group members' destructors then free the
  // channels.
  ClearAll();
  RemoveWindowMessageListener(this);
}

SoundChannelGroup* SoundManager::GroupById(int32_t id) {
  switch (id) {
    case kSoundGroupSE:
      return &se_;
    case kSoundGroupBGM:
      return &bgm_;
    case kSoundGroupVoice:
      return &voice_;
    case kSoundGroupSystem:
      return &system_;
    default:
      return nullptr;
  }
}

void SoundManager::ApplyConfig() {
  AddWindowMessageListener(this, 0);
  listening_ = true;
  SoundSettings s = GetSoundSettings();
  // Settings hold percentages and groups take fractions, so 80 becomes 0.8.
  se_.SetVolume(static_cast<float>(s.seVolume * 0.01));
  bgm_.SetVolume(static_cast<float>(s.bgmVolume * 0.01));
  voice_.SetVolume(static_cast<float>(s.voiceVolume * 0.01));
  system_.SetVolume(static_cast<float>(s.systemVolume * 0.01));
  MuteFromSettings();
}

// Reads the settings afresh, so coming back from an automatic mute restores the player's choices:
// a group switched off there stays muted.
void SoundManager::MuteFromSettings() {
  SoundSettings s = GetSoundSettings();
  se_.SetMute(!s.isPlaySE);
  bgm_.SetMute(!s.isPlayBGM);
  voice_.SetMute(!s.isPlayVoice);
  system_.SetMute(!s.isPlaySystem);
}

void SoundManager::Shutdown() {
  ClearAll();
  RemoveWindowMessageListener(this);
  listening_ = false;
}

void SoundManager::ClearAll() {
  se_.Clear();
  bgm_.Clear();
  voice_.Clear();
  system_.Clear();
}

void SoundManager::Update(uint32_t ms) {
  // An error a refill met on the timer thread, whether or not its sound
  // still exists: once reported it is gone.
  ReportPendingSoundErrors();
  bgm_.Update(ms);
  se_.Update(ms);
  voice_.Update(ms);
  system_.Update(ms);
}

void SoundManager::SetPlayObserver(SoundPlayObserver* observer) {
  bgm_.SetObserver(observer);
  se_.SetObserver(observer);
  voice_.SetObserver(observer);
  system_.SetObserver(observer);
}

int32_t SoundManager::OnMessage(WindowHandle, uint32_t message, WParam wParam, LParam lParam) {
  if (message == platform::msg::Activate) {
    // With auto-mute off, activation changes leave the mutes alone.
    if (!GetSoundSettings().isAutoMute) return 0;
    uint32_t low = static_cast<uint32_t>(wParam) & 0xFFFF;
    uint32_t high = (static_cast<uint32_t>(wParam) >> 16) & 0xFFFF;
    // A nonzero high word wins over the low word: 0x00010001 mutes although its low word is 1,
    // while plain 1 or 2 restores the settings.
    if (high != 0 || low == 0) {
      se_.SetMute(true);
      bgm_.SetMute(true);
      voice_.SetMute(true);
      system_.SetMute(true);
    } else if (low == 1 || low == 2) {
      MuteFromSettings();
    }
    return 0;
  }
  if (message != platform::msg::ConfigChanged) return 0;
  // wParam names the setting and lParam carries its new value, read as a switch or as a
  // percentage: 45 gives a volume of 0.45, and 0 for a switch mutes.
  int32_t value = static_cast<int32_t>(lParam);
  float volume = static_cast<float>(value * 0.01);
  switch (static_cast<uint32_t>(wParam)) {
    case kSoundConfigIsPlaySE:
      se_.SetMute(value == 0);
      break;
    case kSoundConfigIsPlayVoice:
      voice_.SetMute(value == 0);
      break;
    case kSoundConfigIsPlayBGM:
      bgm_.SetMute(value == 0);
      break;
    case kSoundConfigIsPlaySystem:
      system_.SetMute(value == 0);
      break;
    case kSoundConfigSEVolume:
      se_.SetVolume(volume);
      break;
    case kSoundConfigVoiceVolume:
      voice_.SetVolume(volume);
      break;
    case kSoundConfigBGMVolume:
      bgm_.SetVolume(volume);
      break;
    case kSoundConfigSystemVolume:
      system_.SetVolume(volume);
      break;
    default:
      break;
  }
  return 0;
}

void SoundManager::ApplyInGroup(SoundChannelGroup& group, int32_t number, SoundOperation& op) {
  if (number != -1) {
    group.Apply(number, op);
    return;
  }
  // The next number is fetched before each call: an operation may remove
  // its channel (SoundClear) or, through a prepared load, replace it.
  const auto& channels = group.Channels();
  // With channels 1, 3 and 7, clearing 3 still finds 7 through lower_bound. Whether a channel is
  // the last is decided before the call, so channels added behind it are not visited. An empty
  // group is left empty.
  auto it = channels.begin();
  while (it != channels.end()) {
    int32_t key = it->first;
    auto next = std::next(it);
    bool last = next == channels.end();
    int32_t nextKey = last ? 0 : next->first;
    group.Apply(key, op);
    if (last) break;
    it = channels.lower_bound(nextKey);
  }
}

// A specific number with kSoundGroupAll reaches that number in all four groups, creating it where
// absent unless the operation is a clear. An unknown group id matches nothing.
void SoundManager::ApplyByGroupId(int32_t groupId, int32_t number, SoundOperation& op) {
  if (groupId == kSoundGroupAll || groupId == kSoundGroupBGM) ApplyInGroup(bgm_, number, op);
  if (groupId == kSoundGroupAll || groupId == kSoundGroupSE) ApplyInGroup(se_, number, op);
  if (groupId == kSoundGroupAll || groupId == kSoundGroupVoice) ApplyInGroup(voice_, number, op);
  if (groupId == kSoundGroupAll || groupId == kSoundGroupSystem) ApplyInGroup(system_, number, op);
}

bool SoundManager::IsBusyInGroup(int32_t groupId, int32_t number, int32_t action) {
  if ((groupId == kSoundGroupAll || groupId == kSoundGroupBGM) && bgm_.IsBusy(number, action)) return true;
  if ((groupId == kSoundGroupAll || groupId == kSoundGroupSE) && se_.IsBusy(number, action)) return true;
  if ((groupId == kSoundGroupAll || groupId == kSoundGroupVoice) && voice_.IsBusy(number, action)) return true;
  if ((groupId == kSoundGroupAll || groupId == kSoundGroupSystem) && system_.IsBusy(number, action)) return true;
  return false;
}

uint32_t SoundManager::RemainingInGroup(int32_t groupId, int32_t number, int32_t action) {
  uint32_t most = 0;
  auto take = [&](SoundChannelGroup& g) {
    uint32_t r = g.RemainingTime(number, action);
    // There is no early return here, so kSoundUntilStopped must compare higher than any finite
    // time to survive as the maximum.
    if (r > most) most = r;
  };
  if (groupId == kSoundGroupAll || groupId == kSoundGroupBGM) take(bgm_);
  if (groupId == kSoundGroupAll || groupId == kSoundGroupSE) take(se_);
  if (groupId == kSoundGroupAll || groupId == kSoundGroupVoice) take(voice_);
  if (groupId == kSoundGroupAll || groupId == kSoundGroupSystem) take(system_);
  return most;
}

void SoundManager::ApplyToTargets(const std::string& targets, SoundOperation& op) {
  if (!SoundAvailable) return;
  std::vector<std::string> words;
  SplitString(',', targets, words);
  // Words act in list order, so a later one sees channels that an earlier one created or removed.
  for (const std::string& word : words) {
    int32_t groupId = 0, number = 0;
    ParseSoundTarget(word, groupId, number);
    ApplyByGroupId(groupId, number, op);
  }
}

bool SoundManager::IsBusy(const std::string& targets, int32_t action) {
  if (!SoundAvailable) return false;
  std::vector<std::string> words;
  SplitString(',', targets, words);
  for (const std::string& word : words) {
    int32_t groupId = 0, number = 0;
    ParseSoundTarget(word, groupId, number);
    if (IsBusyInGroup(groupId, number, action)) return true;
  }
  return false;
}

uint32_t SoundManager::RemainingTime(const std::string& targets, int32_t action) {
  if (!SoundAvailable) return 0;
  std::vector<std::string> words;
  SplitString(',', targets, words);
  uint32_t most = 0;
  for (const std::string& word : words) {
    int32_t groupId = 0, number = 0;
    ParseSoundTarget(word, groupId, number);
    uint32_t r = RemainingInGroup(groupId, number, action);
    // Passed on unchanged, so a caller can tell an endless sound from a long one.
    if (r == kSoundUntilStopped) return r;
    if (r > most) most = r;
  }
  return most;
}
