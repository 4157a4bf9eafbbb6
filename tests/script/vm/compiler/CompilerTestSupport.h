#pragma once
// Helpers shared by the compiler tests (header-only: the vm tests link every
// support file of the area).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Error.h"
#include "platform/MessageBox.h"
#include "script/values/ScalarCode.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptServices.h"

// The captions of the boxes recorded since the last clear, in order, without
// the "Sorvane - " prefix.
inline std::vector<std::string> CompilerBoxCaptions() {
  std::vector<std::string> out;
  for (const std::string& box : platform::RecordedBoxes()) {
    std::string caption = box.substr(0, box.find('|'));
    const std::string prefix = "Sorvane - ";
    if (caption.compare(0, prefix.size(), prefix) == 0) caption = caption.substr(prefix.size());
    out.push_back(caption);
  }
  return out;
}

inline void ClearCompilerBoxes() {
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
}

// Runs f; answers the captions of the boxes it recorded and whether it
// ended with the fatal exception.
template <typename F>
std::vector<std::string> CaptionsOf(F&& f, bool* threw = nullptr) {
  ClearCompilerBoxes();
  bool caught = false;
  try {
    f();
  } catch (CException_Internal&) {
    caught = true;
  }
  if (threw != nullptr) *threw = caught;
  if (std::getenv("COMPILER_TEST_BOXES") != nullptr) {
    for (const std::string& box : platform::RecordedBoxes()) std::fprintf(stderr, "BOX %s\n", box.c_str());
  }
  return CompilerBoxCaptions();
}

using Captions = std::vector<std::string>;

// ---- Scripts in packs ---------------------------------------------------------

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "core/TokenSetWriter.h"
#include "platform/FileSystem.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ProgramDump.h"
#include "script/vm/compiler/ScriptCompiler.h"

using ScriptFiles = std::vector<std::pair<std::string, std::string>>;

// A scratch folder as the base directory; packs of script files in it.
class CompilerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::string(tmp != nullptr ? tmp : "/tmp/sorvane-test") + "/compiler_" + info->test_suite_name() + "_" +
           info->name() + "_" + std::to_string(static_cast<long>(::getpid())) + "/";
    const std::string cmd = "mkdir -p '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    SetBaseDirectory(platform::EnginePathFromNative(dir_));
    ClearPackIndex();
    ClearCompilerBoxes();
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
    ClearPackIndex();
  }

  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen((dir_ + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) {
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
  }

  // Writes "<folder>.dat": its entries are read as "<folder>\<name>".
  void WritePack(const std::string& folder, const ScriptFiles& files) {
    std::vector<PackInput> inputs;
    for (const auto& [name, text] : files) inputs.push_back({name, std::vector<uint8_t>(text.begin(), text.end()), true});
    std::vector<uint8_t> pack;
    std::string error;
    ASSERT_TRUE(BuildPack(folder + ".dat", inputs, pack, &error)) << error;
    WriteBytes(folder + ".dat", pack);
    ClearPackIndex();
  }

  // Compiles "<path>" (engine form, e.g. "Script\\Main.txt") into module_.
  Captions Compile(const std::string& path, bool markers = false, int ownerMode = 500, bool* threw = nullptr) {
    module_ = std::make_unique<ProgramModule>();
    return CaptionsOf(
        [&] {
          ScriptCompiler compiler(nullptr, nullptr, ownerMode);
          compiler.Compile(Path(path), module_.get(), markers);
          version_ = compiler.Version();
        },
        threw);
  }

  // One file "Script\Main.txt" holding text.
  Captions CompileText(const std::string& text, bool markers = false, int ownerMode = 500) {
    WritePack("Script", {{"Main.txt", text}});
    return Compile("Script\\Main.txt", markers, ownerMode);
  }

  std::string UnitDump(const std::string& motion) {
    const ScriptFunction* unit = module_->Globals().FindMotion(motion);
    if (unit == nullptr) unit = module_->Globals().FindFunction(motion);
    return unit != nullptr ? DescribeUnit(*unit) : std::string("<none>");
  }

  // What one run of a motion left besides what the test reads of the host.
  struct MotionRun {
    std::vector<std::string> boxes;
    bool threw = false;
    // Calls the flat code ran itself.
    int64_t flatCalls = 0;
  };
  // Runs the motion for one 17 ms update on a fresh host of module_, with
  // the flat code on or off; look(host) reads the host before it goes. The
  // flat code is on again afterwards.
  template <typename Look>
  MotionRun RunMotion(const std::string& motion, bool fast, Look look) {
    FastLoops::EnableForTesting(fast);
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    ResetScriptSystemServicesForTesting();
    const int64_t before = ScalarCode::CallsRun();
    MotionRun run;
    {
      HeadlessScriptHost host(*module_);
      host.Start(CommandValue(motion));
      try {
        host.Update(17);
      } catch (const CException&) {
        run.threw = true;
      }
      look(host);
    }
    run.boxes = platform::RecordedBoxes();
    run.flatCalls = ScalarCode::CallsRun() - before;
    FastLoops::EnableForTesting(true);
    ResetErrorFlagsForTesting();
    return run;
  }

  std::string dir_;
  std::unique_ptr<ProgramModule> module_;
  int version_ = 0;
};

inline const Captions kSyntaxScript = {"Sintax Error", "Script Error"};
inline const Captions kSyntaxTwiceScript = {"Sintax Error", "Sintax Error", "Script Error"};

// Listings show marker numbers when the marker classes expose them; until
// then the expected text loses those fields.
template <typename T>
constexpr bool kNodeHasPosition = requires(const T& t) { t.Position(); };

inline void StripFieldsOf(std::string& text, const std::string& id) {
  size_t at = 0;
  while ((at = text.find(id + "(", at)) != std::string::npos) {
    const size_t open = at + id.size();
    const size_t close = text.find(')', open);
    text.erase(open, close - open + 1);
    at = open;
  }
}

inline std::string Expected(std::string text) {
  if constexpr (!kNodeHasPosition<MarkBeginNode>) {
    StripFieldsOf(text, "30028");
    StripFieldsOf(text, "30029");
    StripFieldsOf(text, "30044");
  }
  return text;
}

// The generated statement sequences of the container tests: their numbers,
// the statements' texts and what a sequence is.
namespace statement_sequences {

// A fixed linear congruential sequence: next(n) is a number below n.
class Dice {
 public:
  explicit Dice(uint32_t seed) : seed_(seed) {}
  uint32_t operator()(uint32_t n) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) % n;
  }

 private:
  uint32_t seed_;
};

// text with every @ replaced by container.
inline std::string Fill(std::string text, const std::string& container) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + container.size())) {
    text.replace(at, 1, container);
  }
  return text;
}

struct Sequence {
  std::string motion;
  std::string text;  // the loop's statements, for the report
  int32_t model = 0;
};

}  // namespace statement_sequences
