#pragma once
// Sockets and locks of the tests live in a short folder of their own: a
// socket's path holds at most 107 bytes, and the scratch folder
// ($SORVANE_TEST_TMP) may lie as deep as any checkout (CI puts it deep on
// purpose). The shared test main makes one private folder per test process
// under /tmp and removes it when the process ends.

#include <string>

namespace test_support {

// "<the process's folder>/<name>", made (mode 0700) when missing; the
// process's own folder when name is empty. Names are short words.
std::string ShortRuntimeFolder(const std::string& name = std::string());

}  // namespace test_support
