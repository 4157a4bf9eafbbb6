// What the script benchmark programs share beyond their script folder: the
// one headless host of the run, made from the folder's "Main.txt", and the
// checks' messages.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Path.h"
#include "platform/MessageBox.h"
#include "script/vm/HeadlessScriptHost.h"
#include "support/Checks.h"
#include "support/ScriptFolder.h"

// Says once per run that the check named what passed.
inline void BenchOk(const std::string& what) {
  static std::set<std::string> said;
  if (said.insert(what).second) std::fprintf(stderr, "check: %s ok\n", what.c_str());
}

// Fails the check named what when a box has been recorded.
inline void BenchNoBox(const std::string& what) {
  const std::vector<std::string> boxes = platform::RecordedBoxes();
  if (!boxes.empty()) BenchCheckFailed(what, "a box came: " + boxes.front());
}

// The script folder (tag names it) with text as its "Main.txt", and a host
// on that script, which must compile without a box. With continueLongRuns,
// the InfiniteLoop box is answered "continue" once, so that runs longer than
// a call may take are not stopped by it for the rest of the run.
inline HeadlessScriptHost* MakeBenchScriptHost(const char* tag, const std::string& text, const Path& script,
                                               bool continueLongRuns) {
  std::string error;
  if (!PrepareBenchScriptFolder(tag, text, error)) BenchCheckFailed("script folder", error);
  platform::ClearRecordedBoxes();
  platform::ClearBoxAnswers();
  ResetErrorFlagsForTesting();
  auto* host = new HeadlessScriptHost(script);
  if (host->Cache().FindProgram(script) == nullptr) {
    BenchCheckFailed("the script", "it is not in the cache (it did not compile)");
  }
  BenchNoBox("the script's compilation");
  if (continueLongRuns) {
    platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
    ShowInfiniteLoopError(0, 0, 0);
    platform::ClearRecordedBoxes();
  }
  return host;
}
