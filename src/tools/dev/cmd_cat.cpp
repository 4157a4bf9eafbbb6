// sorvane-dev cat: prints a file as the engine's file layer reads it.
#include <cstdio>

#include "core/File.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "tools/dev/DevCommand.h"

namespace {

int RunCat(const std::vector<std::string>& args) {
  bool looseFirst = false;
  bool stream = false;
  std::vector<std::string> paths;
  for (const std::string& a : args) {
    if (a == "--loose-first") {
      looseFirst = true;
    } else if (a == "--stream") {
      // Changes only how the bytes are fetched; it can be combined with --loose-first, which both
      // ways of opening receive.
      stream = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "sorvane-dev cat: unknown option '%s'\n", a.c_str());
      return 2;
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2) {
    std::fprintf(stderr, "usage: sorvane-dev cat [--loose-first] [--stream] <base-folder> <relative-path>\n");
    return 2;
  }
  // Set before the file is opened, because the relative path is resolved against this folder.
  SetBaseDirectory(platform::EnginePathFromNative(paths[0]));
  Path path(platform::Utf8ToCp932(paths[1]));
  File file;
  // Either way 0 means success. Another code is printed as it is, so 1002 stands for the pack
  // reader's code 2.
  int32_t r = stream ? file.OpenStream(path, "rb", looseFirst) : file.OpenRead(path, looseFirst);
  if (r != 0) {
    std::fprintf(stderr, "sorvane-dev cat: cannot read %s (code %d)\n",
                 platform::NativePath(path.String()).c_str(), r);
    return 1;
  }
  if (stream) {
    uint8_t buffer[4096];
    for (;;) {
      uint32_t n = file.ReadStream(buffer, sizeof buffer);
      // A length of 0 ends the loop but does not tell the end of the file from a failed read; the
      // position check below does. A file of 10000 bytes arrives as 4096, 4096 and 1808 bytes,
      // then 0.
      if (n == 0) break;
      if (std::fwrite(buffer, 1, n, stdout) != n) return 1;
    }
    // Falling short of the file's size means that the reading stopped early. The pieces already
    // written stay in the output, so only the exit code marks it as incomplete.
    if (file.TellStream() != static_cast<int32_t>(file.GetSize())) {
      std::fprintf(stderr, "sorvane-dev cat: read failed\n");
      return 1;
    }
  } else if (file.GetSize() > 0 && std::fwrite(file.GetData(), 1, file.GetSize(), stdout) != file.GetSize()) {
    // Reached on a short write only. An empty file skips the write and counts as success.
    return 1;
  }
  // The last bytes may still sit in the output buffer, so a full disk or a closed pipe can show up
  // only at this flush.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const DevCommandRegistrar kRegistrar({
    "cat",
    "print a file as the engine reads it (pack or loose)",
    "usage: sorvane-dev cat [--loose-first] [--stream] <base-folder> <relative-path>\n"
    "\n"
    "Writes the bytes of <relative-path>, resolved against <base-folder> as\n"
    "the engine's base folder, to standard output, read through the engine's\n"
    "File: from the pack of the file's folder (<folder>.dat beside it).\n"
    "\n"
    "  --loose-first   try the loose file first, then the pack (the rule for\n"
    "                  the player's own files such as UserData/Config.ini)\n"
    "  --stream        read as a stream in 4 KB pieces instead of whole\n"
    "\n"
    "Exit code 1 and the engine's result code (1000 + the pack reader's code)\n"
    "on standard error when the file cannot be read.\n",
    RunCat,
});

}  // namespace
