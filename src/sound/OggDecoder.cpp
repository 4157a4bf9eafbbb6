/*
 * Decodes Ogg Vorbis to 16-bit PCM through libvorbisfile, fed either by a C stream or, by way of
 * four callbacks, by a File. Each Open clears the old state, opens its source, sets vorbisOpen_
 * and lets SetupFormat fill in the format and length; reading, seeking and rewinding are then the
 * same code for both sources. While vorbisOpen_ is set, the Vorbis state owns its source and
 * ov_clear closes it.
 */
#include <vorbis/vorbisfile.h>

#include <climits>

#include "sound/AudioDecoder.h"

OggFileDecoder::OggFileDecoder() : vorbis_(new OggVorbis_File) {}

OggFileDecoder::~OggFileDecoder() { ClearVorbis(); }

void OggFileDecoder::ClearVorbis() {
  if (vorbisOpen_) {
    // ov_clear also closes the stream through the close callback (or
    // fclose for a C stream).
    ov_clear(vorbis_.get());
    vorbisOpen_ = false;
    stream_ = nullptr;
  }
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
}

bool OggFileDecoder::SetupFormat() {
  vorbis_info* info = ov_info(vorbis_.get(), -1);
  if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate < platform::kMinFrequency ||
      info->rate > platform::kMaxFrequency) {
    return false;
  }
  auto format = std::make_unique<WaveFormatEx>();
  format->formatTag = 1;
  format->channels = static_cast<uint16_t>(info->channels);
  format->samplesPerSec = static_cast<uint32_t>(info->rate);
  format->bitsPerSample = 16;
  format->blockAlign = static_cast<uint16_t>(format->channels * 16 / 8);
  format->avgBytesPerSec = format->blockAlign * format->samplesPerSec;
  format->cbSize = 0;
  format_ = std::move(format);
  // A stream whose last granule position claims more than about a year of
  // sound is damaged (and would overflow the byte and time arithmetic).
  ogg_int64_t frames = ov_pcm_total(vorbis_.get(), -1);
  if (frames < 0 || frames > (static_cast<ogg_int64_t>(1) << 40)) return false;
  totalBytes_ = frames * format_->blockAlign;
  FinishFormat();
  // Rewind fails unless vorbisOpen_ is set, so both Open methods set the flag before they call
  // SetupFormat.
  Rewind();
  return true;
}

int OggFileDecoder::Open(const Path& path) {
  ClearVorbis();
  format_.reset();
  path_ = path;
  stream_ = OpenCFile(path, "rb");
  if (stream_ == nullptr) return 300;
  if (ov_open(stream_, vorbis_.get(), nullptr, 0) < 0) {
    // A failed ov_open leaves the stream with its caller, so it is closed here and set to null to
    // keep ClearVorbis from closing it again.
    std::fclose(stream_);
    stream_ = nullptr;
    return 301;
  }
  vorbisOpen_ = true;  // the Vorbis state now owns the stream
  if (!SetupFormat()) {
    ClearVorbis();
    format_.reset();
    return 302;
  }
  return 0;
}

bool OggFileDecoder::Rewind() {
  if (!vorbisOpen_ || ov_pcm_seek(vorbis_.get(), 0) != 0) return false;
  positionBytes_ = 0;
  return true;
}

uint32_t OggFileDecoder::Read(void* buffer, uint32_t n) {
  if (!vorbisOpen_) return 0;
  char* out = static_cast<char*>(buffer);
  uint32_t done = 0;
  // One ov_read call may deliver far fewer bytes than asked, so the loop goes on until the buffer
  // is full, the stream ends (0) or an error comes back (negative). Bytes gathered before an error
  // are still counted and returned.
  while (done < n) {
    uint32_t want = n - done;
    if (want > INT_MAX) want = INT_MAX;
    long r = ov_read(vorbis_.get(), out + done, static_cast<int>(want), 0, 2, 1, nullptr);
    if (r == 0) {
      lastError_ = 0;
      break;
    }
    if (r < 0) {
      lastError_ = static_cast<int32_t>(r);
      break;
    }
    done += static_cast<uint32_t>(r);
  }
  positionBytes_ += done;
  return done;
}

int OggFileDecoder::Seek(int64_t offset) {
  if (!vorbisOpen_ || blockAlign_ <= 0) return OV_EINVAL;
  // Rounds down to a whole frame: offset 10 with 4-byte frames seeks to frame 2 and sets
  // positionBytes_ to 8.
  int32_t frame = static_cast<int32_t>(offset / blockAlign_);
  int r = ov_pcm_seek(vorbis_.get(), frame);
  if (r == 0) positionBytes_ = static_cast<int64_t>(frame) * blockAlign_;
  return r;
}

namespace {

size_t ReadCallback(void* ptr, size_t size, size_t count, void* source) {
  uint64_t bytes = static_cast<uint64_t>(size) * count;
  if (bytes > 0x7FFFFFFF) bytes = 0x7FFFFFFF;
  return static_cast<File*>(source)->ReadStream(ptr, static_cast<uint32_t>(bytes));
}

int SeekCallback(void* source, ogg_int64_t offset, int origin) {
  // libvorbisfile takes -1 (and only -1) as a failed seek.
  if (offset < INT32_MIN || offset > INT32_MAX) return -1;
  return static_cast<File*>(source)->SeekStream(static_cast<int32_t>(offset), origin) == 0 ? 0 : -1;
}

int CloseCallback(void* source) { return static_cast<File*>(source)->Close(); }

long TellCallback(void* source) { return static_cast<File*>(source)->TellStream(); }

const ov_callbacks kFileCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

}  // namespace

OggArchiveDecoder::~OggArchiveDecoder() {
  // Must run here, because ov_clear closes file_ through CloseCallback and file_ is already
  // destroyed when the base destructor runs. The base's own ClearVorbis call then finds nothing
  // open.
  ClearVorbis();
  file_.Close();
}

int OggArchiveDecoder::Open(const Path& path) {
  ClearVorbis();
  file_.Close();
  format_.reset();
  path_ = path;
  if (file_.OpenStream(path, "rb", tryLooseFirst_) != 0 || !file_.IsStream()) return 500;
  if (ov_open_callbacks(&file_, vorbis_.get(), nullptr, 0, kFileCallbacks) != 0) {
    file_.Close();
    return 501;
  }
  vorbisOpen_ = true;
  if (!SetupFormat()) {
    ClearVorbis();
    format_.reset();
    return 502;
  }
  return 0;
}
