#pragma once
// The elements of an episode: the flat list an episode file becomes, which
// the runner walks with a program counter. Scene statements become scene
// elements; if, else and while become conditional skips and jumps with
// fixed distances.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "script/values/Expression.h"
#include "script/values/NamedArguments.h"

// Element kinds; 5 and 10 are made by nothing and passed over by the runner.
enum EpisodeElementKind : int32_t {
  kEpisodeScene = 1,
  kEpisodeReplaySkippable = 2,  // the gallery's replay of a general script scene
  kEpisodeReplayAdventure = 3,  // ... of a scenario scene in play mode 1
  kEpisodeReplayMessage = 4,    // ... of a scenario scene in play mode 2
  kEpisodeCondition = 6,
  kEpisodeJump = 7,
  kEpisodeEnd = 8,
  kEpisodeOperate = 9,
  kEpisodeTitle = 11,
};

class EpisodeElement {
 public:
  virtual ~EpisodeElement() = default;
  virtual int32_t Kind() const = 0;
  // The scene's label for scenes and replays; empty for the others.
  virtual std::string Name() const { return std::string(); }
  // A deep copy: each screen owns its own elements.
  virtual std::unique_ptr<EpisodeElement> Clone() const = 0;
};

using EpisodeElementList = std::vector<std::unique_ptr<EpisodeElement>>;

// "[label] KIND(name = expression, ...);". The arguments' name is the scene
// kind.
class SceneElement final : public EpisodeElement {
 public:
  SceneElement(std::string name, const CallArgs& args) : name_(std::move(name)), args_(args) {}
  int32_t Kind() const override { return kEpisodeScene; }
  std::string Name() const override { return name_; }
  std::unique_ptr<EpisodeElement> Clone() const override { return std::make_unique<SceneElement>(*this); }
  const CallArgs& Args() const { return args_; }
  const std::string& SceneKind() const { return args_.Name(); }

 private:
  std::string name_;
  CallArgs args_;
};

// A bool condition: when it is false the runner passes over SkipCount()
// elements.
class ConditionElement final : public EpisodeElement {
 public:
  ConditionElement(const Expression& condition, int32_t skip) : condition_(condition), skip_(skip) {}
  int32_t Kind() const override { return kEpisodeCondition; }
  std::unique_ptr<EpisodeElement> Clone() const override { return std::make_unique<ConditionElement>(*this); }
  const Expression& Condition() const { return condition_; }
  int32_t SkipCount() const { return skip_; }

 private:
  Expression condition_;
  int32_t skip_;
};

// A jump by Offset() elements, counted from the element after the jump.
class JumpElement final : public EpisodeElement {
 public:
  explicit JumpElement(int32_t offset) : offset_(offset) {}
  int32_t Kind() const override { return kEpisodeJump; }
  std::unique_ptr<EpisodeElement> Clone() const override { return std::make_unique<JumpElement>(*this); }
  int32_t Offset() const { return offset_; }

 private:
  int32_t offset_;
};

class EndElement final : public EpisodeElement {
 public:
  int32_t Kind() const override { return kEpisodeEnd; }
  std::unique_ptr<EpisodeElement> Clone() const override { return std::make_unique<EndElement>(); }
};

// An expression evaluated for its effect ("operate x = x + 1;").
class OperateElement final : public EpisodeElement {
 public:
  explicit OperateElement(const Expression& expression) : expression_(expression) {}
  int32_t Kind() const override { return kEpisodeOperate; }
  std::unique_ptr<EpisodeElement> Clone() const override { return std::make_unique<OperateElement>(*this); }
  const Expression& Operation() const { return expression_; }

 private:
  Expression expression_;
};

// "episode "name";": a key of "SVSystem/Episode.txt".
class EpisodeTitleElement final : public EpisodeElement {
 public:
  explicit EpisodeTitleElement(std::string name) : name_(std::move(name)) {}
  int32_t Kind() const override { return kEpisodeTitle; }
  std::unique_ptr<EpisodeElement> Clone() const override { return std::make_unique<EpisodeTitleElement>(*this); }
  const std::string& EpisodeName() const { return name_; }

 private:
  std::string name_;
};

// The gallery's scene replay puts one of these into an empty episode: a
// script played with two flags (skip allowed and Ctrl acceleration for
// kind 2; animated entry and Ctrl acceleration for kind 3; animated entry
// for kind 4, whose second flag is not used).
class ReplayElement final : public EpisodeElement {
 public:
  ReplayElement(int32_t kind, std::string name, const Path& script, bool flagA, bool flagB)
      : kind_(kind), name_(std::move(name)), script_(script), flagA_(flagA), flagB_(flagB) {}
  int32_t Kind() const override { return kind_; }
  std::string Name() const override { return name_; }
  std::unique_ptr<EpisodeElement> Clone() const override { return std::make_unique<ReplayElement>(*this); }
  const Path& Script() const { return script_; }
  bool FlagA() const { return flagA_; }
  bool FlagB() const { return flagB_; }

 private:
  int32_t kind_;
  std::string name_;
  Path script_;
  bool flagA_;
  bool flagB_;
};

// A copy of every element (an episode screen's clone owns its own).
EpisodeElementList CloneEpisodeElements(const EpisodeElementList& list);
// Index of the first element whose name is not empty and equals name; -1
// when none.
int32_t FindEpisodeScene(const EpisodeElementList& list, const std::string& name);
