#include "scenario/AdventureHost.h"

#include "decor/SubStage.h"
#include "gamedata/settings/GameConfig.h"

SubStage* AdventureHost::FindLayer(const std::string& name) {
  Decor* stage = GetStage();
  if (stage == nullptr) return nullptr;
  const auto& children = stage->ChildrenByName();
  const auto it = children.find(name);
  if (it == children.end() || it->second->GetTypeId() != 3004) return nullptr;
  return static_cast<SubStage*>(it->second);
}

double AdventureLayerTextSpeed(const AdventureHost* screen) {
  if (screen != nullptr && screen->GetAdventureState() == kAdvStateDisabled) return 1.0;
  const GameConfig& config = GetGameConfig();
  if (config.MessageSpeed() == 10.0f) return 0.0;
  return static_cast<double>(config.ActionSpeed()) / static_cast<double>(config.MessageSpeed());
}
