#include "app/ShareFile.h"

#include <cstring>
#include <ctime>

#include "app/ShareFormat.h"
#include "app/VariableDefinitions.h"
#include "core/ByteStream.h"
#include "core/Error.h"
#include "core/Path.h"
#include "platform/FileSystem.h"

namespace {

inline uint32_t NextKey(uint32_t k, uint8_t plain) {
  // The two bytes of each 16-bit half exchanged.
  const uint32_t swapped = ((k & 0x00FF00FFu) << 8) | ((k >> 8) & 0x00FF00FFu);
  return swapped + plain + share_format::kAddend;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

uint32_t ScrambleBytes(uint8_t* data, size_t size, uint32_t key) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t plain = data[i];
    data[i] = static_cast<uint8_t>(plain ^ (key & 0xFF));
    key = NextKey(key, plain);
  }
  return key;
}

uint32_t UnscrambleBytes(uint8_t* data, size_t size, uint32_t key) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t plain = static_cast<uint8_t>(data[i] ^ (key & 0xFF));
    data[i] = plain;
    key = NextKey(key, plain);
  }
  return key;
}

ShareFile::Stamp ShareFile::LocalNow() {
  Stamp s{};
  std::time_t now = std::time(nullptr);
  if (const std::tm* t = std::localtime(&now)) {
    s = {t->tm_sec, t->tm_min, t->tm_hour, t->tm_mday, t->tm_mon, t->tm_year, t->tm_wday, t->tm_yday, t->tm_isdst};
  }
  return s;
}

void ShareFile::Reset() { Reset(GetVariableDefinitions()); }

void ShareFile::Reset(const VariableDefinitions& definitions) {
  savedAt_ = LocalNow();
  current_ = definitions.Share();
  saved_ = current_;
}

int32_t ShareFile::Read(const Path& path) { return Read(path, GetVariableDefinitions()); }

int32_t ShareFile::Read(const Path& path, const VariableDefinitions& definitions) {
  ByteStream stream(ByteStream::kRead);
  if (stream.LoadFromFile(path, true) != 0) return kShareOpen;
  return ReadBytes(std::move(stream.Buffer()), definitions);
}

int32_t ShareFile::ReadBytes(std::vector<uint8_t> bytes, const VariableDefinitions& definitions) {
  using namespace share_format;
  // The size first: magic, version and the trailing key must all be there
  // before any of them is looked at.
  if (bytes.size() < kMinimumSize) return kShareSize;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return kShareMagic;
  if (GetU32(bytes.data() + 8) != kVersion) return kShareVersion;

  const size_t end = bytes.size() - 4;
  const uint32_t k1 = GetU32(bytes.data() + end);
  uint8_t* scrambled = bytes.data() + 12;
  const size_t length = end - 12;
  UnscrambleBytes(scrambled, length, k1);
  // The first pass, replayed, must end on the stored key: it depends on
  // every byte, so an altered payload byte is caught here too.
  const uint32_t replayed = UnscrambleBytes(scrambled, length, kSeed);
  if (replayed != k1 || GetU32(bytes.data() + 12) != kCheckValue) return kShareCheck;

  Stamp stamp{};
  for (size_t i = 0; i < stamp.size(); ++i) stamp[i] = static_cast<int32_t>(GetU32(bytes.data() + 16 + 4 * i));
  std::vector<uint8_t> table(bytes.begin() + kHeaderSize + kStampSize, bytes.begin() + static_cast<long>(end));
  ByteStream in(ByteStream::kRead, &table);
  VariableTable read;
  try {
    read.Serialize(in);
  } catch (const CException_IO&) {
    return kShareSize;  // the table ends early
  }
  if (in.Position() != table.size()) return kShareSize;  // bytes the table does not account for
  if (!read.HasSameLayout(definitions.Share())) return kShareLayout;
  savedAt_ = stamp;
  current_ = read;
  saved_ = current_;
  return kShareOk;
}

std::vector<uint8_t> ShareFile::BuildBytes(const Stamp& stamp) {
  using namespace share_format;
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  PutU32(out, kVersion);
  PutU32(out, kCheckValue);
  for (int32_t v : stamp) PutU32(out, static_cast<uint32_t>(v));
  std::vector<uint8_t> table;
  {
    ByteStream stream(ByteStream::kWrite, &table);
    current_.Serialize(stream);
  }
  out.insert(out.end(), table.begin(), table.end());
  const uint32_t k1 = ScrambleBytes(out.data() + 12, out.size() - 12, kSeed);
  ScrambleBytes(out.data() + 12, out.size() - 12, k1);
  PutU32(out, k1);
  return out;
}

int32_t ShareFile::Write(const Path& path) {
  const Stamp stamp = LocalNow();
  std::vector<uint8_t> bytes = BuildBytes(stamp);
  // Written without the file layer's own box: the caller shows the one
  // save-error box of this failure, with its own line and this code.
  int error = 0;
  const int w = platform::WriteFileAtomically(path.String(), bytes.data(), bytes.size(), &error);
  const int32_t r = w == 0 ? 0 : (error != 0 ? error : w);
  savedAt_ = stamp;
  // A failed write leaves the last saved state as it was, so the next
  // screen change tries again.
  if (r == 0) saved_ = current_;
  return r;
}

ShareFile& GetShareFile() {
  static ShareFile file;
  return file;
}
