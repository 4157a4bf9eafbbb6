#pragma once
// Error reporting: the fatal box, the load and infinite-loop questions, the
// process-wide flags that silence repeated boxes, and the engine's exception
// family. Every box goes through the platform message box; texts are CP932.

#include <cstdint>
#include <functional>
#include <string>

class Path;

// Source-file ids of the reports made from the core library.
enum : int {
  kSourceByteStream = 10102,
  kSourceFile = 10108,
  kSourcePath = 10110,
  kSourcePack = 10112,
  kSourceString = 10196,
};

// Root of the engine's exceptions. Thrown by value, caught by reference;
// deliberately not derived from std::exception.
class CException {
 public:
  CException() = default;
  explicit CException(std::string message) : message_(std::move(message)) {}
  CException(const CException&) = default;
  CException& operator=(const CException&) = default;
  virtual ~CException() = default;
  virtual std::string GetName() const = 0;
  std::string Message() const { return message_; }

 private:
  std::string message_;
};

#define SORVANE_DECLARE_EXCEPTION(cls, name)                       \
  class cls : public CException {                                  \
   public:                                                         \
    using CException::CException;                                  \
    std::string GetName() const override { return name; }          \
  };

SORVANE_DECLARE_EXCEPTION(CException_IO, "IOException")
SORVANE_DECLARE_EXCEPTION(CException_Internal, "InternalException")
SORVANE_DECLARE_EXCEPTION(CException_Movie, "MovieException")
SORVANE_DECLARE_EXCEPTION(CException_Operate, "OperateException")
SORVANE_DECLARE_EXCEPTION(CException_Variant, "VariantException")
SORVANE_DECLARE_EXCEPTION(CException_Sintax, "SintaxException")
SORVANE_DECLARE_EXCEPTION(CException_Script, "ScriptException")

#undef SORVANE_DECLARE_EXCEPTION

// The program's name in every error box: the caption prefix ("Sorvane - ")
// and the product part of the code line ("KX05-1.0" in "Code: KX05-1.0-...").
// One setting for the whole process, the game's by default; a companion
// program sets its own at start, before any box can show.
void SetErrorBoxIdentity(const std::string& captionPrefix, const std::string& codeProduct);
const std::string& ErrorCaptionPrefix();
const std::string& ErrorCodeProduct();

// "Code: KX05-1.0-<file>-<line> [<code as 8 upper-case hex digits>]"
std::string FormatErrorCode(int sourceFileId, int line, uint32_t code);

// Shows the fatal box ("Sorvane - <caption>") and throws CException_Internal
// with an empty message.
[[noreturn]] void ReportFatalError(int sourceFileId, int line, uint32_t code,
                                   const std::string& caption, const std::string& message);
// While one lives on this thread, ReportFatalError shows no box and marks
// nothing: it only throws its CException_Internal. The readers of the
// player's own files hold one while they read, so that a value they cannot
// read ends as the file's "damaged" result (and the file's own box) instead
// of an error box that ends the game.
class FatalBoxesSilenced {
 public:
  FatalBoxesSilenced();
  ~FatalBoxesSilenced();
  FatalBoxesSilenced(const FatalBoxesSilenced&) = delete;
  FatalBoxesSilenced& operator=(const FatalBoxesSilenced&) = delete;
};
// Every box of this file is also written to standard error (UTF-8), with
// the native path of the file it concerns, for whoever runs the program from
// a terminal or collects its log: the boxes keep their fixed texts, which do
// not name the file. A "Load Error" box names the file the file layer opened
// last on this thread (the one whose opening or reading failed); any other
// box names the file of the innermost ErrorFileScope (the script or
// definition being read).
//
// The file layer's note of each file it opens or looks up for reading.
void NoteFileOpenedForReading(const Path& file, bool failed, bool fromPack);
class ErrorFileScope {
 public:
  explicit ErrorFileScope(const Path& file);
  ~ErrorFileScope();
  ErrorFileScope(const ErrorFileScope&) = delete;
  ErrorFileScope& operator=(const ErrorFileScope&) = delete;
};

// Shorthand for the commonest pair: "Internal Error" / "内部で不正な処理を行いました".
[[noreturn]] void ReportInternalError(int sourceFileId, int line, uint32_t code = 0);

// Yes: silences later calls and returns. No: exit notice, then throws
// CException_Internal.
void ShowLoadError(int sourceFileId, int line, uint32_t code);
// Always shows its box (ignores suppression) and throws CException_Internal.
[[noreturn]] void ShowLoadErrorAndExit(int sourceFileId, int line, uint32_t code);
// Like ShowLoadError with its own flag and texts.
void ShowInfiniteLoopError(int sourceFileId, int line, uint32_t code);

// The fatal-shown flag: once set the window stops presenting the picture.
void MarkFatalErrorShown();
bool IsFatalErrorShown();
// Called by MarkFatalErrorShown so the main window can repaint itself black
// (installed by the window; nothing happens without one).
void SetFatalErrorRepaintHook(std::function<void()> hook);

// The system's description of an error code (errno values here), CP932.
std::string SystemErrorText(uint32_t code);

// The error boxes share this: builds "caption|text" style boxes through the
// platform layer. Exposed for the file error boxes.
namespace error_detail {
// Formats into a 32768-byte buffer (cut and terminated when longer).
std::string FormatBoxText(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace error_detail

// Tests only: puts every process-wide error flag back to false.
void ResetErrorFlagsForTesting();
