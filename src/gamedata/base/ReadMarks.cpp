/*
 * Remembers read pages as nested maps from script to label to block to a page set, and moves them
 * to and from a checked file. SerializeFile serves both directions, with the stream deciding which
 * one runs; Save and Load wrap it with the file access. Marks and queries both reduce the script
 * path to its relative string, so the two must keep using the same form.
 */
#include "gamedata/base/ReadMarks.h"

#include "core/Error.h"
#include "core/Path.h"
#include "gamedata/settings/UserFile.h"
#include "gamedata/settings/UserFileFormat.h"

ReadMarks& GetReadMarks() {
  static ReadMarks marks;
  return marks;
}

bool ReadMarks::IsMarked(const ReadMarkKey& key) const {
  // Uses find at each level, not operator[], because a mere query would otherwise leave empty
  // entries that Save writes out.
  auto s = scripts_.find(Path(key.Script).RelativeString());
  if (s == scripts_.end()) return false;
  auto l = s->second.find(key.Label);
  if (l == s->second.end()) return false;
  auto b = l->second.find(key.Block);
  return b != l->second.end() && b->second.count(key.Page) != 0;
}

void ReadMarks::Mark(const ReadMarkKey& key) {
  // Missing levels are created on the way, and marking a page twice changes nothing because the
  // pages are a set.
  scripts_[Path(key.Script).RelativeString()][key.Label][key.Block].insert(key.Page);
}

namespace {
void WritePayload(ByteStream& out, ReadMarks::Scripts& scripts) {
  uint32_t n = static_cast<uint32_t>(scripts.size());
  out.Serialize(n);
  for (auto& [path, labels] : scripts) {
    // The stream call also serves reading and takes a changeable string, so the constant map key
    // is copied first.
    std::string p = path;
    out.SerializeString(p);
    uint32_t nl = static_cast<uint32_t>(labels.size());
    out.Serialize(nl);
    for (auto& [label, blocks] : labels) {
      int32_t l = label;
      out.Serialize(l);
      uint32_t nb = static_cast<uint32_t>(blocks.size());
      out.Serialize(nb);
      for (auto& [block, pages] : blocks) {
        std::string b = block;
        out.SerializeString(b);
        uint32_t np = static_cast<uint32_t>(pages.size());
        out.Serialize(np);
        for (int32_t page : pages) out.Serialize(page);
      }
    }
  }
}

// Counts come from the file: nothing is allocated ahead from them; every
// element read takes bytes, so a wrong count runs out of data (100).
void ReadPayload(ByteStream& in, ReadMarks::Scripts& scripts) {
  uint32_t n = 0;
  in.Serialize(n);
  for (uint32_t i = 0; i < n; ++i) {
    std::string path;
    in.SerializeString(path);
    ReadMarks::Labels& labels = scripts[path];
    uint32_t nl = 0;
    in.Serialize(nl);
    for (uint32_t j = 0; j < nl; ++j) {
      int32_t label = 0;
      in.Serialize(label);
      ReadMarks::Blocks& blocks = labels[label];
      uint32_t nb = 0;
      in.Serialize(nb);
      for (uint32_t k = 0; k < nb; ++k) {
        std::string block;
        in.SerializeString(block);
        // A key that occurs twice in the file merges into the entry already there.
        std::set<int32_t>& pages = blocks[block];
        uint32_t np = 0;
        in.Serialize(np);
        for (uint32_t m = 0; m < np; ++m) {
          int32_t page = 0;
          in.Serialize(page);
          pages.insert(page);
        }
      }
    }
  }
}
}  // namespace

uint32_t ReadMarks::SerializeFile(ByteStream& stream) {
  if (stream.IsWriting()) {
    WriteUserFileHead(stream, userfile::kPassMagic, userfile::kPassVersion);
    // The payload is completed in its own stream first, because the checked block is written from
    // the whole buffer.
    ByteStream payload(ByteStream::kWrite);
    WritePayload(payload, scripts_);
    WriteCheckedBlock(stream, std::move(payload.Buffer()));
    return 0;
  }
  // Former marks go before the head is checked, so a refused file leaves the set empty. Load
  // returns 1 before this point, and the marks then stay.
  Clear();
  if (!ReadUserFileMagic(stream, userfile::kPassMagic)) return 2;
  uint32_t version = 0;
  stream.Serialize(version);
  if (version != userfile::kPassVersion) return 3;
  switch (ReadCheckedBlock(stream)) {
    case BlockResult::TooLong: return 4;
    case BlockResult::CheckFailed: return 5;
    case BlockResult::Ok: break;
  }
  ReadPayload(stream, scripts_);
  return 0;
}

uint32_t ReadMarks::Save(const Path& path) {
  ByteStream out(ByteStream::kWrite);
  SerializeFile(out);
  return static_cast<uint32_t>(out.SaveToFileUnreported(path));
}

uint32_t ReadMarks::Load(const Path& path) {
  ByteStream in(ByteStream::kRead);
  if (in.LoadFromFile(path, true) != 0) return 1;
  return ReadUserFile([&] { return SerializeFile(in); });
}
