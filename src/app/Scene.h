#pragma once
// A screen the scene manager runs (title, adventure, save and load...). The
// game's screens derive from it; the scene manager owns a screen from the
// moment it becomes current until it deletes it.
//
// Life inside the manager: Start -> (OnSuspend <-> OnResume while stacked)
// -> OnSuspend -> DetachSoundObserver -> (next Update) Shutdown -> deleted.
// The operations keep the names of the game's screen classes.

#include <cstdint>
#include <string>

class DisplayDevice;
class PixelBuffer;
class SceneManager;
class Transform2D;
struct RectI;

class Scene {
 public:
  virtual ~Scene() = default;
  virtual void Start(SceneManager& manager) = 0;
  virtual void Shutdown() = 0;
  virtual void BeginFrame() = 0;
  virtual void Update(uint32_t ms) = 0;
  virtual void PrepareDraw(const Transform2D& transform) = 0;
  virtual void Render(PixelBuffer& target, const Transform2D& transform, const RectI& clip) = 0;
  // Copies the finished picture to the window.
  virtual void Present(DisplayDevice& display) = 0;
  virtual void OnSuspend() = 0;
  virtual void OnResume() = 0;
  // Marks the whole picture for repainting.
  virtual void InvalidateAll() = 0;
  // Whether this screen takes control back from `from`, which leaves with
  // `result` ("Load", "GoTitle"...).
  virtual bool CanReturn(Scene* from, const std::string& result) = 0;
  virtual void ReclaimSharedDecors(Scene* from, const std::string& result) = 0;
  virtual void OnReturnFromSubScreen(Scene* from, const std::string& result) = 0;
  // The last step before the screen waits for its deletion.
  virtual void DetachSoundObserver() = 0;
};

// The stage shown while no game screen is registered as the first one: a
// black 800 x 600 picture under a live window and menu.
class EmptyStage : public Scene {
 public:
  void Start(SceneManager&) override {}
  void Shutdown() override {}
  void BeginFrame() override {}
  void Update(uint32_t) override {}
  void PrepareDraw(const Transform2D&) override {}
  void Render(PixelBuffer& target, const Transform2D& transform, const RectI& clip) override;
  void Present(DisplayDevice& display) override;
  void OnSuspend() override {}
  void OnResume() override {}
  void InvalidateAll() override { dirty_ = true; }
  bool CanReturn(Scene*, const std::string&) override { return true; }
  void ReclaimSharedDecors(Scene*, const std::string&) override {}
  void OnReturnFromSubScreen(Scene*, const std::string&) override {}
  void DetachSoundObserver() override {}

 private:
  bool dirty_ = true;
};
