#pragma once
// Helpers of the script machine tests: a program built by hand with a
// compile context over the host (globals and functions) plus the locals of
// the unit being built, and the box records.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Error.h"
#include "platform/MessageBox.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/ScriptThread.h"
#include "script/vm/WaitNodes.h"

namespace vmtest {

constexpr char kInternalBox[] = "Sorvane - Internal Error|内部で不正な処理を行いました";

// Compiles expression texts against the host's names and a table of locals
// (parameters and declarations of the unit being built).
class Compiler : public ScriptContext {
 public:
  explicit Compiler(HeadlessScriptHost& host) : host_(host) {}
  Variable* FindVariable(const NameRef& name) override {
    if (Variable* v = locals.Find(name)) return v;
    return host_.FindVariable(name);
  }
  Variable* FindOuterVariable(const NameRef&) override { return nullptr; }
  StructDefinition* FindStruct(NameRef name) override { return host_.FindStruct(name); }
  int OwnerMode() override { return 500; }

  Expression operator()(const std::string& text) {
    ScriptEnvironment env(this, &host_);
    Expression e;
    env.CompileExpressionText(e, text, false);
    EXPECT_NE(e.Root(), nullptr) << text << ": " << env.LastError();
    return e;
  }
  void Local(const std::string& name, const TypeSpec& type) { locals.Set(name, Variable(type)); }

  VariableTable locals;

 private:
  HeadlessScriptHost& host_;
};

inline TypeSpec IntType() { return TypeSpec(TypeKind::Int); }

inline void DeclareGlobal(ProgramModule& m, const std::string& name, const Variant& value) {
  m.Globals().Variables().Set(name, Variable(value.Type(), value));
}

inline ScriptFunction* NewMotion(ProgramModule& m, const std::string& name) {
  auto* f = new ScriptFunction();
  m.Globals().SetMotion(name, f);
  return f;
}

inline ScriptFunction* NewFunction(ProgramModule& m, const std::string& name, const TypeSpec& returns) {
  auto* f = new ScriptFunction();
  f->SetReturnType(returns);
  m.Globals().SetFunction(name, f);
  return f;
}

inline int32_t IntOf(HeadlessScriptHost& host, const std::string& name) {
  Variable* v = host.Global(name);
  EXPECT_NE(v, nullptr) << name;
  return v != nullptr ? v->Value().IntValue() : -99999;
}

// Boxes shown so far ("caption|text"), in order.
inline std::vector<std::string> Boxes() { return platform::RecordedBoxes(); }

inline bool SawBox(const std::string& start) {
  for (const std::string& b : Boxes()) {
    if (b.compare(0, start.size(), start) == 0) return true;
  }
  return false;
}

class VmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ResetScriptSystemServicesForTesting();
  }
  void TearDown() override {
    ResetErrorFlagsForTesting();
    platform::ClearBoxAnswers();
    ResetScriptSystemServicesForTesting();
  }
};

// A timed operation of a given kind that runs for a fixed time (the decor
// operations of the command library are built the same way).
class TestTimedOperation : public TimedOperation {
 public:
  TestTimedOperation(int32_t kind, int32_t duration) : kind_(kind), remaining_(duration) {}
  TimedOperation* CloneTimed() const override { return new TestTimedOperation(*this); }
  uint32_t ClassId() const override { return 40999; }
  int32_t OperationKind() const override { return kind_; }
  bool Begin(DecorObject&) override { return true; }
  void Update(DecorObject&, int32_t ms) override {
    if (remaining_ >= 0) remaining_ = remaining_ > ms ? remaining_ - ms : 0;
  }
  bool IsRunning() const override { return remaining_ != 0; }
  int32_t Remaining() const override { return remaining_; }
  // Ends an endless one (-1).
  void Finish() { remaining_ = 0; }

 private:
  int32_t kind_;
  int32_t remaining_;  // -1: endless
};

}  // namespace vmtest
