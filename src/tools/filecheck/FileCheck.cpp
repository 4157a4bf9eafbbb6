/*
 * Runs the check of a tool folder and drives a CheckView with the outcome. LoadCheckList only
 * fills the rows, while RunDiagnosis reads the list afresh, hashes the entries through Md5Hasher
 * and marks their rows. During a digest the hasher calls OnProgress, which forwards progress to
 * the hook and the view and answers with the running flag, so clearing that flag stops the
 * hashing. The flag must be set before RunDiagnosis is called, or the run ends as aborted at its
 * first entry. ResultBoxFor turns the run's code into the closing message.
 */
#include "tools/filecheck/FileCheck.h"

#include <cstdio>

#include "tools/filecheck/Md5Hasher.h"
#include "tools/filecheck/ToolPaths.h"

namespace hashwick {

const char* MarkText(RowMark mark) {
  switch (mark) {
    case RowMark::kSound: return "○";
    case RowMark::kDamaged: return "△";
    case RowMark::kMissing: return "×";
    case RowMark::kUntested: break;
  }
  return "－";
}

// Handed to the hasher as its user pointer. It lives on RunDiagnosis's stack for one file, so the
// raw pointers need only outlast that digest.
struct FileCheck::Progress {
  FileCheck* check;
  CheckView* view;
  size_t row;
  int lastPosition;
};

FileCheck::FileCheck(std::string toolFolder) : folder_(std::move(toolFolder)) {
  if (folder_.empty() || folder_.back() != '/') folder_ += '/';
}

std::string FileCheck::PercentText(float fraction) {
  char buffer[16];
  // The cast cuts off, so 0.999 gives " 99%" rather than "100%".
  std::snprintf(buffer, sizeof buffer, "%3d%%", static_cast<int>(fraction * 100));
  return buffer;
}

bool FileCheck::OnProgress(float fraction, void* user) {
  auto* p = static_cast<Progress*>(user);
  if (p->check->progressHook_) p->check->progressHook_(p->row, fraction);
  // The digest reports every 64 bytes; the view hears only of changes.
  const int position = static_cast<int>(fraction * 1000);
  if (position != p->lastPosition) {
    p->lastPosition = position;
    p->view->SetProgress(position);
    p->view->SetPercentText(PercentText(fraction));
  }
  return p->check->Running();
}

int FileCheck::LoadCheckList(CheckView& view) {
  view.ShowEntries({});
  std::vector<CheckEntry> entries;
  const int result = CheckListParser::ReadFile(CheckListParser::kListName, folder_, entries,
                                               &nameText_);
  view.SetNameText(nameText_);
  if (result != CheckListParser::kRead) return result;
  view.ShowEntries(entries);
  return result;
}

int FileCheck::RunDiagnosis(int& badCount, CheckView& view) {
  badCount = 0;
  view.ShowEntries({});
  std::vector<CheckEntry> entries;
  const int read = CheckListParser::ReadFile(CheckListParser::kListName, folder_, entries,
                                             &nameText_);
  view.SetNameText(nameText_);
  // The parser's failure codes 1 to 3 equal this class's kCannotOpen, kNotCheckList and kInvalid,
  // so they pass on unconverted.
  if (read != CheckListParser::kRead) return read;
  view.ShowEntries(entries);

  const size_t n = entries.size();
  for (size_t i = 0; i < n; ++i) {
    const CheckEntry& entry = entries[i];
    view.SetMessageText("診断中(" + std::to_string(i + 1) + "/" + std::to_string(n) + ") " +
                        entry.name);
    view.SetPercentText(PercentText(0.0f));
    view.SetProgress(0);

    // A list may not send the tool outside its folder, neither by its names
    // nor through a link inside the folder: such a name is reported like a
    // file that is not there. The file read is the one the check found.
    int result = Md5Hasher::kCannotOpen;
    char digest[33] = "";
    const std::string absolute = MakeAbsolute(entry.name, folder_);
    std::string path;
    if (IsInsideFolder(absolute, folder_) &&
        ResolveInsideFolder(ResolveLetterCase(absolute, folder_), folder_, path)) {
      Md5Hasher hasher;
      Progress progress{this, &view, i, 0};
      hasher.SetMode(Md5Hasher::kFile);
      hasher.SetCallback(&FileCheck::OnProgress, &progress);
      result = hasher.DigestHex(path.c_str(), 0, digest);
    }
    // Tested after the digest and before any mark, so an interrupted file keeps its untested mark
    // instead of showing as missing.
    if (!Running()) return kAborted;

    view.SetPercentText(PercentText(1.0f));
    view.SetProgress(1000);
    // Every hasher failure counts as missing, whether the file could not be opened, sized or read.
    if (result != Md5Hasher::kOk) {
      view.SetMark(i, RowMark::kMissing);
      ++badCount;
    } else if (entry.digest == digest) {
      // Exact and case-sensitive, as stored lists expect: an upper-case
      // digest in the list reads as damaged.
      view.SetMark(i, RowMark::kSound);
    } else {
      view.SetMark(i, RowMark::kDamaged);
      ++badCount;
    }
  }
  view.SetPercentText("");
  return badCount > 0 ? kSomeBad : kAllSound;
}

// kSomeBad takes the default branch. kAborted would land there too, so the caller handles it
// first, as OnRunFinished does.
ResultBox FileCheck::ResultBoxFor(int result, int badCount) {
  switch (result) {
    case kAllSound: return {"診断完了", "ファイルは全て正常です", ResultBox::kInformation};
    case kCannotOpen:
      return {"エラー", "診断ファイル(Check.mdx)が開けません", ResultBox::kWarning};
    case kNotCheckList:
      return {"エラー", "診断ファイル(Check.mdx)は未知の形式です", ResultBox::kWarning};
    case kInvalid: return {"エラー", "診断ファイル(Check.mdx)が不正です", ResultBox::kWarning};
    default:
      return {"診断完了", std::to_string(badCount) + "個のファイルに異常があります",
              ResultBox::kError};
  }
}

}  // namespace hashwick
