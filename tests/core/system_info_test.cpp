/*
 * Checks the processor, memory, DirectX and COM queries, partly against made-up answers and partly
 * against the machine the tests run on. A FakeCpu holds CPUID leaves and hands a copy of them to
 * the queries as their source; the DirectX test does the same with a table of file versions. Tests
 * that replace a source put the default back at the end, so that later tests do not see the fake.
 * A changed FakeCpu has no effect until it is installed again.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

#include "core/SystemInfo.h"

namespace {
// A processor answering fixed CPUID leaves.
struct FakeCpu {
  bool hasCpuid = true;
  bool osSimd = true;
  std::map<uint32_t, std::array<uint32_t, 4>> leaves;
  // CPUID spreads the twelve vendor letters over EBX, EDX and ECX in that order, while the array
  // runs EAX, EBX, ECX, EDX, hence slots 1, 3, 2: "GenuineIntel" is stored as "Genu", "ineI",
  // "ntel". The id needs at least twelve characters. Slot 0 gives 1 as the highest basic leaf.
  void Vendor(const char* id) {
    std::array<uint32_t, 4> r{};
    std::memcpy(&r[1], id, 4);
    std::memcpy(&r[3], id + 4, 4);
    std::memcpy(&r[2], id + 8, 4);
    r[0] = 1;
    leaves[0] = r;
  }
  void Install() {
    // The lambdas own this copy, so they stay valid after the FakeCpu goes out of scope.
    FakeCpu copy = *this;
    SetCpuidSourceForTesting(CpuidSource{
        [copy](uint32_t leaf, uint32_t regs[4]) {
          if (!copy.hasCpuid) return false;
          auto it = copy.leaves.find(leaf);
          // A leaf that was not filled in answers zeros and still succeeds, so its feature bits
          // read as absent.
          for (int i = 0; i < 4; ++i) regs[i] = it == copy.leaves.end() ? 0 : it->second[i];
          return true;
        },
        [copy] { return copy.osSimd; }});
  }
};
constexpr uint32_t kFpu = 1u, kTsc = 1u << 4, kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;
}  // namespace

TEST(SystemInfo, ProcessorFeaturesFromCpuid) {
  FakeCpu cpu;
  cpu.Vendor("GenuineIntel");
  cpu.leaves[1] = {0x00000F29u, 0, 0, kFpu | kMmx | kSse | kSse2 | kTsc};  // family 15, model 2, stepping 9
  cpu.Install();
  EXPECT_EQ(GetCpuVendorName(), "Intel");
  EXPECT_TRUE(CpuHasFpu());
  EXPECT_TRUE(CpuHasMmx());
  EXPECT_TRUE(CpuHasSse());
  EXPECT_TRUE(CpuHasSse2());
  EXPECT_FALSE(CpuHas3DNow());  // only asked of AMD processors
  uint32_t f, m, s;
  GetCpuFamilyModelStepping(f, m, s);
  EXPECT_EQ(f, 15u);
  EXPECT_EQ(m, 2u);
  EXPECT_EQ(s, 9u);

  // The system refuses SSE: both SSE flags read false.
  cpu.osSimd = false;
  cpu.Install();
  EXPECT_TRUE(CpuHasMmx());
  EXPECT_FALSE(CpuHasSse());
  EXPECT_FALSE(CpuHasSse2());

  // AMD: the extended leaf gives 3DNow!.
  FakeCpu amd;
  amd.Vendor("AuthenticAMD");
  amd.leaves[1] = {0x00000600u, 0, 0, kMmx};
  amd.leaves[0x80000001u] = {0, 0, 0, (1u << 31) | (1u << 30)};
  amd.Install();
  EXPECT_EQ(GetCpuVendorName(), "AMD");
  EXPECT_TRUE(CpuHas3DNow());
  EXPECT_TRUE(CpuHas3DNowExt());

  // An unknown vendor is its own name; no CPUID means nothing at all.
  FakeCpu odd;
  odd.Vendor("SorvaneChips");
  odd.Install();
  EXPECT_EQ(GetCpuVendorName(), "SorvaneChips");
  FakeCpu none;
  none.hasCpuid = false;
  none.Install();
  EXPECT_FALSE(CpuHasCpuid());
  EXPECT_FALSE(CpuHasMmx());
  EXPECT_FALSE(CpuHasSse());
  EXPECT_EQ(GetCpuVendorId(), "");
  EXPECT_EQ(ReadTimeStamp(), 0u);
  ResetCpuidSource();
}

TEST(SystemInfo, RealMachineAndSystem) {
  ResetCpuidSource();
#if defined(__x86_64__)
  EXPECT_TRUE(CpuHasCpuid());
  EXPECT_TRUE(CpuHasSse2());  // every x86-64 processor has it
  EXPECT_EQ(GetCpuVendorId().size(), 12u);
#endif
  EXPECT_EQ(GetWindowsVersion(), 1);
  // A search from position 0 backwards can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(GetWindowsVersionName().rfind("Linux ", 0), 0u);
  uint64_t total = 0, avail = 0;
  GetMemoryStatus(total, avail);
  EXPECT_GT(total, 0u);
  EXPECT_LE(avail, total);
}

TEST(SystemInfo, DirectXProbe) {
  // This system: no DirectX files at all.
  SetFileVersionProvider(nullptr);
  ResetDirectXForTesting();
  EXPECT_EQ(GetDirectXVersion(), 0);
  EXPECT_EQ(GetDirectXVersionText(), "No DirectX installed");
  uint32_t ms, ls;
  EXPECT_EQ(GetFileVersion(nullptr, &ms, &ls), kHresultInvalidArg);
  EXPECT_EQ(ProbeDirectXFiles(nullptr, nullptr, nullptr), kHresultFail);

  auto files = [](std::map<std::string, std::pair<uint32_t, uint32_t>> m) {
    SetFileVersionProvider([m](const std::string& f, uint32_t& ms2, uint32_t& ls2) {
      auto it = m.find(f);
      if (it == m.end()) return false;
      ms2 = it->second.first;
      ls2 = it->second.second;
      return true;
    });
    ResetDirectXForTesting();
  };
  files({{"ddraw.dll", {(4u << 16) | 7, 700}}, {"dinput.dll", {(4u << 16) | 7, 716}}});
  EXPECT_EQ(GetDirectXVersion(), 7 * 65536 + 1);
  EXPECT_EQ(GetDirectXVersionText(), "DirectX 7.0a");
  // The presence of d3d9.dll decides here, although ddraw.dll keeps its 7.0 number.
  files({{"ddraw.dll", {(4u << 16) | 7, 700}}, {"d3d9.dll", {(5u << 16) | 3, 1}}});
  EXPECT_EQ(GetDirectXVersion(), 9 * 65536);
  EXPECT_EQ(GetDirectXVersionText(), "DirectX 9.0 or later");
  files({{"ddraw.dll", {(5u << 16) | 1, (2258u << 16) | 400}}});  // major 5 row of 8.0
  EXPECT_EQ(GetDirectXVersion(), 8 * 65536);
  SetFileVersionProvider(nullptr);
  ResetDirectXForTesting();

  // Each pair is low word, then high word: 2 against 1 decides, whatever the low words 0 and 5
  // say.
  EXPECT_EQ(CompareVersions(0, 2, 5, 1), 1);
  EXPECT_EQ(CompareVersions(1, 1, 2, 1), -1);
  EXPECT_EQ(CompareVersions(3, 3, 3, 3), 0);
}

TEST(SystemInfo, SharedInitialisationCounts) {
  // The count is shared, so the checks are relative to its starting value.
  int32_t before = ComInitializeCount();
  EXPECT_EQ(ComInitialize(), 0);
  EXPECT_EQ(ComInitialize(), 0);
  ComUninitialize();
  EXPECT_EQ(ComInitializeCount(), before + 1);
  ComUninitialize();
  EXPECT_EQ(ComInitializeCount(), before);
  ComUninitialize();  // below zero: nothing
  EXPECT_GE(ComInitializeCount(), 0);
}
