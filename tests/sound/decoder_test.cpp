// The decoders: real files made by sox and oggenc decode to the samples
// those tools give; hand-made RIFF files walk every chunk rule and code.
#include <gtest/gtest.h>

#include <cstring>

#include "SoundTestSupport.h"
#include "core/Error.h"
#include "core/PackWriter.h"
#include "sound/AudioDecoder.h"

using namespace soundtest;

namespace {

// Collects a decoder's whole output by calling Read until it gives 0. A zero means the end or a
// failure alike, so callers compare the size or content afterwards. The piece size is a parameter
// because odd sizes test how a decoder handles requests that are not whole frames.
std::vector<uint8_t> DecodeAll(AudioDecoder& d, uint32_t piece = 10000) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(piece);
  for (;;) {
    uint32_t n = d.Read(buf.data(), piece);
    if (n == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

// Picks the decoder from the text after the last dot. A name without a dot goes in whole, since
// npos + 1 is 0. The decoder comes back even when Open fails, so failure tests can still query it;
// it is null just for an unknown extension, with code -1.
std::unique_ptr<AudioDecoder> OpenLoose(const std::string& name, int* code) {
  auto d = MakeDecoderForExtension(name.substr(name.rfind('.') + 1));
  if (!d) {
    *code = -1;
    return d;
  }
  // Has to come before Open, which is where the choice between loose file and pack takes effect.
  d->SetTryLooseFirst(true);
  *code = d->Open(Path(name.c_str()));
  return d;
}

// Makes interleaved 16-bit samples in which neighbouring frames and channels differ, so a shifted
// or swapped read shows up. Stereo frame 1 holds 37 and 1037. The result is frames * channels * 2
// bytes, so 500 stereo frames give 2000.
std::vector<uint8_t> Pcm16Ramp(size_t frames, int channels) {
  std::vector<uint8_t> pcm;
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) Put16(pcm, static_cast<uint16_t>(i * 37 + c * 1000));
  return pcm;
}

// ---- Real files from independent encoders ----------------------------------

struct SoxCase {
  const char* name;
  int channels;
  int bits;
  int rate;
};

// Runs once per SoxCase. The case name is also the file name, so two cases with one name would
// overwrite each other's files as well as clash as test names.
class SoxWave : public ::testing::TestWithParam<SoxCase> {};

// Takes sox as the reference: it synthesizes a WAV, then turns that same WAV into headerless
// samples. The decoder has to give exactly those bytes, first in one run and then from a seek.
TEST_P(SoxWave, DecodesToTheSamplesSoxGives) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  const SoxCase& c = GetParam();
  std::string wav = std::string(c.name) + ".wav";
  std::string raw = std::string(c.name) + ".raw";
  char cmd[512];
  // The sample encoding depends on the width because 8-bit WAV data is unsigned while 16-bit data
  // is signed. The raw file must use the same encoding and little-endian order, or the byte
  // comparison would fail on a correct decoder.
  std::snprintf(cmd, sizeof cmd,
                "sox -n -r %d -c %d -b %d -e %s %s synth 0.75 sine 440 sine 660 vol 0.8 && "
                "sox %s -t raw -e %s -b %d -L %s",
                c.rate, c.channels, c.bits, c.bits == 8 ? "unsigned-integer" : "signed-integer", wav.c_str(),
                wav.c_str(), c.bits == 8 ? "unsigned-integer" : "signed-integer", c.bits, raw.c_str());
  ASSERT_TRUE(RunTool(cmd));
  std::vector<uint8_t> expected = ReadScratch(raw);
  ASSERT_FALSE(expected.empty());
  // Starts at a value that is neither success nor OpenLoose's own -1, so a code that was not set
  // cannot pass for a result.
  int code = -2;
  auto d = OpenLoose(wav, &code);
  ASSERT_EQ(code, 0);
  const WaveFormatEx* f = d->GetFormat();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->formatTag, 1);
  EXPECT_EQ(f->channels, c.channels);
  EXPECT_EQ(f->samplesPerSec, static_cast<uint32_t>(c.rate));
  EXPECT_EQ(f->bitsPerSample, c.bits);
  // Bytes in one frame: stereo 16-bit gives 2 * 16 / 8 = 4, mono 8-bit gives 1.
  EXPECT_EQ(d->GetBlockAlign(), c.channels * c.bits / 8);
  EXPECT_EQ(d->GetTotalBytes(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(d->GetLengthMs(), 750u);
  // Unsigned 8-bit samples rest at the middle of 0..255, so silence is 0x80; signed 16-bit samples
  // rest at 0.
  EXPECT_EQ(d->GetSilenceByte(), c.bits == 8 ? 0x80 : 0);
  // 999 is odd, so for frames of 2 or 4 bytes no request is a whole number of frames. The pieces
  // must still join with no byte lost or repeated.
  std::vector<uint8_t> got = DecodeAll(*d, 999);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(d->GetPositionBytes(), static_cast<int64_t>(expected.size()));
  // Rewind and seek land on the same bytes.
  ASSERT_TRUE(d->Rewind());
  EXPECT_EQ(d->GetPositionBytes(), 0);
  // Divides and multiplies by the block align to round half the length down to a frame boundary,
  // as a position inside a frame would not be a fair target for an exact seek.
  int64_t mid = (d->GetTotalBytes() / 2) / d->GetBlockAlign() * d->GetBlockAlign();
  ASSERT_EQ(d->Seek(mid), 0);
  EXPECT_EQ(d->GetPositionBytes(), mid);
  std::vector<uint8_t> tail = DecodeAll(*d);
  // The form of std::equal with four iterators also fails on unequal lengths; the size check after
  // it puts the two numbers in the failure message.
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), expected.begin() + mid, expected.end()));
  EXPECT_EQ(tail.size(), expected.size() - mid);
}

INSTANTIATE_TEST_SUITE_P(Formats, SoxWave,
                         ::testing::Values(SoxCase{"m8", 1, 8, 22050}, SoxCase{"s8", 2, 8, 11025},
                                           SoxCase{"m16", 1, 16, 44100}, SoxCase{"s16", 2, 16, 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OggCase {
  const char* name;
  int channels;
  int rate;
};

class OggVorbis : public ::testing::TestWithParam<OggCase> {};

// Vorbis is lossy, so the sox WAV cannot serve as the expected output. The reference is what
// oggdec makes from the same Ogg file, and the decoder must match it byte for byte.
TEST_P(OggVorbis, DecodesBitExactToLibvorbisfile) {
  if (!HaveTool("sox") || !HaveTool("oggenc") || !HaveTool("oggdec")) GTEST_SKIP() << "sox/vorbis-tools missing";
  const OggCase& c = GetParam();
  std::string base = c.name;
  char cmd[512];
  // Three commands joined by &&, so one failing step fails RunTool instead of leaving a stale or
  // missing file for the later checks. The 2.5 seconds give 110250 frames at 44100 Hz, or 441000
  // bytes in stereo.
  std::snprintf(cmd, sizeof cmd,
                "sox -n -r %d -c %d -b 16 %s.wav synth 2.5 sine 300-900 sine 500 vol 0.5 && "
                "oggenc -Q -q 3 -o %s.ogg %s.wav && oggdec -Q -R -o %s.raw %s.ogg",
                c.rate, c.channels, base.c_str(), base.c_str(), base.c_str(), base.c_str(), base.c_str());
  ASSERT_TRUE(RunTool(cmd));
  std::vector<uint8_t> expected = ReadScratch(base + ".raw");
  ASSERT_FALSE(expected.empty());
  int code = -2;
  // The file was written with a small-letter extension, so this name must also be found on disk
  // without regard to case.
  auto d = OpenLoose(base + ".OGG", &code);  // the extension in capitals: still Ogg
  ASSERT_EQ(code, 0);
  const WaveFormatEx* f = d->GetFormat();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->channels, c.channels);
  EXPECT_EQ(f->samplesPerSec, static_cast<uint32_t>(c.rate));
  EXPECT_EQ(f->bitsPerSample, 16);
  EXPECT_EQ(f->blockAlign, c.channels * 2);
  EXPECT_EQ(f->avgBytesPerSec, static_cast<uint32_t>(c.rate * c.channels * 2));
  EXPECT_EQ(d->GetTotalBytes(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(d->GetLengthMs(), 2500u);
  std::vector<uint8_t> got = DecodeAll(*d, 7777);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "decoded Ogg differs from libvorbisfile's own output";
  // DecodeAll stops at any zero read, so the stored error is checked too: the run must have ended
  // because the data did.
  EXPECT_EQ(d->GetLastError(), 0);
  // Back to the start; a seek to a frame reads that frame on.
  ASSERT_TRUE(d->Rewind());
  std::vector<uint8_t> again = DecodeAll(*d);
  EXPECT_TRUE(again == expected);
  // In stereo this is byte 49381, which must become 49380; in mono 24691 becomes 24690.
  int64_t at = 12345 * d->GetBlockAlign() + 1;  // not a whole frame: rounds down
  ASSERT_EQ(d->Seek(at), 0);
  EXPECT_EQ(d->GetPositionBytes(), 12345 * d->GetBlockAlign());
  std::vector<uint8_t> tail = DecodeAll(*d);
  // Must be an ASSERT: the three-iterator std::equal below reads as many expected bytes as the
  // tail holds and would run past the end if the tail were too long.
  ASSERT_EQ(tail.size(), expected.size() - 12345 * c.channels * 2);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), expected.begin() + 12345 * c.channels * 2));
}

INSTANTIATE_TEST_SUITE_P(Layouts, OggVorbis,
                         ::testing::Values(OggCase{"mono", 1, 22050}, OggCase{"stereo", 2, 44100}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both Ogg decoders meet the same three failures under their own codes: 300 and 500 for a missing
// file, 301 and 501 for data that is not Ogg, 302 and 502 for a channel count that is refused. The
// objects are reused, so a failed Open must leave them able to open again.
TEST(OggVorbisFile, OpensOverACStreamAndRefusesOtherData) {
  if (!HaveTool("sox") || !HaveTool("oggenc")) GTEST_SKIP() << "sox/vorbis-tools missing";
  ASSERT_TRUE(RunTool("sox -n -r 32000 -c 2 -b 16 c.wav synth 0.5 sine 440 && oggenc -Q -o c.ogg c.wav"));
  OggFileDecoder d;
  EXPECT_EQ(d.Open(Path("missing.ogg")), 300);
  // Filled with the letter O, the first byte of an Ogg page mark, so the data agrees with a real
  // file for one byte and then goes wrong.
  WriteScratch("bad.ogg", std::vector<uint8_t>(5000, 0x4F));
  EXPECT_EQ(d.Open(Path("bad.ogg")), 301);
  EXPECT_EQ(d.GetFormat(), nullptr);
  ASSERT_EQ(d.Open(Path("c.ogg")), 0);
  EXPECT_EQ(d.GetFormat()->blockAlign, 4);
  // Half a second at 32000 Hz is 16000 frames of 4 bytes, 64000 in all.
  EXPECT_EQ(d.GetTotalBytes(), 16000 * 4);
  EXPECT_EQ(DecodeAll(d).size(), 64000u);
  OggArchiveDecoder a;
  a.SetTryLooseFirst(true);
  EXPECT_EQ(a.Open(Path("bad.ogg")), 501);
  EXPECT_EQ(a.Open(Path("nothing.ogg")), 500);
  // Three channels cannot be played: refused at open, not at play.
  ASSERT_TRUE(RunTool("sox -n -r 22050 -c 3 -b 16 c3.wav synth 0.3 sine 440 && oggenc -Q -o c3.ogg c3.wav"));
  EXPECT_EQ(a.Open(Path("c3.ogg")), 502);
  EXPECT_EQ(a.GetFormat(), nullptr);
  // This decoder still had c.ogg open. The refused open must drop that stream, so the format is
  // null and Read gives nothing instead of going on with the old sound.
  EXPECT_EQ(d.Open(Path("c3.ogg")), 302);
  EXPECT_EQ(d.GetFormat(), nullptr);
  uint8_t scratch[4];
  EXPECT_EQ(d.Read(scratch, 4), 0u);
}

// Wraps sox's samples in a hand-built AVI and expects them back unchanged, although the file
// stores them in separate pieces.
TEST(AviAudio, PcmTrackDecodesToTheSamplesSoxGives) {
  if (!HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
  ASSERT_TRUE(RunTool("sox -n -r 44100 -c 2 -b 16 avi.wav synth 1.2 sine 440 sine 880 && "
                  "sox avi.wav -t raw -e signed-integer -b 16 -L avi.raw"));
  std::vector<uint8_t> pcm = ReadScratch("avi.raw");
  // 1.2 seconds at 44100 Hz is 52920 frames of 4 bytes. The later lengths and the seek arithmetic
  // rest on this size.
  ASSERT_EQ(pcm.size(), 52920u * 4);
  AviLayout layout;
  layout.audioFormat = PcmFormat(2, 44100, 16);
  layout.audio = pcm;
  // 17640 bytes is 4410 frames, so the 211680 bytes fill exactly 12 chunks, and reads have to
  // cross from one to the next.
  layout.chunkBytes = 17640;  // 100 ms pieces, interleaved with video frames
  WriteScratch("movie.avi", MakeAvi(layout));
  int code = -2;
  auto d = OpenLoose("movie.avi", &code);
  ASSERT_EQ(code, 0);
  const WaveFormatEx* f = d->GetFormat();
  EXPECT_EQ(f->channels, 2);
  EXPECT_EQ(f->samplesPerSec, 44100u);
  EXPECT_EQ(f->bitsPerSample, 16);
  EXPECT_EQ(f->blockAlign, 4);
  EXPECT_EQ(d->GetTotalBytes(), static_cast<int64_t>(pcm.size()));
  EXPECT_EQ(d->GetLengthMs(), 1200u);
  EXPECT_TRUE(DecodeAll(*d, 1001) == pcm);  // odd pieces: whole frames only
  EXPECT_EQ(d->GetPositionBytes(), static_cast<int64_t>(pcm.size()));
  ASSERT_TRUE(d->Rewind());
  EXPECT_EQ(static_cast<AviAudioDecoder*>(d.get())->GetCurrentSample(), 0);
  // Seeking goes through whole milliseconds: 4004 bytes is 22 ms, sample 970.
  auto* avi = static_cast<AviAudioDecoder*>(d.get());
  // Byte 4004 is frame 1001, or 22.7 ms, cut to 22; 22 * 44100 / 1000 is 970.2, cut to 970. On
  // success this Seek returns the sample it reached, not 0 as the WAV and Ogg decoders do.
  EXPECT_EQ(d->Seek(4004), 970);
  EXPECT_EQ(avi->GetCurrentSample(), 970);
  // The position reports the byte that was asked for, while the data goes on from sample 970,
  // which is byte 3880. Code that lines up sound with the position has to allow for this
  // difference.
  EXPECT_EQ(d->GetPositionBytes(), 4004);
  std::vector<uint8_t> tail = DecodeAll(*d);
  ASSERT_EQ(tail.size(), pcm.size() - 3880);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), pcm.begin() + 3880));
}

TEST(AviAudio, EightBitAndCompressedTracksReadAsPcm) {
  // 8-bit mono without a video stream.
  std::vector<uint8_t> pcm8;
  // Wraps at 256 and, as 7 is odd, runs through all 256 byte values before it repeats.
  for (int i = 0; i < 8000; ++i) pcm8.push_back(static_cast<uint8_t>(i * 7));
  AviLayout layout;
  layout.videoFirst = false;
  layout.audioFormat = PcmFormat(1, 8000, 8);
  // Block align and rate are set apart from the format record, so they have to be changed together
  // with it for an 8-bit mono track.
  layout.blockAlign = 1;
  layout.rate = 8000;
  layout.audio = pcm8;
  // 8000 bytes make eight chunks of 999 and a last one of 8, so the final chunk is a short one.
  layout.chunkBytes = 999;
  WriteScratch("mono8.avi", MakeAvi(layout));
  int code = -2;
  auto d = OpenLoose("mono8.avi", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(d->GetFormat()->bitsPerSample, 8);
  EXPECT_EQ(d->GetLengthMs(), 1000u);
  EXPECT_TRUE(DecodeAll(*d) == pcm8);

  // A 4-bit ADPCM track: the format says 8-bit PCM, the bytes come as they are.
  AviLayout adpcm = layout;
  // An IMA ADPCM record, written field by field: tag, channels, rate, average bytes, block align,
  // bits, extra size and samples per block. A 256-byte block has a 4-byte header and two samples
  // in each other byte: 1 + 252 * 2 = 505. The average is 8000 * 256 / 505, cut to 4055.
  std::vector<uint8_t> fmt;
  Put16(fmt, 0x11);
  Put16(fmt, 1);
  Put32(fmt, 8000);
  Put32(fmt, 4055);
  Put16(fmt, 256);
  Put16(fmt, 4);
  Put16(fmt, 2);
  Put16(fmt, 505);
  // Only the record changes; the stream's data is still the 8-bit samples of the first part.
  adpcm.audioFormat = fmt;
  WriteScratch("adpcm.avi", MakeAvi(adpcm));
  d = OpenLoose("adpcm.avi", &code);
  ASSERT_EQ(code, 0);
  const WaveFormatEx* f = d->GetFormat();
  // The reported format is built anew from channels and rate, with 8 bits per sample: block align
  // 1, 8000 bytes a second and no extra bytes, whatever the record in the file says.
  EXPECT_EQ(f->formatTag, 1);
  EXPECT_EQ(f->bitsPerSample, 8);
  EXPECT_EQ(f->blockAlign, 1);
  EXPECT_EQ(f->avgBytesPerSec, 8000u);
  EXPECT_EQ(f->cbSize, 0);

  // The header's length wins when it is shorter than the data.
  AviLayout shortLen = layout;
  // Half of the 8000 samples present. Both the reported total and the bytes read must stop at
  // 4000.
  shortLen.lengthSamples = 4000;
  WriteScratch("short.avi", MakeAvi(shortLen));
  d = OpenLoose("short.avi", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(d->GetTotalBytes(), 4000);
  EXPECT_EQ(DecodeAll(*d).size(), 4000u);
}

// Each file starts from one good layout with one thing broken, so the code can come from that
// fault alone. An absent file shares 600 with an empty one and with a file that is not AVI.
TEST(AviAudio, FailuresGiveTheirCodes) {
  AviLayout base;
  base.audioFormat = PcmFormat(2, 44100, 16);
  base.audio = Pcm16Ramp(1000, 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int code;
  };
  AviLayout noAudio = base;
  noAudio.withAudio = false;
  AviLayout noStrf = base;
  noStrf.withStrf = false;
  AviLayout shortStrf = base;
  // Ten bytes is less than the 16 of a basic format record, and the chunk's own size says so: code
  // 602. A record whose size is right but whose bytes are missing gives 604 instead.
  shortStrf.audioFormat.resize(10);
  AviLayout noChannels = base;
  noChannels.audioFormat = PcmFormat(0, 44100, 16);
  AviLayout sixChannels = base;
  sixChannels.audioFormat = PcmFormat(6, 44100, 16);
  std::vector<uint8_t> notAvi = MakeAvi(base);
  // The form type sits at offset 8, after the RIFF id and the size, so the file stays a sound RIFF
  // file of another kind.
  std::memcpy(notAvi.data() + 8, "WAVE", 4);
  std::vector<uint8_t> cut = MakeAvi(base);
  // Cut inside the audio stream's format record.
  size_t strf = 0;
  for (size_t i = 0; i + 4 < cut.size(); ++i)
    if (std::memcmp(&cut[i], "strf", 4) == 0) strf = i;  // the last one: audio
  // Keeps the id, the size and 4 bytes of the record, so the chunk promises more than the file
  // holds.
  cut.resize(strf + 12);
  const Case cases[] = {
      {"empty", {}, 600},
      {"not AVI", notAvi, 600},
      {"no audio stream", MakeAvi(noAudio), 601},
      {"no format", MakeAvi(noStrf), 602},
      {"short format", MakeAvi(shortStrf), 602},
      {"format cut off", cut, 604},
      {"no channels", MakeAvi(noChannels), 605},
      {"six channels", MakeAvi(sixChannels), 605},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same name is written in each round. The decoder of the round before is destroyed at the
    // end of the loop body, so the old file is no longer in use here.
    WriteScratch("case.avi", c.file);
    int code = -2;
    auto d = OpenLoose("case.avi", &code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(d->GetFormat(), nullptr);
  }
  AviAudioDecoder d;
  EXPECT_EQ(d.Open(Path("absent.avi")), 600);
}

// ---- WAV chunk rules and codes ---------------------------------------------

std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> body;
  PutId(body, "WAVE");
  body.insert(body.end(), chunks.begin(), chunks.end());
  std::vector<uint8_t> file;
  PutChunk(file, "RIFF", body);
  return file;
}

// Four layouts of the same sound must open alike. The 500 stereo frames are 2000 bytes, and at
// 22050 Hz they last 22.7 ms, reported as 22.
TEST(WaveChunks, AnyOrderAndExtraChunks) {
  std::vector<uint8_t> pcm = Pcm16Ramp(500, 2);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<uint8_t> listBetween, oddBefore, dataFirst, trailing;
  PutChunk(listBetween, "fmt ", PcmFormat(2, 22050, 16));
  PutChunk(listBetween, "LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0, 'x', 0});
  PutChunk(listBetween, "data", pcm);
  // RIFF pads an odd chunk to an even length, so 7 bytes take up 8. A reader that skipped just 7
  // would look for the next chunk id one byte too early.
  PutChunk(oddBefore, "junk", std::vector<uint8_t>(7, 0xEE));
  PutChunk(oddBefore, "fmt ", PcmFormat(2, 22050, 16));
  PutChunk(oddBefore, "data", pcm);
  // Finding the data is not enough to play it, so the search must go on to the format and then
  // come back to the samples.
  PutChunk(dataFirst, "data", pcm);
  PutChunk(dataFirst, "fmt ", PcmFormat(2, 22050, 16));
  PutChunk(trailing, "fmt ", PcmFormat(2, 22050, 16));
  PutChunk(trailing, "data", pcm);
  PutChunk(trailing, "smpl", std::vector<uint8_t>(60, 0x7F));
  const Case cases[] = {
      {"LIST between fmt and data", Riff(listBetween)},
      {"odd chunk before fmt", Riff(oddBefore)},
      {"data before fmt", Riff(dataFirst)},
      {"chunk after data", Riff(trailing)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteScratch("order.wav", c.file);
    int code = -2;
    auto d = OpenLoose("order.wav", &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(d->GetTotalBytes(), 2000);
    EXPECT_EQ(d->GetLengthMs(), 22u);
    // Bytes after the data chunk never come out, whatever is asked.
    EXPECT_TRUE(DecodeAll(*d, 3000) == pcm);
    // A read at the end must go on giving 0. The code variable only lends its 4 bytes as a buffer
    // here; its check is already done.
    EXPECT_EQ(d->Read(&code, 4), 0u);
  }
}

TEST(WaveChunks, FormatRecordForms) {
  std::vector<uint8_t> pcm = Pcm16Ramp(100, 1);
  // 16-byte fmt: an 18-byte record with cbSize 0.
  WriteScratch("f16.wav", MakeWav(1, 8000, 16, pcm));
  int code = -2;
  auto d = OpenLoose("f16.wav", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(d->GetFormat()->cbSize, 0);
  // 18 bytes with cbSize 2 and two extra bytes (20 in all).
  std::vector<uint8_t> fmt = PcmFormat(1, 8000, 16);
  Put16(fmt, 2);
  // Stored low byte first, so the extra bytes come back as 0xEF, 0xBE.
  Put16(fmt, 0xBEEF);
  std::vector<uint8_t> chunks;
  PutChunk(chunks, "fmt ", fmt);
  PutChunk(chunks, "data", pcm);
  WriteScratch("f20.wav", Riff(chunks));
  d = OpenLoose("f20.wav", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(d->GetFormat()->cbSize, 2);
  EXPECT_EQ(static_cast<WaveDecoder*>(d.get())->GetFormatExtra(), (std::vector<uint8_t>{0xEF, 0xBE}));
  EXPECT_TRUE(DecodeAll(*d) == pcm);
  // The extensible record with the PCM sub-format plays as PCM.
  std::vector<uint8_t> ext = PcmFormat(2, 44100, 16);
  // Replaces the tag with 0xFFFE, the extensible format. The 22 extra bytes are valid bits (2),
  // channel mask (4) and sub-format GUID (16), which makes the record 40 bytes long.
  ext[0] = 0xFE;
  ext[1] = 0xFF;
  Put16(ext, 22);
  Put16(ext, 16);
  Put32(ext, 3);
  // The sub-format GUID for PCM; its first field holds the plain format tag, 1. The decoder must
  // report that tag and no extra bytes, so users of the format see ordinary PCM.
  const uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  ext.insert(ext.end(), guid, guid + 16);
  chunks.clear();
  PutChunk(chunks, "fmt ", ext);
  PutChunk(chunks, "data", Pcm16Ramp(50, 2));
  WriteScratch("ext.wav", Riff(chunks));
  d = OpenLoose("ext.wav", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(d->GetFormat()->formatTag, 1);
  EXPECT_EQ(d->GetFormat()->cbSize, 0);
  // A data size beyond the file's end is clamped to whole frames present.
  std::vector<uint8_t> cut = MakeWav(2, 8000, 16, Pcm16Ramp(100, 2));
  // The header still claims 400 bytes but 393 are left. That is 98 whole frames, so the total
  // becomes 392 and the odd last byte is dropped.
  cut.resize(cut.size() - 7);
  WriteScratch("cut.wav", cut);
  d = OpenLoose("cut.wav", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(d->GetTotalBytes(), 392);
  EXPECT_EQ(DecodeAll(*d).size(), 392u);
}

// The codes follow the order of parsing: file start, form type, chunk search, format record, then
// its values. Files with a bad format carry good data, so that the format alone can fail.
TEST(WaveChunks, EveryFailureHasItsCode) {
  // Takes the length explicitly because the strings hold zero bytes, where strlen would stop.
  auto bytes = [](const char* s, size_t n) { return std::vector<uint8_t>(s, s + n); };
  std::vector<uint8_t> pcm = Pcm16Ramp(10, 2);
  auto withFmt = [&](const std::vector<uint8_t>& fmt) {
    std::vector<uint8_t> c;
    PutChunk(c, "fmt ", fmt);
    PutChunk(c, "data", pcm);
    return Riff(c);
  };
  std::vector<uint8_t> fmtOnly;
  PutChunk(fmtOnly, "fmt ", PcmFormat(2, 44100, 16));
  // With nothing after the format the search fails with 208. A data id without its size gets one
  // step further and gives 209.
  std::vector<uint8_t> dataIdOnly = Riff(fmtOnly);
  PutId(dataIdOnly, "data");
  // The chunk claims 16 bytes and holds 6, so its size passes the check and the read of the record
  // fails: 211, not 210.
  std::vector<uint8_t> fmtCut = Riff({});
  PutId(fmtCut, "fmt ");
  Put32(fmtCut, 16);
  fmtCut.insert(fmtCut.end(), 6, 1);
  std::vector<uint8_t> hugeSkip = Riff({});
  PutId(hugeSkip, "junk");
  // As a signed 32-bit number this is -16, so a skip done in that type would move backwards. The
  // file must count as ended instead: 206, the same as with no chunk.
  Put32(hugeSkip, 0xFFFFFFF0u);
  std::vector<uint8_t> tag2 = PcmFormat(2, 44100, 16);
  tag2[0] = 2;
  std::vector<uint8_t> avg0 = PcmFormat(2, 44100, 16);
  // Bytes 8 to 11 are the average byte rate and byte 12 is the low byte of the block align. A
  // wrong value in either must be refused even though the other fields are good.
  avg0[8] = avg0[9] = avg0[10] = avg0[11] = 0;
  std::vector<uint8_t> align3 = PcmFormat(2, 44100, 16);
  align3[12] = 3;
  std::vector<uint8_t> extNotPcm = PcmFormat(2, 44100, 16);
  extNotPcm[0] = 0xFE;
  extNotPcm[1] = 0xFF;
  extNotPcm.resize(40, 0);
  // Offset 24 is the first byte of the sub-format, after 16 basic bytes, 2 of extra size, 2 of
  // valid bits and 4 of channel mask.
  extNotPcm[24] = 3;  // a float sub-format
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int code;
  };
  const Case cases[] = {
      {"empty", {}, 201},
      {"three bytes", bytes("RIF", 3), 201},
      {"not RIFF", bytes("RIFX\0\0\0\0WAVE", 12), 202},
      {"only RIFF", bytes("RIFF", 4), 203},
      {"no form type", bytes("RIFF\4\0\0\0", 8), 204},
      {"form AVI", bytes("RIFF\4\0\0\0AVI ", 12), 205},
      {"no chunk", Riff({}), 206},
      {"chunk id only", bytes("RIFF\4\0\0\0WAVEjunk", 16), 207},
      {"chunk past the end", hugeSkip, 206},
      {"no data after fmt", Riff(fmtOnly), 208},
      {"data id only", dataIdOnly, 209},
      {"fmt of 8 bytes", withFmt(std::vector<uint8_t>(8, 1)), 210},
      {"fmt of 5000 bytes", withFmt(std::vector<uint8_t>(5000, 1)), 210},
      {"fmt cut off", fmtCut, 211},
      {"ADPCM tag", withFmt(tag2), 212},
      {"extensible float", withFmt(extNotPcm), 212},
      {"average rate 0", withFmt(avg0), 213},
      {"block align 3", withFmt(align3), 213},
      {"three channels", withFmt(PcmFormat(3, 44100, 16)), 213},
      {"24 bits", withFmt(PcmFormat(2, 44100, 24)), 213},
      {"rate 0", withFmt(PcmFormat(2, 0, 16)), 213},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteScratch("bad.wav", c.file);
    int code = -2;
    auto d = OpenLoose("bad.wav", &code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(d->GetFormat(), nullptr);
    // Comes after the code check because it uses that variable as its buffer. A decoder that
    // failed to open must give no bytes.
    EXPECT_EQ(d->Read(&code, 4), 0u);
  }
  WaveDecoder w;
  // A missing file has its own code, 200; an empty one gives 201.
  EXPECT_EQ(w.Open(Path("nowhere.wav")), 200);
}

// The extension may come with its dot, as in ".avi". Ogg gives the archive decoder, not
// OggFileDecoder, and an unknown or empty extension gives null, which callers have to check.
TEST(Decoders, ChosenByExtensionInAnyCase) {
  EXPECT_NE(dynamic_cast<WaveDecoder*>(MakeDecoderForExtension("WAV").get()), nullptr);
  EXPECT_NE(dynamic_cast<OggArchiveDecoder*>(MakeDecoderForExtension("Ogg").get()), nullptr);
  EXPECT_NE(dynamic_cast<AviAudioDecoder*>(MakeDecoderForExtension(".avi").get()), nullptr);
  EXPECT_EQ(MakeDecoderForExtension("mp3"), nullptr);
  EXPECT_EQ(MakeDecoderForExtension(""), nullptr);
}

// ---- From packs ------------------------------------------------------------

TEST(PackedSounds, WaveAndOggPlayFromTheirFoldersPack) {
  if (!HaveTool("sox") || !HaveTool("oggenc") || !HaveTool("oggdec")) GTEST_SKIP() << "sox/vorbis-tools missing";
  ASSERT_TRUE(RunTool("sox -n -r 22050 -c 2 -b 16 p.wav synth 2.2 sine 500 vol 0.7 && oggenc -Q -q 2 -o p.ogg p.wav "
                  "&& oggdec -Q -R -o p.raw p.ogg"));
  std::vector<PackInput> files;
  // Streamed entries are stored as they are (a compressed entry cannot be
  // streamed).
  files.push_back({"voice.ogg", ReadScratch("p.ogg"), false});
  files.push_back({"beep.wav", MakeWav(1, 11025, 8, std::vector<uint8_t>(11025, 0x90)), false});
  std::vector<uint8_t> pack;
  std::string error;
  ASSERT_TRUE(BuildPack("Voice.dat", files, pack, &error)) << error;
  WriteScratch("Voice.dat", pack);
  OggArchiveDecoder ogg;  // packs only, as the game reads its assets
  ASSERT_EQ(ogg.Open(Path("Voice/voice.ogg")), 0);
  std::vector<uint8_t> expected = ReadScratch("p.raw");
  EXPECT_EQ(ogg.GetTotalBytes(), static_cast<int64_t>(expected.size()));
  EXPECT_TRUE(DecodeAll(ogg) == expected);
  // Byte 120000 is frame 30000 of 48510. Seeking inside a pack entry must count from the entry's
  // start, not from the start of the pack.
  ASSERT_EQ(ogg.Seek(4 * 30000), 0);
  std::vector<uint8_t> tail = DecodeAll(ogg);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), expected.begin() + 4 * 30000, expected.end()));
  WaveDecoder wav;
  // Neither the backslash nor the capitals match the stored name beep.wav, and the entry must
  // still be found.
  ASSERT_EQ(wav.Open(Path("Voice\\BEEP.wav")), 0);
  EXPECT_EQ(wav.GetLengthMs(), 1000u);
  EXPECT_EQ(DecodeAll(wav), std::vector<uint8_t>(11025, 0x90));
  // Loose files are not assets: without the pack entry nothing opens.
  WaveDecoder loose;
  // p.wav is really on disk, left by the sox command, so the 200 shows that a decoder without
  // SetTryLooseFirst does not look there.
  EXPECT_EQ(loose.Open(Path("p.wav")), 200);
}

}  // namespace
