#pragma once
// Decoders: one sound file as a stream of PCM bytes with a fixed format, a
// length in ms and a byte position. WAV (RIFF), Ogg Vorbis (decoded to
// 16-bit PCM by libvorbisfile) and the first audio track of AVI files.
//
// Open answers 0 or the format's code:
//   WAV  200 the file does not open, 201 the first 4 bytes do not read,
//        202 no "RIFF", 203 the RIFF size does not read, 204 the form type
//        does not read, 205 the form type is not "WAVE", 206/207 a chunk
//        id/size before "fmt " does not read, 208/209 a chunk id/size after
//        "fmt " does not read, 210 the "fmt " size is out of bounds, 211 the
//        "fmt " body does not read, 212 the format tag is not PCM, 213 the
//        PCM layout cannot be played (channels, bits, rates, block size).
//   Ogg over a C stream  300 the file does not open, 301 the Vorbis stream
//        does not open, 302 the stream cannot be played (more than two
//        channels, a rate out of range, a damaged length).
//   Ogg over File  500 the file does not open, 501 the Vorbis stream does
//        not open, 502 as 302.
//   AVI  600 the file does not open or is no AVI, 601 no audio stream, 602
//        the format size does not read, 603 no memory for the format, 604
//        the format does not read, 605 the audio layout cannot be played.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/File.h"
#include "core/Path.h"
#include "platform/Audio.h"

// The 18-byte wave-format record handed to the mixer.
using WaveFormatEx = platform::WaveFormat;

class AudioDecoder {
 public:
  AudioDecoder() = default;
  virtual ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  virtual int Open(const Path& path) = 0;
  // Back to the first frame; positionBytes 0.
  virtual bool Rewind() = 0;
  // Up to n bytes of PCM; the bytes delivered.
  virtual uint32_t Read(void* buffer, uint32_t n) = 0;
  // To a byte offset into the PCM data; the class's result.
  virtual int Seek(int64_t offset) = 0;

  // 0x80 for 8-bit sounds (their silence), otherwise 0.
  uint8_t GetSilenceByte() const;

  int32_t GetLastError() const { return lastError_; }
  const Path& GetPath() const { return path_; }
  // Null before a successful Open.
  const WaveFormatEx* GetFormat() const { return format_.get(); }
  uint32_t GetLengthMs() const { return lengthMs_; }
  int64_t GetBlockAlign() const { return blockAlign_; }
  int64_t GetBytesPerSecond() const { return bytesPerSecond_; }
  int64_t GetTotalBytes() const { return totalBytes_; }
  int64_t GetPositionBytes() const { return positionBytes_; }

  // Readers of game assets read from packs only. The authoring tool and
  // tests read loose files as well (loose first).
  void SetTryLooseFirst(bool on) { tryLooseFirst_ = on; }

 protected:
  // Sets blockAlign, bytesPerSecond and lengthMs from format_ and
  // totalBytes_.
  void FinishFormat();

  int32_t lastError_ = 0;
  Path path_;
  std::unique_ptr<WaveFormatEx> format_;
  uint32_t lengthMs_ = 0;
  int64_t blockAlign_ = 0;
  int64_t bytesPerSecond_ = 0;
  int64_t totalBytes_ = 0;
  int64_t positionBytes_ = 0;
  bool tryLooseFirst_ = false;
};

// RIFF WAVE files, chunks in any order.
class WaveDecoder : public AudioDecoder {
 public:
  int Open(const Path& path) override;
  bool Rewind() override;
  uint32_t Read(void* buffer, uint32_t n) override;
  int Seek(int64_t offset) override;
  uint32_t GetDataStart() const { return dataStart_; }
  // The "fmt " body beyond its first 18 bytes (cbSize extra bytes).
  const std::vector<uint8_t>& GetFormatExtra() const { return formatExtra_; }

 private:
  File file_;
  uint32_t dataStart_ = 0;
  std::vector<uint8_t> formatExtra_;
};

struct OggVorbis_File;

// Ogg Vorbis over a C stream of a loose file.
class OggFileDecoder : public AudioDecoder {
 public:
  OggFileDecoder();
  ~OggFileDecoder() override;
  int Open(const Path& path) override;
  bool Rewind() override;
  uint32_t Read(void* buffer, uint32_t n) override;
  int Seek(int64_t offset) override;

 protected:
  // After the stream is open: the format from the stream information.
  // False when the stream's layout cannot be played.
  bool SetupFormat();
  void ClearVorbis();

  std::FILE* stream_ = nullptr;
  std::unique_ptr<OggVorbis_File> vorbis_;
  bool vorbisOpen_ = false;
};

// Ogg Vorbis over a File (so Ogg sounds play from packs).
class OggArchiveDecoder : public OggFileDecoder {
 public:
  ~OggArchiveDecoder() override;
  int Open(const Path& path) override;

 private:
  File file_;
};

// The first audio stream of a RIFF AVI file, read as PCM.
class AviAudioDecoder : public AudioDecoder {
 public:
  ~AviAudioDecoder() override;
  int Open(const Path& path) override;
  bool Rewind() override;
  uint32_t Read(void* buffer, uint32_t n) override;
  int Seek(int64_t offset) override;
  int32_t GetCurrentSample() const { return currentSample_; }

 private:
  struct Piece {
    uint32_t fileOffset;  // of the chunk's data in the file
    uint32_t bytes;
    uint64_t pcmStart;    // byte offset of the piece in the stream
  };
  File file_;
  std::vector<Piece> pieces_;
  int32_t currentSample_ = 0;
};

// The decoder for a file's extension ("wav", "ogg", "avi", any case); null
// for any other.
std::unique_ptr<AudioDecoder> MakeDecoderForExtension(const std::string& extension);
