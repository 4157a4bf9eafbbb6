// The start-up check and the diagnosis report, headless on the virtual
// clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SystemCheck.h"
#include "app/settings/SystemConfig.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/ApplicationBase.h"
#include "core/MainWindow.h"
#include "core/Path.h"
#include "graphics/display/DisplayDevice.h"
#include "graphics/kernels/KernelPaths.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/HeadlessWindow.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "sound/SoundSettings.h"

namespace {

// Gives each test a reset configuration, an empty list of recorded boxes and a fresh temporary
// folder as the base directory. No test here calls Create on window_; the drawing test makes and
// creates a window of its own, because it needs pixels.
class SystemCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetHeadless(true);
    platform::ClearRecordedBoxes();
    ResetSaveErrorSuppressionForTesting();
    GetSystemConfig().Reset();
    GetKernelPaths().use_mmx = true;
    dir_ = platform::MakeTemporaryDirectory("syscheck");
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an empty
    // base path.
    ASSERT_FALSE(dir_.empty());
    SetBaseDirectory(dir_);
  }
  // The kernel switches are shared by the whole process and outlive the fixture, so the one set in
  // SetUp is put back for whatever test comes next.
  void TearDown() override { GetKernelPaths().use_mmx = true; }
  std::vector<std::string> Texts(const SystemCheckWindow& w) {
    std::vector<std::string> out;
    for (const auto& l : w.Lines()) out.push_back(l.text);
    return out;
  }
  // Compares whole lines, so the leading spaces of a continuation line count too.
  bool Has(const SystemCheckWindow& w, const std::string& text) {
    for (const auto& l : w.Lines())
      if (l.text == text) return true;
    return false;
  }
  std::string dir_;
  MainWindow window_;
};

}  // namespace

TEST_F(SystemCheck, TheListScrollsSoTheNewestLineIsLastVisible) {
  SystemCheckWindow w(window_, nullptr);
  for (int i = 0; i < 40; ++i) w.AddLine("line " + std::to_string(i));
  // 600 / 18: 33 lines fit.
  EXPECT_EQ(w.FirstVisible(), 7u);
  // The first index moves by two: one for the added entry, and one because a heading with 32 lines
  // would need 602 pixels.
  w.AddHeading("[Heading]");  // 26 pixels
  // 26 + 31 x 18 = 584; one more line would pass 600.
  EXPECT_EQ(w.FirstVisible(), 9u);  // 41 entries, the last 32 shown
  bool threw = false;
  // An unknown kind must both throw and leave a box; the flag lets the test go on to look at the
  // box after the catch.
  try {
    w.Add(5, "no such kind");
  } catch (const CException_Internal&) {
    threw = true;
  }
  EXPECT_TRUE(threw);
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_NE(platform::RecordedBoxes()[0].find("KX05-1.0-20585-544"), std::string::npos);
}

TEST_F(SystemCheck, SoundOffSkipsTheSoundCheckAndWarns) {
  SystemConfigBlock b;
  // Filling the block from the current configuration first means that only the field changed below
  // differs when it is copied back.
  GetSystemConfig().CopyToDialog(b);
  b.IsUseSound = false;
  GetSystemConfig().CopyFromDialog(b);
  DisplayDevice display(800, 600, &window_);
  SystemCheckWindow w(window_, &display);
  // Set to true beforehand, so that finding it false after Run shows that Run itself cleared it.
  SoundAvailable = true;
  EXPECT_TRUE(w.Run());
  EXPECT_FALSE(SoundAvailable);
  EXPECT_FALSE(Has(w, "[Sound]"));
  EXPECT_TRUE(Has(w, "[CPU]"));
  EXPECT_TRUE(Has(w, "[Memoy]"));
  EXPECT_TRUE(Has(w, "[OS]"));
  EXPECT_TRUE(Has(w, "[Graphics]"));
  EXPECT_FALSE(Has(w, "[DirectX]"));
  EXPECT_TRUE(Has(w, "警告: サウンドを使用しないように設定されています"));
  EXPECT_TRUE(Has(w, "      サウンドの再生は行われません"));
  EXPECT_EQ(w.Lines().front().text, "Please Wait ...");
  EXPECT_EQ(w.Lines().front().kind, SystemCheckWindow::kHeading);
  // No application loop runs here to receive a close, so the pauses last their full length, unlike
  // in the CheckApp test.
  EXPECT_GE(w.PausedMs(), 3000u);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(SystemCheck, ABasePathOf129CharactersWarnsAnd128DoesNot) {
  for (int length : {128, 129}) {
    // The base folder as the engine keeps it, with its trailing "\".
    std::string base = dir_;
    // Pads to one character short of the target, then closes with the backslash: for 128 that is
    // 127 characters plus one. A temporary folder already too long fails the size assertion
    // instead of testing the wrong length.
    if (base.back() != '\\') base += '\\';
    while (static_cast<int>(base.size()) < length - 1) base += 'a';
    base += '\\';
    ASSERT_EQ(static_cast<int>(base.size()), length);
    SetBaseDirectory(base);
    // The limit is only tested at its edge if the engine keeps the path at exactly this length.
    ASSERT_EQ(GetBaseDirectory().size(), base.size());
    SystemCheckWindow w(window_, nullptr);
    w.Run();
    EXPECT_EQ(Has(w, "警告: ファイルパスが128文字を超えています"), length == 129) << length;
  }
}

TEST_F(SystemCheck, TheReportKeepsItsLayout) {
  std::string report = BuildDiagnosisReport();
  const std::string rule(90, '=');
  // rfind with position 0 can match only at the start, so this is a prefix test; the date after it
  // is left open.
  EXPECT_EQ(report.rfind(rule + "\r\n コンピュータ診断情報\r\n" + rule + "\r\n\r\n診断日時 : ", 0), 0u);
  for (const char* part : {"\r\n" "\r\n" "■OS\r\n\r\nOSの種類         : ", "■DirectX\r\n\r\nVersion : 不明\r\n",
                           "■CPU\r\n\r\nVender  : ", "CPUID   : ○\r\n", "■メモリ\r\n\r\n総メモリ容量   : ",
                           "■ドライブ\r\n", "\r\n[現在のディスプレイモード]\r\n", "[Sound Control Settings]\r\n",
                           " モジュール情報\r\n", "FileDescription : Sorvane\r\n", "SpecialBuild    : \r\n",
                           " フォルダ情報\r\n"})
    EXPECT_NE(report.find(part), std::string::npos) << part;
  // Every line ends CR LF.
  for (size_t i = 0; i < report.size(); ++i)
    if (report[i] == '\n') EXPECT_TRUE(i > 0 && report[i - 1] == '\r') << i;
  // The folder's entries.
  ASSERT_TRUE(platform::MakeDirectory(dir_ + "\\UserData"));
  // Both entries are made after the first report, so the report has to be built again to list
  // them.
  ASSERT_EQ(platform::WriteFileAtomically(dir_ + "\\ReadMe.txt", "x", 1, nullptr), 0);
  report = BuildDiagnosisReport();
  EXPECT_NE(report.find("\r\n- ReadMe.txt\r\n"), std::string::npos);
  EXPECT_NE(report.find("\r\n+ UserData\r\n"), std::string::npos);
  // Written where asked; a folder that is missing gives the save-error box.
  MainWindow window;
  SystemCheckWindow w(window, nullptr);
  DiagnosisReport(w, Path(dir_ + "\\UserData\\Info.txt"));
  File f;
  ASSERT_EQ(f.OpenRead(Path(dir_ + "\\UserData\\Info.txt"), true), 0);
  // 90 rule characters plus CR LF make the 92 bytes compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.GetData()), 92), rule + "\r\n");
  // The folder None was never made, so this write fails. The single box counted below also shows
  // that the earlier, successful write raised none.
  DiagnosisReport(w, Path(dir_ + "\\None\\Info.txt"));
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_NE(platform::RecordedBoxes()[0].find("KX05-1.0-20585-569"), std::string::npos);
}

namespace {
// The check inside a running application: its waits keep the window
// answering, and a close ends them.
class CheckApp : public ApplicationBase {
 public:
  uint32_t elapsed = 0;
  bool runningAfter = true;
  int presentsDuringCheck = 0;
  // Paint and Close are queued before the check starts, so only the check's own waits can deliver
  // them.
  void RunLoop() override {
    platform::Window* w = GetMainWindow().Window();
    w->Post(platform::msg::Paint, 0, 0);
    w->Post(platform::msg::Close, 0, 0);
    // The cast holds because SetUp switched the platform to headless before the application made
    // its window.
    auto* headless = static_cast<platform::HeadlessWindow*>(w);
    const int before = headless->PresentCount();
    SystemCheckWindow check(GetMainWindow(), nullptr);
    const uint32_t start = platform::NowMs();
    check.Run();
    elapsed = platform::NowMs() - start;
    runningAfter = IsRunning();
    presentsDuringCheck = headless->PresentCount() - before;
    // The check window ends with this function, so its lines are kept in the application for the
    // test to read after Run.
    lines = check.Lines();
  }
  std::vector<SystemCheckWindow::Line> lines;
};
}  // namespace

TEST_F(SystemCheck, PausesKeepTheWindowAnsweringAndACloseEndsThem) {
  SystemConfigBlock b;
  GetSystemConfig().CopyToDialog(b);
  b.IsUseSound = false;
  GetSystemConfig().CopyFromDialog(b);
  CheckApp app;
  ASSERT_EQ(app.Run(), 0);
  // The graphics check (no display here) pauses 3000 ms and the installation
  // check 3000 more; the close posted before the check ended both waits.
  EXPECT_FALSE(app.runningAfter);
  EXPECT_LT(app.elapsed, 3000u);
  // A present counted during the check shows that the posted Paint was handled while it waited.
  EXPECT_GT(app.presentsDuringCheck, 0);
  bool hasError = false;
  for (const auto& l : app.lines) hasError = hasError || l.text == "エラー: DirectDrawの準備に失敗しました。";
  EXPECT_TRUE(hasError);
}

TEST_F(SystemCheck, LinesAreDrawnInTheColoursOfTheirKinds) {
  WindowSettings settings;
  settings.width = 800;
  settings.height = 600;
  MainWindow window;
  ASSERT_EQ(window.Create(settings), 0);
  window.Show(true);
  SystemConfigBlock b;
  GetSystemConfig().CopyToDialog(b);
  b.IsUseSound = false;  // warnings (pale yellow)
  GetSystemConfig().CopyFromDialog(b);
  SystemCheckWindow w(window, nullptr);  // no display: an error line (red)
  w.Run();
  auto* headless = static_cast<platform::HeadlessWindow*>(window.Window());
  int white = 0, red = 0, yellow = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      // The mask drops the top byte, so only the colour is compared; each comparison then adds 0
      // or 1 to its count.
      const uint32_t rgb = headless->ClientPixel(x, y) & 0xFFFFFF;
      white += rgb == 0xFFFFFF;
      red += rgb == 0xFF4040;
      yellow += rgb == 0xFFFF80;
    }
  // Low floors rather than exact counts, so the test does not depend on the precise shapes of the
  // glyphs.
  EXPECT_GT(white, 50);
  EXPECT_GT(red, 50);
  EXPECT_GT(yellow, 50);
  // Headings start at x 4, other lines at x 24: nothing drawn left of 4.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(headless->ClientPixel(x, y) & 0xFFFFFF, 0u);
}
