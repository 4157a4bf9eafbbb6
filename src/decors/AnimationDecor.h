#pragma once
// The frame animations (type id 3020). AnimationDecor plays one action of
// an animation definition at a time, with the action's interval, repeat
// flag and the frames' flips, and switches to another action when a
// message names one. AnimationExDecor always plays "Main" with an interval
// and loop flag of its own and ignores the frames' flips.
//
// The play time grows only while the decor is effectively visible, by the
// time its Update receives (after the ancestors' tempo, before its own);
// the frame for that time is chosen in the transform pass. The picture of
// a frame is placed with its anchor point on the decor's origin.

#include <cstdint>
#include <string>

#include "core/Path.h"
#include "decor/Picture.h"

class AnimationDefinition;
struct AnimationImage;

enum : int {
  kSourceAnimationDecor = 20005,
  kSourceAnimationExDecor = 20007,
};

constexpr int32_t kTypeAnimationDecor = 3020;

class AnimationDecor : public Picture {
 public:
  AnimationDecor(int32_t x, int32_t y, int32_t depth, const Path& file, int32_t blend, bool sampling);
  // The settings and the file; a copy plays "Main" from the start.
  AnimationDecor(const AnimationDecor& other);
  ~AnimationDecor() override;

  void Setup() override;
  void Dispose() override;
  Decor* Clone() const override { return new AnimationDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void Update(int32_t ms) override;
  void PropagateTransform(const Transform2D& t) override;
  // A message naming an action of the definition (re)starts that action.
  void OnMessage(const CommandValue& message) override;
  void Suspend() override;
  void Resume() override;
  int32_t GetTypeId() const override { return kTypeAnimationDecor; }
  void GetSize(int32_t* width, int32_t* height) override { *width = *height = 0; }
  void GetContentRect(RectI* r) override;
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  PixelBuffer* GetBitmap() override { return picture_; }
  const RectI* GetSourceRect() override { return nullptr; }

  // Chooses the frame for the play time (the transform pass calls it).
  void UpdateFrame();

  void SetCacheFlag(bool keep) { cache_ = keep; }
  bool GetCacheFlag() const { return cache_; }
  const Path& GetFile() const { return file_; }
  const std::string& GetAction() const { return action_; }
  bool IsFinished() const { return finished_; }
  uint32_t GetElapsed() const { return elapsed_; }
  int32_t GetShownFrame() const { return shownFrame_; }
  const AnimationDefinition* GetDefinition() const { return definition_; }

 private:
  void ReleasePicture();
  // The anchor of the shown frame, mirrored with its flips.
  void Anchor(int32_t* ax, int32_t* ay);

  Path file_;
  bool cache_ = true;
  AnimationDefinition* definition_ = nullptr;
  std::string action_ = "Main";
  bool finished_ = false;
  uint32_t elapsed_ = 0;
  std::string shownAction_;
  int32_t shownFrame_ = -1;
  AnimationImage* image_ = nullptr;
  bool flipH_ = false;
  bool flipV_ = false;
  PixelBuffer* picture_ = nullptr;
};

class AnimationExDecor : public Picture {
 public:
  // An interval of 0 or less counts as 1 ms.
  AnimationExDecor(int32_t x, int32_t y, int32_t depth, const Path& file, double interval, bool loop, bool cache,
                   int32_t blend, bool sampling);
  AnimationExDecor(const AnimationExDecor& other);
  ~AnimationExDecor() override;

  void Setup() override;
  void Dispose() override;
  Decor* Clone() const override { return new AnimationExDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void Update(int32_t ms) override;
  void PropagateTransform(const Transform2D& t) override;
  void Suspend() override;
  void Resume() override;
  int32_t GetTypeId() const override { return kTypeAnimationDecor; }
  void GetSize(int32_t* width, int32_t* height) override { *width = *height = 0; }
  void GetContentRect(RectI* r) override;
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  PixelBuffer* GetBitmap() override { return picture_; }
  const RectI* GetSourceRect() override { return nullptr; }

  void UpdateFrame();

  double GetInterval() const { return interval_; }
  bool GetLoop() const { return loop_; }
  bool IsFinished() const { return finished_; }
  double GetElapsed() const { return elapsed_; }
  // The play time, for tools that show a chosen moment.
  void SetElapsed(double ms) { elapsed_ = ms; }
  int32_t GetShownFrame() const { return shownFrame_; }

 private:
  void ReleasePicture();

  Path file_;
  double interval_;
  bool loop_;
  bool cache_;
  bool finished_ = false;
  AnimationDefinition* definition_ = nullptr;
  double elapsed_ = 0.0;
  int32_t shownFrame_ = -1;
  Path imageFile_;
  PixelBuffer* picture_ = nullptr;
  int32_t anchorX_ = 0;
  int32_t anchorY_ = 0;
};
