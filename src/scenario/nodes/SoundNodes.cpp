// Music and sound effects on their channels (with the music's cross-fade),
// and the silencing of the voices after a message.

#include "gamedata/base/ShareData.h"
#include "gamedata/settings/GameConfig.h"
#include "scenario/nodes/NodeExecutors.h"
#include "scenario/nodes/NodeHost.h"
#include "sound/SoundChannel.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"

void ExecuteSoundNode(const SoundNode& node, SoundManager* sounds) {
  const bool music = node.Kind() == SoundNode::kKindBgm;
  if (music && !node.SoundName().empty()) GetShareData().MarkMusicHeard(node.SoundName());
  if (sounds == nullptr) return;
  SoundChannelGroup& group = music ? sounds->BGM() : sounds->SE();
  const int32_t ch = node.Channel();
  if (music) {
    // The same piece still playing on the channel goes on undisturbed.
    const SoundChannel* playing = group.FindChannel(ch);
    if (playing != nullptr && playing->IsPlayingFlag() && SoundPathEquals(playing->GetHandle().GetPath(), node.File()))
      return;
  }
  const int32_t flow = node.Loop() ? kSoundFlowRepeat : kSoundFlowOnce;
  SoundLoadOperation load(node.File(), kSoundOverlapAuto, kSoundBufferAuto);
  if (node.Time() > 0) {
    // The old piece moves to ch + 10000 and fades out; the new one rises.
    const uint32_t time = static_cast<uint32_t>(node.Time());
    group.SwapChannels(ch + 10000, ch);
    SoundVolumeOperation fadeOut(time, 0.0, false, EaseDecSin);
    group.Apply(ch + 10000, fadeOut);
    group.Apply(ch, load);
    SoundPlayOperation play(0.0, node.Pan(), node.Frequency(), flow, 1, false);
    group.Apply(ch, play);
    SoundVolumeOperation fadeIn(time, node.Volume(), false, EaseAccSin);
    group.Apply(ch, fadeIn);
    return;
  }
  group.Apply(ch, load);
  SoundPlayOperation play(node.Volume(), node.Pan(), node.Frequency(), flow, 3, false);
  group.Apply(ch, play);
}

void ExecuteWaitVoiceNode(SoundManager* sounds) {
  if (GetGameConfig().IsVoiceContinue() || sounds == nullptr) return;
  sounds->Voice().Clear();
}
