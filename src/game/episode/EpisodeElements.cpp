/*
 * Copies an episode's elements one by one and finds a scene's position by its label.
 */
#include "game/episode/EpisodeElements.h"

EpisodeElementList CloneEpisodeElements(const EpisodeElementList& list) {
  EpisodeElementList copy;
  copy.reserve(list.size());
  for (const auto& e : list) copy.push_back(e->Clone());
  return copy;
}

int32_t FindEpisodeScene(const EpisodeElementList& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string n = list[i]->Name();
    // An empty search name finds nothing, though scenes may be unlabelled.
    if (!n.empty() && n == name) return static_cast<int32_t>(i);
  }
  return -1;
}
