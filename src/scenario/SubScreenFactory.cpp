/*
 * Keeps the pointer to the registered sub-screen factory, without ever deleting it, and gives each
 * screen kind its name, or an empty string for a value outside the enum.
 */
#include "scenario/SubScreenFactory.h"

namespace {
SubScreenFactory* g_factory = nullptr;
}  // namespace

void SetSubScreenFactory(SubScreenFactory* factory) { g_factory = factory; }

SubScreenFactory* GetSubScreenFactory() { return g_factory; }

const char* SubScreenName(SubScreenFactory::Kind kind) {
  switch (kind) {
    case SubScreenFactory::kBackLog:
      return "BackLog";
    case SubScreenFactory::kSave:
      return "Save";
    case SubScreenFactory::kLoad:
      return "Load";
    case SubScreenFactory::kConfig:
      return "Config";
  }
  return "";
}
