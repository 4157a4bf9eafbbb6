/*
 * Holds where a play stands and moves it through a stream with one field order for both
 * directions. Reset gives the empty state that construction and assignment start from, while
 * SetScript and ClearItems reset smaller parts of it.
 */
#include "gamedata/base/SceneState.h"


void SceneState::Reset() {
  sceneName_.clear();
  position_ = 0;
  messageValue_ = -1;
  label_.clear();
  items_.clear();
  episodeName_.clear();
  sceneId_ = 0;
}

SceneState& SceneState::operator=(const SceneState& other) {
  // Without this test, Reset would empty the source before it is copied.
  if (this == &other) return *this;
  Reset();
  sceneName_ = other.sceneName_;
  position_ = other.position_;
  messageValue_ = other.messageValue_;
  label_ = other.label_;
  // The items are held by unique_ptr, so the copy gets new objects with the same texts.
  for (const auto& item : other.items_) AddItem(item->Text);
  episodeName_ = other.episodeName_;
  sceneId_ = other.sceneId_;
  return *this;
}

void SceneState::SetScript(const std::string& name) {
  sceneName_ = name;
  position_ = 0;
  messageValue_ = -1;
  label_.clear();
  items_.clear();
}

bool SceneState::GetItem(int32_t index, std::string& text) const {
  // The sign is tested before the cast, since -1 would become a huge size_t.
  if (index < 0 || index >= ItemCount()) return false;
  text = items_[static_cast<size_t>(index)]->Text;
  return true;
}

void SceneState::ClearItems() {
  // The position and the label stay as they are.
  messageValue_ = -1;
  items_.clear();
}

void SceneState::Serialize(ByteStream& stream) {
  stream.SerializeString(sceneName_);
  stream.Serialize(position_);
  stream.Serialize(messageValue_);
  stream.SerializeString(label_);
  // Reading overwrites this count with the stored one.
  uint32_t count = static_cast<uint32_t>(items_.size());
  stream.Serialize(count);
  if (stream.IsReading()) {
    items_.clear();
    // No allocation ahead from the count: each item read takes at least
    // its NUL, so a wrong count runs out of data.
    for (uint32_t i = 0; i < count; ++i) {
      auto item = std::make_unique<SceneStateItem>();
      item->Serialize(stream);
      items_.push_back(std::move(item));
    }
  } else {
    for (auto& item : items_) item->Serialize(stream);
  }
  stream.SerializeString(episodeName_);
  stream.Serialize(sceneId_);
}
