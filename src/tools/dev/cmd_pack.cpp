// sorvane-dev pack: builds the pack of one folder.
#include <cstdio>

#include "core/Path.h"
#include "core/PackWriter.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"
#include "tools/dev/DevCommand.h"

namespace {

// Sorts the arguments into options and paths, hands the two paths to PackFolder, then lists the
// names it gives back. Returns 2 for a bad command line, 1 when packing fails and 0 otherwise.
int RunPack(const std::vector<std::string>& args) {
  bool compress = true;
  bool quiet = false;
  std::vector<std::string> paths;
  for (const std::string& a : args) {
    if (a == "--store") {
      compress = false;
    } else if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (!a.empty() && a[0] == '-') {
      // A lone "-" ends up here too, so a folder named "-x" has to be given as "./-x".
      std::fprintf(stderr, "sorvane-dev pack: unknown option '%s'\n", a.c_str());
      return 2;
    } else {
      paths.push_back(a);
    }
  }
  // Counted after the loop, so options may stand anywhere: "a --store b.dat" still gives folder
  // "a" and pack "b.dat".
  if (paths.size() != 2) {
    std::fprintf(stderr, "usage: sorvane-dev pack [--store] [--quiet] <folder> <pack.dat>\n");
    return 2;
  }
  Path folder(platform::EnginePathFromNative(paths[0]));
  Path pack(platform::EnginePathFromNative(paths[1]));
  std::string error;
  std::vector<std::string> names, skipped;
  if (!PackFolder(folder, pack, compress, error, &names, &skipped)) {
    // The message comes back in CP932, as the names below do, and is converted for printing.
    std::fprintf(stderr, "sorvane-dev pack: %s\n", platform::Cp932ToUtf8(error).c_str());
    return 1;
  }
  if (!quiet) {
    for (const std::string& n : names) std::printf("packed   %s\n", platform::Cp932ToUtf8(n).c_str());
    for (const std::string& n : skipped) std::printf("skipped  %s\n", platform::Cp932ToUtf8(n).c_str());
    // Skipped names are not counted: 3 packed and 1 skipped prints 3. The target is shown as
    // typed.
    std::printf("%zu file(s) -> %s\n", names.size(), paths[1].c_str());
  }
  return 0;
}

// The usage line is repeated in RunPack, so a changed option needs both edited.
const DevCommandRegistrar kRegistrar({
    "pack",
    "build the pack file of one folder",
    "usage: sorvane-dev pack [--store] [--quiet] <folder> <pack.dat>\n"
    "\n"
    "Packs the files of <folder> (not its subfolders, which have packs of\n"
    "their own) into <pack.dat>. The engine looks for a folder's pack beside\n"
    "the folder under the folder's name with \".dat\" (SVGeneral/Script ->\n"
    "SVGeneral/Script.dat). Entries are keyed by their lower-case file name,\n"
    "so two names that differ only in case keep the first one.\n"
    "\n"
    "  --store   keep every entry uncompressed (entries that will be streamed,\n"
    "            such as music, must be stored)\n"
    "  --quiet   print nothing on success\n"
    "\n"
    "By default an entry is LZSS-compressed when that makes it smaller.\n",
    RunPack,
});

}  // namespace
