/*
 * Opens a sound file and chooses the kind of source that plays it. Open follows a definition to
 * its sound file and jump entries, opens and checks a decoder, and only then puts in the new
 * source. That source works through a raw pointer to the decoder the handle owns, so a source is
 * closed and dropped before its decoder. A closed handle holds a NullSound, so calls need no null
 * test.
 */
#include "sound/SoundHandle.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/String.h"
#include "sound/SegmentedStreamSound.h"
#include "sound/SoundErrors.h"
#include "sound/StaticSound.h"
#include "sound/StreamSound.h"

namespace {

const char* const kSintaxCaption = "Sintax Error";
const char* const kSintaxMessage = "スクリプト解析中に不正な処理を行いました";

// One switch for all handles, read during Open for the definition file and for the decoder alike.
bool g_readLooseFiles = false;

// Being noreturn, it lets Open go on after a check as if the check had passed.
[[noreturn]] void SoundFatal(int line, uint32_t code = 0) {
  ReportFatalError(kSourceSoundHandle, line, code, kSoundErrorCaption, kSoundErrorMessage);
}

}  // namespace

SoundHandle::SoundHandle() : source_(std::make_unique<NullSound>()) {}

void SoundHandle::SetReadLooseFiles(bool on) { g_readLooseFiles = on; }
bool SoundHandle::ReadsLooseFiles() { return g_readLooseFiles; }

SoundHandle::~SoundHandle() {
  source_->Close();
  source_.reset();
  decoder_.reset();
}

int SoundHandle::Close() {
  if (source_) source_->Close();
  source_ = std::make_unique<NullSound>();
  decoder_.reset();
  isOpen_ = false;
  return 0;
}

int SoundHandle::Open(const Path& path, bool wholeBuffer) {
  if (path.Empty()) SoundFatal(60);
  // Stored before any step that can fail. After a return of 3 the path names the new sound while
  // isOpen_ is false, so the path alone does not prove that a sound is held.
  path_ = path;
  if (isOpen_) Close();

  std::string extension = ToLowerSjisCopy(path.Extension());
  Path soundPath = path;
  std::unique_ptr<std::vector<SoundSegment>> segments;
  if (extension == "txt") {
    File file;
    int32_t r = file.OpenRead(path, g_readLooseFiles);
    if (r != 0) {
      ShowLoadError(kSourceSoundHandle, 85, static_cast<uint32_t>(r));
      return 3;
    }
    std::string text(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
    SoundDefinition definition;
    int line = ParseSoundDefinition(text, definition);
    if (line != 0) ReportFatalError(kSourceSoundHandle, line, 0, kSintaxCaption, kSintaxMessage);
    soundPath = Path(definition.soundPath);
    extension = ToLowerSjisCopy(soundPath.Extension());
    // A definition that names another "txt" ends here, so definitions cannot nest.
    if (extension != "wav" && extension != "ogg" && extension != "avi") SoundFatal(103);
    // Set even when the list is empty, so a definition without jump entries still plays as a
    // segmented stream, whatever its length and wholeBuffer.
    segments = std::make_unique<std::vector<SoundSegment>>(std::move(definition.segments));
  }
  std::unique_ptr<AudioDecoder> decoder = MakeDecoderForExtension(extension);
  if (!decoder) SoundFatal(136);
  decoder->SetTryLooseFirst(g_readLooseFiles);

  int code = decoder->Open(soundPath);
  if (code != 0) {
    decoder.reset();
    segments.reset();
    decoder_.reset();
    ShowLoadError(kSourceSoundHandle, 147, static_cast<uint32_t>(code));
    return 3;
  }
  if (decoder->GetTotalBytes() <= 0) {
    // A sound without a single sample frame: no buffer can hold it. It is
    // a damaged file like any other, not a reason to end the game.
    decoder.reset();
    segments.reset();
    decoder_.reset();
    ShowLoadError(kSourceSoundHandle, kEmptySoundLine, 0);
    return 3;
  }
  if (segments) {
    // Jump entries are checked against the sound itself: one that jumps to
    // where it stands, off a sample frame or outside the data would loop
    // for ever or play noise.
    size_t bad = FindBadSoundSegment(*segments, decoder->GetTotalBytes(), decoder->GetBlockAlign());
    // The code carries the 1-based entry number: a bad third entry reports 3.
    if (bad != 0) ReportFatalError(kSourceSoundHandle, 125, static_cast<uint32_t>(bad), kSintaxCaption, kSintaxMessage);
  }

  source_->Close();
  source_.reset();
  decoder_ = std::move(decoder);
  if (segments) {
    source_ = std::make_unique<SegmentedStreamSound>(std::move(segments));
    streaming_ = true;
  } else if (decoder_->GetLengthMs() >= StreamSound::kRingMs && !wholeBuffer) {
    source_ = std::make_unique<StreamSound>();
    streaming_ = true;
  } else {
    // Taken by a sound shorter than kRingMs, or by one of any length when wholeBuffer is set.
    source_ = std::make_unique<StaticSound>();
    streaming_ = false;
  }
  source_->Open(decoder_.get());
  // The mute belongs to the handle, so one set earlier has to be passed on to each new source.
  source_->SetMute(mute_);
  isOpen_ = true;
  return 0;
}
