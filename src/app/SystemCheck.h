#pragma once
// The start-up check: a scrolling list of findings about the processor,
// memory, system, graphics, sound and installation drawn into the game
// window, each warning held on screen for a moment; the diagnosis report
// "UserData/Info.txt" written right after it; and the silent sound probe
// used instead when the check is switched off. Both paths decide whether
// sound is used at all (SoundAvailable).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MessageListener.h"

class DisplayDevice;
class MainWindow;
namespace platform {
class Font;
}
class Path;
class PixelBuffer;

// Source-file id of the check's reports.
enum : int { kSourceSystemCheck = 20585 };

class SystemCheckWindow : public MessageListener {
 public:
  enum LineKind : uint32_t { kHeading = 1, kLine = 2, kError = 3, kWarning = 4 };
  struct Line {
    uint32_t kind;
    std::string text;
  };

  // display: the device whose presence the graphics check reports (may be null).
  SystemCheckWindow(MainWindow& window, DisplayDevice* display);
  ~SystemCheckWindow() override;

  // Runs every check; true.
  bool Run();
  void AddHeading(const std::string& text) { Add(kHeading, text); }
  void AddLine(const std::string& text) { Add(kLine, text); }
  void AddError(const std::string& text) { Add(kError, text); }
  void AddWarning(const std::string& text) { Add(kWarning, text); }
  // Appends a line of any kind and redraws (a kind outside 1..4 is fatal).
  void Add(uint32_t kind, const std::string& text);

  const std::vector<Line>& Lines() const { return lines_; }
  size_t FirstVisible() const { return first_; }
  const PixelBuffer* Picture() const { return picture_.get(); }
  // The milliseconds paused so far (the pauses keep the window answering).
  uint32_t PausedMs() const { return pausedMs_; }

  // While it runs, the window's paint shows the check's picture.
  int32_t OnMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

 private:
  void Redraw();
  void Present();
  void Pause(uint32_t ms);
  void CheckProcessor();
  void CheckMemory();
  void CheckSystem();
  void CheckGraphics();
  void CheckSound();
  void CheckInstallation();

  MainWindow& window_;
  DisplayDevice* display_;
  std::unique_ptr<PixelBuffer> picture_;
  std::unique_ptr<platform::Font> font_;
  std::vector<Line> lines_;
  size_t first_ = 0;
  uint32_t pausedMs_ = 0;
};

// Writes the report (CP932, CR LF) to path; a failure shows the
// suppressible save-error box and writes nothing.
void DiagnosisReport(SystemCheckWindow& window, const Path& path);
// The report's text.
std::string BuildDiagnosisReport();

// The path without the check: when the sound setting is on, whether the
// sound device starts; then sound is in use or not. True.
bool SoundStartupProbe();
