#pragma once
// The blocking nodes: waits for decor operations, sounds, time, a click or
// key, and the select wait that lets the player choose. The host runs a
// clone of the node of the program: it begins the clone, advances it with
// the frame time and delivers operation notices to it; the clone ends
// itself through ScriptHost::EndWait, which deletes it, so a node never
// touches its fields after asking the host to end it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/MessageListener.h"
#include "script/values/Expression.h"
#include "script/vm/Instructions.h"

class ScriptHost;
class DecorObject;

class WaitDecorNode : public BlockingNode {
 public:
  WaitDecorNode(const std::string& target, int32_t action) : target_(target), action_(action) {}
  BlockingNode* CloneBlocking() const override { return new WaitDecorNode(*this); }
  uint32_t ClassId() const override { return kWaitDecorNodeId; }
  void Begin(ScriptHost& host) override;
  void End() override {}
  void Update(int32_t ms) override;
  void OnOperationApplied(int32_t kind) override;
  void Skip() { released_ = 1; }
  const std::string& Target() const { return target_; }
  int32_t Action() const { return action_; }

 private:
  void Evaluate();

  std::string target_;
  int32_t action_;
  ScriptHost* host_ = nullptr;
  uint8_t released_ = 0;
  bool polling_ = false;
};

class WaitSoundNode : public BlockingNode {
 public:
  WaitSoundNode(const std::string& target, int32_t action) : target_(target), action_(action) {}
  BlockingNode* CloneBlocking() const override { return new WaitSoundNode(*this); }
  uint32_t ClassId() const override { return kWaitSoundNodeId; }
  void Begin(ScriptHost& host) override;
  void End() override;
  void Update(int32_t ms) override;

 private:
  std::string target_;
  int32_t action_;
  ScriptHost* host_ = nullptr;
};

class WaitKeyNode : public BlockingNode, public MessageListener {
 public:
  // limit: milliseconds, -1 for none.
  explicit WaitKeyNode(int32_t limit) : limit_(limit) {}
  // A limit evaluated (an int) each time the wait begins.
  explicit WaitKeyNode(const Expression& limit) : limit_(-1), limitExpression_(limit) {}
  WaitKeyNode(const WaitKeyNode& other)
      : BlockingNode(other), MessageListener(other), limit_(other.limit_), limitExpression_(other.limitExpression_) {}
  BlockingNode* CloneBlocking() const override { return new WaitKeyNode(*this); }
  uint32_t ClassId() const override { return kWaitKeyNodeId; }
  void Begin(ScriptHost& host) override;
  void End() override;
  void Update(int32_t ms) override;
  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  int32_t Limit() const { return limit_; }
  bool HasLimitExpression() const { return limitExpression_.Root() != nullptr; }

 private:
  int32_t limit_;
  Expression limitExpression_;
  ScriptHost* host_ = nullptr;
  uint8_t done_ = 0;
  int32_t elapsed_ = 0;
};

class WaitTimeNode : public BlockingNode {
 public:
  WaitTimeNode() = default;
  BlockingNode* CloneBlocking() const override { return new WaitTimeNode(*this); }
  uint32_t ClassId() const override { return kWaitTimeNodeId; }
  void Begin(ScriptHost& host) override;
  void End() override;
  void Update(int32_t ms) override;
  void OnOperationApplied(int32_t kind) override;

  // Each sets its condition; on a begun node it also updates at once.
  void SetTime(int32_t ms);
  void SetDecorCondition(const std::string& target, int32_t action);
  void SetSoundCondition(const std::string& target, int32_t action);
  void ClearSoundCondition();
  // The channel pattern of the sound condition (empty without one).
  const std::string& SoundPattern() const { return hasSound_ ? soundTarget_ : NoPattern(); }
  void SetThenWaitKey(bool on) { thenWaitKey_ = on ? 1 : 0; }
  void Skip() { released_ = 1; }
  // The conditions as set (listings, tests).
  bool HasTime() const { return hasTime_ != 0; }
  int32_t Time() const { return time_; }
  bool HasDecorCondition() const { return hasDecor_ != 0; }
  const std::string& DecorTarget() const { return decorTarget_; }
  int32_t DecorAction() const { return decorAction_; }
  bool HasSoundCondition() const { return hasSound_ != 0; }
  int32_t SoundAction() const { return soundAction_; }
  bool ThenWaitsKey() const { return thenWaitKey_ != 0; }

 private:
  void Evaluate();
  bool IsBegun() const { return begun_ != 0; }
  static const std::string& NoPattern() {
    static const std::string none;
    return none;
  }

  uint8_t hasTime_ = 0;
  uint8_t hasDecor_ = 0;
  uint8_t hasSound_ = 0;
  uint8_t thenWaitKey_ = 0;
  int32_t time_ = 0;
  std::string decorTarget_;
  int32_t decorAction_ = kOperationAny;
  std::string soundTarget_;
  int32_t soundAction_ = 1;
  ScriptHost* host_ = nullptr;
  uint8_t begun_ = 0;
  uint8_t released_ = 0;
  int32_t elapsed_ = 0;
  bool polling_ = false;
};

class SelectNode : public BlockingNode, public MessageListener {
 public:
  struct Choice {
    std::string name;  // decor path of the choice
    int32_t offset;    // jump offset, from the entry after the select
  };

  SelectNode() = default;
  SelectNode(const SelectNode& other)
      : BlockingNode(other), MessageListener(other), choices_(other.choices_) {}
  BlockingNode* CloneBlocking() const override { return new SelectNode(*this); }
  uint32_t ClassId() const override { return kSelectNodeId; }
  void AddChoice(const std::string& name, int32_t offset) { choices_.push_back({name, offset}); }

  void Begin(ScriptHost& host) override;
  void End() override;
  void Update(int32_t ms) override;
  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;
  // Chooses the named choice (the scenario engine); true when a choice was
  // made.
  bool ChooseByName(const std::string& name);

  int32_t State() const { return state_; }
  const std::string& FocusName() const { return focus_; }
  const std::vector<Choice>& Choices() const { return choices_; }

  // The choice hit at a point of the owner decor's space ("" for none).
  std::string HitTest(int32_t x, int32_t y);

 private:
  void Focus(const std::string& name);
  void FocusUnderCursor();
  bool Choose();
  void FocusStep(bool backwards);
  void FocusDirection(double degrees);
  bool InputPaused() const;
  void SendTo(const std::string& name, const char* event);

  std::vector<Choice> choices_;
  int32_t state_ = 0;
  std::string focus_;
  DecorObject* ownerDecor_ = nullptr;
  ScriptHost* host_ = nullptr;
  uint8_t windowActive_ = 1;
};
