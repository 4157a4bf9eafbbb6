#pragma once
// The screens the adventure screen opens over itself from its menu (the
// backlog, save and load, the settings): the game registers one factory
// that builds them. Without a factory, or for a kind it does not build, the
// request opens nothing.

#include <string>

class PixelBuffer;
class ScriptScreen;

class SubScreenFactory {
 public:
  enum Kind { kBackLog, kSave, kLoad, kConfig };
  virtual ~SubScreenFactory() = default;
  // A new screen of that kind over the given background (the screen takes
  // it over); null when the kind is not built here (the background stays
  // the caller's).
  virtual ScriptScreen* Create(Kind kind, PixelBuffer* background) = 0;
};

// The one factory of the process (not owned); null clears it.
void SetSubScreenFactory(SubScreenFactory* factory);
SubScreenFactory* GetSubScreenFactory();

// The menu command's name of a kind ("BackLog", "Save", "Load", "Config").
const char* SubScreenName(SubScreenFactory::Kind kind);
