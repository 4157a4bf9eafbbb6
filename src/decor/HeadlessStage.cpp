/*
 * Runs a decor tree without a window, acting as its script host and input owner. Each frame moves
 * time on, updates the tree and the sounds, purges removed decors and then paints the changed
 * areas into the back buffer. Commands from scripts are applied to the tree or recorded as text in
 * the log, while requests that need a script or functions of the stage's own are reported as
 * errors or throw.
 */
#include "decor/HeadlessStage.h"

#include "core/Error.h"
#include "decor/DecorScreenFrame.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "script/values/Expression.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/Instructions.h"
#include "script/vm/ScriptServices.h"

HeadlessStage::HeadlessStage() {
  buffer_.CreateFilled(kWidth, kHeight, 0xFF000000u);
  grid_.Init(8, 8, kWidth, kHeight);
  // The tree gets its host and input owner before Setup runs, so both are in place for it.
  root_.SetScriptHostTree(this);
  root_.SetInputOwnerTree(this);
  root_.Setup();
  root_.SetVisible(true, false);
}

HeadlessStage::~HeadlessStage() {
  // The decors go first: their teardown still reaches the lists and the
  // cache.
  root_.Dispose();
  cache_.Clear();
}

Decor* HeadlessStage::Add(const std::string& path, Decor* d) {
  // Attached before Setup, so the decor already has its place in the tree when it sets itself up.
  root_.AttachAt(path, d);
  d->Setup();
  d->SetVisible(true, false);
  return d;
}

void HeadlessStage::Frame(int32_t ms) {
  // The virtual sound output moves the virtual clock as it plays.
  if (ms > 0 && platform::IsVirtualClock()) platform::AdvanceVirtualAudio(static_cast<uint32_t>(ms));
  // Time never runs backwards: with ms at -5 the clock and elapsed_ stand still, though the tree
  // still receives -5 and the frame is painted.
  if (ms > 0) elapsed_ += static_cast<uint32_t>(ms);
  root_.Update(ms);
  // Clamped before the cast, since -5 would turn into 4294967291 as an unsigned value.
  sounds_.Update(static_cast<uint32_t>(ms < 0 ? 0 : ms));
  // Purged before painting, so the picture is drawn from the tree without the removed decors.
  root_.PurgeRemoved();
  RenderDirtyFrame(root_, grid_, buffer_, nullptr, firstFrame_);
  firstFrame_ = false;
}

// Paints without the dirty grid and leaves the back buffer and the first-frame flag alone, so it
// does not disturb the next Frame.
void HeadlessStage::RenderFull(PixelBuffer& target) {
  target.CreateFilled(kWidth, kHeight, 0xFF000000u);
  const Transform2D identity;
  const RectI clip = target.Bounds();
  root_.DrawAll(target, identity, &clip);
}

int32_t HeadlessStage::SendMessage(uint32_t message, WParam wParam, LParam lParam) {
  return listeners_.Dispatch(nullptr, message, wParam, lParam);
}

Variant& HeadlessStage::Evaluate(Variant& result, const ExprHandle& e) {
  if (e.Root() == nullptr) ReportInternalError(kSourceHeadlessHost, 311);
  env_.Evaluate(result, e);
  // An expression must yield a value; a result of kind None is reported under its own number,
  // apart from a missing expression.
  if (result.Kind() == TypeKind::None) ReportInternalError(kSourceHeadlessHost, 312);
  return result;
}

void HeadlessStage::Yield() { GetScriptSystemServices().RequestResetTiming(); }

void HeadlessStage::StartLabel(const CommandValue& message) {
  (void)message;
  // The stage runs no script of its own.
  ReportInternalError(kSourceHeadlessHost, 321);
}

void HeadlessStage::FarCall(const Path& script, const CommandValue& message) {
  (void)script, (void)message;
  ReportInternalError(kSourceHeadlessHost, 322);
}

void HeadlessStage::Execute(const std::string& target, Instruction* instruction) {
  const int32_t category = instruction->Category();
  // This range check is what allows the cast below: only instructions in these categories are
  // taken as node operations, and others are ignored without a report.
  if (category < kCategoryFirstOperation || category > kCategoryLastDecorOperation) return;
  root_.ApplyToMatching(target, *static_cast<NodeOperation*>(instruction));
}

void HeadlessStage::AddMessageListener(MessageListener* listener, int32_t priority) {
  listeners_.Add(listener, priority);
}

void HeadlessStage::RemoveMessageListener(MessageListener* listener) { listeners_.Remove(listener); }

void HeadlessStage::LogMessage(const std::string& id, const std::string& markup, const std::string& voice, bool,
                               int32_t) {
  // Id "m1", markup "Hi" and voice "v1" give "Message:m1:Hi:v1"; the last two arguments are not
  // recorded.
  log.push_back("Message:" + id + ":" + markup + ":" + voice);
}

TypeSpec& HeadlessStage::CheckFunction(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>&) {
  (void)name;
  // Resets the caller's object, so no earlier type remains in it.
  result = TypeSpec();
  return result;
}

Variant& HeadlessStage::CallFunction(Variant& result, const CallRecord& call) {
  (void)result, (void)call;
  // HasFunction answers false for every name, so a call arriving here has nothing to run.
  throw CException_Operate();
}

Variant& HeadlessStage::CallMethod(Variant& result, VariableTable* instance, NameRef className,
                                   const CallRecord& call) {
  (void)result, (void)instance, (void)className, (void)call;
  throw CException_Operate();
}
