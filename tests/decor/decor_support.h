#pragma once
// Helpers of the decor tests: a script host that records what decors tell
// it, timed operations that count down, a box decor with a size, and the
// message-box records.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "decor/Node.h"
#include "graphics/PixelBuffer.h"
#include "platform/MessageBox.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/ScriptHost.h"

namespace decortest {

constexpr char kInternalBox[] = "Sorvane - Internal Error|内部で不正な処理を行いました";

// A host that records the operation kinds and pictures it is told of.
class RecordingHost : public ScriptHost {
 public:
  explicit RecordingHost(DecorObject* root = nullptr) : root_(root) {}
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
  DecorObject* GetRootDecor() override { return root_; }
  SoundManager* GetSoundManager() override { return nullptr; }
  void NotifyOperation(int32_t kind) override { notices.push_back(kind); }
  void OnImageUsed(const Path& path) override { images.push_back(path.Text()); }

  void SetRoot(DecorObject* root) { root_ = root; }
  std::vector<int32_t> notices;
  std::vector<std::string> images;

 private:
  DecorObject* root_;
};

// A timed operation of a chosen family and kind that runs for a number of
// milliseconds; it records the time it receives, and its log names what
// happened to it ("begin", "update N", "apply", "delete").
class CountdownOperation : public TimedOperation {
 public:
  CountdownOperation(int32_t family, int32_t kind, int32_t ms, std::vector<std::string>* log = nullptr,
                     bool begins = true)
      : family_(family), kind_(kind), remaining_(ms), log_(log), begins_(begins) {}
  CountdownOperation(const CountdownOperation&) = default;
  ~CountdownOperation() override { Log("delete"); }
  TimedOperation* CloneTimed() const override { return new CountdownOperation(*this); }
  uint32_t ClassId() const override { return 40999; }
  int32_t Category() const override { return family_; }
  int32_t OperationKind() const override { return kind_; }
  bool Begin(DecorObject&) override {
    Log("begin");
    return begins_;
  }
  void Update(DecorObject&, int32_t ms) override {
    Log("update " + std::to_string(ms));
    received += ms;
    if (remaining_ > 0) remaining_ = ms >= remaining_ ? 0 : remaining_ - ms;
  }
  bool IsRunning() const override { return remaining_ != 0; }
  int32_t Remaining() const override { return remaining_; }
  void Apply(DecorObject& target) override {
    Log("apply");
    TimedOperation::Apply(target);
  }
  int32_t received = 0;

 private:
  void Log(const std::string& what) {
    if (log_ != nullptr) log_->push_back(what);
  }
  int32_t family_;
  int32_t kind_;
  int32_t remaining_;  // -1: no end
  std::vector<std::string>* log_;
  bool begins_;
};

// A node with a size whose whole rectangle is its content, filled with one
// colour when painted; it records the time its updates receive.
class BoxDecor : public Node {
 public:
  BoxDecor(int32_t x, int32_t y, int32_t depth, int32_t w, int32_t h, uint32_t colour = 0xFFFFFFFF)
      : Node(x, y, depth), w_(w), h_(h), colour_(colour) {}
  BoxDecor(const BoxDecor&) = default;
  Decor* Clone() const override { return new BoxDecor(*this); }
  int32_t GetTypeId() const override { return 3999; }
  void GetSize(int32_t* w, int32_t* h) override { *w = w_, *h = h_; }
  void GetContentRect(RectI* r) override { *r = RectI(0, 0, w_, h_); }
  bool HasVisibleContent(const Transform2D& t) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  void OnUpdate(int32_t ms) override {
    received.push_back(ms);
    if (onUpdate) onUpdate(*this);
    Node::OnUpdate(ms);
  }
  std::vector<int32_t> received;
  std::function<void(BoxDecor&)> onUpdate;

 private:
  int32_t w_, h_;
  uint32_t colour_;
};

// Attaches a set-up, visible decor.
template <typename D>
D* Live(Decor& parent, const std::string& path, D* d) {
  parent.AttachAt(path, d);
  d->Setup();
  d->SetVisible(true, false);
  return d;
}

// A fresh, empty folder $SORVANE_TEST_TMP/decor/<name>-<pid> (no trailing
// slash).
std::string FreshDir(const std::string& name);
// Writes the files into <dir>/<folder>/ and packs that folder into
// <dir>/<folder>.dat, where the engine's readers find them.
bool MakePack(const std::string& dir, const std::string& folder,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);
// A PNG of one colour (with an alpha channel when alpha is set).
std::vector<uint8_t> PngBytes(int32_t w, int32_t h, uint32_t argb, bool alpha);

// One record of a layered "PSXImage" file: kind 1 pixels (filled with one
// colour), 2 group start, 3 group end.
struct PsxLayer {
  uint32_t kind;
  std::string name;
  RectI rect;
  bool visible = true;
  uint8_t opacity = 255;
  uint32_t blend = 1;
  uint32_t argb = 0xFF000000;
  bool alpha = false;
};
std::vector<uint8_t> PsxBytes(const std::vector<PsxLayer>& layers, uint32_t width = 640, uint32_t height = 480);

// The check of every partial-redraw test: where back, painted frame after
// frame through the dirty-region grid, differs from a fresh full drawing
// (DrawAll) of root's tree into a buffer of back's size filled with
// `background` first. An empty string when every pixel agrees; otherwise
// how many differ and the first of them.
std::string FullDrawDifference(Decor& root, const PixelBuffer& back, uint32_t background);

// The recorded boxes since the last call, and the "Code:" line of the last.
std::vector<std::string> TakeBoxes();
std::string BoxCode(int source, int line);

// Runs fn, which must end in a fatal report; returns the box text.
template <typename F>
std::string FatalBox(F fn) {
  platform::ClearRecordedBoxes();
  try {
    fn();
  } catch (const CException_Internal&) {
    std::vector<std::string> boxes = platform::RecordedBoxes();
    return boxes.empty() ? std::string("(no box)") : boxes.back();
  }
  return "(no report)";
}

}  // namespace decortest
