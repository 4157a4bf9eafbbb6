#pragma once
// Helpers of the scriptable-decor tests: a scratch base folder with script
// packs, command handlers of our own (the command library is not there
// yet) whose operations implement the decor library's access interfaces,
// and a headless stage per test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "decor/DecorCommandAccess.h"
#include "decor/HeadlessStage.h"
#include "decor/ObjectDecor.h"
#include "decor/SubStage.h"
#include "platform/MessageBox.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/ScriptNodes.h"

namespace scripttest {

constexpr char kInternalBox[] = "Sorvane - Internal Error|内部で不正な処理を行いました";

// What the test commands saw, in order: "trace:<text>" from Trace,
// "move:<ms>" for each update of a Move, "timer-begin", "timer-finish".
std::vector<std::string>& Events();

// Insert-child (class id 40000): attaches a copy of its prototype under the
// decor it is applied to, sets it up and shows it.
class TestInsertChild : public NodeOperation, public InsertChildAccess {
 public:
  TestInsertChild(const std::string& name, Decor* prototype) : name_(name), prototype_(prototype) {}
  TestInsertChild(const TestInsertChild& other)
      : NodeOperation(other), InsertChildAccess(other), name_(other.name_), prototype_(other.prototype_->Clone()) {}
  Instruction* Clone() const override { return new TestInsertChild(*this); }
  int32_t Category() const override { return kCategoryInstantOperation; }
  uint32_t ClassId() const override { return kInsertChildOperationId; }
  int32_t OperationKind() const override { return kOperationAny; }
  void Apply(DecorObject& target) override;
  const Decor* GetPrototype() const override { return prototype_.get(); }
  const std::string& GetChildName() const override { return name_; }
  NodeOperation* MakeOneShot(const std::string& path, Decor* built) const override;

 private:
  std::string name_;
  std::unique_ptr<Decor> prototype_;
};

// The one-shot form (class id 40024): attaches the decor it holds at its
// path, once.
class TestInsertChildOnce : public NodeOperation, public InsertChildOnceAccess {
 public:
  TestInsertChildOnce(const std::string& path, Decor* built) : path_(path), built_(built) {}
  TestInsertChildOnce(const TestInsertChildOnce& other)
      : NodeOperation(other),
        InsertChildOnceAccess(other),
        path_(other.path_),
        built_(other.built_ ? other.built_->Clone() : nullptr) {}
  Instruction* Clone() const override { return new TestInsertChildOnce(*this); }
  int32_t Category() const override { return kCategoryInstantOperation; }
  uint32_t ClassId() const override { return kInsertChildOnceOperationId; }
  int32_t OperationKind() const override { return kOperationAny; }
  void Apply(DecorObject& target) override;
  Decor* GetBuilt() const override { return built_.get(); }
  const std::string& GetPath() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<Decor> built_;
};

// A move that runs for time ms and records every update ("move:<ms>").
class TestMove : public TimedOperation {
 public:
  explicit TestMove(int32_t time) : remaining_(time) {}
  TimedOperation* CloneTimed() const override { return new TestMove(*this); }
  uint32_t ClassId() const override { return 40998; }
  bool Begin(DecorObject&) override { return true; }
  void Update(DecorObject&, int32_t ms) override {
    Events().push_back("move:" + std::to_string(ms));
    remaining_ = ms >= remaining_ ? 0 : remaining_ - ms;
  }
  bool IsRunning() const override { return remaining_ > 0; }
  int32_t Remaining() const override { return remaining_; }

 private:
  int32_t remaining_;
};

// The sub-stage's timer (class id 50012): holds the script for its time.
class TestTimer : public TimedOperation, public SubStageTimer {
 public:
  explicit TestTimer(int32_t time) : time_(time) {}
  TimedOperation* CloneTimed() const override { return new TestTimer(*this); }
  int32_t Category() const override { return kCategorySubStageOperation; }
  uint32_t ClassId() const override { return kSubStageTimerOperationId; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return elapsed_ < time_; }
  int32_t Remaining() const override { return time_ - elapsed_; }
  void Apply(DecorObject&) override {}
  void Finish(Decor& subStage) override;

 private:
  int32_t time_;
  int32_t elapsed_ = 0;
  bool done_ = false;
};

// Trace(text = "...") as a script node: records "trace:<text>".
class TraceNode : public ScriptNode {
 public:
  explicit TraceNode(const std::string& text) : text_(text) {}
  Instruction* Clone() const override { return new TraceNode(*this); }
  uint32_t ClassId() const override { return 30990; }
  void Execute(ScriptHost&) override { Events().push_back("trace:" + text_); }

 private:
  std::string text_;
};

// Installs Trace, Move(target, time), CreateImage(name, parent, file, x, y,
// depth), CreateObject(name, parent, file, class, silent), Transform(time)
// (the sub-stage timer), Draw() and System(text).
void InstallTestCommands();

// A visible picture of one colour attached at name below parent.
Decor* AddTile(Decor& parent, const std::string& name, int32_t x, int32_t y, int32_t depth, int32_t w, int32_t h,
               uint32_t argb);

class ScriptableTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "<folder>.dat" holding the files (name, text).
  void WritePack(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files);
  // "<folder>.dat" holding one w x h PNG of one colour.
  void WritePicture(const std::string& folder, const std::string& name, int32_t w, int32_t h, uint32_t argb);
  // One script "Script\Main.txt".
  void WriteScript(const std::string& text) { WritePack("Script", {{"Main.txt", text}}); }
  // A sub-stage over "Script\Main.txt" at (0, 0), attached as name.
  SubStage* AddSubStage(const std::string& name = "stage", const CommandValue& begin = CommandValue());
  std::vector<std::string> Boxes() const { return platform::RecordedBoxes(); }
  bool SawBox(const std::string& prefix) const;
  bool SawCode(int source, int line) const;
  std::vector<std::string> SystemOrders() const;

  std::string dir_;
  std::unique_ptr<HeadlessStage> stage_;
};

}  // namespace scripttest
