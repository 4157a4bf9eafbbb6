/*
 * Supplies decor tests with a box whose visibility, dirty bounds and hits follow its transform,
 * and with test data built on the spot. FreshDir yields an empty folder, MakePack writes and packs
 * files below a folder, and PngBytes and PsxBytes build file contents as byte vectors of the kind
 * MakePack accepts. TakeBoxes empties the shared message-box record as it reads it, so each call
 * reports only what came since the last.
 */
#include "decor/decor_support.h"

#include <cmath>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/PackWriter.h"
#include "core/Path.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"

namespace decortest {

bool BoxDecor::HasVisibleContent(const Transform2D& t) {
  Transform2D lo;
  Transform2D t2 = t;
  t2.Compose(*GetLocalTransformWithOrigin(&lo));
  return IsEffectivelyVisible() && t2.IsDrawable();
}

void BoxDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  // The transform passed in only decides whether anything is added; the rectangle itself is mapped
  // by the local transform alone.
  if (!HasVisibleContent(t)) return;
  Transform2D lo;
  GetLocalTransformWithOrigin(&lo);
  RectI r(0, 0, w_, h_);
  lo.MapRect(r);
  AddPendingBounds(r);
}

bool BoxDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  // force overrides the hit mode but not visibility: a hidden box is never hit.
  if (!force && GetHitMode() == kHitNone) return false;
  if (!IsEffectivelyVisible()) return false;
  Transform2D lo;
  Transform2D t2 = t;
  t2.Compose(*GetLocalTransformWithOrigin(&lo));
  // Translation only in these tests.
  const double lx = std::floor(x - t2.TranslateX()), ly = std::floor(y - t2.TranslateY());
  return lx >= 0 && ly >= 0 && lx < w_ && ly < h_;
}

std::string FreshDir(const std::string& name) {
  const char* base = std::getenv("SORVANE_TEST_TMP");
  // An unset or empty variable falls back to /tmp. The process id keeps test processes running
  // side by side out of each other's folders.
  std::string dir = std::string(base && *base ? base : "/tmp") + "/decor/" + name + "-" + std::to_string(getpid());
  const std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  // Callers see a failure only as an empty path.
  if (std::system(cmd.c_str()) != 0) return "";
  return dir;
}

bool MakePack(const std::string& dir, const std::string& folder,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  const std::string sub = dir + "/" + folder;
  if (std::system(("mkdir -p '" + sub + "'").c_str()) != 0) return false;
  for (const auto& [name, data] : files) {
    std::ofstream out(sub + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) return false;
  }
  std::string error;
  // The pack lands beside the folder, not in it: "d" and "img" give d/img.dat. The error text is
  // dropped and only success is returned.
  return PackFolder(Path(sub), Path(sub + ".dat"), true, error);
}

std::vector<uint8_t> PngBytes(int32_t w, int32_t h, uint32_t argb, bool alpha) {
  PixelBuffer b;
  // EXPECT records a failure and goes on, so the caller still gets a vector, possibly an empty
  // one.
  EXPECT_EQ(b.CreateFilled(w, h, argb), 0);
  b.SetHasAlpha(alpha);
  std::vector<uint8_t> png;
  EXPECT_EQ(EncodePng(&b, png), 0);
  return png;
}

namespace {
struct Out {
  std::vector<uint8_t> v;
  void u8(uint32_t x) { v.push_back(static_cast<uint8_t>(x)); }
  void u32(uint32_t x) {
    // Lowest byte first whatever the host's order: 100 becomes 64 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) u8(x >> (8 * i));
  }
  void str(const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
    // The terminating zero marks the end of the string, as no length is written.
    u8(0);
  }
  void f64(double d) {
    uint64_t x;
    // Copies the bits without converting the value; the low half then goes first, in line with
    // u32.
    std::memcpy(&x, &d, 8);
    u32(static_cast<uint32_t>(x));
    u32(static_cast<uint32_t>(x >> 32));
  }
};
}  // namespace

std::vector<uint8_t> PsxBytes(const std::vector<PsxLayer>& layers, uint32_t width, uint32_t height) {
  Out o;
  for (char c : std::string("PSXImage")) o.u8(static_cast<uint8_t>(c));
  o.u32(100);
  o.u32(width);
  o.u32(height);
  o.u32(static_cast<uint32_t>(layers.size()));
  for (const PsxLayer& l : layers) {
    o.u32(l.kind);
    o.str(l.name);
    o.u32(static_cast<uint32_t>(l.rect.left));
    o.u32(static_cast<uint32_t>(l.rect.top));
    o.u32(static_cast<uint32_t>(l.rect.right));
    o.u32(static_cast<uint32_t>(l.rect.bottom));
    o.f64(0.0);
    o.u8(l.visible ? 1 : 0);
    o.u8(l.opacity);
    o.u32(l.blend);
    // Group records end here; only kind 1 carries a size, an alpha flag and pixels. A layer 2 wide
    // and 3 high adds 4 + 4 + 1 + 6 * 4 = 33 bytes.
    if (l.kind != 1) continue;
    const uint32_t w = static_cast<uint32_t>(l.rect.Width()), h = static_cast<uint32_t>(l.rect.Height());
    o.u32(w);
    o.u32(h);
    o.u8(l.alpha ? 1 : 0);
    for (uint32_t i = 0; i < w * h; ++i) o.u32(l.argb);
  }
  return o.v;
}

std::vector<std::string> TakeBoxes() {
  // Copied before the clear, which would otherwise empty the record first.
  std::vector<std::string> boxes = platform::RecordedBoxes();
  platform::ClearRecordedBoxes();
  return boxes;
}

std::string BoxCode(int source, int line) { return FormatErrorCode(source, line, 0); }

}  // namespace decortest
