/*
 * Builds LightWave objects as bytes, loads them into a Mesh3D and compares the points, polygons,
 * surfaces and textures with what went in. Be writes the big-endian fields, and Chunk, Sub and
 * Form nest them into a whole file. Generated models are written in both the LWOB and the LWO2
 * form and must give equal meshes, while hand-made bytes go straight to LoadFromMemory to reach
 * odd and broken input. The message boxes, their prepared answers, the error flags and the image
 * cache are shared by the whole program, so the fixture resets or purges them around each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/Error.h"
#include "core/Path.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "platform/MessageBox.h"
#include "render3d/LwoLoader.h"
#include "render3d/LwoWriter.h"
#include "render3d/Mesh3D.h"
#include "render3d/render3d_support.h"

namespace {

// Big-endian bytes for hand-made objects.
struct Be {
  std::vector<uint8_t> v;
  Be& u1(uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    return *this;
  }
  // Writes the low 16 bits, high byte first, since u1 cuts its argument to one byte: 0x0102 gives
  // 01 02. u4 joins two of these in the same order.
  Be& u2(uint32_t x) { return u1(x >> 8).u1(x); }
  Be& u4(uint32_t x) { return u2(x >> 16).u2(x); }
  // The float's bits are copied into an integer and written as one, so the byte order does not
  // depend on the machine.
  Be& f4(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return u4(b);
  }
  // Copies exactly four characters, so a shorter id must be padded with spaces, as "CAT " is.
  Be& id(const char* s) {
    v.insert(v.end(), s, s + 4);
    return *this;
  }
  // Writes the string with its ending zero and a second zero if the total would be odd: "s" takes
  // two bytes and "ab" takes four.
  Be& s0(const std::string& s) {
    v.insert(v.end(), s.begin(), s.end());
    u1(0);
    if ((s.size() + 1) & 1) u1(0);
    return *this;
  }
  Be& raw(const std::vector<uint8_t>& b) {
    v.insert(v.end(), b.begin(), b.end());
    return *this;
  }
};

// A chunk: id, U4 size, data, pad.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& data) {
  Be b;
  // The size counts the data without the pad byte, so a reader has to round an odd size up to find
  // the next chunk.
  b.id(id).u4(static_cast<uint32_t>(data.size())).raw(data);
  if (data.size() & 1) b.u1(0);
  return b.v;
}
// Like Chunk but with a two-byte size, so the data must stay below 65536 bytes.
std::vector<uint8_t> Sub(const char* id, const std::vector<uint8_t>& data) {
  Be b;
  b.id(id).u2(static_cast<uint32_t>(data.size())).raw(data);
  if (data.size() & 1) b.u1(0);
  return b.v;
}
std::vector<uint8_t> Form(const char* type, const std::vector<std::vector<uint8_t>>& chunks) {
  Be body;
  // The type word is part of the form's data and so counts in its size.
  body.id(type);
  for (const auto& c : chunks) body.raw(c);
  return Chunk("FORM", body.v);
}
std::vector<uint8_t> Points(int n) {
  Be b;
  // The points zigzag along x: (0, 0, 0), (1, 1, 0), (2, 0, 0) and so on, at 12 bytes each.
  for (int i = 0; i < n; ++i) b.f4(static_cast<float>(i)).f4(static_cast<float>(i % 2)).f4(0);
  return Chunk("PNTS", b.v);
}

class LwoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ResetErrorFlagsForTesting();
    dir_ = FreshTestDir(CurrentTestName());
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { GetImageCache().PurgeUnused(); }
  // Writes the named object in both forms with its pictures into a pack.
  void PackModel(const std::string& name) {
    // The pack has the same name on every call, so a test loads what it needs from one model
    // before it packs the next. Both forms lie beside the same pictures and refer to the same
    // image files.
    LwoModel model;
    ASSERT_TRUE(MakeLwoModel(name, model)) << name;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{"obj_b.lwo", WriteLwo(model, false)},
                                                                       {"obj_2.lwo", WriteLwo(model, true)}};
    for (const LwoPicture& p : model.pictures) files.emplace_back(p.file_name, PngOf(p.width, p.height, p.pixels, false));
    ASSERT_TRUE(MakePack(dir_, "obj", files));
  }
  int32_t LoadPacked(Mesh3D& mesh, bool lwo2) {
    return LwoLoader().Load(mesh, Path(dir_ + "/obj/" + (lwo2 ? "obj_2.lwo" : "obj_b.lwo")));
  }
  // No file mem.lwo is written; the path just tells the loader where the object would lie, and the
  // bytes come from memory.
  int32_t LoadBytes(Mesh3D& mesh, const std::vector<uint8_t>& bytes) {
    return LwoLoader().LoadFromMemory(mesh, Path(dir_ + "/obj/mem.lwo"), bytes.data(), bytes.size());
  }
  std::string dir_;
};

TEST_F(LwoTest, BothFormsOfEveryGeneratedObjectGiveTheSameMesh) {
  for (const std::string& name : LwoModelNames()) {
    PackModel(name);
    Mesh3D b, two;
    EXPECT_EQ(LoadPacked(b, false), LwoLoader::kLoadOk) << name;
    EXPECT_EQ(LoadPacked(two, true), LwoLoader::kLoadOk) << name;
    LwoModel model;
    MakeLwoModel(name, model);
    // The mesh is compared with the last layer alone, so for a model of several layers the earlier
    // ones must not remain in it.
    const LwoLayerSpec& last = model.layers.back();
    ASSERT_EQ(b.GetVertexCount(), static_cast<int32_t>(last.points.size())) << name;
    ASSERT_EQ(b.GetPolygonCount(), static_cast<int32_t>(last.polygons.size())) << name;
    // Asserted, not expected, because the loops below index both meshes with the counts of the
    // first.
    ASSERT_EQ(two.GetVertexCount(), b.GetVertexCount()) << name;
    ASSERT_EQ(two.GetPolygonCount(), b.GetPolygonCount()) << name;
    for (int32_t i = 0; i < b.GetVertexCount(); ++i) {
      const auto& p = last.points[static_cast<size_t>(i)];
      EXPECT_EQ(b.Vertices()[i].position, Vector3(p[0], p[1], p[2])) << name;
      EXPECT_EQ(two.Vertices()[i].position, b.Vertices()[i].position) << name;
    }
    for (int32_t i = 0; i < b.GetPolygonCount(); ++i) {
      const MeshPolygon& pb = b.Polygons()[i];
      const MeshPolygon& p2 = two.Polygons()[i];
      const LwoPolygonSpec& want = last.polygons[static_cast<size_t>(i)];
      EXPECT_EQ(pb.vertex_count, static_cast<int32_t>(want.points.size()));
      for (int k = 0; k < pb.vertex_count; ++k) {
        EXPECT_EQ(pb.vertices[k], static_cast<int32_t>(want.points[static_cast<size_t>(k)]));
        EXPECT_EQ(p2.vertices[k], pb.vertices[k]);
      }
      EXPECT_EQ(pb.surface, want.surface) << name;
      EXPECT_EQ(p2.surface, want.surface) << name;
      const MeshSurface& sb = b.SurfaceOfPolygon(pb);
      const MeshSurface& s2 = two.SurfaceOfPolygon(p2);
      const LwoSurfaceSpec& ss = model.surfaces[static_cast<size_t>(want.surface)];
      const uint32_t colour = 0xFF000000u | uint32_t(ss.rgb[0]) << 16 | uint32_t(ss.rgb[1]) << 8 | ss.rgb[2];
      EXPECT_EQ(sb.colour, colour) << name;  // alpha 255: visible
      EXPECT_EQ(s2.colour, colour) << name;
      EXPECT_FLOAT_EQ(sb.diffuse, ss.diffuse) << name;
      EXPECT_FLOAT_EQ(s2.diffuse, ss.diffuse) << name;
      EXPECT_EQ(sb.textured, ss.textured) << name;
      EXPECT_EQ(s2.textured, ss.textured) << name;
      if (ss.textured) {
        EXPECT_EQ(sb.projection, ss.projection) << name;
        EXPECT_EQ(s2.projection, ss.projection) << name;
        EXPECT_EQ(sb.axis, ss.axis) << name;
        EXPECT_EQ(s2.axis, ss.axis) << name;
        ASSERT_NE(b.GetTexture(sb.texture), nullptr) << name;
        // Clip 70000 sits in slot 0, not at index 70000.
        EXPECT_EQ(two.GetTextureCount(), 1) << name;
        ASSERT_NE(two.GetTexture(s2.texture), nullptr) << name;
        // Both forms name the same picture, so they must share one texture object and not load it
        // twice.
        EXPECT_EQ(two.GetTexture(s2.texture), b.GetTexture(sb.texture));
      }
    }
  }
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(LwoTest, EdgeCasesOfTheGeneratedObjects) {
  PackModel("surface-names");
  for (bool lwo2 : {false, true}) {
    Mesh3D m;
    LoadPacked(m, lwo2);
    // One name is the beginning of the other, so the names must be compared whole to stay two
    // surfaces.
    ASSERT_EQ(m.SurfaceNames().count("ab"), 1u);
    ASSERT_EQ(m.SurfaceNames().count("abc"), 1u);
    EXPECT_EQ(m.Surfaces()[m.SurfaceNames().at("abc")].colour, 0xFFC85A28u);
  }
  PackModel("vdif-before-diff");
  Mesh3D v;
  LoadPacked(v, false);
  EXPECT_FLOAT_EQ(v.Surfaces()[0].diffuse, 0.25);  // not 200 / 255
  PackModel("two-layers");
  Mesh3D layers;
  LoadPacked(layers, true);
  // These are the counts of the last layer, not the sum over both.
  EXPECT_EQ(layers.GetVertexCount(), 8);
  EXPECT_EQ(layers.GetPolygonCount(), 6);
  EXPECT_EQ(layers.Polygons()[0].surface, 1);
  PackModel("full-path-image");
  for (bool lwo2 : {false, true}) {
    Mesh3D m;
    LoadPacked(m, lwo2);
    ASSERT_EQ(m.GetTextureCount(), 1);
    ASSERT_NE(m.GetTexture(0), nullptr);  // "C:\x\tex.png" read as tex.png beside the object
    EXPECT_EQ(GetImageCache().ReferencesOf(Path(dir_ + "/obj/tex.png")), lwo2 ? 1 : 1);
  }
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(LwoTest, LwobPolygonsSurfaceNumbersAndCounts) {
  Be pols;
  // A polygon here is a point count, the point numbers and a signed surface number that starts at
  // 1. The sign is dropped and 1 taken off, so 1 gives index 0 and -2 gives index 1.
  pols.u2(4).u2(0).u2(1).u2(2).u2(3).u2(static_cast<uint16_t>(-2));  // surface -2: index 1
  pols.u2(2).u2(1).u2(2).u2(1);                                       // two points: (1, 2, 2)
  pols.u2(5).u2(0).u2(1).u2(2).u2(3).u2(0).u2(1);                     // five: skipped
  pols.u2(3).u2(0).u2(1).u2(9).u2(1);                                 // names point 9: dropped
  pols.u2(3).u2(0).u2(1).u2(2).u2(0);                                 // surface 0: not valid
  Be srfs;
  srfs.s0("a").s0("b");
  const auto bytes = Form("LWOB", {Chunk("SRFS", srfs.v), Points(4), Chunk("POLS", pols.v)});
  Mesh3D m;
  EXPECT_EQ(LoadBytes(m, bytes), LwoLoader::kLoadOk);
  // Of the five entries the first, second and last remain; the one with five points and the one
  // naming point 9 make no polygon.
  ASSERT_EQ(m.GetPolygonCount(), 3);
  EXPECT_EQ(m.Polygons()[0].surface, 1);
  EXPECT_EQ(m.Polygons()[1].vertex_count, 3);
  EXPECT_EQ(m.Polygons()[1].vertices[0], 1);
  // The second point is repeated to make a triangle of the two-point entry.
  EXPECT_EQ(m.Polygons()[1].vertices[1], 2);
  EXPECT_EQ(m.Polygons()[1].vertices[2], 2);
  EXPECT_EQ(m.Polygons()[2].surface, 0);  // -1 mended to surface 0
  EXPECT_EQ(m.GetSurfaceCount(), 2);
}

TEST_F(LwoTest, SurfaceIndicesAreValidatedAndADefaultSurfaceAdded) {
  // LWO2 without any "TAGS": every polygon needs a surface.
  Be pols;
  pols.id("FACE").u2(3).u2(0).u2(1).u2(2);
  Be ptag;
  ptag.id("SURF").u2(0).u2(5);  // tag 5 names no surface
  Mesh3D m;
  LoadBytes(m, Form("LWO2", {Points(3), Chunk("POLS", pols.v), Chunk("PTAG", ptag.v)}));
  ASSERT_EQ(m.GetPolygonCount(), 1);
  // The file names no surface, so this one was added by the loader, and the polygon's bad tag 5
  // was turned to it.
  EXPECT_EQ(m.GetSurfaceCount(), 1);
  EXPECT_EQ(m.Polygons()[0].surface, 0);
}

TEST_F(LwoTest, PtagFollowsTheFileEntriesPastDroppedPolygons) {
  Be pols;
  pols.id("FACE");
  pols.u2(3).u2(0).u2(1).u2(7);  // entry 0 names a missing point
  pols.u2(3).u2(0).u2(1).u2(2);  // entry 1
  pols.u2(1).u2(0);              // entry 2: one point, nothing made
  pols.u2(3).u2(2).u2(1).u2(0);  // entry 3
  Be tags;
  tags.s0("zero").s0("one").s0("two");
  Be ptag;
  // Pairs of entry number and tag: entry 1 gets tag 1, entry 3 gets tag 2. The numbers count the
  // entries of the file, not the polygons made from them. Entries 1 and 3 become mesh polygons 0
  // and 1, so using the numbers as mesh indices would give the first tag to the wrong polygon.
  ptag.id("SURF").u2(1).u2(1).u2(3).u2(2).u2(9).u2(2);  // entry 9: past the entries
  Mesh3D m;
  LoadBytes(m, Form("LWO2", {Chunk("TAGS", tags.v), Points(3), Chunk("POLS", pols.v), Chunk("PTAG", ptag.v)}));
  ASSERT_EQ(m.GetPolygonCount(), 2);
  EXPECT_EQ(m.Polygons()[0].surface, 1);
  EXPECT_EQ(m.Polygons()[1].surface, 2);
}

TEST_F(LwoTest, LwobSurfaceSubChunks) {
  Be surf;
  surf.s0("s");
  // The fourth byte is not used: 10, 20, 30 become 0A141E under full alpha.
  surf.raw(Sub("COLR", {10, 20, 30, 99}));
  surf.raw(Sub("DIFF", {0, 51}));       // 51 / 255 = 0.2
  surf.raw(Sub("TRAN", {0xFF, 0x01}));  // signed: -255 / 255 = -1
  surf.raw(Sub("DTEX", Be().s0("Planar Image Map").v));  // other kinds: ignored
  // Belongs to the DTEX before it and is ignored with it; a TFLG applies to the texture opened
  // last, so the order of these sub-chunks matters.
  surf.raw(Sub("TFLG", {0, 1}));
  surf.raw(Sub("CTEX", Be().s0("Cylindrical Image Map").v));
  // The value 6 has bits 1 and 2 set, and the lower one decides, which gives axis 1.
  surf.raw(Sub("TFLG", {0, 6}));  // bit 1 before bit 2: Y
  surf.raw(Sub("TCTR", Be().f4(1).f4(2).f4(3).v));
  surf.raw(Sub("TIMG", Be().s0("(none)").v));
  Mesh3D m;
  LoadBytes(m, Form("LWOB", {Chunk("SRFS", Be().s0("s").v), Chunk("SURF", surf.v)}));
  const MeshSurface& s = m.Surfaces()[0];
  EXPECT_EQ(s.colour, 0xFF0A141Eu);
  EXPECT_DOUBLE_EQ(s.diffuse, 0.2);
  EXPECT_DOUBLE_EQ(s.transparency, -1);
  EXPECT_EQ(s.projection, 1);
  EXPECT_EQ(s.axis, 1);
  EXPECT_EQ(s.texture_centre, Vector3(1, 2, 3));
  EXPECT_FALSE(s.textured);  // "(none)"
  EXPECT_EQ(m.GetTextureCount(), 0);
}

TEST_F(LwoTest, Lwo2BlocksAndBadAxes) {
  Be imap;
  imap.s0("\x80").raw(Sub("CHAN", Be().id("COLR").v));
  Be blok;
  blok.raw(Sub("IMAP", imap.v));
  blok.raw(Sub("PROJ", {0, 1}));
  blok.raw(Sub("AXIS", {0, 7}));  // no such axis: Z stays
  blok.raw(Sub("TMAP", Sub("CNTR", Be().f4(4).f4(5).f4(6).u2(0).v)));  // read only in procedural blocks
  blok.raw(Sub("IMAG", {0, 0}));  // 0: no image
  Be surf;
  // An LWO2 surface starts with two strings, its own name and that of its source, before the
  // sub-chunks.
  surf.s0("s").s0("");
  surf.raw(Sub("COLR", Be().f4(2.0f).f4(-1).f4(0.5f).u2(0).v));
  surf.raw(Sub("BLOK", blok.v));
  Be proc;
  // The PROC header makes this a procedural block, so the centre in its TMAP is read.
  proc.raw(Sub("PROC", Be().s0("\x80").v));
  proc.raw(Sub("TMAP", Sub("CNTR", Be().f4(4).f4(5).f4(6).u2(0).v)));
  surf.raw(Sub("BLOK", proc.v));
  Mesh3D m;
  LoadBytes(m, Form("LWO2", {Chunk("TAGS", Be().s0("s").v), Chunk("SURF", surf.v)}));
  const MeshSurface& s = m.Surfaces()[0];
  EXPECT_EQ(s.colour, 0xFFFF007Fu);  // limited to the byte; 0.5 x 255 = 127.5 -> 127
  EXPECT_EQ(s.projection, 1);
  EXPECT_EQ(s.axis, 2);
  EXPECT_FALSE(s.textured);
  EXPECT_EQ(s.texture_centre, Vector3(4, 5, 6));
}

TEST_F(LwoTest, LongNamesAreCut) {
  const std::string long_name(300, 'n');
  Mesh3D m;
  // The name is cut to 127 characters, but reading must go on after its full 300 and the padding,
  // or "next" would not come out as the second surface.
  LoadBytes(m, Form("LWO2", {Chunk("TAGS", Be().s0(long_name).s0("next").v)}));
  ASSERT_EQ(m.GetSurfaceCount(), 2);
  EXPECT_EQ(m.SurfaceNames().count(std::string(127, 'n')), 1u);
  EXPECT_EQ(m.SurfaceNames().count("next"), 1u);
}

TEST_F(LwoTest, ResultsForOtherFiles) {
  Mesh3D m;
  EXPECT_EQ(LwoLoader().Load(m, Path(dir_ + "/none/x.lwo")), LwoLoader::kLoadOpenFailed);
  EXPECT_EQ(LoadBytes(m, Form("ILBM", {Points(3)})), LwoLoader::kLoadNotAnObject);
  // A form of another type is rejected before its points are read, though the chunk itself is well
  // formed.
  EXPECT_EQ(m.GetVertexCount(), 0);
  EXPECT_EQ(LoadBytes(m, Chunk("CAT ", Points(3))), LwoLoader::kLoadOk);  // not a FORM: nothing read
  EXPECT_EQ(m.GetVertexCount(), 0);
  // No data at all counts as a load with nothing in it, not as an error.
  EXPECT_EQ(LoadBytes(m, {}), LwoLoader::kLoadOk);
}

TEST_F(LwoTest, AChunkClaimingMoreThanTheDataEndsTheLoadWithWhatWasRead) {
  Be pols;
  pols.u2(3).u2(0).u2(1).u2(2).u2(1);
  auto bytes = Form("LWOB", {Chunk("SRFS", Be().s0("a").v), Points(3), Chunk("POLS", pols.v)});
  // The polygon chunk claims 1000 bytes more; its data ends with the file.
  const size_t at = bytes.size() - pols.v.size() - 4;
  // The size is big-endian, so these are its two low bytes: 0x000A becomes 0x03F2, which is 10 +
  // 1000 = 1010.
  bytes[at + 2] = 0x03;
  bytes[at + 3] = static_cast<uint8_t>(bytes[at + 3] + 0xE8);
  Mesh3D m;
  EXPECT_EQ(LoadBytes(m, bytes), LwoLoader::kLoadTruncated);
  EXPECT_EQ(m.GetVertexCount(), 3);
  // The polygon lies wholly inside the data that is there, so it is kept although its chunk ends
  // early.
  EXPECT_EQ(m.GetPolygonCount(), 1);
  EXPECT_EQ(m.Polygons()[0].surface, 0);
}

TEST_F(LwoTest, EveryPrefixOfEveryGeneratedObjectLoads) {
  // Prepares a Yes for any question a load may ask, so the loop can run through; it is set back to
  // None at the end.
  platform::SetYesNoAnswer(platform::BoxAnswer::Yes);
  for (const std::string& name : LwoModelNames()) {
    PackModel(name);
    LwoModel model;
    MakeLwoModel(name, model);
    for (bool lwo2 : {false, true}) {
      const std::vector<uint8_t> whole = WriteLwo(model, lwo2);
      // Runs up to and including the full size, so the uncut object is loaded too.
      for (size_t n = 0; n <= whole.size(); ++n) {
        // An exact-size copy, so any read past the end is caught.
        std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(n));
        Mesh3D m;
        const int32_t r = LwoLoader().LoadFromMemory(m, Path(dir_ + "/obj/obj.lwo"), prefix.data(), prefix.size());
        // Cut inside the type word, the object is of no known type.
        ASSERT_TRUE(r == LwoLoader::kLoadOk || r == LwoLoader::kLoadTruncated ||
                    (r == LwoLoader::kLoadNotAnObject && n < 12))
            << name << " " << n << " " << r;
        // Whatever the cut, the mesh must be usable: each surface index lies in range, which also
        // means a mesh with polygons has at least one surface, and each corner names an existing
        // point. Points or tags missing from the prefix must not leave indices behind.
        for (const MeshPolygon& p : m.Polygons()) {
          ASSERT_LT(p.surface, m.GetSurfaceCount());
          ASSERT_GE(p.surface, 0);
          for (int k = 0; k < p.vertex_count; ++k) ASSERT_LT(p.vertices[k], m.GetVertexCount());
        }
      }
    }
  }
  platform::SetYesNoAnswer(platform::BoxAnswer::None);
}

}  // namespace
