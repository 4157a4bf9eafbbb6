#pragma once
// The state of one play and its save slot "UserData/SVPL%04d.dat": the
// scene position, the play variables, the undo stack of scenes, the
// message log, the thumbnail and the play time.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ByteStream.h"
#include "gamedata/base/MessageLog.h"
#include "gamedata/base/SceneState.h"
#include "graphics/PixelBuffer.h"
#include "platform/Clock.h"
#include "script/values/Variables.h"

class Path;
class ShareData;
class SystemTables;

// Nine i32 of a broken-down local time, stored as their 36 bytes.
class TimeStamp : public Serializable {
 public:
  TimeStamp() = default;
  explicit TimeStamp(const platform::LocalTimeFields& f) : Fields(f) {}
  static TimeStamp Now();
  static TimeStamp OfTimeZero();  // the local time of time value 0
  // The same moment: both made into time values as local times, 0 seconds
  // apart (so an unnormalised field compares as the time it stands for).
  bool Equals(const TimeStamp& other) const;
  void Serialize(ByteStream& stream) override;
  platform::LocalTimeFields Fields;
};

class ScenePoint : public Serializable {
 public:
  void Serialize(ByteStream& stream) override;
  VariableTable Variables;
  uint32_t LogLength = 0;
};

class SceneRecord : public Serializable {
 public:
  void Serialize(ByteStream& stream) override;
  SceneState State;
  PersistentVariables RestoreValues;
  uint32_t LogLength = 0;
};

class PlayData {
 public:
  static constexpr int32_t kThumbWidth = 100;
  static constexpr int32_t kThumbHeight = 75;
  // Read results: 0 read or no file, 1 wrong magic, 2 wrong version, 3 a
  // block is longer than the data, 4 block 1 fails its check constant,
  // 5 block 2 fails it, 6 refused content (a thumbnail larger than
  // 100 x 75, a log entry of unknown kind or a message without a face),
  // 100 read past the end, 101 the file exists but cannot be opened.
  enum : uint32_t { kRefused = 6 };

  explicit PlayData(bool isLive);
  virtual ~PlayData();

  void NewGame(const SystemTables* tables, ShareData* share);
  uint32_t GetPlayTime() const;
  // 0 or the file layer's error code; the caller shows the "Save Error" box.
  int32_t Save(const Path& path);
  uint32_t Load(const Path& path);
  uint32_t LoadHeader(const Path& path);
  // Takes over the game another play data read (a slot is read aside, so a
  // damaged file never leaves this one half-read): the header, the scene
  // state, the scene start and records, the log and the current point; the
  // play clock starts again. loaded keeps what is left.
  void TakeGame(PlayData& loaded);

  void BeginScene();
  void PushSceneRecord();
  void PopSceneRecord();
  void BackToSceneTop();
  void BackToPreviousScene();
  void BackToPreviousChoice();
  bool CanGoToPreviousScene() const { return sceneStack_.size() > 1; }
  bool HasPreviousChoice() const;

  int32_t SaveNumber = -1;
  TimeStamp SaveTime;
  PixelBuffer Thumbnail;
  uint32_t PlayTime = 0;
  SceneState State;
  ScenePoint SceneStart;
  MessageLog Log;
  uint32_t StartTick = 0;
  ScenePoint Current;

  const std::vector<std::unique_ptr<SceneRecord>>& SceneStack() const { return sceneStack_; }
  bool IsLive() const { return isLive_; }

 private:
  void PostApplied() const;
  void RestoreCurrent();
  // Block 1's fields; kRefused for a thumbnail beyond 100 x 75.
  uint32_t ReadBlock1(ByteStream& in);

  std::vector<std::unique_ptr<SceneRecord>> sceneStack_;
  bool isLive_ = false;
  const SystemTables* tables_ = nullptr;
  ShareData* share_ = nullptr;
};

PlayData& GetPlayData();
