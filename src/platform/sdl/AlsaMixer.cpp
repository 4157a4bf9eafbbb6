// The system mixer on Linux: ALSA's simple mixer of the default device
// ("Master" for the speakers, "PCM" for wave-out), loaded at run time so
// that a machine without ALSA simply has no mixer.
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <memory>
#include <string>

#include "platform/AudioSystemMixer.h"
#include "platform/sdl/SdlAudio.h"

namespace platform {
namespace {

// Function pointers into libasound, typed with decltype from the ALSA header so that each call is
// checked against the real signature although nothing is linked.
struct Alsa {
  void* lib = nullptr;
  decltype(&snd_mixer_open) open = nullptr;
  decltype(&snd_mixer_attach) attach = nullptr;
  decltype(&snd_mixer_selem_register) selemRegister = nullptr;
  decltype(&snd_mixer_load) load = nullptr;
  decltype(&snd_mixer_close) close = nullptr;
  decltype(&snd_mixer_handle_events) handleEvents = nullptr;
  decltype(&snd_mixer_first_elem) firstElem = nullptr;
  decltype(&snd_mixer_elem_next) nextElem = nullptr;
  decltype(&snd_mixer_selem_get_name) name = nullptr;
  decltype(&snd_mixer_selem_has_playback_volume) hasVolume = nullptr;
  decltype(&snd_mixer_selem_get_playback_volume_range) volumeRange = nullptr;
  decltype(&snd_mixer_selem_get_playback_volume) volume = nullptr;
  decltype(&snd_mixer_selem_has_playback_switch) hasSwitch = nullptr;
  decltype(&snd_mixer_selem_get_playback_switch) getSwitch = nullptr;

  // True only when the library and every symbol below were found, so users of a loaded table call
  // its pointers without testing them.
  bool Load() {
    lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    bool ok = true;
    auto get = [&](auto& fn, const char* symbol) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, symbol));
      // One missing symbol makes the whole load fail, whatever the later lookups give.
      ok = ok && fn != nullptr;
    };
    get(open, "snd_mixer_open");
    get(attach, "snd_mixer_attach");
    get(selemRegister, "snd_mixer_selem_register");
    get(load, "snd_mixer_load");
    get(close, "snd_mixer_close");
    get(handleEvents, "snd_mixer_handle_events");
    get(firstElem, "snd_mixer_first_elem");
    get(nextElem, "snd_mixer_elem_next");
    get(name, "snd_mixer_selem_get_name");
    get(hasVolume, "snd_mixer_selem_has_playback_volume");
    get(volumeRange, "snd_mixer_selem_get_playback_volume_range");
    get(volume, "snd_mixer_selem_get_playback_volume");
    get(hasSwitch, "snd_mixer_selem_has_playback_switch");
    get(getSwitch, "snd_mixer_selem_get_playback_switch");
    return ok;
  }
};

const Alsa* LoadedAlsa() {
  // The static is set on the first call only. A failure is kept too: later calls return null
  // without trying the library again.
  static Alsa* alsa = [] {
    auto* a = new Alsa;
    if (!a->Load()) {
      delete a;
      return static_cast<Alsa*>(nullptr);
    }
    return a;
  }();
  return alsa;
}

// Silences ALSA's own error printing (a machine without a card is normal).
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

class AlsaMixer : public SystemMixer {
 public:
  // Takes over the open mixer handle, which the destructor closes. The table must outlive this
  // object; LoadedAlsa never frees one that loaded.
  AlsaMixer(const Alsa* alsa, snd_mixer_t* mixer) : alsa_(alsa), mixer_(mixer) {}
  ~AlsaMixer() override { alsa_->close(mixer_); }

  std::string Name() const override { return "ALSA default"; }

  bool FindControl(MixerLine line, MixerControl control, MixerControlInfo* info) override {
    snd_mixer_elem_t* e = Element(line);
    if (e == nullptr) return false;
    // Sixteen ids are set aside for each line: the volume has remainder 0 and the mute switch 1. A
    // line of value 2 gets 32 and 33, and ReadControl divides by 16 to find the line again.
    uint32_t id = static_cast<uint32_t>(line) * 16;
    if (control == MixerControl::Volume) {
      if (!alsa_->hasVolume(e)) return false;
      long lo = 0, hi = 0;
      if (alsa_->volumeRange(e, &lo, &hi) != 0 || hi < lo) return false;
      // Callers see a range that starts at 0. With a raw range of -10 to 50 the maximum told is
      // 60, and a raw volume of 20 is read as 30. ReadControl needs this offset, so the volume
      // must be looked up here before it is read.
      offset_[static_cast<int>(line)] = lo;
      info->id = id;
      info->minimum = 0;
      info->maximum = static_cast<uint32_t>(hi - lo);
    } else {
      if (!alsa_->hasSwitch(e)) return false;
      info->id = id + 1;
      info->minimum = 0;
      info->maximum = 1;
    }
    return true;
  }

  bool ReadControl(uint32_t id, uint32_t* value) override {
    auto line = static_cast<MixerLine>(id / 16);
    snd_mixer_elem_t* e = Element(line);
    if (e == nullptr) return false;
    // ALSA hands out values it has cached; handling the waiting events first brings in changes
    // made by other programs.
    alsa_->handleEvents(mixer_);
    if (id % 16 == 0) {
      long v = 0;
      // The front left channel stands for the whole line; a balance between channels is not seen.
      if (alsa_->volume(e, SND_MIXER_SCHN_FRONT_LEFT, &v) != 0) return false;
      v -= offset_[static_cast<int>(line)];
      *value = v < 0 ? 0 : static_cast<uint32_t>(v);
      return true;
    }
    int on = 1;
    if (alsa_->getSwitch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) != 0) return false;
    *value = on ? 0 : 1;  // the switch is "on" when the line is heard
    return true;
  }

 private:
  // Walks the elements on each call and returns the first with the exact name, or null. Every line
  // other than WaveOut is looked up as "Master".
  snd_mixer_elem_t* Element(MixerLine line) {
    const char* want = line == MixerLine::WaveOut ? "PCM" : "Master";
    for (snd_mixer_elem_t* e = alsa_->firstElem(mixer_); e != nullptr; e = alsa_->nextElem(e)) {
      const char* n = alsa_->name(e);
      if (n != nullptr && std::string(n) == want) return e;
    }
    return nullptr;
  }

  const Alsa* alsa_;
  snd_mixer_t* mixer_;
  long offset_[3] = {0, 0, 0};
};

}  // namespace

std::unique_ptr<SystemMixer> OpenAlsaMixer() {
  const Alsa* alsa = LoadedAlsa();
  if (alsa == nullptr) return nullptr;
  // Looked up apart from Load, so a library without this function still gives a mixer. The handler
  // is set before the open, the first call likely to print errors.
  auto setHandler = reinterpret_cast<int (*)(snd_lib_error_handler_t)>(dlsym(alsa->lib, "snd_lib_error_set_handler"));
  if (setHandler != nullptr) setHandler(&QuietAlsaErrors);
  snd_mixer_t* m = nullptr;
  if (alsa->open(&m, 0) != 0 || m == nullptr) return nullptr;
  // The order matters: the simple element class must be registered before the load, which creates
  // the elements that Element searches. On failure no AlsaMixer owns the handle yet, so it is
  // closed here.
  if (alsa->attach(m, "default") != 0 || alsa->selemRegister(m, nullptr, nullptr) != 0 || alsa->load(m) != 0) {
    alsa->close(m);
    return nullptr;
  }
  return std::make_unique<AlsaMixer>(alsa, m);
}

}  // namespace platform
