// The audio track of AVI files, read by our own RIFF reader: the first
// stream whose header says "auds", its format record, and its data chunks
// ("NNwb") in file order inside the "movi" list (also inside "rec " lists).
#include <algorithm>
#include <cstring>

#include "sound/AudioDecoder.h"

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Largest stream format record read; larger ones count as "no memory".
constexpr uint32_t kMaxFormatBytes = 65536;
constexpr int kMaxListDepth = 8;

struct AviScan {
  File* file = nullptr;
  uint32_t fileSize = 0;
  int streamIndex = -1;          // streams seen so far in "hdrl"
  int audioStream = -1;          // index of the first audio stream
  bool inAudioStrl = false;      // the current "strl" list is that stream's
  uint8_t strh[56] = {};
  uint32_t strhBytes = 0;
  std::vector<uint8_t> strf;
  int formatError = 0;           // 602, 603 or 604
  bool strfSeen = false;
  std::vector<std::pair<uint32_t, uint32_t>> pieces;  // offset, size
  char dataId[2] = {0, 0};       // the two digits of the audio chunks' ids
};

bool ReadAt(AviScan& s, uint32_t offset, void* buffer, uint32_t n) {
  if (static_cast<uint64_t>(offset) + n > s.fileSize) return false;
  if (s.file->SeekStream(static_cast<int32_t>(offset), 0) != 0) return false;
  return s.file->ReadStream(buffer, n) == n;
}

// Walks the chunks in [begin, end).
void WalkList(AviScan& s, uint32_t begin, uint32_t end, const char* listType, int depth) {
  uint32_t at = begin;
  while (static_cast<uint64_t>(at) + 8 <= end) {
    uint8_t head[12];
    if (!ReadAt(s, at, head, 8)) return;
    uint32_t size = Le32(head + 4);
    uint64_t bodyEnd64 = static_cast<uint64_t>(at) + 8 + size;
    uint32_t bodyEnd = static_cast<uint32_t>(std::min<uint64_t>(bodyEnd64, end));
    if (std::memcmp(head, "LIST", 4) == 0) {
      if (size >= 4 && depth < kMaxListDepth && ReadAt(s, at + 8, head + 8, 4)) {
        char type[5] = {0};
        std::memcpy(type, head + 8, 4);
        if (std::strcmp(type, "strl") == 0) {
          ++s.streamIndex;
          s.inAudioStrl = false;
        }
        WalkList(s, at + 12, bodyEnd, type, depth + 1);
        if (std::strcmp(type, "strl") == 0) s.inAudioStrl = false;
      }
    } else if (std::strcmp(listType, "strl") == 0) {
      if (std::memcmp(head, "strh", 4) == 0 && s.audioStream < 0) {
        uint8_t fcc[4];
        if (size >= 4 && ReadAt(s, at + 8, fcc, 4) && std::memcmp(fcc, "auds", 4) == 0) {
          s.audioStream = s.streamIndex;
          // Data chunks name their stream in two hexadecimal digits.
          const char* hex = "0123456789ABCDEF";
          s.dataId[0] = hex[(s.audioStream >> 4) & 15];
          s.dataId[1] = hex[s.audioStream & 15];
          s.inAudioStrl = true;
          s.strhBytes = std::min<uint32_t>(size, sizeof(s.strh));
          if (!ReadAt(s, at + 8, s.strh, s.strhBytes)) s.strhBytes = 0;
        }
      } else if (std::memcmp(head, "strf", 4) == 0 && s.inAudioStrl && !s.strfSeen) {
        s.strfSeen = true;
        if (size < 14 || bodyEnd64 > s.fileSize) {
          s.formatError = size < 14 ? 602 : 604;
        } else if (size > kMaxFormatBytes) {
          s.formatError = 603;
        } else {
          s.strf.resize(size);
          if (!ReadAt(s, at + 8, s.strf.data(), size)) s.formatError = 604;
        }
      }
    } else if ((std::strcmp(listType, "movi") == 0 || std::strcmp(listType, "rec ") == 0) && s.audioStream >= 0) {
      auto upper = [](uint8_t c) { return (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c); };
      if (upper(head[0]) == s.dataId[0] && upper(head[1]) == s.dataId[1] && head[2] == 'w' && head[3] == 'b' &&
          size > 0) {
        uint32_t avail = bodyEnd > at + 8 ? bodyEnd - (at + 8) : 0;
        if (avail > 0) s.pieces.emplace_back(at + 8, avail);
      }
    }
    if (bodyEnd64 >= end) return;
    at = static_cast<uint32_t>(bodyEnd64 + (size & 1));
  }
}

}  // namespace

AviAudioDecoder::~AviAudioDecoder() { file_.Close(); }

int AviAudioDecoder::Open(const Path& path) {
  path_ = path;
  file_.Close();
  format_.reset();
  pieces_.clear();
  totalBytes_ = positionBytes_ = 0;
  currentSample_ = 0;
  // Loose files first, as the game always read its movies; packs after.
  if (file_.OpenStream(path, "rb", true) != 0 || !file_.IsStream()) return 600;
  AviScan s;
  s.file = &file_;
  s.fileSize = file_.GetSize();
  uint8_t head[12];
  if (!ReadAt(s, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0) {
    file_.Close();
    return 600;
  }
  uint32_t riffEnd = static_cast<uint32_t>(std::min<uint64_t>(8ull + Le32(head + 4), s.fileSize));
  WalkList(s, 12, riffEnd, "AVI ", 0);
  // Files over 1 GB continue in "AVIX" RIFF forms; their chunks follow.
  uint64_t at = 8ull + Le32(head + 4);
  at += at & 1;
  for (int i = 0; i < 64 && at + 12 <= s.fileSize; ++i) {
    if (!ReadAt(s, static_cast<uint32_t>(at), head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "AVIX", 4) != 0) {
      break;
    }
    uint64_t end = std::min<uint64_t>(at + 8 + Le32(head + 4), s.fileSize);
    WalkList(s, static_cast<uint32_t>(at + 12), static_cast<uint32_t>(end), "AVIX", 0);
    at = end + (end & 1);
  }
  auto fail = [&](int code) {
    file_.Close();
    pieces_.clear();
    return code;
  };
  if (s.audioStream < 0) return fail(601);
  if (s.formatError != 0) return fail(s.formatError);
  if (!s.strfSeen) return fail(602);

  // The stream's tag, channels, rates and block size, then PCM at 8 bits
  // (stream samples below 12 bits) or 16.
  auto format = std::make_unique<WaveFormatEx>();
  format->channels = Le16(&s.strf[2]);
  format->samplesPerSec = Le32(&s.strf[4]);
  uint16_t streamBits = s.strf.size() >= 16 ? Le16(&s.strf[14]) : 8;
  format->formatTag = 1;
  format->bitsPerSample = streamBits < 12 ? 8 : 16;
  format->blockAlign = static_cast<uint16_t>(format->bitsPerSample * format->channels / 8);
  format->avgBytesPerSec = format->blockAlign * format->samplesPerSec;
  format->cbSize = 0;
  if (!platform::IsPlayableFormat(*format)) return fail(605);

  uint64_t available = 0;
  for (auto& [offset, size] : s.pieces) {
    pieces_.push_back({offset, size, available});
    available += size;
  }
  // The stream's length in samples, as its header gives it; never more
  // than the data present.
  uint64_t length = s.strhBytes >= 36 ? Le32(&s.strh[32]) : 0;
  uint64_t total = length != 0 ? std::min<uint64_t>(length * format->blockAlign, available) : available;
  total = std::min<uint64_t>(total, 0x7FFFFFFFull);
  total -= total % format->blockAlign;
  totalBytes_ = static_cast<int64_t>(total);
  format_ = std::move(format);
  FinishFormat();
  Rewind();
  return 0;
}

bool AviAudioDecoder::Rewind() {
  currentSample_ = 0;
  positionBytes_ = 0;
  return true;
}

uint32_t AviAudioDecoder::Read(void* buffer, uint32_t n) {
  if (!format_ || !file_.IsStream()) return 0;
  uint32_t align = format_->blockAlign;
  uint64_t from = static_cast<uint64_t>(currentSample_) * align;
  if (from >= static_cast<uint64_t>(totalBytes_)) return 0;
  // Whole samples only, as many as fit.
  uint64_t want = std::min<uint64_t>(n / align * align, static_cast<uint64_t>(totalBytes_) - from);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), from,
                             [](uint64_t v, const Piece& p) { return v < p.pcmStart; });
  if (it != pieces_.begin()) --it;
  for (; it != pieces_.end() && done < want; ++it) {
    uint64_t pos = from + done;
    if (pos < it->pcmStart || pos >= it->pcmStart + it->bytes) continue;
    uint32_t inPiece = static_cast<uint32_t>(pos - it->pcmStart);
    uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(it->bytes - inPiece, want - done));
    if (file_.SeekStream(static_cast<int32_t>(it->fileOffset + inPiece), 0) != 0) break;
    uint32_t got = file_.ReadStream(out + done, take);
    done += got;
    if (got != take) break;
  }
  done -= done % align;
  currentSample_ += static_cast<int32_t>(done / align);
  positionBytes_ += static_cast<int64_t>(done);
  return static_cast<uint32_t>(done);
}

int AviAudioDecoder::Seek(int64_t offset) {
  if (!format_ || bytesPerSecond_ <= 0) return -1;
  if (offset < 0) offset = 0;
  // Through time, as the sound layer asks it: whole milliseconds, then the
  // sample at that time.
  int64_t ms = offset * 1000 / bytesPerSecond_;
  currentSample_ = static_cast<int32_t>(ms * format_->samplesPerSec / 1000);
  positionBytes_ = offset;
  return currentSample_;
}
