/*
 * Runs one current screen above a stack of suspended ones and passes the steps of a frame to it.
 * Push, replace and pop ask for reset timing and save changed share variables before control
 * moves. Screens that leave are only queued: Update shuts them down and deletes them before it
 * runs the current screen, so a screen that replaces itself inside its own Update still exists
 * when that call returns.
 */
#include "app/SceneManager.h"

#include "app/GameTiming.h"
#include "app/ShareFile.h"
#include "core/ApplicationBase.h"
#include "core/File.h"
#include "core/Path.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "graphics/display/DisplayDevice.h"

namespace {
enum : int { kLinePush = 121, kLineReplace = 149, kLinePop = 180 };
const char kSharePath[] = "UserData\\Share.dat";
}  // namespace

void EmptyStage::Render(PixelBuffer& target, const Transform2D&, const RectI&) {
  if (!dirty_) return;
  target.Fill(0xFF000000u);
  dirty_ = false;
}

void EmptyStage::Present(DisplayDevice& display) { display.Present(nullptr); }

SceneManager::SceneManager() = default;

SceneManager::~SceneManager() { Shutdown(); }

void SceneManager::Start(Scene* screen) {
  AddWindowMessageListener(this, 0);
  listening_ = true;
  sound_.ApplyConfig();
  // The cursor auto-hide starts shown with no idle time; both join this
  // list ahead of the screens' listeners.
  cursorHide_.Attach(this);
  keyFilter_.Install(this);
  inputAttached_ = true;
  current_ = screen;
  if (current_) current_->Start(*this);
}

int32_t SceneManager::GetSceneCount() const {
  return static_cast<int32_t>(stack_.size()) + (current_ ? 1 : 0);
}

// The line number goes into the error box and tells which kind of screen change could not save.
// The change of screen goes on even so, and the share file still counts as changed, so the next
// one tries again.
void SceneManager::SaveShareIfChanged(int line) {
  ShareFile& share = GetShareFile();
  if (!share.IsChanged()) return;
  Path path(kSharePath);
  const int32_t r = share.Write(path);
  if (r != 0) ShowSaveError(kSourceSceneManager, line, static_cast<uint32_t>(r), path);
}

int32_t SceneManager::PushScene(Scene* screen) {
  SaveShareIfChanged(kLinePush);
  resetTiming = true;
  if (current_) {
    current_->OnSuspend();
    stack_.push_back(current_);
  }
  current_ = screen;
  if (current_) current_->Start(*this);
  return 0;
}

int32_t SceneManager::ReplaceScene(Scene* screen) {
  SaveShareIfChanged(kLineReplace);
  resetTiming = true;
  if (current_) QueueForDeletion(current_);
  current_ = screen;
  if (current_) current_->Start(*this);
  return 0;
}

// With nothing stacked the result is 1 and nothing is touched. A refusal gives 2 with both screens
// in place, though the save and the timing request have already happened by then.
int32_t SceneManager::PopScene(const std::string& result) {
  if (stack_.empty()) return 1;
  resetTiming = true;
  SaveShareIfChanged(kLinePop);
  Scene* back = stack_.back();
  if (back) {
    if (!back->CanReturn(current_, result)) return 2;
    back->ReclaimSharedDecors(current_, result);
  }
  Scene* leaving = current_;
  if (leaving) QueueForDeletion(leaving);
  current_ = back;
  stack_.pop_back();
  if (current_) {
    current_->OnResume();
    current_->InvalidateAll();
  }
  // The leaving screen is only queued at this point, so its pointer still leads to a live object;
  // it is null when there was no current screen.
  if (back) back->OnReturnFromSubScreen(leaving, result);
  return 0;
}

void SceneManager::QueueForDeletion(Scene* screen) {
  screen->OnSuspend();
  screen->DetachSoundObserver();
  pendingDelete_.push_back(screen);
}

void SceneManager::DeletePendingScenes() {
  // A screen's shut-down may queue another: take the list first.
  while (!pendingDelete_.empty()) {
    std::vector<Scene*> queued;
    queued.swap(pendingDelete_);
    for (Scene* s : queued) {
      s->Shutdown();
      delete s;
    }
  }
}

void SceneManager::BeginFrame() {
  GetImageCache().TrimToBudget();
  if (current_) current_->BeginFrame();
}

void SceneManager::Update(uint32_t ms) {
  DeletePendingScenes();
  if (inputAttached_) cursorHide_.Tick(ms);
  if (current_) current_->Update(ms);
}

void SceneManager::PrepareDraw(const Transform2D& transform) {
  if (current_) current_->PrepareDraw(transform);
}

void SceneManager::Draw(PixelBuffer& target, const Transform2D& transform, const RectI& clip) {
  if (current_) current_->Render(target, transform, clip);
}

void SceneManager::Present(DisplayDevice& display) {
  if (current_) current_->Present(display);
  if (ApplicationBase* app = GetApplication()) app->GetMainWindow().UpdateMenuBar();
}

void SceneManager::Refresh() {
  if (current_) current_->InvalidateAll();
}

// The destructor runs this again, so the two flags keep the hooks from being removed twice.
// Screens are deleted before the sound shuts down, because their own Shutdown can still reach it
// through the manager.
void SceneManager::Shutdown() {
  if (current_) {
    QueueForDeletion(current_);
    current_ = nullptr;
  }
  // These screens were suspended when they were pushed; QueueForDeletion calls their OnSuspend
  // once more.
  for (Scene* s : stack_)
    if (s) QueueForDeletion(s);
  stack_.clear();
  DeletePendingScenes();
  sound_.Shutdown();
  if (inputAttached_) {
    cursorHide_.Detach(this);
    keyFilter_.Uninstall(this);
    inputAttached_ = false;
  }
  Clear();
  if (listening_) {
    RemoveWindowMessageListener(this);
    listening_ = false;
  }
}

void SceneManager::PostCloseMainWindow() {
  closePosted_ = true;
  if (ApplicationBase* app = GetApplication())
    if (platform::Window* w = app->GetMainWindow().Window()) w->Post(platform::msg::Close, 0, 0);
}
