#pragma once
// Animation definition files: a text file of a pack that names the pictures
// of a frame animation (with their anchor points) and groups them into
// actions, each a timed list of frames. One parsed definition per file is
// shared through AnimationDefinitionCache by every decor that plays it.
//
//   image "walk", "walk.png", 10, 40
//   action Walk, fps = 12, repeat = true {
//     image "walk", flip_h = true
//     blank 2
//     wait 3
//   }
//   "a.png", 0, 0          // the implicit list: action "Main", 33 ms, repeat
//   # Blank 2
//   # Interval 3

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"

// Source-file ids of the reports.
enum : int {
  kSourceAnimationDefinition = 20545,
  kSourceAnimationCache = 20547,
};

struct AnimationImage {
  Path file;  // joined to the definition's folder
  int32_t anchor_x = 0;
  int32_t anchor_y = 0;
};

class AnimationFrame {
 public:
  enum : int32_t { kImage = 1, kBlank = 2 };
  virtual ~AnimationFrame() = default;
  virtual int32_t Kind() const = 0;
  virtual AnimationFrame* Clone() const = 0;
};

class ImageFrame : public AnimationFrame {
 public:
  ImageFrame(std::string image, bool flip_h, bool flip_v)
      : image_(std::move(image)), flip_h_(flip_h), flip_v_(flip_v) {}
  int32_t Kind() const override { return kImage; }
  AnimationFrame* Clone() const override { return new ImageFrame(*this); }
  const std::string& Image() const { return image_; }
  bool FlipH() const { return flip_h_; }
  bool FlipV() const { return flip_v_; }

 private:
  std::string image_;
  bool flip_h_;
  bool flip_v_;
};

class BlankFrame : public AnimationFrame {
 public:
  int32_t Kind() const override { return kBlank; }
  AnimationFrame* Clone() const override { return new BlankFrame(*this); }
};

struct AnimationAction {
  AnimationAction() = default;
  AnimationAction(const AnimationAction&) = delete;
  AnimationAction& operator=(const AnimationAction&) = delete;
  ~AnimationAction();

  bool repeat = false;
  double interval = 100.0;  // milliseconds per frame
  std::vector<AnimationFrame*> frames;
};

class AnimationDefinition {
 public:
  AnimationDefinition() = default;
  AnimationDefinition(const AnimationDefinition&) = delete;
  AnimationDefinition& operator=(const AnimationDefinition&) = delete;
  virtual ~AnimationDefinition();

  // Deletes every image and action.
  void Clear();
  AnimationAction* FindAction(const std::string& name) const;
  AnimationImage* FindImage(const std::string& name) const;
  bool HasAction(const std::string& name) const { return FindAction(name) != nullptr; }

  const std::map<std::string, std::unique_ptr<AnimationImage>>& Images() const { return images_; }
  const std::map<std::string, std::unique_ptr<AnimationAction>>& Actions() const { return actions_; }

 private:
  friend class AnimationParser;
  std::map<std::string, std::unique_ptr<AnimationImage>> images_;
  std::map<std::string, std::unique_ptr<AnimationAction>> actions_;
};

// Clears target and fills it from the file (read from its pack only).
// Returns only on success: a fault shows its box and then the "Script
// Error" box, and throws CException_Internal; a missing file shows the
// "Load Error" box and throws.
void ParseAnimationDefinition(AnimationDefinition& target, const Path& file);
// The same over text already read; pictures are joined to baseFolder
// (ending with "\\") and looked for in its pack.
void ParseAnimationDefinitionText(AnimationDefinition& target, const char* text, int32_t length,
                                  const std::string& baseFolder);

// Definitions by the lower-case absolute path of their file, with the
// number of decors holding each.
class AnimationDefinitionCache {
 public:
  AnimationDefinitionCache() = default;
  AnimationDefinitionCache(const AnimationDefinitionCache&) = delete;
  AnimationDefinitionCache& operator=(const AnimationDefinitionCache&) = delete;
  ~AnimationDefinitionCache();

  // The shared definition of the file, parsed on first use; count + 1.
  AnimationDefinition* Acquire(const Path& file);
  // Count - 1; the definition stays parsed. An unknown file or a count
  // falling below 0 is an "Internal Error".
  void Release(const Path& file);
  // Deletes every definition no decor holds.
  void PurgeUnused();
  // Deletes everything, whatever the counts.
  void Clear();

  // The count of the file's entry, or -1 without one.
  int32_t CountOf(const Path& file) const;
  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    int32_t count = 0;
    AnimationDefinition definition;
  };
  std::map<std::string, std::unique_ptr<Entry>> entries_;
};

// The program's one cache.
AnimationDefinitionCache& GetAnimationDefinitionCache();
