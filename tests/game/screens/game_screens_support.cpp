#include "game_screens_support.h"

#include "game/base/ScriptScreen.h"

void ProbeDecor::OnMessage(const CommandValue& message) {
  std::string text = name_ + " <- " + message.Name();
  for (int i = 0; i < message.ParamCount(); ++i) text += " " + message.ParamAt(i)->Name();
  ScreenLog().push_back(text);
}

void AttachProbes(ScriptScreen& screen, std::initializer_list<const char*> paths) {
  for (const char* path : paths) screen.AttachDecor(path, new ProbeDecor(path));
}
