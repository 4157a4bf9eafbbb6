/*
 * Builds a throwaway game folder for a test, fills it with packed and loose files, and checks the
 * error boxes recorded while the engine uses it. SetUp makes the folder the base directory. Packed
 * contents only gather in packs_ until WritePacks turns each folder's list into a .dat file, so it
 * has to come after the calls that add to them; loose files go to disk at once. The free functions
 * run the dev tool, kill a child process mid-loop and make a silent WAV.
 */
#include "game_base_support.h"

#include <unistd.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/Error.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

const char kSintaxText[] = "スクリプト解析中に不正な処理を行いました";
const char kScriptText[] = "スクリプト処理中に不正な処理を行いました";
const char kInternalText[] = "内部で不正な処理を行いました";

void GameBaseTest::SetUp() {
  const char* tmp = std::getenv("SORVANE_TEST_TMP");
  native_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/gamebase_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(::getpid());
  const std::string cmd = "rm -rf '" + native_ + "' && mkdir -p '" + native_ + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  root_ = platform::EnginePathFromNative(native_) + "\\";
  SetBaseDirectory(root_);
  // The pack index, error flags, boxes and queued answers belong to the process and not to the
  // fixture, so what an earlier test left is dropped here.
  ClearPackIndex();
  ResetErrorFlagsForTesting();
  platform::ClearRecordedBoxes();
  platform::ClearBoxAnswers();
}

void GameBaseTest::TearDown() {
  ClearPackIndex();
  const std::string cmd = "rm -rf '" + native_ + "'";
  (void)std::system(cmd.c_str());
}

// The last slash parts pack from entry: SVGeneral/SaveLoad/DataBlank.png becomes the entry
// DataBlank.png of SVGeneral/SaveLoad, later written as SVGeneral/SaveLoad.dat. The same path put
// twice gives two entries.
void GameBaseTest::Put(const std::string& packedPath, const std::string& bytes) {
  const size_t slash = packedPath.rfind('/');
  ASSERT_NE(slash, std::string::npos) << packedPath;
  packs_[packedPath.substr(0, slash)].emplace_back(packedPath.substr(slash + 1), bytes);
}

std::string GameBaseTest::Bytes(const std::string& relativePath) const {
  std::ifstream in(native_ + "/" + relativePath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void GameBaseTest::SetBytes(const std::string& relativePath, const std::string& bytes) const {
  std::ofstream out(native_ + "/" + relativePath, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void GameBaseTest::PutLoose(const std::string& relativePath, const std::string& bytes) {
  const std::string native = native_ + "/" + relativePath;
  const std::string folder = native.substr(0, native.rfind('/'));
  ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
  std::string engine = root_ + relativePath;
  SlashesToBackward(engine);
  ASSERT_EQ(platform::WriteFileAtomically(engine, bytes.data(), bytes.size(), nullptr), 0);
}

// Call it after the test's own Put calls: a table already given is kept, but a Put made later
// would add a second entry of that name.
void GameBaseTest::PutEmptyTables() {
  static const char* const kTables[] = {"Data",  "Style",       "Sound",   "Music",           "Voice",
                                        "Char",  "MessageBack", "Episode", "GalleryGraphics", "GalleryMusic",
                                        "GalleryScene"};
  auto& files = packs_["SVSystem"];
  for (const char* table : kTables) {
    const std::string name = std::string(table) + ".txt";
    bool given = false;
    for (const auto& f : files) given = given || f.first == name;
    if (!given) files.emplace_back(name, "// none\r\n");
  }
}

void GameBaseTest::PutBlankPanelPicture() {
  PixelBuffer blank;
  ASSERT_EQ(blank.CreateFilled(80, 60, 0xFF808080u), 0);
  ASSERT_EQ(SavePng(&blank, Path("blank.png")), kSavePngOk);
  // Path resolved the name under the base directory, so the encoded picture is read back from
  // native_.
  std::ifstream in(native_ + "/blank.png", std::ios::binary);
  Put("SVGeneral/SaveLoad/DataBlank.png", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

void GameBaseTest::WritePacks() {
  for (const auto& [folder, files] : packs_) {
    std::vector<PackInput> inputs;
    for (const auto& f : files) inputs.push_back(PackInput{f.first, std::vector<uint8_t>(f.second.begin(), f.second.end()), true});
    const size_t slash = folder.rfind('/');
    const std::string packName = (slash == std::string::npos ? folder : folder.substr(slash + 1)) + ".dat";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildPack(packName, inputs, bytes, &error)) << error;
    PutLoose(folder + ".dat", std::string(bytes.begin(), bytes.end()));
  }
  // An index built earlier would not know the packs just written.
  ClearPackIndex();
}

bool GameBaseTest::Fails(const std::function<void()>& f) {
  try {
    f();
  } catch (const CException&) {
    return true;
  }
  return false;
}

void GameBaseTest::ExpectBoxes(const std::vector<ExpectedBox>& expected) {
  const std::vector<std::string> boxes = platform::RecordedBoxes();
  std::string shown;
  for (const std::string& box : boxes) {
    const size_t code = box.find("Code: ");
    shown += box.substr(0, box.find('|')) + " " + (code == std::string::npos ? "" : box.substr(code, 28)) + "\n";
  }
  ASSERT_EQ(boxes.size(), expected.size()) << (boxes.empty() ? std::string("no box") : shown);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const ExpectedBox& e = expected[i];
    const std::string& box = boxes[i];
    SCOPED_TRACE("box " + std::to_string(i) + ": " + box);
    EXPECT_EQ(box.substr(0, box.find('|')), "Sorvane - " + e.caption);
    if (e.caption == "Sintax Error") {
      EXPECT_NE(box.find(kSintaxText), std::string::npos);
    }
    if (e.caption == "Script Error") {
      EXPECT_NE(box.find(kScriptText), std::string::npos);
    }
    if (e.caption == "Internal Error") {
      EXPECT_NE(box.find(kInternalText), std::string::npos);
    }
    if (e.line == 0) continue;  // a box of another part of the engine: its caption only
    const std::string code = "Code: KX05-1.0-" + std::to_string(e.source) + "-" + std::to_string(e.line) + " ";
    EXPECT_NE(box.find(code), std::string::npos) << "expected " << code;
  }
}

void GameBaseTest::ClearBoxes() {
  ResetErrorFlagsForTesting();
  platform::ClearRecordedBoxes();
}

// Empty when the variable is unset or the tool cannot be opened; check that before RunDevTool,
// which would otherwise hand the shell an empty command name.
std::string DevToolPath() {
  const char* build = std::getenv("SORVANE_BUILD_DIR");
  if (build == nullptr) return std::string();
  const std::string tool = std::string(build) + "/src/tools/dev/sorvane-dev";
  return std::ifstream(tool) ? tool : std::string();
}

// The shell changes to from before it opens the output files, while the reads below use the test's
// own directory, so scratch should be an absolute path. arguments goes in unquoted, and the shell
// splits it into words.
DevToolResult RunDevTool(const std::string& from, const std::string& arguments, const std::string& scratch) {
  DevToolResult r;
  const std::string cmd =
      "cd '" + from + "' && '" + DevToolPath() + "' " + arguments + " > '" + scratch + "' 2> '" + scratch + ".err'";
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream out(scratch, std::ios::binary);
  r.out.assign((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  std::ifstream err(scratch + ".err", std::ios::binary);
  r.err.assign((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  (void)std::system(("rm -f '" + scratch + "' '" + scratch + ".err'").c_str());
  return r;
}

// The child's loop has no exit, so it does not run on into the test's code. SIGKILL cannot be
// caught and stops it wherever it is, with no destructors run.
void ForkLoopAndKill(const std::function<void(int)>& body, unsigned delayUs) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    for (int i = 0;; ++i) {
      body(i);
      if (i == 0) {
        char one = 1;
        (void)!::write(ready[1], &one, 1);
        ::close(ready[1]);
      }
    }
  }
  ::close(ready[1]);
  char got = 0;
  // The byte arrives once body(0) is complete, so the kill comes after at least one full pass. If
  // the child dies earlier, the read gives 0 and the assertion fails; were the parent's write end
  // still open, it would wait forever.
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ::close(ready[0]);
  ::usleep(delayUs);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

std::string SilentWav(uint32_t ms, uint32_t rate, uint16_t channels) {
  const uint32_t frame = 2u * channels;
  // Multiplied in 64 bits, as 44100 * 100000 ms does not fit in 32, and divided before the frame
  // size comes in, which leaves whole frames: 22050 Hz for 33 ms gives 727 frames, 1454 bytes in
  // mono.
  const uint32_t bytes = static_cast<uint32_t>(static_cast<uint64_t>(rate) * ms / 1000 * frame);
  std::string w = "RIFF";
  auto u32 = [&w](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&w](uint16_t v) {
    w.push_back(static_cast<char>(v & 0xFF));
    w.push_back(static_cast<char>(v >> 8));
  };
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36.
  u32(36 + bytes);
  w += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(channels);
  u32(rate);
  u32(rate * frame);
  u16(static_cast<uint16_t>(frame));
  u16(16);
  w += "data";
  u32(bytes);
  w.append(bytes, '\0');
  return w;
}
