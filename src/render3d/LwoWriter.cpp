/*
 * Builds LightWave object files in memory, as LWOB or LWO2, from a plain model description, and
 * supplies a fixed set of named models to write. MakeLwoModel turns a name from LwoModelNames into
 * layers, surfaces and pictures; WriteLwo then sends layers and surfaces through one Iff buffer,
 * which comes back as the file's bytes. The pictures stay in the model and are not part of those
 * bytes. Chunks are opened with an empty size and patched on closing, so inner chunks have to be
 * closed before the ones around them.
 */
#include "render3d/LwoWriter.h"

#include <cstring>

namespace {

// An append-only byte buffer that writes numbers with the high byte first. Open chunks are
// remembered as offsets rather than pointers, because the vector may move its storage as it grows.
class Iff {
 public:
  // Keeps only the low byte, which lets U2 and U4 pass shifted values without masking them.
  void U1(uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
  void U2(uint32_t v) {
    U1(v >> 8);
    U1(v);
  }
  void U4(uint32_t v) {
    U2(v >> 16);
    U2(v);
  }
  // Narrows to a 32-bit float first, then writes its bit pattern.
  void F4(double d) {
    const float f = static_cast<float>(d);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    U4(bits);
  }
  // Copies exactly four characters and no NUL, so the id must have at least four.
  void Id(const char* id) { out.insert(out.end(), id, id + 4); }
  void S0(const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    U1(0);
    // Pads the text plus its NUL to an even length: "Cube" takes 5 bytes and gets a sixth, and an
    // empty string becomes two zero bytes.
    if ((s.size() + 1) & 1) U1(0);
  }
  // Two bytes below 0xFF00, otherwise four with 0xFF in front: 70000 (0x11170) becomes FF01 1170.
  // The long form has room for 24 bits, so v must stay below 0x1000000.
  void VX(uint32_t v) {
    if (v < 0xFF00) {
      U2(v);
    } else {
      U2(0xFF00 | (v >> 16));
      U2(v & 0xFFFF);
    }
  }
  // Opens a chunk (U4 size) or sub-chunk (U2 size); Close fills the size
  // and pads an odd one.
  size_t Open(const char* id, bool sub) {
    Id(id);
    // The offset of the size field, which the caller hands back to Close together with the same
    // sub value.
    const size_t at = out.size();
    if (sub) U2(0);
    else U4(0);
    return at;
  }
  void Close(size_t at, bool sub) {
    // Counts the bytes behind the size field, which is 2 or 4 bytes wide itself. A sub-chunk
    // stores just 16 bits of this, so its content must stay below 65536 bytes.
    const size_t size = out.size() - at - (sub ? 2 : 4);
    if (sub) {
      out[at] = static_cast<uint8_t>(size >> 8);
      out[at + 1] = static_cast<uint8_t>(size);
    } else {
      for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    }
    // Added after the size is stored, so the pad byte is missing from this chunk's size but counts
    // towards the enclosing chunk's.
    if (size & 1) U1(0);
  }
  std::vector<uint8_t> out;
};

// Indexed by the projection number, 0 to 2. The texts have to match the ones the loader compares
// in its CTEX branch, or it keeps the projection it had.
const char* const kProjectionNames[3] = {"Planar Image Map", "Cylindrical Image Map", "Spherical Image Map"};

void WriteLwobSurface(Iff& f, const LwoSurfaceSpec& s) {
  const size_t surf = f.Open("SURF", false);
  f.S0(s.name);
  size_t c = f.Open("COLR", true);
  f.U1(s.rgb[0]);
  f.U1(s.rgb[1]);
  f.U1(s.rgb[2]);
  // Fills the fourth byte of the colour field, which the loader reads and drops.
  f.U1(0);
  f.Close(c, true);
  c = f.Open("VDIF", true);
  f.F4(s.diffuse);
  f.Close(c, true);
  if (s.diffuse_twice) {
    // The integer form of another value: the "VDIF" before it wins.
    c = f.Open("DIFF", true);
    f.U2(200);
    f.Close(c, true);
  }
  c = f.Open("VTRN", true);
  f.F4(s.transparency);
  f.Close(c, true);
  if (s.textured) {
    // Has to come before TFLG, TSIZ, TCTR and TIMG: the loader applies those to the texture opened
    // last.
    c = f.Open("CTEX", true);
    f.S0(kProjectionNames[s.projection]);
    f.Close(c, true);
    c = f.Open("TFLG", true);
    // One bit per axis: 0, 1 and 2 become 1, 2 and 4, the bits the loader tests for X, Y and Z.
    f.U2(1u << s.axis);
    f.Close(c, true);
    c = f.Open("TSIZ", true);
    for (double v : s.size) f.F4(v);
    f.Close(c, true);
    c = f.Open("TCTR", true);
    for (double v : s.centre) f.F4(v);
    f.Close(c, true);
    c = f.Open("TIMG", true);
    f.S0(s.image);
    f.Close(c, true);
  }
  f.Close(surf, false);
}

void WriteLwo2Surface(Iff& f, const LwoSurfaceSpec& s, uint32_t clip) {
  const size_t surf = f.Open("SURF", false);
  f.S0(s.name);
  // The source surface name, left empty. It must still be written, because the loader reads two
  // strings before the first sub-chunk.
  f.S0("");
  size_t c = f.Open("COLR", true);
  // Byte k written as (k + 0.5) / 255, so that trunc(x 255) gives k back.
  for (uint8_t b : s.rgb) f.F4((b + 0.5) / 255.0);
  // Envelope index 0 behind the value, as after the other values and vectors here.
  f.VX(0);
  f.Close(c, true);
  c = f.Open("DIFF", true);
  f.F4(s.diffuse);
  f.VX(0);
  f.Close(c, true);
  c = f.Open("TRAN", true);
  f.F4(s.transparency);
  f.VX(0);
  f.Close(c, true);
  if (s.textured) {
    const size_t blok = f.Open("BLOK", true);
    // The header comes first in the block: its id is what the loader takes as the block's type.
    // CHAN and ENAB sit inside it, and closing it before TMAP makes the later sub-chunks its
    // siblings.
    size_t h = f.Open("IMAP", true);
    f.S0("\x80");
    size_t k = f.Open("CHAN", true);
    f.Id("COLR");
    f.Close(k, true);
    k = f.Open("ENAB", true);
    f.U2(1);
    f.Close(k, true);
    f.Close(h, true);
    size_t t = f.Open("TMAP", true);
    k = f.Open("CNTR", true);
    for (double v : s.centre) f.F4(v);
    f.VX(0);
    f.Close(k, true);
    k = f.Open("SIZE", true);
    for (double v : s.size) f.F4(v);
    f.VX(0);
    f.Close(k, true);
    k = f.Open("OREF", true);
    f.S0("(none)");
    f.Close(k, true);
    f.Close(t, true);
    k = f.Open("PROJ", true);
    f.U2(static_cast<uint32_t>(s.projection));
    f.Close(k, true);
    k = f.Open("AXIS", true);
    f.U2(static_cast<uint32_t>(s.axis));
    f.Close(k, true);
    k = f.Open("IMAG", true);
    // Must be the number WriteLwo gave to this surface's CLIP chunk, as that is the sole link
    // between surface and image.
    f.VX(clip);
    f.Close(k, true);
    f.Close(blok, true);
  }
  f.Close(surf, false);
}

// Writes three floats, 12 bytes, per point and no count; the reader derives it from the chunk
// size. The 8 points of a cube make 96 bytes.
void WritePoints(Iff& f, const LwoLayerSpec& layer) {
  const size_t c = f.Open("PNTS", false);
  for (const auto& p : layer.points) {
    for (double v : p) f.F4(v);
  }
  f.Close(c, false);
}

}  // namespace

std::vector<uint8_t> WriteLwo(const LwoModel& model, bool lwo2) {
  Iff f;
  const size_t form = f.Open("FORM", false);
  // The type id is the first four bytes of the FORM body, so the FORM's size includes it.
  f.Id(lwo2 ? "LWO2" : "LWOB");
  if (!lwo2) {
    size_t c = f.Open("SRFS", false);
    // The order of the names defines the surface numbers that the polygons use.
    for (const LwoSurfaceSpec& s : model.surfaces) f.S0(s.name);
    f.Close(c, false);
    // Each layer writes its own points and polygons in turn, so a reader that replaces both on
    // every new chunk ends with the last layer.
    for (const LwoLayerSpec& layer : model.layers) {
      WritePoints(f, layer);
      c = f.Open("POLS", false);
      for (const LwoPolygonSpec& p : layer.polygons) {
        f.U2(static_cast<uint32_t>(p.points.size()));
        // Indices are 16 bits wide in this format, so a layer must not use point numbers above
        // 65535.
        for (uint32_t i : p.points) f.U2(i);
        // Surfaces count from 1 in LWOB: surface 0 is written as 1.
        f.U2(static_cast<uint32_t>(p.surface + 1));
      }
      f.Close(c, false);
    }
    for (const LwoSurfaceSpec& s : model.surfaces) WriteLwobSurface(f, s);
  } else {
    size_t c = f.Open("TAGS", false);
    for (const LwoSurfaceSpec& s : model.surfaces) f.S0(s.name);
    f.Close(c, false);
    for (size_t l = 0; l < model.layers.size(); ++l) {
      const LwoLayerSpec& layer = model.layers[l];
      // Number, flags, pivot and name of the layer. The loader has no branch for this chunk and
      // skips it by its size.
      c = f.Open("LAYR", false);
      f.U2(static_cast<uint32_t>(l));
      f.U2(0);
      for (int i = 0; i < 3; ++i) f.F4(0);
      f.S0("layer");
      f.Close(c, false);
      WritePoints(f, layer);
      c = f.Open("POLS", false);
      f.Id("FACE");
      for (const LwoPolygonSpec& p : layer.polygons) {
        f.U2(static_cast<uint32_t>(p.points.size()));
        for (uint32_t i : p.points) f.VX(i);
      }
      f.Close(c, false);
      // Written straight after the layer's own POLS, because its entry numbers count the polygons
      // of the POLS before it.
      c = f.Open("PTAG", false);
      f.Id("SURF");
      for (size_t i = 0; i < layer.polygons.size(); ++i) {
        f.VX(static_cast<uint32_t>(i));
        f.U2(static_cast<uint32_t>(layer.polygons[i].surface));
      }
      // A negative value means no extra entry. Otherwise one more pair with tag 0 follows the real
      // ones; its number may lie past the last polygon, as in "ptag-past".
      if (model.extra_tag_polygon >= 0) {
        f.VX(static_cast<uint32_t>(model.extra_tag_polygon));
        f.U2(0);
      }
      f.Close(c, false);
    }
    // One clip per textured surface, numbered high enough to need the long
    // index form.
    for (size_t i = 0; i < model.surfaces.size(); ++i) {
      // Skipped surfaces still use up their number: if only surface 1 is textured, its clip is
      // 70001.
      if (!model.surfaces[i].textured) continue;
      c = f.Open("CLIP", false);
      f.U4(static_cast<uint32_t>(70000 + i));
      const size_t s = f.Open("STIL", true);
      f.S0(model.surfaces[i].image);
      f.Close(s, true);
      f.Close(c, false);
    }
    for (size_t i = 0; i < model.surfaces.size(); ++i) {
      // The same sum as in the CLIP loop, so both sides agree. It is passed for untextured
      // surfaces too, but written only for textured ones.
      WriteLwo2Surface(f, model.surfaces[i], static_cast<uint32_t>(70000 + i));
    }
  }
  f.Close(form, false);
  return f.out;
}

// ---------------------------------------------------------------------------
// The named objects.

namespace {

// A cube of the given half size around c, every face a clockwise quad seen
// from outside (its normal points outwards), on the given surfaces by face
// (+x, -x, +y, -y, +z, -z).
void AddCube(LwoLayerSpec& layer, double half, std::array<double, 3> c, const int32_t (&surfaces)[6]) {
  // Counts the new corners from the points already present, so a cube can be added to a layer that
  // is not empty.
  const uint32_t base = static_cast<uint32_t>(layer.points.size());
  // The bits of i choose the side on each axis: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
  // lies at +x, -y, +z.
  for (int i = 0; i < 8; ++i) {
    layer.points.push_back({c[0] + ((i & 1) ? half : -half), c[1] + ((i & 2) ? half : -half),
                            c[2] + ((i & 4) ? half : -half)});
  }
  // For the face along axis a with sign s: the two axes u, v with u x v = s a.
  struct Face {
    int a, s, u, v;
  };
  const Face faces[6] = {{0, 1, 1, 2}, {0, -1, 2, 1}, {1, 1, 2, 0}, {1, -1, 0, 2}, {2, 1, 0, 1}, {2, -1, 1, 0}};
  for (int f = 0; f < 6; ++f) {
    const Face& face = faces[f];
    // Builds a corner number with the same bit layout as the point loop. For the +x face (a 0, u
    // 1, v 2) the four calls below give corners 1, 3, 7 and 5; on a negative face the bit of axis
    // a stays clear.
    auto corner = [&](int su, int sv) {
      uint32_t bits = 0;
      if (face.s > 0) bits |= 1u << face.a;
      if (su > 0) bits |= 1u << face.u;
      if (sv > 0) bits |= 1u << face.v;
      return base + bits;
    };
    layer.polygons.push_back({{corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)}, surfaces[f]});
  }
}

// A 64 by 64 picture stored row by row, with red rising along x and green along y, so its
// orientation can be told from the colours.
LwoPicture CheckerPicture(const std::string& name) {
  LwoPicture p;
  p.file_name = name;
  p.width = p.height = 64;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Squares of 8 pixels, dark where the sum of column and row is odd. Pixel (8, 0) is dark:
      // its red 32 is halved to 16, which gives 0xFF100040.
      const bool dark = ((x / 8) + (y / 8)) & 1;
      // The largest value is 63 * 4 = 252, which still fits in a byte.
      const uint32_t r = static_cast<uint32_t>(x * 4), g = static_cast<uint32_t>(y * 4);
      p.pixels.push_back(0xFF000000u | (dark ? (r / 2) << 16 | (g / 2) << 8 | 0x40 : r << 16 | g << 8 | 0xC0));
    }
  }
  return p;
}

// Sets the name, colour and diffuse term; the other fields keep the defaults of LwoSurfaceSpec.
LwoSurfaceSpec Surface(const std::string& name, uint8_t r, uint8_t g, uint8_t b, double diffuse = 0.75) {
  LwoSurfaceSpec s;
  s.name = name;
  s.rgb[0] = r;
  s.rgb[1] = g;
  s.rgb[2] = b;
  s.diffuse = diffuse;
  return s;
}

}  // namespace

const std::vector<std::string>& LwoModelNames() {
  // Built once, on the first call: nine cubes, one for each projection and axis, then the six
  // special cases. A name added here also needs a branch in MakeLwoModel, which otherwise answers
  // false for it.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const char* p : {"planar", "cylindrical", "spherical"}) {
      for (const char* a : {"x", "y", "z"}) n.push_back(std::string("cube-") + p + "-" + a);
    }
    for (const char* s : {"two-surfaces", "two-layers", "surface-names", "vdif-before-diff", "ptag-past",
                          "full-path-image"}) {
      n.push_back(s);
    }
    return n;
  }();
  return names;
}

bool MakeLwoModel(const std::string& name, LwoModel& out) {
  // Starts from an empty model. The failing returns come before anything is added, so a false
  // result leaves out empty.
  out = LwoModel();
  LwoLayerSpec layer;
  if (name.rfind("cube-", 0) == 0) {
    const std::string rest = name.substr(5);
    const size_t dash = rest.find('-');
    // Demands exactly one character behind the first dash: in "planar-x" the dash is at 6 and 6 +
    // 2 equals the length 8.
    if (dash == std::string::npos || dash + 2 != rest.size()) return false;
    const std::string projection = rest.substr(0, dash);
    const char axis = rest[dash + 1];
    LwoSurfaceSpec s = Surface("Cube", 255, 255, 255, 1.0);
    s.textured = true;
    // An unknown projection or axis becomes -1 and is turned down below, before it could be used
    // as an index or a shift when writing.
    s.projection = projection == "planar" ? 0 : projection == "cylindrical" ? 1 : projection == "spherical" ? 2 : -1;
    s.axis = axis == 'x' ? 0 : axis == 'y' ? 1 : axis == 'z' ? 2 : -1;
    if (s.projection < 0 || s.axis < 0) return false;
    s.size = {1, 1, 1};
    s.image = "cube.png";
    const int32_t all[6] = {0, 0, 0, 0, 0, 0};
    AddCube(layer, 0.5, {0, 0, 0}, all);
    out.surfaces.push_back(s);
    out.pictures.push_back(CheckerPicture("cube.png"));
  } else if (name == "two-surfaces") {
    // In AddCube's face order this puts the positive sides on surface 0 and the negative ones on
    // surface 1.
    const int32_t alternate[6] = {0, 1, 0, 1, 0, 1};
    AddCube(layer, 0.5, {0, 0, 0}, alternate);
    out.surfaces = {Surface("Red", 220, 40, 30), Surface("Blue", 30, 60, 220)};
  } else if (name == "two-layers") {
    // The first layer, a wide floor, is replaced by the second, a cube.
    LwoLayerSpec floor;
    floor.points = {{-5, -1, -5}, {-5, -1, 5}, {5, -1, 5}, {5, -1, -5}};
    floor.polygons.push_back({{0, 1, 2, 3}, 0});
    // Added before the shared push at the end, which makes the cube the second layer.
    out.layers.push_back(floor);
    const int32_t all[6] = {1, 1, 1, 1, 1, 1};
    AddCube(layer, 0.5, {0, 0, 0}, all);
    out.surfaces = {Surface("Floor", 90, 90, 90), Surface("Box", 200, 160, 40)};
  } else if (name == "surface-names") {
    const int32_t halves[6] = {0, 0, 0, 1, 1, 1};
    AddCube(layer, 0.5, {0, 0, 0}, halves);
    // "ab" + NUL is odd (a pad byte follows), "abc" + NUL is even.
    out.surfaces = {Surface("ab", 40, 200, 90), Surface("abc", 200, 90, 40)};
  } else if (name == "vdif-before-diff") {
    const int32_t all[6] = {0, 0, 0, 0, 0, 0};
    AddCube(layer, 0.5, {0, 0, 0}, all);
    LwoSurfaceSpec s = Surface("Dim", 240, 240, 240, 0.25);
    s.diffuse_twice = true;
    out.surfaces = {s};
  } else if (name == "ptag-past") {
    const int32_t all[6] = {0, 0, 0, 1, 1, 1};
    AddCube(layer, 0.5, {0, 0, 0}, all);
    out.surfaces = {Surface("One", 200, 200, 60), Surface("Two", 60, 200, 200)};
    out.extra_tag_polygon = 6;  // one past the six faces
  } else if (name == "full-path-image") {
    layer.points = {{-0.5, -0.5, 0}, {-0.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, -0.5, 0}};
    layer.polygons.push_back({{0, 1, 2, 3}, 0});
    LwoSurfaceSpec s = Surface("Picture", 255, 255, 255, 1.0);
    s.textured = true;
    s.projection = 0;
    // The quad lies in the plane z = 0, so the picture is projected along z, straight onto it.
    s.axis = 2;
    // Stored with a directory, while the picture below is named just "tex.png": they match only
    // for a reader that keeps the file name part.
    s.image = "C:\\x\\tex.png";
    out.surfaces = {s};
    out.pictures.push_back(CheckerPicture("tex.png"));
  } else {
    return false;
  }
  // Shared by the successful branches: each has filled layer but not added it.
  out.layers.push_back(layer);
  return true;
}
