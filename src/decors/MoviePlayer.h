#pragma once
// The movie player interface. A MoviePlayerProxy makes its player by kind
// number; kinds 0 and 1 make the NullMoviePlayer, which opens every file,
// "plays" without picture or sound and answers fixed values. Any other kind
// holds no player and answers as the null player does. The movie decor
// talks only to the proxy.

#include <cstdint>

#include "core/Path.h"

class PixelBuffer;

class MoviePlayer {
 public:
  virtual ~MoviePlayer() = default;
  // 0 success, other values failure. The file is in its absolute form.
  virtual int32_t Open(const Path& file) = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t Play() = 0;
  virtual int32_t Resume() = 0;
  virtual int32_t Close() = 0;
  virtual int32_t Pause() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsPaused() = 0;
  virtual int32_t SetLoop(bool loop) = 0;
  // Milliseconds.
  virtual int32_t GetPosition() = 0;
  virtual int32_t Seek(int32_t ms) = 0;
  virtual int32_t GetLength() = 0;
  // Hundredths of a decibel: 0 full, -10000 silent.
  virtual int32_t SetVolume(int32_t volume) = 0;
  virtual int32_t GetVolume() = 0;
  virtual bool HasVideo() = 0;
  virtual bool HasAudio() = 0;
  // The frame number shown, -1 when none.
  virtual int32_t GetFrame() = 0;
  // Refreshes the picture GetImage answers.
  virtual void UpdateImage() = 0;
  virtual void SetMute(bool mute) = 0;
  // Whether the sound track plays at all.
  virtual void SetAudio(bool on) = 0;
  virtual void GetSize(int32_t* width, int32_t* height) = 0;
  virtual PixelBuffer* GetImage() = 0;
  // The area the picture is shown in and the size of the movie's picture.
  virtual void SetView(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceWidth,
                       int32_t sourceHeight) = 0;
};

class NullMoviePlayer : public MoviePlayer {
 public:
  int32_t Open(const Path&) override { return 0; }
  int32_t Stop() override { return 0; }
  int32_t Play() override { return 0; }
  int32_t Resume() override { return 0; }
  int32_t Close() override { return 0; }
  int32_t Pause() override { return 0; }
  bool IsPlaying() override { return false; }
  bool IsPaused() override { return false; }
  int32_t SetLoop(bool) override { return 0; }
  int32_t GetPosition() override { return -1; }
  int32_t Seek(int32_t) override { return -1; }
  int32_t GetLength() override { return -1; }
  int32_t SetVolume(int32_t) override { return -1; }
  int32_t GetVolume() override { return -10000; }
  bool HasVideo() override { return false; }
  bool HasAudio() override { return false; }
  int32_t GetFrame() override { return -1; }
  void UpdateImage() override {}
  void SetMute(bool) override {}
  void SetAudio(bool) override {}
  void GetSize(int32_t* width, int32_t* height) override { *width = *height = 0; }
  PixelBuffer* GetImage() override { return nullptr; }
  void SetView(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
};

class MoviePlayerProxy : public MoviePlayer {
 public:
  // Kind 0 counts as 1.
  explicit MoviePlayerProxy(int32_t kind = 0);
  MoviePlayerProxy(const MoviePlayerProxy&) = delete;
  MoviePlayerProxy& operator=(const MoviePlayerProxy&) = delete;
  ~MoviePlayerProxy() override;

  // Kind 1 makes a new NullMoviePlayer in place of the held one; any other
  // kind changes nothing.
  void CreatePlayer(int32_t kind);
  // Holds the given player (deleted with the proxy when owned), giving up
  // the one held before.
  void SetPlayer(MoviePlayer* player, bool owned);
  MoviePlayer* GetHeldPlayer() const { return player_; }
  bool OwnsPlayer() const { return owned_; }

  int32_t Open(const Path& file) override { return Held().Open(file); }
  int32_t Stop() override { return Held().Stop(); }
  int32_t Play() override { return Held().Play(); }
  int32_t Resume() override { return Held().Resume(); }
  int32_t Close() override { return Held().Close(); }
  int32_t Pause() override { return Held().Pause(); }
  bool IsPlaying() override { return Held().IsPlaying(); }
  bool IsPaused() override { return Held().IsPaused(); }
  int32_t SetLoop(bool loop) override { return Held().SetLoop(loop); }
  int32_t GetPosition() override { return Held().GetPosition(); }
  int32_t Seek(int32_t ms) override { return Held().Seek(ms); }
  int32_t GetLength() override { return Held().GetLength(); }
  int32_t SetVolume(int32_t volume) override { return Held().SetVolume(volume); }
  int32_t GetVolume() override { return Held().GetVolume(); }
  bool HasVideo() override { return Held().HasVideo(); }
  bool HasAudio() override { return Held().HasAudio(); }
  int32_t GetFrame() override { return Held().GetFrame(); }
  void UpdateImage() override { Held().UpdateImage(); }
  void SetMute(bool mute) override { Held().SetMute(mute); }
  void SetAudio(bool on) override { Held().SetAudio(on); }
  void GetSize(int32_t* width, int32_t* height) override { Held().GetSize(width, height); }
  PixelBuffer* GetImage() override { return Held().GetImage(); }
  void SetView(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceWidth,
               int32_t sourceHeight) override {
    Held().SetView(x, y, width, height, sourceWidth, sourceHeight);
  }

 private:
  // Without a player the answers are the null player's.
  MoviePlayer& Held() { return player_ != nullptr ? *player_ : none_; }

  bool owned_ = false;
  MoviePlayer* player_ = nullptr;
  NullMoviePlayer none_;
};
