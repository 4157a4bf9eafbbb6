// Writes the seed inputs of the player-file fuzz targets: files the game's
// writers make from a play with content of every kind (raw, selector 0),
// and their plain payloads for the sealed selectors, so that the replay's
// mutations start from files as players have them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "core/File.h"
#include "core/Path.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/KeyMap.h"
#include "gamedata/settings/UserFile.h"
#include "gamedata/settings/UserFileFormat.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "script/values/Containers.h"
#include "script/values/ScriptType.h"
#include "script/values/Variant.h"

namespace {

std::string g_dir;
// Sticky result of the whole run: once a step fails it stays false, the steps guarded by it are
// skipped, and main returns 1.
bool g_ok = true;

// The selector goes in front because the targets with a sealed mode take data[0] as the mode and
// the rest as the payload.
void Seed(const std::string& name, uint8_t selector, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> all{selector};
  all.insert(all.end(), bytes.begin(), bytes.end());
  std::FILE* f = std::fopen((g_dir + "/" + name).c_str(), "wb");
  g_ok = g_ok && f != nullptr && std::fwrite(all.data(), 1, all.size(), f) == all.size();
  // fclose stands first in the condition so that the file is closed even after a failure; it also
  // flushes, so its own error counts as a failed write.
  if (f != nullptr) g_ok = std::fclose(f) == 0 && g_ok;
}

// After an earlier failure this reads nothing and returns an empty vector, which PlainBlock
// answers with an empty payload.
std::vector<uint8_t> FileBytes(const char* name) {
  std::vector<uint8_t> bytes;
  g_ok = g_ok && ReadFileBytes(Path(name), bytes, true) == 0;
  return bytes;
}

// The plain block at offset `at` of a written file (after its check
// constant), undoing both passes of the variant; at moves past the block.
std::vector<uint8_t> PlainBlock(std::vector<uint8_t> file, size_t& at, bool rotate, uint32_t seed) {
  // A block is a 4-byte length, a 4-byte value, then length scrambled bytes whose first four are
  // the check constant. With at = 12 and length = 20, the scrambled bytes start at 20, the result
  // is the last 16 of them and at becomes 40.
  uint32_t length = 0, value = 0;
  if (at + 8 > file.size()) return {};
  std::memcpy(&length, file.data() + at, 4);
  std::memcpy(&value, file.data() + at + 4, 4);
  uint8_t* block = file.data() + at + 8;
  const int32_t n = static_cast<int32_t>(length);
  // The pass keyed by the value stored in the file comes off first, then the one keyed by the
  // fixed seed.
  if (rotate) {
    ScrambleDecodeRotate16(block, n, value);
    ScrambleDecodeRotate16(block, n, seed);
  } else {
    ScrambleDecodeSwapBytes(block, n, value);
    ScrambleDecodeSwapBytes(block, n, seed);
  }
  at += 8 + length;
  return std::vector<uint8_t>(block + 4, block + length);
}

Variable IntVariable(int32_t v) { return Variable(TypeSpec(TypeKind::Int), MakeIntValue(v)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_user_seeds <folder>\n");
    return 2;
  }
  platform::SetHeadless(true);
  g_dir = argv[1];
  // The writers below take relative paths, so their files land in the seed folder, where FileBytes
  // finds them again.
  SetBaseDirectory(platform::EnginePathFromNative(g_dir) + "\\");

  ShareData share;
  share.InitFromTables(nullptr);
  share.ShareVariables.Set("I", IntVariable(7));
  share.ShareVariables.Set("S", Variable(TypeSpec(TypeKind::String), MakeStringValue("text")));
  Variant list(TypeSpec::Container(TypeKind::List, TypeSpec(TypeKind::Int)));
  list.List()->PushBack(MakeIntValue(1));
  share.ShareVariables.Set("L", Variable(list.Type(), list));
  share.ViewedGraphics = {1, 3};
  share.SeenImages = {"General\\cg\\a.png"};
  share.SetItemMark("Scenario\\a.txt", 2, 5);
  g_ok = g_ok && share.Write(Path("share.dat")) == 0;
  const std::vector<uint8_t> shareFile = FileBytes("share.dat");
  Seed("share_raw.bin", 0, shareFile);
  // Byte 12 is where the first block's length begins, after the file's head.
  size_t at = 12;
  Seed("share_sealed.bin", 1, PlainBlock(shareFile, at, false, userfile::kSwapBytesSeed));

  PlayData play(false);
  play.Current.Variables.Set("N", IntVariable(1));
  play.Current.Variables.Set("L", Variable(list.Type(), list));
  play.SceneStart = play.Current;
  play.State.SetScript("first");
  play.Log.AddTextLine("one");
  play.BeginScene();
  play.Current.Variables.Set("N", IntVariable(2));
  play.State.SetScript("second");
  play.State.AddItem("choice");
  play.Log.AddBorder();
  play.Log.AddMessage("Aki", "None", "words", 0, "v.ogg");
  play.Thumbnail.CreateFilled(4, 3, 0xFF204060u);
  g_ok = g_ok && play.Save(Path("slot.dat")) == 0;
  const std::vector<uint8_t> slotFile = FileBytes("slot.dat");
  Seed("slot_raw.bin", 0, slotFile);
  at = 12;
  Seed("slot_block1.bin", 1, PlainBlock(slotFile, at, true, userfile::kRotate16Seed));
  // Relies on the call above having moved at past block 1, so these two calls cannot change
  // places. Selectors 1 and 2 are the modes in which slot_fuzz seals the input as that block.
  Seed("slot_block2.bin", 2, PlainBlock(slotFile, at, true, userfile::kRotate16Seed));

  ReadMarks marks;
  marks.Mark(ReadMarkKey{"Scenario\\a.txt", 1, "Main", 4});
  marks.Mark(ReadMarkKey{"Scenario\\a.txt", 1, "Main", 6});
  marks.Mark(ReadMarkKey{"Scenario\\b.txt", -3, "Sub", 0});
  g_ok = g_ok && marks.Save(Path("pass.dat")) == 0;
  const std::vector<uint8_t> passFile = FileBytes("pass.dat");
  Seed("pass_raw.bin", 0, passFile);
  if (passFile.size() > 20) Seed("pass_sealed.bin", 1, std::vector<uint8_t>(passFile.begin() + 20, passFile.end()));

  KeyMap keys;
  keys.Codes()[16] = 1;
  g_ok = g_ok && keys.Write(Path("keys.dat")) == 0;
  const std::vector<uint8_t> keyFile = FileBytes("keys.dat");
  // Written without Seed, since keymap_fuzz hands its whole input to the reader and a selector
  // byte would shift the file by one.
  std::FILE* k = std::fopen((g_dir + "/keymap.bin").c_str(), "wb");
  g_ok = g_ok && k != nullptr && std::fwrite(keyFile.data(), 1, keyFile.size(), k) == keyFile.size();
  if (k != nullptr) std::fclose(k);

  // The same two names as in config_fuzz, so the 0.5 set for Aki belongs to a voice that target's
  // table knows.
  const VoiceNames voices{"Aki", "Ren"};
  GameConfig config;
  config.SetDefaults(&voices);
  config.SetVoiceDetail("Aki", 0.5f);
  const std::string text = config.Serialize();
  // config_fuzz has no selector either, so the text is stored bare.
  std::FILE* c = std::fopen((g_dir + "/config.bin").c_str(), "wb");
  g_ok = g_ok && c != nullptr && std::fwrite(text.data(), 1, text.size(), c) == text.size();
  if (c != nullptr) std::fclose(c);

  if (!g_ok) std::fprintf(stderr, "fuzz_user_seeds: cannot write the seeds in %s\n", g_dir.c_str());
  return g_ok ? 0 : 1;
}
