// sorvane-dev: builds packs and token sets, reads files through the
// engine's file layer, decodes images and sounds, and runs scripts headless.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/dev/DevCommand.h"

namespace {
// The registrars are global objects in several source files, and C++ fixes no order between those.
// A static inside the function is built at the first call, so the list exists whichever registrar
// runs first.
std::vector<DevCommand>& Registry() {
  static std::vector<DevCommand> commands;
  return commands;
}

void PrintOverview() {
  std::printf("usage: sorvane-dev <command> [arguments]\n\ncommands:\n");
  // Sorts a copy, which leaves the registry in the order of registration.
  std::vector<DevCommand> sorted = Registry();
  std::sort(sorted.begin(), sorted.end(),
            [](const DevCommand& a, const DevCommand& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const DevCommand& c : sorted) std::printf("  %-12s %s\n", c.name, c.summary);
  std::printf("\n'sorvane-dev <command> --help' describes one command.\n");
}
}  // namespace

DevCommandRegistrar::DevCommandRegistrar(const DevCommand& command) { Registry().push_back(command); }

const std::vector<DevCommand>& DevCommands() { return Registry(); }

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintOverview();
    // Asking for help is a success; giving no command prints the same text but counts as wrong
    // usage.
    return argc < 2 ? 2 : 0;
  }
  for (const DevCommand& c : Registry()) {
    if (std::strcmp(c.name, argv[1]) != 0) continue;
    std::vector<std::string> args(argv + 2, argv + argc);
    // Found at any place among the arguments, and before the command runs, so no command has to
    // handle --help itself.
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
      std::printf("%s", c.usage);
      return 0;
    }
    return c.run(args);
  }
  std::fprintf(stderr, "sorvane-dev: unknown command '%s'\n", argv[1]);
  PrintOverview();
  return 2;
}
