/*
 * Reports on the machine: processor features, system version, memory and DirectX level, beside a
 * plain counter of shared start-ups. Processor and DirectX results are detected on first request,
 * kept in function-local records and answered from there afterwards. Both detections read through
 * replaceable sources: CPUID falls back to the platform layer, while file versions have no
 * fallback. Changing the CPUID source clears the processor record, but changing the version
 * provider does not clear the DirectX record; that takes ResetDirectXForTesting. Memory figures
 * and the system name are asked of the platform layer on each call.
 */
#include "core/SystemInfo.h"

#include <cstdio>
#include <cstring>

#include "platform/SystemServices.h"

// --- Shared initialisation ----------------------------------------------------

namespace {
int32_t g_comCount = 0;
}

int32_t ComInitialize() {
  // Nothing to start on this system: the first call always succeeds.
  ++g_comCount;
  // Nested calls get 0 as well; only the count shows how deep they are.
  return 0;
}

// A surplus call is ignored, so the count never drops below zero.
void ComUninitialize() {
  if (g_comCount == 0) return;
  --g_comCount;
}

int32_t ComInitializeCount() { return g_comCount; }

// --- Processor ------------------------------------------------------------------

namespace {
// The defaults are also the answer when CPUID is unavailable: empty names, no features, zero
// numbers.
struct CpuRecord {
  bool detected = false;
  std::string vendorId;
  std::string vendorName;
  bool fpu = false, mmx = false, sse = false, sse2 = false, now3d = false, now3dExt = false;
  uint32_t family = 0, model = 0, stepping = 0;
};
CpuRecord& Cpu() {
  static CpuRecord r;
  return r;
}
CpuidSource& Source() {
  static CpuidSource s;
  return s;
}
// The registers come in the order EAX, EBX, ECX, EDX, and a replacement source must fill them the
// same way, since the callers pick them by index.
bool RunCpuid(uint32_t leaf, uint32_t regs[4]) {
  if (Source().cpuid) return Source().cpuid(leaf, regs);
  return platform::Cpuid(leaf, regs);
}
}  // namespace

void SetCpuidSourceForTesting(CpuidSource source) {
  Source() = std::move(source);
  // Without this, results detected through the former source would go on being served.
  Cpu() = CpuRecord{};
}

void ResetCpuidSource() {
  Source() = CpuidSource{};
  Cpu() = CpuRecord{};
}

bool CpuHasCpuid() {
  uint32_t r[4];
  return RunCpuid(0, r);
}

bool OsSupportsSimd() {
  if (Source().osSupportsSimd) return Source().osSupportsSimd();
  return platform::OsSupportsSimd();
}

uint32_t ReadTimeStamp() {
  uint32_t r[4];
  // Bit 4 of EDX in leaf 1 announces the time stamp counter. Without it, or without CPUID, the
  // result is 0. The registers are looked at only after RunCpuid has succeeded.
  if (!RunCpuid(1, r) || (r[3] & (1u << 4)) == 0) return 0;
  return platform::ReadTimeStampCounter();
}

void DetectCpu() {
  CpuRecord& c = Cpu();
  if (c.detected) return;
  // Set before the work, so a failed detection is not tried again until the record is reset.
  c.detected = true;
  uint32_t r[4] = {0, 0, 0, 0};
  if (!RunCpuid(0, r)) return;
  char id[13];
  // The vendor text lies in EBX, EDX, ECX in that order, hence register indices 1, 3, 2: "Genu",
  // "ineI", "ntel".
  std::memcpy(id, &r[1], 4);
  std::memcpy(id + 4, &r[3], 4);
  std::memcpy(id + 8, &r[2], 4);
  id[12] = 0;
  c.vendorId.assign(id, 12);
  // An unlisted vendor keeps its raw 12-byte ID as its name.
  if (c.vendorId == "GenuineIntel")
    c.vendorName = "Intel";
  else if (c.vendorId == "AuthenticAMD")
    c.vendorName = "AMD";
  else if (c.vendorId == "CyrixInstead")
    c.vendorName = "Cyrix";
  else if (c.vendorId == "CentaurHauls")
    c.vendorName = "IDT";
  else if (c.vendorId == "RiseRiseRise")
    c.vendorName = "Rise";
  else
    c.vendorName = c.vendorId;
  uint32_t l1[4] = {0, 0, 0, 0};
  if (RunCpuid(1, l1)) {
    uint32_t edx = l1[3];
    c.fpu = (edx & 1u) != 0;
    c.mmx = (edx & (1u << 23)) != 0;
    // SSE needs the system's support as well as the processor's, so both flags stay false without
    // it. The system is asked only if the processor reports at least one of them.
    bool simd = ((edx & (1u << 25)) || (edx & (1u << 26))) && OsSupportsSimd();
    c.sse = (edx & (1u << 25)) != 0 && simd;
    c.sse2 = (edx & (1u << 26)) != 0 && simd;
    // Only the base fields of the signature are used, each 4 bits wide: 0x6F7 gives family 6,
    // model 15, stepping 7. The extended family and model bits are not added in.
    c.stepping = l1[0] & 0xF;
    c.model = (l1[0] >> 4) & 0xF;
    c.family = (l1[0] >> 8) & 0xF;
  }
  // The 3DNow! flags sit in an extended leaf that is queried for this vendor alone; for the others
  // both stay false.
  if (c.vendorName == "AMD") {
    uint32_t e[4] = {0, 0, 0, 0};
    if (RunCpuid(0x80000001u, e)) {
      c.now3d = (e[3] & (1u << 31)) != 0;
      c.now3dExt = (e[3] & (1u << 30)) != 0;
    }
  }
}

// Each getter runs the detection first, so callers may use them in any order; after the first time
// it returns at once.
bool CpuHasFpu() { DetectCpu(); return Cpu().fpu; }
bool CpuHasMmx() { DetectCpu(); return Cpu().mmx; }
bool CpuHasSse() { DetectCpu(); return Cpu().sse; }
bool CpuHasSse2() { DetectCpu(); return Cpu().sse2; }
bool CpuHas3DNow() { DetectCpu(); return Cpu().now3d; }
bool CpuHas3DNowExt() { DetectCpu(); return Cpu().now3dExt; }
std::string GetCpuVendorId() { DetectCpu(); return Cpu().vendorId; }
std::string GetCpuVendorName() { DetectCpu(); return Cpu().vendorName; }
void GetCpuFamilyModelStepping(uint32_t& family, uint32_t& model, uint32_t& stepping) {
  DetectCpu();
  family = Cpu().family;
  model = Cpu().model;
  stepping = Cpu().stepping;
}

// --- System version ------------------------------------------------------------------

int32_t GetWindowsVersion() { return 1; }

std::string GetWindowsVersionName() {
  platform::OsVersion v = platform::QueryOsVersion();
  if (v.sysname.empty()) return "Unknown";
  return v.sysname + " " + v.release;
}

// Maps the platform's version onto the Windows-style fields: the patch number serves as build, the
// system's version text as service pack, and platformId is fixed at 0.
void GetWindowsVersionInfo(uint32_t& major, uint32_t& minor, uint32_t& build, uint32_t& platformId,
                           std::string& servicePack) {
  platform::OsVersion v = platform::QueryOsVersion();
  major = static_cast<uint32_t>(v.major);
  minor = static_cast<uint32_t>(v.minor);
  build = static_cast<uint32_t>(v.patch);
  platformId = 0;
  servicePack = v.version;
}

void GetMemoryStatus(uint64_t& total, uint64_t& available) {
  platform::MemoryStatus m = platform::QueryMemoryStatus();
  total = m.totalPhysical;
  available = m.availablePhysical;
}

// --- DirectX probe -------------------------------------------------------------------

namespace {
FileVersionProvider& Versions() {
  static FileVersionProvider p;
  return p;
}
// The code -1 marks a state not yet probed; GetDirectXVersion detects first, so it does not return
// it.
struct DirectXState {
  bool detected = false;
  int32_t code = -1;
  std::string text;
};
DirectXState& DX() {
  static DirectXState s;
  return s;
}
// Packs two 16-bit parts as file versions do: Ver(4, 9) is 0x00040009. A full version a.b.c.d is
// thus ms = Ver(a, b) and ls = Ver(c, d).
constexpr uint32_t Ver(uint32_t a, uint32_t b) { return (a << 16) | b; }
}  // namespace

void SetFileVersionProvider(FileVersionProvider provider) { Versions() = std::move(provider); }

// With no provider set, each query fails, so the probe below finds no DirectX.
int32_t GetFileVersion(const char* file, uint32_t* ms, uint32_t* ls) {
  if (file == nullptr || ms == nullptr || ls == nullptr) return kHresultInvalidArg;
  if (!Versions() || !Versions()(file, *ms, *ls)) return kHresultFail;
  return kHresultOk;
}

int32_t CompareVersions(uint32_t lsA, uint32_t msA, uint32_t lsB, uint32_t msB) {
  if (msA != msB) return msA > msB ? 1 : -1;
  if (lsA != lsB) return lsA > lsB ? 1 : -1;
  return 0;
}

int32_t ProbeDirectXFiles(uint32_t* major, uint32_t* minor, char* letter) {
  if (major == nullptr || minor == nullptr || letter == nullptr) return kHresultFail;
  *major = 0;
  *minor = 0;
  *letter = ' ';
  // One release and the file version that proves it.
  struct Row {
    const char* file;
    uint32_t ms4, ls4;  // version needed (major 4)
    uint32_t ms5, ls5;  // version needed when the file's major is 5 (0: same as 4)
    uint32_t major, minor;
    char letter;
  };
  static const Row rows[] = {
      {"ddraw.dll", Ver(4, 2), Ver(0, 95), 0, 0, 1, 0, ' '},
      {"ddraw.dll", Ver(4, 3), Ver(0, 1096), 0, 0, 2, 0, ' '},
      {"ddraw.dll", Ver(4, 4), Ver(0, 68), 0, 0, 3, 0, ' '},
      {"d3drg8x.dll", Ver(4, 4), Ver(0, 70), 0, 0, 3, 0, 'a'},
      {"ddraw.dll", Ver(4, 5), Ver(0, 155), 0, 0, 5, 0, ' '},
      {"ddraw.dll", Ver(4, 6), Ver(0, 318), 0, 0, 6, 0, ' '},
      {"ddraw.dll", Ver(4, 6), Ver(0, 436), 0, 0, 6, 1, ' '},
      {"dplayx.dll", Ver(4, 6), Ver(3, 518), 0, 0, 6, 1, 'a'},
      {"ddraw.dll", Ver(4, 7), Ver(0, 700), 0, 0, 7, 0, ' '},
      {"dinput.dll", Ver(4, 7), Ver(0, 716), 0, 0, 7, 0, 'a'},
      {"ddraw.dll", Ver(4, 8), Ver(0, 400), Ver(5, 1), Ver(2258, 400), 8, 0, ' '},
      {"d3d8.dll", Ver(4, 8), Ver(1, 881), Ver(5, 1), Ver(2600, 881), 8, 1, ' '},
      {"d3d8.dll", Ver(4, 8), Ver(1, 901), Ver(5, 1), Ver(2600, 901), 8, 1, 'a'},
      {"mpg2splt.ax", Ver(6, 3), Ver(1, 885), 0, 0, 8, 1, 'b'},
      {"dpnet.dll", Ver(4, 9), Ver(0, 134), Ver(5, 2), Ver(3677, 134), 8, 2, ' '},
  };
  // Rows run from the oldest release to the newest without stopping at a match, so the last one
  // satisfied wins. A file that cannot be queried only skips its own row.
  for (const Row& row : rows) {
    uint32_t ms = 0, ls = 0;
    if (GetFileVersion(row.file, &ms, &ls) != kHresultOk) continue;
    uint32_t needMs = row.ms4, needLs = row.ls4;
    // Such files exist in a 4.x and a 5.x numbering, each with its own minimum; another major
    // skips the row. ddraw.dll 5.1.2600.0 passes the 4.x-only ddraw rows up to 7.0 because its
    // major is higher, then passes 8.0 against 5.1.2258.400.
    if (row.ms5 != 0) {
      uint32_t fileMajor = ms >> 16;
      if (fileMajor == 5) {
        needMs = row.ms5;
        needLs = row.ls5;
      } else if (fileMajor != 4) {
        continue;
      }
    }
    if (CompareVersions(ls, ms, needLs, needMs) >= 0) {
      *major = row.major;
      *minor = row.minor;
      *letter = row.letter;
    }
  }
  uint32_t ms = 0, ls = 0;
  // Here a successful query is enough: the version itself is not compared, and 9.0 overrides what
  // the table found.
  if (GetFileVersion("d3d9.dll", &ms, &ls) == kHresultOk) {
    *major = 9;
    *minor = 0;
    *letter = ' ';
  }
  return kHresultOk;
}

void DetectDirectX() {
  DirectXState& s = DX();
  if (s.detected) return;
  s.detected = true;
  uint32_t major = 0, minor = 0;
  char letter = ' ';
  ProbeDirectXFiles(&major, &minor, &letter);
  // One byte each for major, minor and letter, with 'a' as 1: 8.1b gives 0x080102. Codes therefore
  // compare in release order, and 0 means none found.
  s.code = static_cast<int32_t>(((major * 256) + minor) * 256);
  if (letter >= 'a' && letter <= 'z') s.code += letter - 96;
  if (major == 0) s.code = 0;
  char text[64];
  if (major == 0)
    std::snprintf(text, sizeof(text), "No DirectX installed");
  else if (major < 9)
    std::snprintf(text, sizeof(text), "DirectX %u.%u%c", major, minor, letter);
  else
    std::snprintf(text, sizeof(text), "DirectX 9.0 or later");
  s.text = text;
}

int32_t GetDirectXVersion() {
  DetectDirectX();
  return DX().code;
}

std::string GetDirectXVersionText() {
  DetectDirectX();
  return DX().text;
}

// Makes the next request probe again, which is needed after changing the version provider.
void ResetDirectXForTesting() { DX() = DirectXState{}; }
