/*
 * Gives the decoders their common parts: the silence byte, the figures derived from an opened
 * format, and the choice of decoder by extension.
 */
#include "sound/AudioDecoder.h"

AudioDecoder::~AudioDecoder() = default;

uint8_t AudioDecoder::GetSilenceByte() const {
  return (format_ && format_->bitsPerSample == 8) ? 0x80 : 0x00;
}

void AudioDecoder::FinishFormat() {
  blockAlign_ = format_->blockAlign;
  bytesPerSecond_ = format_->avgBytesPerSec;
  // Multiplying first keeps part seconds: 88200 bytes at 176400 a second give 500 ms.
  lengthMs_ = bytesPerSecond_ > 0 ? static_cast<uint32_t>(totalBytes_ * 1000 / bytesPerSecond_) : 0;
}

std::unique_ptr<AudioDecoder> MakeDecoderForExtension(const std::string& extension) {
  std::string e;
  for (char c : extension) {
    // Only leading dots are dropped, so ".WAV" becomes "wav".
    if (c == '.' && e.empty()) continue;
    e += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (e == "wav") return std::make_unique<WaveDecoder>();
  if (e == "ogg") return std::make_unique<OggArchiveDecoder>();
  if (e == "avi") return std::make_unique<AviAudioDecoder>();
  return nullptr;
}
