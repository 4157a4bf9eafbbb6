#pragma once
// Helpers of the animation, effect and movie tests: a scratch game folder
// set as the base directory with packs written into it, generated pictures,
// a script host that keeps the window-message listeners decors register,
// and the recorded message boxes.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/MessageListener.h"
#include "decor/Node.h"
#include "graphics/PixelBuffer.h"
#include "platform/MessageBox.h"
#include "script/vm/ScriptHost.h"

namespace motiontest {

constexpr char kSintaxBox[] = "Sorvane - Sintax Error|スクリプト解析中に不正な処理を行いました";
constexpr char kScriptBox[] = "Sorvane - Script Error|スクリプト処理中に不正な処理を行いました";
constexpr char kInternalBox[] = "Sorvane - Internal Error|内部で不正な処理を行いました";

// A fresh scratch folder made the base directory, with the pack index, the
// image cache, the error flags and the boxes reset. Returns the folder in
// the engine's form, ending with "\".
std::string Scratch(const std::string& name);
// The scratch folder's native path (no trailing "/").
std::string ScratchNative();
// Writes <base>\<folder>.dat holding the files (names in CP932, no folder).
// Only the pack is written: nothing of it exists as a loose file.
void WritePack(const std::string& folder, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);
// The gradient the effect tests draw under the effects.
uint32_t Gradient(int32_t x, int32_t y);
// Packs the fixture pictures of "General/Effect/" (Snow, Bubble,
// Light_Blue, the three warp pictures, Noise and a Fall sheet "Leaf.bmp").
void WriteEffectPictures();
// Writes a loose file below the base directory.
void WriteLoose(const std::string& relative, const std::string& bytes);
std::vector<uint8_t> Bytes(const std::string& text);

// A 24-bit BMP whose pixel (x, y) is colour(x, y) (the alpha byte is not
// stored).
std::vector<uint8_t> Bmp(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& colour);
// A PNG with alpha whose pixel (x, y) is colour(x, y).
std::vector<uint8_t> Png(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& colour);

// The boxes recorded since the last call ("caption|text").
std::vector<std::string> TakeBoxes();
// The "Code:" line's value of a box for that source and line.
std::string Code(int source, int line, uint32_t code = 0);
// Whether the box names that code.
bool HasCode(const std::string& box, int source, int line);

// Runs fn, which must end in a fatal report; answers the boxes it showed.
std::vector<std::string> FatalBoxes(const std::function<void()>& fn);

// FNV-1a over the pixels.
uint64_t PixelHash(const PixelBuffer& b);

// A host that keeps the listeners added to it in a real listener list, so
// a test can dispatch window messages to them.
class ListeningHost : public ScriptHost {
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
  void AddMessageListener(MessageListener* listener, int32_t priority) override {
    ++added;
    listeners.Add(listener, priority);
  }
  void RemoveMessageListener(MessageListener* listener) override {
    ++removed;
    listeners.Remove(listener);
  }
  DecorObject* GetRootDecor() override { return nullptr; }
  SoundManager* GetSoundManager() override { return nullptr; }
  void NotifyOperation(int32_t) override {}
  void OnImageUsed(const Path&) override {}

  int32_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return listeners.Dispatch(nullptr, message, wParam, lParam);
  }

  MessageListenerList listeners;
  int added = 0;
  int removed = 0;
};

// Attaches a decor, sets it up and shows it.
template <typename D>
D* Live(Decor& parent, const std::string& path, D* d) {
  parent.AttachAt(path, d);
  d->Setup();
  d->SetVisible(true, false);
  return d;
}

// One frame of the tree: update by ms, the transform pass.
void Tick(Decor& root, int32_t ms);

// A rectangle of one colour (the background of the redraw tests).
class FillDecor : public Node {
 public:
  FillDecor(int32_t x, int32_t y, int32_t depth, int32_t w, int32_t h, uint32_t colour)
      : Node(x, y, depth), w_(w), h_(h), colour_(colour) {}
  FillDecor(const FillDecor&) = default;
  Decor* Clone() const override { return new FillDecor(*this); }
  int32_t GetTypeId() const override { return 3998; }
  void GetSize(int32_t* w, int32_t* h) override { *w = w_, *h = h_; }
  void GetContentRect(RectI* r) override { *r = RectI(0, 0, w_, h_); }
  bool HasVisibleContent(const Transform2D& t) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;

 private:
  int32_t w_, h_;
  uint32_t colour_;
};

// Renders frames of a tree both ways: the changed areas into one buffer
// (as the screen does) and the whole tree into a fresh one; the two must
// agree pixel for pixel.
class RedrawPair {
 public:
  RedrawPair(int32_t w, int32_t h);
  // One frame: update, then both renders (the partial one passes the
  // transforms down). False (with the first differing
  // pixel in `where`) when they differ.
  bool Frame(Decor& root, int32_t ms, std::string* where);
  const PixelBuffer& Partial() const { return partial_; }
  int32_t PaintedArea() const { return painted_; }

 private:
  DirtyRegionGrid grid_;
  PixelBuffer partial_;
  int32_t w_, h_;
  int32_t painted_ = 0;
};

}  // namespace motiontest
