// Error reporting: the fatal box, the load and infinite-loop questions and
// the process-wide flags.
#include "core/Error.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "core/Pack.h"
#include "core/Path.h"
#include "core/String.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

namespace {

bool g_fatalShown = false;
bool g_loadErrorSuppressed = false;
bool g_infiniteLoopSuppressed = false;
// A count, not a bool, so that scopes can nest: when an inner FatalBoxesSilenced ends, 2 drops to
// 1 and the outer one still silences.
thread_local int t_fatalBoxesSilenced = 0;

// The last file the file layer opened for reading, and the files being read.
struct OpenedFile {
  std::string path;  // engine form, absolute
  bool failed = false;
  bool fromPack = false;
};
// Kept per thread, so a load on one thread cannot put its file name into another thread's box.
thread_local OpenedFile t_lastOpened;
thread_local std::vector<std::string> t_fileScopes;

enum class FileNote { kNone, kLastOpened, kScope };

// Returns an empty string when there is nothing to name, and the caller then leaves the line out.
// The pack is added only when the last lookup failed in a pack, since that file may be the one at
// fault.
std::string FileLine(FileNote which) {
  std::string line;
  if (which == FileNote::kLastOpened && !t_lastOpened.path.empty()) {
    line = "file: " + platform::Cp932ToUtf8(DisplayPath(t_lastOpened.path));
    if (t_lastOpened.failed && t_lastOpened.fromPack)
      line += " (in " + platform::Cp932ToUtf8(DisplayPath(PackPathOf(Path(t_lastOpened.path)))) + ")";
  } else if (which == FileNote::kScope && !t_fileScopes.empty()) {
    line = "file: " + platform::Cp932ToUtf8(DisplayPath(t_fileScopes.back()));
  }
  return line;
}

// The copy of a box on standard error.
void CopyToStandardError(const std::string& caption, const std::string& text, FileNote which) {
  std::string out = platform::Cp932ToUtf8(caption) + "\n" + platform::Cp932ToUtf8(text) + "\n";
  const std::string file = FileLine(which);
  if (!file.empty()) out += file + "\n";
  out += "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  // Flushed before the box opens, so the log already holds the text while the box waits for an
  // answer.
  std::fflush(stderr);
}
std::function<void()>& RepaintHook() {
  // Built on the first call, so the hook can be set even during the static initialisation of
  // another source file.
  static std::function<void()> hook;
  return hook;
}

std::string& CaptionPrefix() {
  static std::string prefix = "Sorvane - ";
  return prefix;
}
std::string& CodeProduct() {
  static std::string product = "KX05-1.0";
  return product;
}
const char kExitNotice[] = "処理の続行が不可能なためプログラムを強制終了します";

platform::BoxAnswer YesNoBox(const std::string& caption, const std::string& text, FileNote which) {
  CopyToStandardError(caption, text, which);
  return platform::ShowBox(caption, text, platform::BoxButtons::YesNo, platform::BoxIcon::Warning, 0);
}

void OkBox(const std::string& caption, const std::string& text, FileNote which) {
  CopyToStandardError(caption, text, which);
  platform::ShowBox(caption, text, platform::BoxButtons::Ok, platform::BoxIcon::Error, 0);
}

// The question of the load and infinite-loop errors: Yes silences the kind
// and goes on; No (or a box that could not be shown) ends the program.
void AskToGoOn(bool& suppressed, const std::string& caption, const std::string& text, FileNote which) {
  // The flag is a reference to the caller's own, so silencing load errors leaves infinite-loop
  // errors reported, and the other way round.
  if (suppressed) return;
  if (YesNoBox(caption, text, which) == platform::BoxAnswer::Yes) {
    suppressed = true;
    return;
  }
  MarkFatalErrorShown();
  // The question box has already named the file, so the exit notice passes kNone.
  OkBox(caption, kExitNotice, FileNote::kNone);
  throw CException_Internal();
}

}  // namespace

namespace error_detail {
std::string FormatBoxText(const char* format, ...) {
  constexpr size_t kBoxBuffer = 32768;
  std::vector<char> buffer;
  // Fallback for when the large buffer cannot be allocated: the text is then cut to at most 1023
  // bytes.
  char small[1024];
  char* out = small;
  size_t size = sizeof small;
  try {
    buffer.resize(kBoxBuffer);
    out = buffer.data();
    size = buffer.size();
  } catch (const std::bad_alloc&) {
    // Without the big buffer the box still shows, cut shorter.
  }
  va_list args;
  va_start(args, format);
  int n = platform::FormatV(out, size, format, args);
  va_end(args);
  // After a failed format the buffer content cannot be relied on, so the text becomes empty. The
  // last byte is then set to zero in any case, which bounds the string built below.
  if (n < 0) out[0] = '\0';
  out[size - 1] = '\0';
  return std::string(out);
}
}  // namespace error_detail

void SetErrorBoxIdentity(const std::string& captionPrefix, const std::string& codeProduct) {
  CaptionPrefix() = captionPrefix;
  CodeProduct() = codeProduct;
}
// Refers to the live setting: a reference kept by a caller shows the new text after
// SetErrorBoxIdentity.
const std::string& ErrorCaptionPrefix() { return CaptionPrefix(); }
const std::string& ErrorCodeProduct() { return CodeProduct(); }

std::string FormatErrorCode(int sourceFileId, int line, uint32_t code) {
  return FormatString("Code: %s-%d-%d [%08X]", CodeProduct().c_str(), sourceFileId, line, code);
}

void NoteFileOpenedForReading(const Path& file, bool failed, bool fromPack) {
  // Successful opens are noted too, so a failure found later, while the content is being read, can
  // still name the file.
  t_lastOpened.path = file.String();
  t_lastOpened.failed = failed;
  t_lastOpened.fromPack = fromPack;
}

ErrorFileScope::ErrorFileScope(const Path& file) { t_fileScopes.push_back(file.String()); }
// Removes the newest entry whatever it is, so scopes must end in reverse order and on the thread
// that created them.
ErrorFileScope::~ErrorFileScope() { t_fileScopes.pop_back(); }

FatalBoxesSilenced::FatalBoxesSilenced() { ++t_fatalBoxesSilenced; }
FatalBoxesSilenced::~FatalBoxesSilenced() { --t_fatalBoxesSilenced; }

void ReportFatalError(int sourceFileId, int line, uint32_t code, const std::string& caption,
                      const std::string& message) {
  // Must come before MarkFatalErrorShown: a silenced error is expected to be handled by the
  // reader, and the flag would stop the window from presenting.
  if (t_fatalBoxesSilenced > 0) throw CException_Internal();
  MarkFatalErrorShown();
  std::string text = error_detail::FormatBoxText(
      "%s\n以下のエラーコードをサポートまでご報告ください\n\nCode: %s-%d-%d [%08X]\n\n"
      "処理の続行が不可能なためプログラムを強制終了します",
      message.c_str(), CodeProduct().c_str(), sourceFileId, line, code);
  // The prefix is added here, so callers pass the bare caption.
  OkBox(CaptionPrefix() + caption, text, FileNote::kScope);
  throw CException_Internal();
}

void ReportInternalError(int sourceFileId, int line, uint32_t code) {
  ReportFatalError(sourceFileId, line, code, "Internal Error", "内部で不正な処理を行いました");
}

void ShowLoadError(int sourceFileId, int line, uint32_t code) {
  // Once silenced, this returns as if the user had answered Yes, so callers need a way to go on
  // without the file.
  if (g_loadErrorSuppressed) return;
  std::string text = error_detail::FormatBoxText(
      "ファイルを開けません\n\n次のような原因が考えられます\n"
      "・構成ファイルの一部が存在しないか、または壊れている\n"
      "・ハードウェア(ハードディスクやメモリ)に異常がある\n"
      "・特殊な常駐プログラムが実行されている\n"
      "・フォルダ名に特殊な文字が使用されている\n\n"
      "付属のファイル診断ツールを使用して構成ファイルの診断を行ってください\n"
      "構成ファイルに破損が見つかった場合は、お手数ですがゲームの再インストールをお願い致します\n"
      "問題が解決しない場合は以下のエラーコードをサポートまでご報告ください\n\n"
      "Code: %s-%d-%d [%08X]\n\n"
      "この種類のエラーを一時的に次回以降報告しないようにして処理を続行しますか？\n"
      "続行した場合、予期しないエラーが発生する可能性があります",
      CodeProduct().c_str(), sourceFileId, line, code);
  AskToGoOn(g_loadErrorSuppressed, CaptionPrefix() + "Load Error", text, FileNote::kLastOpened);
}

void ShowLoadErrorAndExit(int sourceFileId, int line, uint32_t code) {
  // Marked before the box because there is no way back from here. ShowLoadError marks only after
  // the user has declined to go on.
  MarkFatalErrorShown();
  std::string text = error_detail::FormatBoxText(
      "ファイルを開けません\n\n次のような原因が考えられます\n"
      "・構成ファイルの一部が存在しないか、または壊れている\n"
      "・ハードウェア(ハードディスクやメモリ)に異常がある\n"
      "・特殊な常駐プログラムが実行されている\n"
      "・フォルダ名に特殊な文字が使用されている\n\n"
      "付属のファイル診断ツールを使用して構成ファイルの診断を行ってください\n"
      "構成ファイルに欠損が見つかった場合は、お手数ですがゲームの再インストールをお願い致します\n"
      "問題が解決しない場合は以下のエラーコードをサポートまでご報告ください\n\n"
      "Code: %s-%d-%d [%08X]\n\n"
      "処理の続行が不可能なためプログラムを強制終了します",
      CodeProduct().c_str(), sourceFileId, line, code);
  OkBox(CaptionPrefix() + "Load Error", text, FileNote::kLastOpened);
  throw CException_Internal();
}

void ShowInfiniteLoopError(int sourceFileId, int line, uint32_t code) {
  if (g_infiniteLoopSuppressed) return;
  std::string text = error_detail::FormatBoxText(
      "処理が無限ループに陥った可能性があります\n\n"
      "コンピュータに高い負荷が生じた場合にもこのエラーが表示されることがあります\n"
      "問題が解決しない場合は以下のエラーコードをサポートまでご報告ください\n\n"
      "Code: %s-%d-%d [%08X]\n\n"
      "この種類のエラーを一時的に次回以降報告しないようにして処理を続行しますか？\n"
      "続行した場合、フリーズまたは予期しないエラーが発生する可能性があります",
      CodeProduct().c_str(), sourceFileId, line, code);
  // Names the innermost scope instead of the last opened file, because a loop concerns the script
  // being run and not the latest read.
  AskToGoOn(g_infiniteLoopSuppressed, CaptionPrefix() + "InfiniteLoop Error", text, FileNote::kScope);
}

void MarkFatalErrorShown() {
  // Set before the hook runs, so a repaint that asks IsFatalErrorShown already gets true. The hook
  // runs on each call, even if the flag was set before.
  g_fatalShown = true;
  // Calling an empty std::function would throw std::bad_function_call, hence the test.
  if (RepaintHook()) RepaintHook()();
}

bool IsFatalErrorShown() { return g_fatalShown; }

// Replaces the previous hook, and an empty function removes it. Whatever the hook captures by
// reference must outlive its installation.
void SetFatalErrorRepaintHook(std::function<void()> hook) { RepaintHook() = std::move(hook); }

std::string SystemErrorText(uint32_t code) { return platform::ErrorText(static_cast<int>(code)); }

void ResetErrorFlagsForTesting() {
  // The caption, the product, the repaint hook and the per-thread file notes stay as they are.
  g_fatalShown = false;
  g_loadErrorSuppressed = false;
  g_infiniteLoopSuppressed = false;
}
