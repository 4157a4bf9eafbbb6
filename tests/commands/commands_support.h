#pragma once
// Helpers of the command-library tests: a script host that records the
// completion notices it is told of, a sized box decor, a root with a size,
// compiling one statement through the installed handlers, and the recorded
// boxes.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Error.h"
#include "decor/Node.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptHost.h"

namespace cmdtest {

// A host that records notices by channel.
class RecordingHost : public ScriptHost {
 public:
  Variant& Evaluate(Variant& result, const ExprHandle&) override { return result; }
  void Yield() override {}
  void StopScript() override {}
  void StartLabel(const CommandValue&) override {}
  void FarCall(const Path&, const CommandValue&) override {}
  void SetActive(bool) override {}
  bool IsHalted() override { return true; }
  bool CanStep() override { return false; }
  void EndWait() override {}
  ScriptThread* GetThread() override { return nullptr; }
  ScriptClass* GetCurrentClass() override { return nullptr; }
  VariableStore* GetVariables() override { return nullptr; }
  void SendSystemOrder(const CommandValue&) override {}
  void Execute(const std::string&, Instruction*) override {}
  void AddMessageListener(MessageListener*, int32_t) override {}
  void RemoveMessageListener(MessageListener*) override {}
  DecorObject* GetRootDecor() override { return root; }
  SoundManager* GetSoundManager() override { return nullptr; }
  void NotifyOperation(int32_t kind) override { notices.push_back(kind); }
  std::vector<int32_t> notices;
  DecorObject* root = nullptr;
};

// A node of a given size whose hooks are counted.
class BoxDecor : public Node {
 public:
  BoxDecor(int32_t x, int32_t y, int32_t w, int32_t h) : Node(x, y, 0), w_(w), h_(h) {}
  BoxDecor(const BoxDecor&) = default;
  Decor* Clone() const override { return new BoxDecor(*this); }
  int32_t GetTypeId() const override { return 3999; }
  void GetSize(int32_t* w, int32_t* h) override { *w = w_, *h = h_; }
  void OnEnter(int32_t) override { ++enters; }
  void OnEntered(int32_t) override { ++entereds; }
  void OnEffectBegin() override { ++effectBegins; }
  void OnEffectEnd() override { ++effectEnds; }
  void SetSize(int32_t w, int32_t h) { w_ = w, h_ = h; }
  int enters = 0, entereds = 0, effectBegins = 0, effectEnds = 0;

 private:
  int32_t w_, h_;
};

// A tree for the operation tests: a root box of 800 x 600 (the reference of
// its children) with the recording host.
class Stage {
 public:
  Stage();
  ~Stage();
  BoxDecor& Root() { return *root_; }
  RecordingHost& Host() { return host_; }
  // Attaches a set-up, visible box.
  BoxDecor* Add(const std::string& path, int32_t x, int32_t y, int32_t w, int32_t h);
  // Attaches a set-up, visible decor.
  template <typename D>
  D* AddDecor(const std::string& path, D* d) {
    root_->AttachAt(path, d);
    d->Setup();
    d->SetVisible(true, false);
    return d;
  }
  // Every decor's update by ms.
  void Step(int32_t ms) { root_->Update(ms); }

 private:
  RecordingHost host_;
  std::unique_ptr<BoxDecor> root_;
};

// Boxes recorded since the last call, as "caption|text"; cleared.
std::vector<std::string> TakeBoxes();
// The "Code: ..." line of a report of that source and line.
std::string Code(int source, int line);
// Whether the boxes hold one with that caption and code.
bool HasReport(const std::vector<std::string>& boxes, const std::string& caption, int source, int line);

// Compiles "motion M() { <statements> }" with the object handlers
// installed; true when it compiled. The program stays in module.
bool CompileMotion(const std::string& statements, ProgramModule& module);
// The entries of the motion M ("<target>-><class id>" each).
std::vector<std::string> EntriesOf(ProgramModule& module);
// The instruction of entry i of motion M.
Instruction* EntryInstruction(ProgramModule& module, int i);

}  // namespace cmdtest
