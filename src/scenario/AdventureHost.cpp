/*
 * Holds the helpers that the adventure's layers share: finding a layer on the stage, scaling
 * typing times and filing log orders. They read the stage, the game configuration and the play
 * data afresh on each call and cache nothing, so a replaced layer or a changed setting shows at
 * the next call.
 */
#include "scenario/AdventureHost.h"

#include <vector>

#include "decor/SubStage.h"
#include "gamedata/base/MessageLog.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/settings/GameConfig.h"
#include "script/values/CommandValue.h"

namespace {

// "a,b" -> {"a", "b"}; an empty text gives one empty item.
std::vector<std::string> SplitAtCommas(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(',', from);
    // Empty items are kept, so "a," gives "a" and an empty item.
    out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

}  // namespace

SubStage* AdventureHost::FindLayer(const std::string& name) {
  Decor* stage = GetStage();
  if (stage == nullptr) return nullptr;
  const auto& children = stage->ChildrenByName();
  const auto it = children.find(name);
  // The type id is what makes the static_cast below valid, so a child of another type counts as
  // absent.
  if (it == children.end() || it->second->GetTypeId() != 3004) return nullptr;
  return static_cast<SubStage*>(it->second);
}

double AdventureLayerTextSpeed(const AdventureHost* screen) {
  if (screen != nullptr && screen->GetAdventureState() == kAdvStateDisabled) return 1.0;
  const GameConfig& config = GetGameConfig();
  // Speed 10 is a special case, not the end of the ratio: action speed 2 over message speed 4
  // gives 0.5.
  if (config.MessageSpeed() == 10.0f) return 0.0;
  return static_cast<double>(config.ActionSpeed()) / static_cast<double>(config.MessageSpeed());
}

void FileAdventureLogEntry(const CommandValue& order) {
  std::string id, text, voice, name;
  order.BindParams({Bind<kBindString>("id", id), Bind<kBindString>("text", text), Bind<kBindString>("voice", voice),
                    Bind<kBindString>("name", name)});
  MessageLog& log = GetPlayData().Log;
  // Without an id only the text is filed; the voice and the name are dropped.
  if (id.empty()) {
    log.AddTextLine(text);
    return;
  }
  const std::vector<std::string> ids = SplitAtCommas(id);
  // A message without voices files none (not one empty name).
  const std::vector<std::string> voices = voice.empty() ? std::vector<std::string>() : SplitAtCommas(voice);
  log.AddEntry(ids, name, text, 0, &voices);
}
