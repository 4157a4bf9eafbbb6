/*
 * Turns key presses into action codes through 30 fixed slots: kSlotDefs ties each slot to a
 * virtual key and a default code, while the map holds only the codes, which Read and Write carry
 * from and to disk in slot order. Slot order is therefore part of the stored format.
 */
#include "gamedata/settings/KeyMap.h"

#include "core/ByteStream.h"
#include "core/Error.h"
#include "core/Path.h"
#include "gamedata/settings/UserFile.h"
#include "gamedata/settings/UserFileFormat.h"

namespace {
struct SlotDef {
  uint32_t key;
  uint32_t code;
};
constexpr SlotDef kSlotDefs[KeyMap::kSlots] = {
    {0, 2},    {0, 1},    {0, 8},    {0, 9},    {0, 2},    {13, 2},   {32, 2},   {17, 4},
    {16, 7},   {33, 9},   {34, 1},   {36, 8},   {35, 1},   {45, 1},   {46, 10},  {8, 3},
    {27, 8},   {93, 8},   {112, 12}, {113, 11}, {114, 1},  {115, 1},  {116, 16}, {117, 17},
    {118, 18}, {119, 14}, {120, 15}, {121, 1},  {122, 1},  {123, 1},
};
// Indexed by action code, so the entries must stay in the order of KeyMap's codes: code 2
// (kDecide) gives "決定".
constexpr const char* kActionTexts[] = {
    "",         "なし",         "決定",           "キャンセル",       "オート",
    "オート(×32)", "オート(減速)", "スキップ",       "メニュー",         "バックログ",
    "メッセージ消去", "セーブ",     "ロード",         "コンフィグ",       "タイトルに戻る",
    "ゲーム終了",   "シーンの頭に戻る", "前のシーンに戻る", "前の選択肢に戻る",
};
}  // namespace

KeyMap& GetKeyMap() {
  static KeyMap map;
  return map;
}

void KeyMap::SetDefaults() {
  for (int i = 0; i < kSlots; ++i) codes_[i] = kSlotDefs[i].code;
}

uint32_t KeyMap::SlotKey(int slot) { return slot >= 0 && slot < kSlots ? kSlotDefs[slot].key : 0; }

const char* KeyMap::ActionText(uint32_t code) {
  return code < sizeof(kActionTexts) / sizeof(kActionTexts[0]) ? kActionTexts[code] : "";
}

uint32_t KeyMap::GetAction(uint32_t virtualKey) const {
  // The search starts at slot 5 because the mouse slots carry key 0; a virtual key of 0 would
  // otherwise match the left click.
  for (int i = 5; i < kSlots; ++i)
    if (kSlotDefs[i].key == virtualKey) return codes_[i];
  if (virtualKey >= 96 && virtualKey <= 105 && virtualKey != 103) return kCancel;
  return kNoBinding;
}

void KeyMap::Serialize(ByteStream& stream) {
  stream.SerializeBytes(codes_.data(), static_cast<int32_t>(sizeof(uint32_t) * kSlots));
}

uint32_t KeyMap::Read(const Path& path) {
  ByteStream in(ByteStream::kRead);
  if (in.LoadFromFile(path, true) != 0) return 1;
  return ReadUserFile([&]() -> uint32_t {
    // Magic and version are checked before a code is touched, so results 2 and 3 leave the old
    // bindings as they were.
    if (!ReadUserFileMagic(in, userfile::kKeyMapMagic)) return 2;
    uint32_t version = 0;
    in.Serialize(version);
    if (version != userfile::kKeyMapVersion) return 3;
    // Slot by slot, so the slots before a cut keep their new codes.
    for (int i = 0; i < kSlots; ++i) in.Serialize(codes_[i]);
    return 0;
  });
}

uint32_t KeyMap::Write(const Path& path) {
  ByteStream out(ByteStream::kWrite);
  WriteUserFileHead(out, userfile::kKeyMapMagic, userfile::kKeyMapVersion);
  Serialize(out);
  return static_cast<uint32_t>(out.SaveToFileUnreported(path));
}
