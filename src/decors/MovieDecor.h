#pragma once
// MovieDecor (type id 1002): a picture decor that plays a movie file
// through its MoviePlayerProxy, drawing the player's current picture and
// following the sound settings. The movie is opened at set-up (when movies
// are switched on in the settings) and starts when the decor is entered.
// While it is set up, a window-message listener of the decor pauses the
// player when the window loses the focus (with auto-pause) or a menu opens,
// resumes it afterwards, and passes changes of the BGM settings on.

#include <cstdint>

#include "core/MessageListener.h"
#include "core/Path.h"
#include "decor/Picture.h"
#include "decors/MoviePlayer.h"

// Source-file id of the movie decor's reports.
enum : int { kSourceMovieDecor = 20078 };

constexpr int32_t kTypeMovieDecor = 1002;

class MovieDecor : public Picture {
 public:
  MovieDecor(int32_t x, int32_t y, int32_t depth, const Path& file, bool repeat, bool audio, int32_t blend,
             bool sampling);
  // The settings and the file, with a fresh null player: a copy is not
  // open.
  MovieDecor(const MovieDecor& other);
  ~MovieDecor() override;

  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  Decor* Clone() const override { return new MovieDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void PropagateTransform(const Transform2D& t) override;
  void Suspend() override;
  void Resume() override;
  int32_t GetTypeId() const override { return kTypeMovieDecor; }
  bool HasVisibleContent(const Transform2D& t) override;
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  void OnEnter(int32_t value) override { (void)Enter(); }
  void OnUpdate(int32_t ms) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  // The player's picture; a movie that is not open has none.
  PixelBuffer* GetBitmap() override { return opened_ ? player_.GetImage() : nullptr; }
  const RectI* GetSourceRect() override { return nullptr; }

  // The enter step: with movies on and the movie open, starts playing and
  // answers true; otherwise false, and nothing happens.
  bool Enter();

  MoviePlayerProxy& Player() { return player_; }
  const Path& GetFile() const { return file_; }
  bool IsOpened() const { return opened_; }
  bool IsPlaying() const { return playing_; }
  bool IsPausedByWindow() const { return pausedByWindow_; }
  bool IsListening() const { return listening_; }
  bool GetRepeat() const { return repeat_; }
  bool GetAudio() const { return audio_; }
  int32_t GetFrame() const { return frame_; }
  MessageListener& Listener() { return listener_; }

 private:
  class WindowListener : public MessageListener {
   public:
    explicit WindowListener(MovieDecor* owner) : owner_(owner) {}
    int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override {
      (void)window;
      owner_->OnWindowMessage(message, wParam, lParam);
      return 0;
    }

   private:
    MovieDecor* owner_;
  };

  void OnWindowMessage(uint32_t message, WParam wParam, LParam lParam);
  void AddListener();
  void RemoveListener();
  void RefreshImage();

  WindowListener listener_{this};
  Path file_;
  MoviePlayerProxy player_{0};
  bool playing_ = false;
  bool imageChanged_ = false;
  bool opened_ = false;
  bool audio_;
  bool pausedByWindow_ = false;
  bool repeat_;
  int32_t frame_ = -1;
  bool listening_ = false;
  ScriptHost* listenHost_ = nullptr;
};
