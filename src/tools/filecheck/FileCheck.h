#pragma once
// The check run of Hashwick, without any toolkit: reads the list, hashes
// every listed file and tells a view what to show. The dialog is one such
// view; the tests use another.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/filecheck/CheckListParser.h"

namespace hashwick {

// The texts of the tool (UTF-8).
namespace text {
inline constexpr const char* kCaption = "ファイル診断ツール";
inline constexpr const char* kReady = "構成ファイルが正常であるか診断します";
inline constexpr const char* kAborted = "診断を中断しました";
inline constexpr const char* kDone = "診断完了";
inline constexpr const char* kStart = "診断開始";
inline constexpr const char* kAbort = "中断";
inline constexpr const char* kExit = "終了";
inline constexpr const char* kColumnFile = "ファイル";
inline constexpr const char* kColumnResult = "診断結果";
inline constexpr const char* kLegend = "○正常 △破損 ×存在しない －未診断";
inline constexpr const char* kAboutEntry = "バージョン情報(&A)";
inline constexpr const char* kAboutCaption = "バージョン情報";
inline constexpr const char* kAboutText =
    "ファイル診断ツール version 1.1\n"
    "\n"
    "Sorvane プロジェクト\n"
    "Hashwick 開発チーム";
}  // namespace text

// The second column of a row.
enum class RowMark { kUntested, kSound, kDamaged, kMissing };
const char* MarkText(RowMark mark);  // "－", "○", "△", "×"

// What a run shows. Called on the thread that runs the check.
class CheckView {
 public:
  virtual ~CheckView() = default;
  virtual void SetNameText(const std::string& text) = 0;
  virtual void SetMessageText(const std::string& text) = 0;
  virtual void SetPercentText(const std::string& text) = 0;
  virtual void SetProgress(int position) = 0;  // 0 to 1000
  // Replaces all rows: one per entry, each marked untested.
  virtual void ShowEntries(const std::vector<CheckEntry>& entries) = 0;
  virtual void SetMark(size_t row, RowMark mark) = 0;
};

// The box shown at the end of a run that was not aborted.
struct ResultBox {
  enum Icon { kInformation, kWarning, kError };
  std::string caption;
  std::string text;
  Icon icon = kInformation;
};

class FileCheck {
 public:
  enum Result : int {
    kAborted = -1,
    kAllSound = 0,
    kCannotOpen = 1,    // "Check.mdx" cannot be opened
    kNotCheckList = 2,  // wrong first word
    kInvalid = 3,
    kSomeBad = 4,
  };

  // `toolFolder`: the folder of "Check.mdx" and of the listed files.
  explicit FileCheck(std::string toolFolder);

  const std::string& Folder() const { return folder_; }
  const std::string& NameText() const { return nameText_; }

  // Fills the view's list without testing; a list that cannot be read
  // leaves it empty and is not reported. Answers the reading result.
  int LoadCheckList(CheckView& view);

  // Tests every listed file; `badCount` receives the number of damaged and
  // missing files. Stops with kAborted soon after running is cleared.
  int RunDiagnosis(int& badCount, CheckView& view);

  // The abort flag: set for a run, cleared (from any thread) to stop it.
  void SetRunning(bool running) { running_.store(running); }
  bool Running() const { return running_.load(); }

  // Called on the running thread at each progress step of a file's digest,
  // before the view hears of it.
  void SetProgressHook(std::function<void(size_t row, float fraction)> hook) {
    progressHook_ = std::move(hook);
  }

  static ResultBox ResultBoxFor(int result, int badCount);

  // "%3d%%" of the share done.
  static std::string PercentText(float fraction);

 private:
  struct Progress;
  static bool OnProgress(float fraction, void* user);

  std::string folder_;
  std::string nameText_;
  std::atomic<bool> running_{false};
  std::function<void(size_t, float)> progressHook_;
};

}  // namespace hashwick
