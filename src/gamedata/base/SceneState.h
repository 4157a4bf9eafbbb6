#pragma once
// Where the play stands: the episode's scene, the scenario position, the
// page shown, the choices made in the scene and the episode title.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteStream.h"

class SceneStateItem : public Serializable {
 public:
  SceneStateItem() = default;
  explicit SceneStateItem(std::string text) : Text(std::move(text)) {}
  void Serialize(ByteStream& stream) override { stream.SerializeString(Text); }
  std::string Text;
};

class SceneState : public Serializable {
 public:
  SceneState() { Reset(); }
  SceneState(const SceneState& other) : Serializable(other) { *this = other; }
  SceneState& operator=(const SceneState& other);
  ~SceneState() override = default;

  void Reset();
  // A new scene: name set, position, page, label and choices cleared; the
  // episode name and scene id stay.
  void SetScript(const std::string& name);
  int32_t SetPosition(int32_t position) { return position_ = position; }
  void SetMessageValue(int32_t value) { messageValue_ = value; }
  void SetSceneId(uint32_t id) { sceneId_ = id; }
  void SetEpisodeName(const std::string& name) { episodeName_ = name; }

  std::string GetSceneName() const { return sceneName_; }
  int32_t GetPosition() const { return position_; }
  int32_t GetMessageValue() const { return messageValue_; }
  std::string GetLabel() const { return label_; }
  const std::string& EpisodeName() const { return episodeName_; }
  uint32_t SceneId() const { return sceneId_; }

  void AddItem(const std::string& text) { items_.push_back(std::make_unique<SceneStateItem>(text)); }
  // False (text untouched) for an index outside the items.
  bool GetItem(int32_t index, std::string& text) const;
  int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
  // Back to the head of a scene: no page, no choices.
  void ClearItems();
  void RemoveLastItem() {
    if (!items_.empty()) items_.pop_back();
  }

  void Serialize(ByteStream& stream) override;

 private:
  std::string sceneName_;
  int32_t position_ = 0;
  int32_t messageValue_ = -1;
  std::string label_;
  std::vector<std::unique_ptr<SceneStateItem>> items_;
  std::string episodeName_;
  uint32_t sceneId_ = 0;
};
