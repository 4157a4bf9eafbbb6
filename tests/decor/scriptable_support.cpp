/*
 * Builds the surroundings a script test runs in: a scratch folder with packs, a handful of script
 * commands, and a stage to run them on. The command handlers work at compile time and append nodes
 * and operations to the block being compiled. When the stage later runs that block, those write to
 * the shared Events() list, insert decors, or hold and release the script host. SetUp has to come
 * before a pack is written or a sub-stage is added, because it sets the base folder, installs the
 * commands and creates the stage last. TearDown drops the stage before the programs and the
 * folder.
 */
#include "scriptable_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/Pack.h"
#include "core/PackWriter.h"
#include "decor/ImageBase.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace scripttest {

// One list for the whole process, built on the first call. It outlives a single test, so SetUp has
// to empty it.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Works on a clone, so the prototype stays whole and the same operation can be applied again, for
// example when a script runs twice. The copy is attached before Setup, so it already has its
// parent by then.
void TestInsertChild::Apply(DecorObject& target) {
  Decor* parent = target.GetDecor();
  if (parent == nullptr) return;
  Decor* copy = prototype_->Clone();
  parent->AttachAt(name_, copy);
  copy->Setup();
  copy->SetVisible(true, false);
}

// The new operation takes over built through its unique_ptr. The prototype held here is not
// touched.
NodeOperation* TestInsertChild::MakeOneShot(const std::string& path, Decor* built) const {
  return new TestInsertChildOnce(path, built);
}

void TestInsertChildOnce::Apply(DecorObject& target) {
  Decor* parent = target.GetDecor();
  if (parent == nullptr || !built_) return;
  // Releasing hands the decor over and leaves built_ null, which turns a second Apply into a
  // no-op. Without a parent the method has already returned, so the decor is still held for a
  // later try.
  Decor* d = built_.release();
  parent->AttachAt(path_, d);
  d->Setup();
  d->SetVisible(true, false);
}

// Switches the script host off, which is what holds the script. Update or Finish must switch it on
// again, and done_ records that this has happened.
bool TestTimer::Begin(DecorObject& target) {
  done_ = false;
  Events().push_back("timer-begin");
  if (Decor* d = target.GetDecor()) d->GetScriptHost()->SetActive(false);
  return true;
}

void TestTimer::Update(DecorObject& target, int32_t ms) {
  // Comparing with the time left caps elapsed_ at time_, so Remaining() does not drop below zero
  // and the sum cannot overflow. With 1000 ms to run and 500 gone, a step of 999 ends at 1000 and
  // not at 1499.
  elapsed_ = ms >= time_ - elapsed_ ? time_ : elapsed_ + ms;
  if (!IsRunning() && !done_) {
    done_ = true;
    if (Decor* d = target.GetDecor()) d->GetScriptHost()->SetActive(true);
  }
}

void TestTimer::Finish(Decor& subStage) {
  Events().push_back("timer-finish");
  // The event is recorded even for a timer that has run out, but the host is switched on only if
  // Update has not done so already.
  if (done_) return;
  done_ = true;
  subStage.GetScriptHost()->SetActive(true);
}

namespace {

// The pattern of all the handlers here: parameters are parsed in a check-only pass too, but
// nothing is appended to the block in that pass.
void TraceHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  std::string text;
  c.ParseNamedParams(call, {Param<kParamString>("text", text)});
  if (!c.CheckOnly()) block.AppendInstruction(new TraceNode(text));
}

void SystemHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  std::string text = "Default";
  c.ParseNamedParams(call, {Param<kParamString>("text", text)});
  if (!c.CheckOnly()) block.AppendInstruction(new SystemOrderNode(CommandValue(text)));
}

void DrawHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  c.ParseNamedParams(call, {});
  if (!c.CheckOnly()) block.AppendInstruction(new DrawNode());
}

void MoveHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  std::string target;
  int32_t time = 0;
  c.ParseNamedParams(call, {Param<kParamString>("target", target), Param<kParamInt>("time", time)});
  // The operation goes to the decor that target names, while the timer of Transform is appended to
  // the block itself and names no target.
  if (!c.CheckOnly()) block.AppendTargetOperation(target, new TestMove(time));
}

void TransformHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  int32_t time = 0;
  c.ParseNamedParams(call, {Param<kParamInt>("time", time)});
  if (!c.CheckOnly()) block.AppendInstruction(new TestTimer(time));
}

void CreateImageHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  std::string name, parent, file;
  int32_t x = 0, y = 0, depth = 0;
  c.ParseNamedParams(call, {Param<kParamString>("name", name), Param<kParamString>("parent", parent),
                            Param<kParamString>("file", file), Param<kParamInt>("x", x), Param<kParamInt>("y", y),
                            Param<kParamInt>("depth", depth)});
  // Leaving here keeps a check-only pass from allocating a decor that no operation would own.
  if (c.CheckOnly()) return;
  auto* image = new ImageBase(x, y, depth, Path(file.c_str()), 1, false);
  // Set on the prototype before it is wrapped, as the decors that reach the stage are clones of
  // it.
  image->SetDeferLoading(true);
  block.AppendTargetOperation(parent, new TestInsertChild(name, image));
}

void CreateObjectHandler(ScriptCompiler& c, const CallArgs& call, ScriptFunction& block) {
  std::string name, parent, file = "Script\\Main.txt";
  CommandValue cls;
  bool silent = false;
  int32_t x = 0, y = 0;
  c.ParseNamedParams(call, {Param<kParamString>("name", name), Param<kParamString>("parent", parent),
                            Param<kParamString>("file", file), Param<kParamCommand>("class", cls),
                            Param<kParamBool>("silent", silent), Param<kParamInt>("x", x), Param<kParamInt>("y", y)});
  if (c.CheckOnly()) return;
  auto* object = new ObjectDecor(x, y, 0, Path(file.c_str()), cls);
  object->SetSilent(silent);
  block.AppendTargetOperation(parent, new TestInsertChild(name, object));
}

}  // namespace

Decor* AddTile(Decor& parent, const std::string& name, int32_t x, int32_t y, int32_t depth, int32_t w, int32_t h,
               uint32_t argb) {
  auto* tile = new ImageBase(x, y, depth, Path(""), 1, false);
  parent.AttachAt(name, tile);
  auto* pixels = new PixelBuffer;
  // A non-fatal check, since the ASSERT macros can only be used in functions that return void.
  EXPECT_EQ(pixels->CreateFilled(w, h, argb), 0);
  tile->SetBitmap(pixels);
  tile->SetVisible(true, false);
  return tile;
}

void InstallTestCommands() {
  InstallCommandHandlers({{"Trace", TraceHandler},
                          {"System", SystemHandler},
                          {"Move", MoveHandler},
                          {"Draw", DrawHandler},
                          {"Transform", TransformHandler},
                          {"CreateImage", CreateImageHandler},
                          {"CreateObject", CreateObjectHandler}});
}

void ScriptableTest::SetUp() {
  const char* tmp = std::getenv("SORVANE_TEST_TMP");
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Suite, test name and process id keep tests running in parallel out of each other's folders.
  // The closing slash matters, because file names are appended to dir_ directly.
  dir_ = std::string(tmp != nullptr && *tmp ? tmp : "/tmp/sorvane-test") + "/scriptable_" + info->test_suite_name() +
         "_" + info->name() + "_" + std::to_string(static_cast<long>(::getpid())) + "/";
  const std::string cmd = "rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  SetBaseDirectory(platform::EnginePathFromNative(dir_));
  // From here to the clearing of Events() process-wide state is reset, so that nothing left by an
  // earlier test in the same process shows up in this one.
  ClearPackIndex();
  ResetErrorFlagsForTesting();
  platform::ClearRecordedBoxes();
  platform::ClearBoxAnswers();
  ResetScriptSystemServicesForTesting();
  ProgramRegistry::Instance().Shutdown();
  InstallTestCommands();
  Events().clear();
  stage_ = std::make_unique<HeadlessStage>();
}

// Each step that may throw has its own try block, so an error while the stage goes down does not
// keep the registry, the pack index and the folder from being cleared.
void ScriptableTest::TearDown() {
  try {
    stage_.reset();
  } catch (const CException&) {
  }
  try {
    ProgramRegistry::Instance().Shutdown();
  } catch (const CException&) {
  }
  ClearPackIndex();
  const std::string cmd = "rm -rf '" + dir_ + "'";
  (void)std::system(cmd.c_str());
}

void ScriptableTest::WritePack(const std::string& folder,
                               const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<PackInput> inputs;
  for (const auto& [name, text] : files) inputs.push_back({name, std::vector<uint8_t>(text.begin(), text.end()), true});
  std::vector<uint8_t> pack;
  std::string error;
  ASSERT_TRUE(BuildPack(folder + ".dat", inputs, pack, &error)) << error;
  // Mode "wb" replaces an existing pack of that folder, so a second call does not add to the files
  // of the first.
  std::FILE* f = std::fopen((dir_ + folder + ".dat").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(pack.data(), 1, pack.size(), f), pack.size());
  std::fclose(f);
  // Forgets what was indexed before, so the next lookup finds the pack just written.
  ClearPackIndex();
}

void ScriptableTest::WritePicture(const std::string& folder, const std::string& name, int32_t w, int32_t h,
                                  uint32_t argb) {
  PixelBuffer b;
  ASSERT_EQ(b.CreateFilled(w, h, argb), 0);
  std::vector<uint8_t> png;
  ASSERT_EQ(EncodePng(&b, png), 0);
  // The PNG travels as a string built from iterators, which keeps its zero bytes.
  WritePack(folder, {{name, std::string(png.begin(), png.end())}});
}

SubStage* ScriptableTest::AddSubStage(const std::string& name, const CommandValue& begin) {
  auto* s = new SubStage(0, 0, 0, Path("Script\\Main.txt"), begin);
  // Adding also sets the sub-stage up, so a begin label that does not exist throws here and not in
  // the first frame.
  stage_->Add(name, s);
  return s;
}

bool ScriptableTest::SawBox(const std::string& prefix) const {
  for (const std::string& b : Boxes())
    if (b.rfind(prefix, 0) == 0) return true;
  return false;
}

bool ScriptableTest::SawCode(int source, int line) const {
  const std::string code = "KX05-1.0-" + std::to_string(source) + "-" + std::to_string(line) + " ";
  for (const std::string& b : Boxes())
    if (b.find(code) != std::string::npos) return true;
  return false;
}

std::vector<std::string> ScriptableTest::SystemOrders() const {
  std::vector<std::string> out;
  // Reads the whole log without emptying it, so orders from earlier frames stay in the result. The
  // 7 is the length of "System:".
  for (const std::string& l : stage_->log)
    if (l.rfind("System:", 0) == 0) out.push_back(l.substr(7));
  return out;
}

}  // namespace scripttest
