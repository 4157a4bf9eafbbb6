#pragma once
// SoundHandle: the owner of one decoder and one sound source, the object the
// channel layer keeps per channel. Before the first open and after every
// close it holds a NullSound, so every forwarded operation is always safe.
//
// Open chooses the decoder by the file's extension ("wav", "ogg", "avi";
// "txt" is a sound definition naming the real file and its jump points) and
// the source by the sound: a definition plays as a SegmentedStreamSound, a
// sound of 2000 ms or more as a StreamSound unless a whole buffer is asked
// for, anything else as a StaticSound.

#include <cstdint>
#include <memory>

#include "core/Path.h"
#include "sound/AudioDecoder.h"
#include "sound/SoundSource.h"

class SoundHandle {
 public:
  SoundHandle();
  virtual ~SoundHandle();
  SoundHandle(const SoundHandle&) = delete;
  SoundHandle& operator=(const SoundHandle&) = delete;

  // 0 opened; 3 the file or its decoder failed, or the sound holds no
  // sample frame (line kEmptySoundLine), and the "Load Error" box let the
  // game go on. An empty path, an unknown extension and a definition that
  // names an unknown kind or a bad jump entry are fatal reports.
  int Open(const Path& path, bool wholeBuffer);
  static constexpr int kEmptySoundLine = 150;
  // The game reads its sounds from packs only. Authoring tools read loose
  // files first (then packs), so an author hears a folder before packing it.
  static void SetReadLooseFiles(bool on);
  static bool ReadsLooseFiles();
  int Close();

  void Play() { source_->Play(); }
  void Stop() { source_->Stop(); }
  void Pause() { source_->Pause(); }
  void Resume() { source_->Resume(); }
  void PlayFrom(uint32_t ms) { source_->PlayFrom(ms); }
  int SetLoop(bool loop) { return source_->SetLoop(loop); }
  int SetPan(int pan) { return source_->SetPan(pan); }
  int SetVolume(int volume) { return source_->SetVolume(volume); }
  int SetFrequency(uint32_t hz) { return source_->SetFrequency(hz); }
  int SetVirtualMute(bool on) { return source_->SetVirtualMute(on); }
  void SetMute(bool mute) {
    mute_ = mute;
    source_->SetMute(mute);
  }
  bool IsPrepared() { return source_->IsPrepared(); }
  bool IsPaused() { return source_->IsPaused(); }
  bool IsPlaying() { return source_->IsPlaying(); }
  bool IsLoop() { return source_->IsLoop(); }
  uint32_t GetLength() { return source_->GetLength(); }
  uint32_t GetPosition() { return source_->GetPosition(); }
  uint32_t GetElapsed() { return source_->GetElapsed(); }

  const WaveFormatEx* GetFormat() const { return decoder_ ? decoder_->GetFormat() : nullptr; }
  bool IsStreaming() const { return streaming_; }
  bool IsOpen() const { return isOpen_; }
  bool IsMuteRequested() const { return mute_; }
  const Path& GetPath() const { return path_; }
  SoundSource* GetSource() const { return source_.get(); }
  AudioDecoder* GetDecoder() const { return decoder_.get(); }

 private:
  std::unique_ptr<SoundSource> source_;
  std::unique_ptr<AudioDecoder> decoder_;
  bool isOpen_ = false;
  Path path_;
  bool mute_ = false;
  bool streaming_ = false;
};
