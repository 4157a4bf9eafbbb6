/*
 * Builds the surroundings the decor tests run in and the checks they make on what is drawn.
 * Scratch picks a folder, makes it the base directory and clears the shared caches and recorded
 * boxes; the pack and loose-file writers then put files below that folder, so it has to run first.
 * The picture makers return encoded bytes to be handed to WritePack. RedrawPair advances a decor
 * tree, repaints just its changed areas and compares the result with a full draw.
 */
#include "decors/motion_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/Pack.h"
#include "decor/DecorScreenFrame.h"
#include "decor/decor_support.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelHash.h"
#include "graphics/ImageFormats.h"
#include "platform/FileSystem.h"

namespace motiontest {

namespace {
// Set by Scratch and read by both writers. While it is still empty, their paths would start at the
// file system's root.
std::string g_native;
}

// The process id in the folder name keeps test processes running side by side apart. The same name
// used again in one process empties the folder. The name lands inside single quotes in a shell
// command, so it must not contain one.
std::string Scratch(const std::string& name) {
  const char* tmp = std::getenv("SORVANE_TEST_TMP");
  g_native = std::string(tmp && *tmp ? tmp : "/tmp") + "/decors_" + name + "_" + std::to_string(::getpid());
  const std::string cmd = "rm -rf '" + g_native + "' && mkdir -p '" + g_native + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  const std::string root = platform::EnginePathFromNative(g_native) + "\\";
  SetBaseDirectory(root);
  ClearPackIndex();
  GetImageCache().Clear();
  ResetErrorFlagsForTesting();
  platform::ClearRecordedBoxes();
  platform::ClearBoxAnswers();
  return root;
}

std::string ScratchNative() { return g_native; }

uint32_t Gradient(int32_t x, int32_t y) {
  // Each channel wraps at 256: at x = 40 red is 280 & 0xFF = 24.
  return 0xFF000000u | (static_cast<uint32_t>(x * 7 & 0xFF) << 16) | (static_cast<uint32_t>(y * 5 & 0xFF) << 8) |
         static_cast<uint32_t>((x + y) * 3 & 0xFF);
}

// The fixture pictures of "General/Effect/".
void WriteEffectPictures() {
  WritePack("General/Effect",
            {{"Snow.bmp", Bmp(8, 8, [](int32_t x, int32_t y) { return 0xFF000000u | (x * 32u << 16) | (y * 32u << 8) | 0x80u; })},
             {"Bubble.bmp", Bmp(128, 16, [](int32_t x, int32_t y) { return 0xFF000000u | ((x / 16) * 30u << 16) | (y * 8u); })},
             {"Light_Blue.bmp", Bmp(16, 16, [](int32_t x, int32_t y) { return 0xFF000000u | (x * 8u << 8) | (y * 16u); })},
             {"地面.bmp", Bmp(64, 64, [](int32_t x, int32_t y) { return Gradient(x * 3, y); })},
             {"雲海.bmp", Bmp(64, 64, [](int32_t x, int32_t y) { return Gradient(y, x * 2); })},
             {"星空.bmp", Bmp(64, 64, [](int32_t x, int32_t y) { return Gradient(x ^ y, y); })},
             // Frame f of the strip is the grey (f + 1) x 8.
             {"Noise.bmp", Bmp(1024, 64, [](int32_t x, int32_t) { return 0xFF000000u | ((x / 64 + 1) * 8u * 0x010101u); })},
             {"Leaf.bmp", Bmp(128, 64, [](int32_t x, int32_t y) { return (x / 64 + y / 32) % 2 ? 0xFFFFFFFFu : 0xFF80FF80u; })}});
}


void WritePack(const std::string& folder, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  std::vector<PackInput> inputs;
  for (const auto& [name, data] : files) inputs.push_back(PackInput{name, data, true});
  const size_t slash = folder.find_last_of('/');
  // The pack is built under its bare name while the file goes into the subfolder: "General/Effect"
  // gives "Effect.dat" here and General/Effect.dat on disk.
  const std::string leaf = slash == std::string::npos ? folder : folder.substr(slash + 1);
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(BuildPack(leaf + ".dat", inputs, out, &error)) << error;
  const std::string native = g_native + "/" + folder + ".dat";
  const std::string dir = native.substr(0, native.find_last_of('/'));
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::ofstream f(native, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  ASSERT_TRUE(static_cast<bool>(f));
  f.close();
  // Drops what was indexed before this write, so that later lookups take the new pack into
  // account.
  ClearPackIndex();
}

void WriteLoose(const std::string& relative, const std::string& bytes) {
  const std::string native = g_native + "/" + relative;
  const std::string dir = native.substr(0, native.find_last_of('/'));
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  std::ofstream f(native, std::ios::binary | std::ios::trunc);
  f << bytes;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> Bmp(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& colour) {
  // BMP rows are padded to a multiple of 4 bytes: w = 2 needs 6 bytes and takes (6 + 3) & ~3 = 8.
  const uint32_t row = static_cast<uint32_t>((w * 3 + 3) & ~3);
  std::vector<uint8_t> v;
  auto u16 = [&](uint32_t x) { v.push_back(static_cast<uint8_t>(x)), v.push_back(static_cast<uint8_t>(x >> 8)); };
  auto u32 = [&](uint32_t x) { u16(x), u16(x >> 16); };
  v.push_back('B'), v.push_back('M');
  // The pixels start at 54, after the 14-byte file header and the 40-byte info header.
  u32(54 + row * static_cast<uint32_t>(h)), u32(0), u32(54);
  u32(40), u32(static_cast<uint32_t>(w)), u32(static_cast<uint32_t>(h)), u16(1), u16(24), u32(0),
      u32(row * static_cast<uint32_t>(h)), u32(2835), u32(2835), u32(0), u32(0);
  // A positive height in the header means the bottom row is stored first.
  for (int32_t y = h - 1; y >= 0; --y) {
    size_t start = v.size();
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      // The bytes go out as blue, green, red.
      v.push_back(static_cast<uint8_t>(c));
      v.push_back(static_cast<uint8_t>(c >> 8));
      v.push_back(static_cast<uint8_t>(c >> 16));
    }
    v.resize(start + row, 0);
  }
  return v;
}

std::vector<uint8_t> Png(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& colour) {
  PixelBuffer b;
  EXPECT_EQ(b.CreateFilled(w, h, 0), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.Row(y)[x] = colour(x, y);
  // Set before encoding, as the encoder is given the buffer with this flag.
  b.SetHasAlpha(true);
  std::vector<uint8_t> png;
  EXPECT_EQ(EncodePng(&b, png), 0);
  return png;
}

std::vector<std::string> TakeBoxes() {
  std::vector<std::string> boxes = platform::RecordedBoxes();
  platform::ClearRecordedBoxes();
  return boxes;
}

std::string Code(int source, int line, uint32_t code) { return FormatErrorCode(source, line, code); }

bool HasCode(const std::string& box, int source, int line) {
  char key[64];
  std::snprintf(key, sizeof key, "KX05-1.0-%d-%d ", source, line);
  return box.find(key) != std::string::npos;
}

// Boxes from before the call are discarded. Only CException_Internal counts as the fatal report;
// another exception type passes through to the caller.
std::vector<std::string> FatalBoxes(const std::function<void()>& fn) {
  platform::ClearRecordedBoxes();
  try {
    fn();
  } catch (const CException_Internal&) {
    return TakeBoxes();
  }
  // A normal return from fn fails the test but still hands back the boxes.
  ADD_FAILURE() << "no fatal report";
  return TakeBoxes();
}

uint64_t PixelHash(const PixelBuffer& b) { return HashPixels(b); }

void Tick(Decor& root, int32_t ms) {
  // Update comes first so that positions it changes are in the transforms passed down.
  root.Update(ms);
  root.PropagateTransform(Transform2D());
}

namespace {
Transform2D ContentOf(Decor& d, const Transform2D& t) {
  Transform2D out = t;
  Transform2D lo;
  out.Compose(*d.GetLocalTransformWithOrigin(&lo));
  return out;
}
}  // namespace

bool FillDecor::HasVisibleContent(const Transform2D& t) { return IsEffectivelyVisible() && ContentOf(*this, t).IsDrawable(); }

// The rectangle is mapped by the local transform alone; t only decides whether anything is
// visible.
void FillDecor::ComputeDirtyBounds(const Transform2D& t, const RectI* clip) {
  (void)clip;
  if (!HasVisibleContent(t)) return;
  Transform2D lo;
  RectI r(0, 0, w_, h_);
  GetLocalTransformWithOrigin(&lo)->MapRect(r);
  AddPendingBounds(r);
}

void FillDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  RectI r(0, 0, w_, h_);
  ContentOf(*this, t).MapRect(r);  // translations only in these tests
  if (clip != nullptr && !IntersectRect(r, r, *clip)) return;
  // Keeps the loops inside the buffer, since they write through Row directly. Pixels are
  // overwritten, not blended.
  if (!IntersectRect(r, r, target.Bounds())) return;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) target.Row(y)[x] = colour_;
}

RedrawPair::RedrawPair(int32_t w, int32_t h) : w_(w), h_(h) {
  grid_.Init(8, 8, w, h);
  // The same opaque black is given to FullDrawDifference as background; otherwise areas no decor
  // covers would differ.
  partial_.CreateFilled(w, h, 0xFF000000u);
}

// The partial buffer is kept from frame to frame, so a change whose area was not reported leaves
// old pixels behind and shows up as a difference. On a match `where` is left untouched.
bool RedrawPair::Frame(Decor& root, int32_t ms, std::string* where) {
  // The frame passes the transforms down itself.
  root.Update(ms);
  std::vector<RectI> painted;
  RenderDirtyFrame(root, grid_, partial_, &painted);
  painted_ = 0;
  // Sums this frame's rectangles; where two overlap, the shared pixels count twice.
  for (const RectI& r : painted) painted_ += r.Width() * r.Height();
  const std::string d = decortest::FullDrawDifference(root, partial_, 0xFF000000u);
  if (d.empty()) return true;
  if (where != nullptr) *where = d;
  return false;
}

}  // namespace motiontest
