#pragma once
// The scene manager: the running screen, the stack of suspended screens
// beneath it and the screens waiting for deletion. It forwards every frame
// step to the current screen, is a listener of the main window that hands
// messages on to its own listeners (the screens' listeners, the key filter,
// the cursor auto-hide), and writes "UserData/Share.dat" at every screen
// change when the share variables changed since the last save.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Scene.h"
#include "core/MessageListener.h"
#include "decor/InputServices.h"
#include "sound/SoundManager.h"

class DisplayDevice;
class PixelBuffer;
class Transform2D;
struct RectI;

// Source-file id of the scene manager's save-error boxes.
enum : int { kSourceSceneManager = 20594 };

class SceneManager : public MessageListenerList {
 public:
  SceneManager();
  ~SceneManager() override;

  // Called once with the first screen; the manager owns it from here on.
  void Start(Scene* screen);
  // 0.
  int32_t PushScene(Scene* screen);
  int32_t ReplaceScene(Scene* screen);
  // 0 done, 1 no screen to return to, 2 refused by the screen returned to.
  int32_t PopScene(const std::string& result);

  Scene* GetCurrentScene() const { return current_; }
  // The suspended screen just below the current one, or null.
  Scene* GetSceneBelow() const { return stack_.empty() ? nullptr : stack_.back(); }
  // Stacked screens + 1 with a current screen.
  int32_t GetSceneCount() const;

  void BeginFrame();
  void Update(uint32_t ms);
  void PrepareDraw(const Transform2D& transform);
  void Draw(PixelBuffer& target, const Transform2D& transform, const RectI& clip);
  void Present(DisplayDevice& display);
  void Refresh();

  // Releases every screen and unhooks everything.
  void Shutdown();
  // Ends the run through the window's close (no exit question).
  void PostCloseMainWindow();
  // Whether a close was posted, kept whether or not a window took it: a run
  // without a window (the authoring tool's) ends on it.
  bool ClosePosted() const { return closePosted_; }

  SoundManager& Sound() { return sound_; }
  KeyMessageFilter& KeyFilter() { return keyFilter_; }
  CursorAutoHide& CursorHide() { return cursorHide_; }
  size_t PendingDeleteCount() const { return pendingDelete_.size(); }

 private:
  void SaveShareIfChanged(int line);
  void QueueForDeletion(Scene* screen);
  void DeletePendingScenes();

  Scene* current_ = nullptr;
  std::vector<Scene*> stack_;
  std::vector<Scene*> pendingDelete_;
  SoundManager sound_;
  KeyMessageFilter keyFilter_;
  CursorAutoHide cursorHide_;
  bool listening_ = false;
  bool inputAttached_ = false;
  bool closePosted_ = false;
};
