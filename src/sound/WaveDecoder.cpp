#include <algorithm>
#include <cstring>

#include "sound/AudioDecoder.h"

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool ReadExact(File& f, void* buffer, uint32_t n) { return f.ReadStream(buffer, n) == n; }

bool Read32(File& f, uint32_t& v) {
  uint8_t b[4];
  if (!ReadExact(f, b, 4)) return false;
  v = Le32(b);
  return true;
}

// Moves past a chunk body of `size` bytes (and its pad byte). False when
// that lies beyond the file's end: the next read would fail anyway.
bool SkipChunk(File& f, uint32_t size) {
  int64_t here = f.TellStream();
  int64_t target = here + static_cast<int64_t>(size) + (size & 1);
  if (here < 0 || target > static_cast<int64_t>(f.GetSize())) return false;
  return f.SeekStream(static_cast<int32_t>(target), 0) == 0;
}

// The GUID tail shared by the standard sub-formats of an extensible record.
const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Largest "fmt " body read (the extensible record is 40 bytes; codecs add a
// few more).
constexpr uint32_t kMaxFormatBytes = 1024;

}  // namespace

int WaveDecoder::Open(const Path& path) {
  path_ = path;
  file_.Close();
  format_.reset();
  formatExtra_.clear();
  totalBytes_ = positionBytes_ = 0;
  if (file_.OpenStream(path, "rb", tryLooseFirst_) != 0 || !file_.IsStream()) return 200;

  uint8_t id[4];
  uint32_t size = 0;
  if (!ReadExact(file_, id, 4)) return 201;
  if (std::memcmp(id, "RIFF", 4) != 0) return 202;
  if (!Read32(file_, size)) return 203;
  if (!ReadExact(file_, id, 4)) return 204;
  if (std::memcmp(id, "WAVE", 4) != 0) return 205;

  // Chunks up to "fmt ". A "data" chunk met on the way is remembered, so
  // files that put their data first open too.
  bool haveData = false;
  uint32_t dataAt = 0, dataSize = 0;
  if (!ReadExact(file_, id, 4)) return 206;
  for (;;) {
    if (!Read32(file_, size)) return 207;
    if (std::memcmp(id, "fmt ", 4) == 0) break;
    if (std::memcmp(id, "data", 4) == 0 && !haveData) {
      haveData = true;
      dataAt = static_cast<uint32_t>(file_.TellStream());
      dataSize = size;
    }
    if (!SkipChunk(file_, size) || !ReadExact(file_, id, 4)) {
      // A data chunk that runs to the end of the file (a truncated
      // recording) ends the walk without "fmt ".
      return 206;
    }
  }

  // The "fmt " body, bounded and checked: the record must describe PCM the
  // mixer can play, with rates that agree (an average rate of 0 would
  // divide by zero below).
  if (size < 16 || size > kMaxFormatBytes) return 210;
  std::vector<uint8_t> body(size < 18 ? 18 : size, 0);
  if (!ReadExact(file_, body.data(), size)) return 211;
  if (size & 1) {
    uint8_t pad;
    file_.ReadStream(&pad, 1);
  }
  auto format = std::make_unique<WaveFormatEx>();
  format->formatTag = Le16(&body[0]);
  format->channels = Le16(&body[2]);
  format->samplesPerSec = Le32(&body[4]);
  format->avgBytesPerSec = Le32(&body[8]);
  format->blockAlign = Le16(&body[12]);
  format->bitsPerSample = Le16(&body[14]);
  format->cbSize = size < 18 ? 0 : Le16(&body[16]);
  if (format->formatTag == 0xFFFE) {
    // The extensible record: PCM when its sub-format GUID says so.
    if (size < 40 || Le16(&body[24]) != 1 || std::memcmp(&body[26], kGuidTail, 14) != 0) return 212;
    format->formatTag = 1;
    format->cbSize = 0;
  } else if (format->formatTag != 1) {
    return 212;
  } else if (size > 18) {
    uint32_t extra = std::min<uint32_t>(format->cbSize, size - 18);
    formatExtra_.assign(body.begin() + 18, body.begin() + 18 + extra);
  }
  if (!platform::IsPlayableFormat(*format)) return 213;

  if (!haveData) {
    if (!ReadExact(file_, id, 4)) return 208;
    for (;;) {
      if (!Read32(file_, size)) return 209;
      if (std::memcmp(id, "data", 4) == 0) break;
      if (!SkipChunk(file_, size) || !ReadExact(file_, id, 4)) return 208;
    }
    dataAt = static_cast<uint32_t>(file_.TellStream());
    dataSize = size;
  }

  // A data size beyond the file's end (a cut-off or still-growing
  // recording) is clamped to the bytes present, in whole frames.
  dataStart_ = dataAt;
  uint64_t present = file_.GetSize() > dataAt ? file_.GetSize() - dataAt : 0;
  uint64_t total = std::min<uint64_t>(dataSize, present);
  total -= total % format->blockAlign;
  totalBytes_ = static_cast<int64_t>(total);
  format_ = std::move(format);
  FinishFormat();
  Rewind();
  return 0;
}

bool WaveDecoder::Rewind() {
  file_.SeekStream(static_cast<int32_t>(dataStart_), 0);
  positionBytes_ = 0;
  return true;
}

uint32_t WaveDecoder::Read(void* buffer, uint32_t n) {
  if (!file_.IsStream() || positionBytes_ < 0) return 0;
  // Never past the data chunk: what follows it is not sound.
  int64_t left = totalBytes_ - positionBytes_;
  if (left <= 0) return 0;
  if (n > left) n = static_cast<uint32_t>(left);
  uint32_t got = file_.ReadStream(buffer, n);
  positionBytes_ += got;
  return got;
}

int WaveDecoder::Seek(int64_t offset) {
  if (!file_.IsStream() || offset < 0 || offset > totalBytes_) return -1;
  int r = file_.SeekStream(static_cast<int32_t>(dataStart_ + static_cast<uint32_t>(offset)), 0);
  positionBytes_ = offset;
  return r;
}
