#pragma once
// Subcommands of sorvane-dev. Each cmd_*.cpp file defines one with a
// static DevCommandRegistrar.

#include <string>
#include <vector>

struct DevCommand {
  const char* name;
  const char* summary;  // one line for the overview
  const char* usage;    // full --help text
  // args excludes the program and subcommand names. Returns the exit code.
  int (*run)(const std::vector<std::string>& args);
};

struct DevCommandRegistrar {
  explicit DevCommandRegistrar(const DevCommand& command);
};

const std::vector<DevCommand>& DevCommands();
