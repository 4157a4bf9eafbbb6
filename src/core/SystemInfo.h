#pragma once
// What the program knows about the machine: the processor's vendor, family,
// model, stepping and its FPU / MMX / SSE / SSE2 / 3DNow! support, a raw
// time-stamp reading, the system's version, and the DirectX version probe
// (which, with no DirectX files on this system, answers "none").

#include <cstdint>
#include <functional>
#include <string>

// Shared initialisation counter for the device objects.
int32_t ComInitialize();
void ComUninitialize();
int32_t ComInitializeCount();

// --- Processor ---
// A CPUID provider: false when the processor has no CPUID instruction.
struct CpuidSource {
  std::function<bool(uint32_t leaf, uint32_t regs[4])> cpuid;
  std::function<bool()> osSupportsSimd;
};
// Tests replace the processor; the detection runs again on next use.
void SetCpuidSourceForTesting(CpuidSource source);
void ResetCpuidSource();

bool CpuHasCpuid();
bool OsSupportsSimd();
uint32_t ReadTimeStamp();
void DetectCpu();
bool CpuHasFpu();
bool CpuHasMmx();
bool CpuHasSse();
bool CpuHasSse2();
bool CpuHas3DNow();
bool CpuHas3DNowExt();
std::string GetCpuVendorId();
std::string GetCpuVendorName();
void GetCpuFamilyModelStepping(uint32_t& family, uint32_t& model, uint32_t& stepping);

// --- System version ---
// The classic codes describe only the older systems: here the answer is 1
// (a platform those codes do not know).
int32_t GetWindowsVersion();
// "Linux 6.1.0-13-amd64" (from uname); "Unknown" when it cannot be read.
std::string GetWindowsVersionName();
// major.minor.build from the kernel release; platform 0; servicePack the
// kernel's version text.
void GetWindowsVersionInfo(uint32_t& major, uint32_t& minor, uint32_t& build, uint32_t& platform,
                           std::string& servicePack);

// --- Memory ---
// Physical memory in bytes (total and available).
void GetMemoryStatus(uint64_t& total, uint64_t& available);

// --- DirectX probe ---
constexpr int32_t kHresultOk = 0;
constexpr int32_t kHresultInvalidArg = static_cast<int32_t>(0x80070057u);
constexpr int32_t kHresultOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kHresultFail = static_cast<int32_t>(0x80004005u);

// Answers the fixed file version {ms, ls} of a system library by file name,
// or false when the file is absent or has no version.
using FileVersionProvider = std::function<bool(const std::string& file, uint32_t& ms, uint32_t& ls)>;
// The default provider knows no files (this system has no DirectX).
void SetFileVersionProvider(FileVersionProvider provider);
int32_t GetFileVersion(const char* file, uint32_t* ms, uint32_t* ls);
int32_t CompareVersions(uint32_t lsA, uint32_t msA, uint32_t lsB, uint32_t msB);
int32_t ProbeDirectXFiles(uint32_t* major, uint32_t* minor, char* letter);
void DetectDirectX();
int32_t GetDirectXVersion();
std::string GetDirectXVersionText();
void ResetDirectXForTesting();
