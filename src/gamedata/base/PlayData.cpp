/*
 * Holds the state of one game and moves it to and from save files. SceneStart is the snapshot at
 * the start of the scene, Current holds the working values, and sceneStack_ keeps one record per
 * earlier scene for stepping back. Save writes SceneStart and not Current, so Load rebuilds
 * Current from the snapshot. The file has two scrambled blocks: the first with what a save list
 * needs, the second with the variables, history and log. A game can be loaded into a separate
 * object and then handed to the live one with TakeGame.
 */
#include "gamedata/base/PlayData.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/AppRegistry.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/MessageListener.h"
#include "core/NowMs.h"
#include "core/Path.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/settings/UserFile.h"
#include "gamedata/settings/UserFileFormat.h"
#include "platform/Window.h"
#include "platform/WindowMessages.h"

TimeStamp TimeStamp::Now() {
  TimeStamp t;
  platform::LocalTimeNow(t.Fields);
  return t;
}

TimeStamp TimeStamp::OfTimeZero() {
  TimeStamp t;
  platform::LocalTimeOf(0, t.Fields);
  return t;
}

namespace {
// The fields are passed on unchanged, so they must follow the tm conventions: months from 0 and
// years counted from 1900. Weekday and day of the year are left out because mktime ignores them on
// input.
std::time_t TimeValueOf(const platform::LocalTimeFields& f) {
  std::tm t{};
  t.tm_sec = f.sec;
  t.tm_min = f.min;
  t.tm_hour = f.hour;
  t.tm_mday = f.mday;
  t.tm_mon = f.mon;
  t.tm_year = f.year;
  t.tm_isdst = f.isdst;
  return std::mktime(&t);
}
}  // namespace

// Compares moments and not fields: mktime normalises its input, so 10:60 equals 11:00 on the same
// day.
bool TimeStamp::Equals(const TimeStamp& other) const {
  return std::difftime(TimeValueOf(Fields), TimeValueOf(other.Fields)) == 0.0;
}

// One method both reads and writes, depending on the mode of the stream. The order of the fields
// is therefore the file layout.
void TimeStamp::Serialize(ByteStream& s) {
  platform::LocalTimeFields& f = Fields;
  for (int32_t* v : {&f.sec, &f.min, &f.hour, &f.mday, &f.mon, &f.year, &f.wday, &f.yday, &f.isdst}) s.Serialize(*v);
}

void ScenePoint::Serialize(ByteStream& s) {
  Variables.Serialize(s);
  s.Serialize(LogLength);
}

void SceneRecord::Serialize(ByteStream& s) {
  State.Serialize(s);
  RestoreValues.Serialize(s);
  s.Serialize(LogLength);
}

PlayData& GetPlayData() {
  static PlayData live(true);
  return live;
}

PlayData::PlayData(bool isLive) : isLive_(isLive) { NewGame(nullptr, nullptr); }
PlayData::~PlayData() = default;

void PlayData::PostApplied() const {
  // Only the live object tells the window. Loading into another PlayData goes unnoticed until
  // TakeGame hands the result over.
  if (!isLive_) return;
  WindowHandle h = GetMainWindowHandle();
  if (h == nullptr) return;
  ToWindow(h)->Post(platform::msg::PlayStateApplied, 0, 0);
}

void PlayData::NewGame(const SystemTables* tables, ShareData* share) {
  tables_ = tables;
  share_ = share;
  SaveNumber = -1;
  SaveTime = TimeStamp::OfTimeZero();
  Thumbnail.Release();
  Thumbnail.CreateFilled(kThumbWidth, kThumbHeight, 0);
  PlayTime = 0;
  State.Reset();
  SceneStart.Variables.Clear();
  if (tables) SceneStart.Variables = tables->PlayVariableDefinitions();
  SceneStart.LogLength = 0;
  sceneStack_.clear();
  Log.Clear();
  StartTick = NowMs();
  // Current is copied last, once SceneStart has its variables and log length; an earlier copy
  // would miss them.
  Current = SceneStart;
  PostApplied();
}

// PlayTime holds the time from before StartTick. With PlayTime 60000, StartTick 1000 and a clock
// of 4000 the result is 63000. Neither member changes, so repeated saves do not count time twice.
uint32_t PlayData::GetPlayTime() const { return PlayTime + (NowMs() - StartTick); }

void PlayData::BeginScene() {
  // Must come before SceneStart is overwritten, because the record is worked out from the old
  // snapshot.
  PushSceneRecord();
  SceneStart.Variables = Current.Variables;
  SceneStart.LogLength = Log.Count();
}

void PlayData::PushSceneRecord() {
  auto r = std::make_unique<SceneRecord>();
  r->State = State;
  r->LogLength = SceneStart.LogLength;
  // The scene-start values of the variables changed since.
  Current.Variables.CollectChangedValues(r->RestoreValues, SceneStart.Variables);
  sceneStack_.push_back(std::move(r));
}

// Winds back State and SceneStart only. Current and Log still belong to the later scene until the
// caller restores them.
void PlayData::PopSceneRecord() {
  if (sceneStack_.empty()) return;
  SceneRecord& r = *sceneStack_.back();
  State = r.State;
  SceneStart.LogLength = r.LogLength;
  SceneStart.Variables.ApplyValues(r.RestoreValues);
  sceneStack_.pop_back();
}

void PlayData::RestoreCurrent() {
  Current = SceneStart;
  Log.TruncateTo(Current.LogLength);
}

void PlayData::BackToSceneTop() {
  Current = SceneStart;
  State.ClearItems();
  Log.TruncateTo(Current.LogLength);
  PostApplied();
}

void PlayData::BackToPreviousScene() {
  if (sceneStack_.empty()) return;
  PopSceneRecord();
  BackToSceneTop();
}

void PlayData::BackToPreviousChoice() {
  if (sceneStack_.empty()) return;
  while (State.ItemCount() < 1) {
    PopSceneRecord();
    if (sceneStack_.empty()) return;
  }
  State.RemoveLastItem();
  RestoreCurrent();
  PostApplied();
}

bool PlayData::HasPreviousChoice() const {
  if (State.ItemCount() > 0) return true;
  for (auto it = sceneStack_.rbegin(); it != sceneStack_.rend(); ++it)
    if ((*it)->State.ItemCount() > 0) return true;
  return false;
}

int32_t PlayData::Save(const Path& path) {
  ByteStream out(ByteStream::kWrite);
  WriteUserFileHead(out, userfile::kPlayMagic, userfile::kPlayVersion);

  ByteStream b1(ByteStream::kWrite);
  b1.Serialize(SaveNumber);
  // Stamped before block 1 is written, so the object and the file carry the same time.
  SaveTime = TimeStamp::Now();
  SaveTime.Serialize(b1);
  // A thumbnail without pixels is written with size 0 by 0, which ReadBlock1 takes as having no
  // picture.
  const bool hasPixels = Thumbnail.IsCreated() && Thumbnail.Pixels() != nullptr;
  uint32_t w = hasPixels ? static_cast<uint32_t>(Thumbnail.Width()) : 0;
  uint32_t h = hasPixels ? static_cast<uint32_t>(Thumbnail.Height()) : 0;
  b1.Serialize(w);
  b1.Serialize(h);
  if (w != 0 && h != 0) b1.WriteBytes(Thumbnail.Pixels(), static_cast<int32_t>(w * h * 4));
  uint32_t playTime = GetPlayTime();
  b1.Serialize(playTime);
  State.Serialize(b1);
  WriteDoubleBlock(out, ScrambleVariant::Rotate16, userfile::kPlayCheck, b1.Buffer());

  ByteStream b2(ByteStream::kWrite);
  SceneStart.Serialize(b2);
  uint32_t count = static_cast<uint32_t>(sceneStack_.size());
  b2.Serialize(count);
  for (auto& r : sceneStack_) r->Serialize(b2);
  Log.Serialize(b2);
  WriteDoubleBlock(out, ScrambleVariant::Rotate16, userfile::kPlayCheck, b2.Buffer());
  return out.SaveToFileUnreported(path);
}

// Must read in the order in which Save fills the first block. Load and LoadHeader share it, so a
// new field there reaches both.
uint32_t PlayData::ReadBlock1(ByteStream& in) {
  in.Serialize(SaveNumber);
  SaveTime.Serialize(in);
  uint32_t w = 0, h = 0;
  in.Serialize(w);
  in.Serialize(h);
  if (w != 0 && h != 0) {
    // The size comes from the file: only a thumbnail's size is accepted.
    if (w > static_cast<uint32_t>(kThumbWidth) || h > static_cast<uint32_t>(kThumbHeight)) return kRefused;
    // The limits above come first so that w * h * 4 cannot overflow. This check then comes before
    // Create, so no buffer is made for pixels the stream does not hold.
    if (w * h * 4 > BytesLeft(in)) ThrowReadError(in);
    Thumbnail.Create(static_cast<int32_t>(w), static_cast<int32_t>(h));
    in.SerializeBytes(Thumbnail.Pixels(), static_cast<int32_t>(w * h * 4));
  } else {
    Thumbnail.Release();
  }
  in.Serialize(PlayTime);
  State.Serialize(in);
  return 0;
}

// A file that does not exist gives 0 as well, and leaves a fresh new game. Otherwise 1 means a
// wrong magic, 2 another version, 3 a block that is too long, and 4 or 5 a failed check of the
// first or second block. After a failure the parts read so far stay in the object.
uint32_t PlayData::Load(const Path& path) {
  NewGame(tables_, share_);
  ByteStream in(ByteStream::kRead);
  if (in.LoadFromFile(path, true) != 0) return LooseFileExists(path) ? kUserFileUnreadable : 0;
  const uint32_t r = ReadUserFile([&]() -> uint32_t {
    if (!ReadUserFileMagic(in, userfile::kPlayMagic)) return 1;
    uint32_t version = 0;
    in.Serialize(version);
    if (version != userfile::kPlayVersion) return 2;
    switch (ReadDoubleBlock(in, ScrambleVariant::Rotate16, userfile::kPlayCheck)) {
      case BlockResult::TooLong: return 3;
      case BlockResult::CheckFailed: return 4;
      case BlockResult::Ok: break;
    }
    if (uint32_t r1 = ReadBlock1(in)) return r1;
    switch (ReadDoubleBlock(in, ScrambleVariant::Rotate16, userfile::kPlayCheck)) {
      case BlockResult::TooLong: return 3;
      case BlockResult::CheckFailed: return 5;
      case BlockResult::Ok: break;
    }
    SceneStart.Serialize(in);
    uint32_t count = 0;
    in.Serialize(count);
    sceneStack_.clear();
    for (uint32_t i = 0; i < count; ++i) {  // each record takes bytes: no allocation ahead
      auto record = std::make_unique<SceneRecord>();
      record->Serialize(in);
      sceneStack_.push_back(std::move(record));
    }
    if (!Log.SerializeChecked(in)) return kRefused;
    return 0;
  });
  if (r != 0) return r;
  // The clock restarts once reading has succeeded, so the loading time is not added to the play
  // time from the file.
  StartTick = NowMs();
  RestoreCurrent();
  PostApplied();
  return 0;
}

// Leaves loaded unfit for further use: its log is moved away and its stack is swapped for the old
// one of this object. tables_ and share_ are not taken over.
void PlayData::TakeGame(PlayData& loaded) {
  SaveNumber = loaded.SaveNumber;
  SaveTime = loaded.SaveTime;
  Thumbnail.Release();
  if (loaded.Thumbnail.IsCreated() && loaded.Thumbnail.Pixels() != nullptr &&
      Thumbnail.Create(loaded.Thumbnail.Width(), loaded.Thumbnail.Height()) == PixelBuffer::kCreateOk) {
    for (int32_t y = 0; y < Thumbnail.Height(); ++y)
      std::memcpy(Thumbnail.Row(y), loaded.Thumbnail.Row(y), static_cast<size_t>(Thumbnail.Width()) * 4);
  }
  PlayTime = loaded.PlayTime;
  State = loaded.State;
  SceneStart = loaded.SceneStart;
  sceneStack_.swap(loaded.sceneStack_);
  Log = std::move(loaded.Log);
  Current = loaded.Current;
  StartTick = NowMs();
  PostApplied();
}

// Fills only the fields of the first block; scene, history and log stay as NewGame left them. It
// takes the block apart itself instead of calling ReadDoubleBlock, so that a file cut short can
// still show its header.
uint32_t PlayData::LoadHeader(const Path& path) {
  NewGame(tables_, share_);
  std::vector<uint8_t> bytes;
  if (ReadFileBytes(path, bytes, true) != 0) return LooseFileExists(path) ? kUserFileUnreadable : 0;
  ByteStream in(ByteStream::kRead, &bytes);
  return ReadUserFile([&]() -> uint32_t {
    if (!ReadUserFileMagic(in, userfile::kPlayMagic)) return 1;
    uint32_t version = 0;
    in.Serialize(version);
    if (version != userfile::kPlayVersion) return 2;
    uint32_t length = 0, value = 0;
    in.Serialize(length);
    in.Serialize(value);
    // Block 1 alone is needed: bytes missing at the end of a short file
    // read as 0. The padding is bounded (a header needs far less), so a
    // damaged length never drives the allocation.
    const uint32_t left = BytesLeft(in);
    // With a length of 100000 and 40000 bytes left, kept is 100000 and the last 60000 bytes are
    // zero. With a length of 4000000000 it stops at 105536.
    const uint32_t kept = std::min<uint32_t>(length, left + 65536u);
    std::vector<uint8_t> block(kept, 0);
    // A block 0 bytes long has no storage to copy into (and the file may
    // end right here): nothing is copied, and the check below fails to read.
    if (const uint32_t copied = std::min(kept, left); copied != 0)
      std::memcpy(block.data(), bytes.data() + in.Position(), copied);
    // The block is decoded twice, first with the value stored in front of it and then with the
    // fixed seed. Only after both does it begin with the check number tested below.
    ScrambleDecodeRotate16(block.data(), static_cast<int32_t>(kept), value);
    ScrambleDecodeRotate16(block.data(), static_cast<int32_t>(kept), userfile::kRotate16Seed);
    ByteStream b(ByteStream::kRead, &block);
    uint32_t check = 0;
    b.Serialize(check);
    if (check != userfile::kPlayCheck) return 4;
    return ReadBlock1(b);
  });
}
