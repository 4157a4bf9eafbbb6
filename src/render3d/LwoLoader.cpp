/*
 * Walks a tree of nested, sized chunks held in memory and turns the ones it knows into mesh
 * points, polygons, surfaces and texture slots. BeginChunk and BeginSubChunk narrow the readable
 * window, the Read functions take bytes inside it, and EndChunk jumps to the chunk's end, so a
 * branch may leave data unread. Each Begin needs its EndChunk before the next sibling is opened.
 * LoadFromMemory resets the shared cursor and tables, picks the LWOB or LWO2 path by the type id,
 * then lets Finish settle what could not be decided while reading, before texture coordinates are
 * made.
 */
#include "render3d/LwoLoader.h"

#include <algorithm>
#include <cstring>

#include "core/File.h"
#include "render3d/Mesh3D.h"
#include "render3d/TextureProjection.h"

namespace {

// Packs the first letter into the top byte, the same order ReadU4 uses, so an id read from the
// data compares directly: "FORM" is 0x464F524D. The array type admits only four characters plus
// the NUL, and the uint8_t casts keep a negative char from smearing its sign over the other bytes.
constexpr uint32_t Id(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

constexpr uint32_t kForm = Id("FORM"), kLwob = Id("LWOB"), kLwo2 = Id("LWO2");
constexpr uint32_t kPnts = Id("PNTS"), kPols = Id("POLS"), kSrfs = Id("SRFS"), kSurf = Id("SURF");
constexpr uint32_t kTags = Id("TAGS"), kPtag = Id("PTAG"), kClip = Id("CLIP"), kStil = Id("STIL");
constexpr uint32_t kFace = Id("FACE"), kBlok = Id("BLOK"), kImap = Id("IMAP"), kProc = Id("PROC");
constexpr uint32_t kTmap = Id("TMAP"), kAxis = Id("AXIS"), kImag = Id("IMAG"), kProj = Id("PROJ");
constexpr uint32_t kCntr = Id("CNTR"), kSize = Id("SIZE"), kOref = Id("OREF");
constexpr uint32_t kColr = Id("COLR"), kLumi = Id("LUMI"), kDiff = Id("DIFF"), kSpec = Id("SPEC"), kTran = Id("TRAN");
constexpr uint32_t kVlum = Id("VLUM"), kVdif = Id("VDIF"), kVspc = Id("VSPC"), kVtrn = Id("VTRN");
constexpr uint32_t kCtex = Id("CTEX"), kDtex = Id("DTEX"), kStex = Id("STEX"), kRtex = Id("RTEX");
constexpr uint32_t kTtex = Id("TTEX"), kLtex = Id("LTEX"), kBtex = Id("BTEX");
constexpr uint32_t kTflg = Id("TFLG"), kTsiz = Id("TSIZ"), kTctr = Id("TCTR"), kTimg = Id("TIMG");

// Reinterprets the low 16 bits as signed: 0xFFFF gives -1.
inline int16_t Signed16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

}  // namespace

// ---------------------------------------------------------------------------
// Bytes and chunks.

bool LwoLoader::Take(uint8_t* out, size_t n) {
  // A short read copies what is left and fills the rest with zeros, so callers get defined values
  // without checking the result. With two bytes a, b left, ReadU4 sees a b 0 0. The cursor then
  // stands at the limit, Inside() turns false and the reading loops end.
  const size_t limit = Limit();
  const size_t have = pos_ < limit ? std::min(n, limit - pos_) : 0;
  if (have > 0) std::memcpy(out, data_ + pos_, have);
  std::memset(out + have, 0, n - have);
  pos_ += have;
  return have == n;
}

uint32_t LwoLoader::ReadU1() {
  uint8_t b[1];
  Take(b, 1);
  return b[0];
}

uint32_t LwoLoader::ReadU2() {
  uint8_t b[2];
  Take(b, 2);
  return static_cast<uint32_t>(b[0]) << 8 | b[1];
}

uint32_t LwoLoader::ReadU4() {
  uint8_t b[4];
  Take(b, 4);
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

// Moves the bits through memcpy, which reinterprets them without breaking the aliasing rules. Past
// the limit the bits are zero and the value is 0.0.
double LwoLoader::ReadF4() {
  const uint32_t bits = ReadU4();
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void LwoLoader::ReadVec12(double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = ReadF4();
}

// A variable-length index: values below 0xFF00 take two bytes, larger ones four, with 0xFF as the
// marker byte. 70000 is 0x11170 and arrives as FF01 1170: the low byte 01 moves up 16 bits and
// joins 1170.
uint32_t LwoLoader::ReadVX() {
  const uint32_t first = ReadU2();
  if (first < 0xFF00) return first;
  return (first & 0xFF) << 16 | ReadU2();
}

// Reads up to the NUL or the end of the open chunk, whichever comes first, so a missing terminator
// cannot run into the next chunk.
std::string LwoLoader::ReadS0() {
  std::string text;
  size_t count = 0;
  const size_t limit = Limit();
  while (pos_ < limit) {
    const char c = static_cast<char>(data_[pos_++]);
    ++count;
    if (c == '\0') break;
    // Longer names are cut; the rest of the string is still consumed.
    if (text.size() < kMaxNameLength) text.push_back(c);
  }
  // Strings fill an even number of bytes, counting the NUL: "Cube" uses 5, so one pad byte is
  // skipped. The count covers the bytes consumed, not the ones kept, so a cut name still leaves
  // the cursor in the right place.
  if ((count & 1) && pos_ < limit) ++pos_;
  return text;
}

// The field is four bytes wide; the fourth is consumed and dropped.
void LwoLoader::ReadColour4(uint8_t rgb[3]) {
  uint8_t b[4];
  Take(b, 4);
  std::memcpy(rgb, b, 3);
}

// Saves the enclosing chunk's end and makes the new chunk the readable window. The cursor must
// already stand just behind the size field, because the end is counted from there.
void LwoLoader::PushEnd(uint64_t size) {
  saved_ends_.push_back({chunk_end_, chunk_odd_});
  // The sum is 64 bits wide, so a size near 4 GB cannot wrap round to a small end.
  const uint64_t end = pos_ + size;
  // A chunk claiming more than the data holds: read what is there, then stop.
  if (end > size_) truncated_ = true;
  // A sub-chunk never reaches past the chunk holding it.
  chunk_end_ = std::min(end, chunk_end_);
  // Taken from the size as stated, not from the clipped end, since the pad byte depends on the
  // stated size.
  chunk_odd_ = (size & 1) != 0;
}

// The id and size are read while the parent is still the open chunk, so the header itself is
// bounded by the parent.
uint32_t LwoLoader::BeginChunk() {
  const uint32_t id = ReadU4();
  const uint32_t size = ReadU4();
  PushEnd(size);
  return id;
}

uint32_t LwoLoader::BeginSubChunk() {
  const uint32_t id = ReadU4();
  const uint32_t size = ReadU2();
  PushEnd(size);
  return id;
}

// Leaves the chunk wherever reading stopped in it, which is how unknown chunks and unused trailing
// fields are skipped.
void LwoLoader::EndChunk() {
  const uint64_t end = chunk_end_;
  const bool odd = chunk_odd_;
  if (!saved_ends_.empty()) {
    chunk_end_ = saved_ends_.back().end;
    chunk_odd_ = saved_ends_.back().odd;
    saved_ends_.pop_back();
  }
  // The parent's window is already restored here, so the pad byte is tested against the parent's
  // end and not the closed chunk's. A chunk with 5 bytes of data starting at 20 ends at 25, and
  // the cursor moves on to 26.
  pos_ = static_cast<size_t>(std::min<uint64_t>(end, size_));
  if (odd && pos_ < Limit()) ++pos_;  // the pad byte
}

// ---------------------------------------------------------------------------

int32_t LwoLoader::Load(Mesh3D& mesh, const Path& path) {
  // The loader keeps a bare pointer into this object's data, so it has to stay alive until
  // LoadFromMemory returns.
  File file;
  if (file.OpenRead(path, false) != 0) return kLoadOpenFailed;
  return LoadFromMemory(mesh, path, file.GetData(), file.GetSize());
}

int32_t LwoLoader::LoadFromMemory(Mesh3D& mesh, const Path& path, const uint8_t* data, size_t size) {
  mesh_ = &mesh;
  path_ = path;
  data_ = data;
  // Null data counts as empty, whatever size is passed.
  size_ = data != nullptr ? size : 0;
  pos_ = 0;
  // The whole data is the outermost window; the reads of the first chunk header are bounded by it.
  chunk_end_ = size_;
  chunk_odd_ = false;
  saved_ends_.clear();
  truncated_ = false;
  polygon_of_entry_.clear();
  clip_slots_.clear();
  surface_clips_.clear();

  const uint32_t id = BeginChunk();
  if (id == kForm) {
    const uint32_t type = ReadU4();
    if (type == kLwo2) {
      lwo2_ = true;
      ReadLwo2();
    } else if (type == kLwob) {
      lwo2_ = false;
      ReadLwob();
    } else {
      // Leaves before Finish, so the mesh stays as the caller passed it.
      return kLoadNotAnObject;
    }
  }
  EndChunk();
  // Finish drops polygons and settles surface and texture indices, so it has to come before the
  // texture coordinates are generated.
  Finish();
  GenerateTextureUV(mesh);
  return truncated_ ? kLoadTruncated : kLoadOk;
}

void LwoLoader::Finish() {
  Mesh3D& m = *mesh_;
  // Points replaced after the polygons were made (a later layer) leave
  // polygons naming points that are gone.
  m.DropPolygonsWithMissingVertices();
  // Resolved only now because a surface may name a clip whose chunk comes later in the file. A
  // clip that was never defined gives texture -1. LWOB surfaces received their slot directly while
  // being read.
  if (lwo2_) {
    // Surfaces name clips; the textures sit in compact slots.
    for (const auto& [surface, clip] : surface_clips_) {
      auto it = clip_slots_.find(clip);
      m.Surfaces()[static_cast<size_t>(surface)].texture = it != clip_slots_.end() ? it->second : -1;
    }
  }
  // Comes after the last change to polygons and surfaces. Surface numbers were stored unchecked
  // during reading, among them the -1 that an LWOB polygon with surface 0 gets.
  m.ValidateSurfaces();
}

// Joins the model's own directory with the file name part of the stored name, so images are looked
// for beside the model.
std::string LwoLoader::ImagePath(const std::string& stored) const {
  return path_.GetDirectory() + "\\" + FileNamePart(stored);
}

// ---------------------------------------------------------------------------
// LWOB.

void LwoLoader::ReadLwob() {
  // Handles the chunks in file order. A later PNTS or POLS starts its list afresh, so the last one
  // of each counts.
  while (Inside()) {
    const uint32_t id = BeginChunk();
    if (id == kPnts) {
      // The point count follows from the bytes left in the chunk, at three 4-byte floats a point:
      // 96 bytes make 8 points, and a remainder below 12 is ignored. Limit() is already clipped to
      // the data, so an exaggerated chunk size cannot inflate the count, and the min keeps the
      // unsigned subtraction from wrapping.
      const size_t n = (Limit() - std::min(pos_, Limit())) / 12;
      mesh_->ClearVertices(n);
      for (size_t i = 0; i < n; ++i) {
        double p[3];
        ReadVec12(p);
        mesh_->AddVertex(p[0], p[1], p[2]);
      }
    } else if (id == kPols) {
      ReadLwobPolygons();
    } else if (id == kSrfs) {
      while (Inside()) mesh_->AddSurface(ReadS0());
    } else if (id == kSurf) {
      ReadLwobSurface();
    }
    EndChunk();
  }
}

void LwoLoader::ReadLwobPolygons() {
  mesh_->ClearPolygons(256);
  while (Inside()) {
    // The count sits in the low 10 bits; the upper six are masked off, so 0x0404 gives 4.
    const uint32_t count = ReadU2() & 0x3FF;
    int32_t idx[4] = {0, 0, 0, 0};
    // Indices beyond the fourth are still read, because the surface number and the next polygon
    // follow directly behind them.
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t v = ReadU2();
      if (i < 4) idx[i] = static_cast<int32_t>(v);
    }
    // The sign is dropped and the number shifted to count from 0: both 2 and -2 give surface 1.
    const int32_t surface = Signed16(ReadU2());
    // Stays null for 0, 1 or more than 4 points, and such an entry makes no polygon. Two points
    // become a triangle with its last corner repeated.
    MeshPolygon* p = nullptr;
    if (count == 4) p = mesh_->AddQuad(idx[0], idx[1], idx[2], idx[3]);
    else if (count == 3) p = mesh_->AddTriangle(idx[0], idx[1], idx[2]);
    else if (count == 2) p = mesh_->AddTriangle(idx[0], idx[1], idx[1]);
    // Surfaces count from 1 in the file; 0 gives -1, mended at the end.
    if (p != nullptr) p->surface = (surface < 0 ? -surface : surface) - 1;
  }
  mesh_->NormalizeVertexNormals();
}

void LwoLoader::ReadLwobSurface() {
  // The index is used without a check below, so GetSurfaceIndex has to return a surface that
  // exists.
  const int32_t s = mesh_->GetSurfaceIndex(ReadS0());
  // Looks the surface up at each use instead of holding a reference, which could dangle if the
  // surface list grew.
  auto surface = [this, s]() -> MeshSurface& { return mesh_->Surfaces()[static_cast<size_t>(s)]; };
  // Each flag records that the float form of a term has been seen. The float wins in either order:
  // it overwrites an earlier integer, and a later integer is read but not stored. With VDIF 0.25
  // followed by DIFF 200, the value 200 / 255 is dropped and 0.25 stays.
  bool vlum = false, vdif = false, vspc = false, vtrn = false;
  // The id of the texture sub-chunk opened last. The TFLG, TSIZ, TCTR and TIMG that follow belong
  // to it and are used only when it is CTEX; a DTEX after the CTEX, for example, turns them off.
  uint32_t texture = 0;
  while (Inside()) {
    const uint32_t id = BeginSubChunk();
    if (id == kColr) {
      uint8_t rgb[3];
      ReadColour4(rgb);
      // Alpha 255: the renderer takes the top byte as the surface's alpha.
      surface().colour = 0xFF000000u | static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
    } else if (id == kLumi) {
      const double v = Signed16(ReadU2()) / 255.0;
      if (!vlum) surface().luminosity = v;
    } else if (id == kDiff) {
      const double v = Signed16(ReadU2()) / 255.0;
      if (!vdif) surface().diffuse = v;
    } else if (id == kSpec) {
      const double v = Signed16(ReadU2()) / 255.0;
      if (!vspc) surface().specular = v;
    } else if (id == kTran) {
      const double v = Signed16(ReadU2()) / 255.0;
      if (!vtrn) surface().transparency = v;
    } else if (id == kVlum) {
      vlum = true;
      surface().luminosity = ReadF4();
    } else if (id == kVdif) {
      vdif = true;
      surface().diffuse = ReadF4();
    } else if (id == kVspc) {
      vspc = true;
      surface().specular = ReadF4();
    } else if (id == kVtrn) {
      vtrn = true;
      surface().transparency = ReadF4();
    } else if (id == kCtex || id == kDtex || id == kStex || id == kRtex || id == kTtex || id == kLtex ||
               id == kBtex) {
      texture = id;
      if (id == kCtex) {
        // A name that matches none of the three leaves the projection unchanged.
        const std::string projection = ReadS0();
        if (projection == "Planar Image Map") surface().projection = MeshSurface::kPlanar;
        else if (projection == "Cylindrical Image Map") surface().projection = MeshSurface::kCylindrical;
        else if (projection == "Spherical Image Map") surface().projection = MeshSurface::kSpherical;
      }
    } else if (texture == kCtex && id == kTflg) {
      // The lowest of the three bits wins, so 6 picks Y; with none set the axis stays as it was.
      const uint32_t flags = ReadU2();
      if (flags & 1) surface().axis = MeshSurface::kAxisX;
      else if (flags & 2) surface().axis = MeshSurface::kAxisY;
      else if (flags & 4) surface().axis = MeshSurface::kAxisZ;
    } else if (texture == kCtex && id == kTsiz) {
      double v[3];
      ReadVec12(v);
      surface().texture_size.Set(v[0], v[1], v[2]);
    } else if (texture == kCtex && id == kTctr) {
      double v[3];
      ReadVec12(v);
      surface().texture_centre.Set(v[0], v[1], v[2]);
    } else if (texture == kCtex && id == kTimg) {
      const std::string name = ReadS0();
      if (name != "(none)") {
        // The current texture count is the next free slot, so the image is appended and the
        // surface can take its number at once.
        const int32_t slot = mesh_->GetTextureCount();
        surface().textured = true;
        surface().texture = slot;
        mesh_->SetTexture(slot, Path(ImagePath(name)));
      }
    }
    EndChunk();
  }
}

// ---------------------------------------------------------------------------
// LWO2.

void LwoLoader::ReadLwo2() {
  while (Inside()) {
    const uint32_t id = BeginChunk();
    if (id == kPnts) {
      const size_t n = (Limit() - std::min(pos_, Limit())) / 12;
      mesh_->ClearVertices(n);
      for (size_t i = 0; i < n; ++i) {
        double p[3];
        ReadVec12(p);
        mesh_->AddVertex(p[0], p[1], p[2]);
      }
    } else if (id == kPols) {
      // The chunk starts with the kind of its polygons. Another kind is skipped and leaves the
      // polygons read so far, and their entry table, in place.
      if (ReadU4() == kFace) ReadLwo2Polygons();
    } else if (id == kTags) {
      while (Inside()) mesh_->AddSurface(ReadS0());
    } else if (id == kPtag) {
      if (ReadU4() == kSurf) {
        while (Inside()) {
          const uint32_t entry = ReadVX();
          const uint32_t tag = ReadU2();
          // Entry numbers refer to the last POLS, so that chunk has to come before its PTAG.
          // Numbers past the table and entries that made no polygon are ignored.
          if (entry < polygon_of_entry_.size() && polygon_of_entry_[entry] >= 0) {
            // Tags count from 0, so nothing is subtracted here as it is for LWOB. The range is
            // left to ValidateSurfaces in Finish.
            mesh_->Polygons()[static_cast<size_t>(polygon_of_entry_[entry])].surface = static_cast<int32_t>(tag);
          }
        }
      }
    } else if (id == kClip) {
      ReadLwo2Clip();
    } else if (id == kSurf) {
      ReadLwo2Surface();
    }
    EndChunk();
  }
}

void LwoLoader::ReadLwo2Polygons() {
  mesh_->ClearPolygons(256);
  // Cleared together with the polygons, because its values are positions in the mesh's polygon
  // list.
  polygon_of_entry_.clear();
  while (Inside()) {
    const uint32_t count = ReadU2() & 0x3FF;
    int32_t idx[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t v = ReadVX();
      if (i < 4) idx[i] = static_cast<int32_t>(v);
    }
    MeshPolygon* p = nullptr;
    if (count == 4) p = mesh_->AddQuad(idx[0], idx[1], idx[2], idx[3]);
    else if (count == 3) p = mesh_->AddTriangle(idx[0], idx[1], idx[2]);
    else if (count == 2) p = mesh_->AddTriangle(idx[0], idx[1], idx[1]);
    // Adds one element per file entry, even when no polygon came of it, to keep the numbering in
    // step: entries with 4, 5 and 3 points record 0, -1 and 1.
    polygon_of_entry_.push_back(p != nullptr ? mesh_->GetPolygonCount() - 1 : -1);
  }
  mesh_->NormalizeVertexNormals();
}

void LwoLoader::ReadLwo2Clip() {
  const uint32_t clip = ReadU4();
  while (Inside()) {
    const uint32_t id = BeginSubChunk();
    if (id == kStil) {
      const std::string name = ReadS0();
      // Clip indices are any 32-bit number: each gets the next slot.
      const int32_t slot = mesh_->GetTextureCount();
      mesh_->SetTexture(slot, Path(ImagePath(name)));
      // With several STIL sub-chunks in one clip, the last one decides the slot.
      clip_slots_[clip] = slot;
    }
    EndChunk();
  }
}

void LwoLoader::ReadLwo2Surface() {
  const int32_t s = mesh_->GetSurfaceIndex(ReadS0());
  // Has to be consumed even though it is unused, since the sub-chunks start right behind it.
  ReadS0();  // source surface
  auto surface = [this, s]() -> MeshSurface& { return mesh_->Surfaces()[static_cast<size_t>(s)]; };
  while (Inside()) {
    const uint32_t id = BeginSubChunk();
    if (id == kColr) {
      double c[3];
      ReadVec12(c);
      // An envelope index follows the value; it is read and dropped, here and for the lighting
      // terms.
      ReadVX();
      auto byte = [](double v) {
        // The conversion cuts the fraction instead of rounding: 0.5 gives 127.5 and so 127.
        const double t = v * 255;
        // Out-of-range values stay within the byte (NaN gives 0).
        return t >= 255 ? 255u : t > 0 ? static_cast<uint32_t>(t) : 0u;
      };
      surface().colour = 0xFF000000u | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
    } else if (id == kLumi || id == kDiff || id == kSpec || id == kTran) {
      const double v = ReadF4();
      ReadVX();
      if (id == kLumi) surface().luminosity = v;
      else if (id == kDiff) surface().diffuse = v;
      else if (id == kSpec) surface().specular = v;
      else surface().transparency = v;
    } else if (id == kBlok) {
      ReadBlock(s);
    }
    EndChunk();
  }
}

// Expects the BLOK sub-chunk to be open; the caller closes it.
void LwoLoader::ReadBlock(int32_t s) {
  auto surface = [this, s]() -> MeshSurface& { return mesh_->Surfaces()[static_cast<size_t>(s)]; };
  // The header: its id is the block's type; its own sub-chunks are skipped.
  const uint32_t type = BeginSubChunk();
  ReadS0();  // ordinal
  while (Inside()) {
    BeginSubChunk();
    EndChunk();
  }
  // Closes the header, so the loop below reads the sub-chunks that follow it inside the block.
  EndChunk();
  while (Inside()) {
    const uint32_t id = BeginSubChunk();
    if (type == kImap) {
      if (id == kAxis) {
        const uint32_t axis = ReadU2();
        // Only X, Y and Z exist; another number keeps the axis (Z by default).
        if (axis <= 2) surface().axis = static_cast<int32_t>(axis);
      } else if (id == kImag) {
        const uint32_t clip = ReadVX();
        // Clip 0 means no image. Another number is only noted here, as its texture slot may not be
        // known yet; Finish looks it up. When several blocks name a clip, the last one stays.
        if (clip != 0) {
          surface().textured = true;
          surface_clips_[s] = clip;
        }
      } else if (id == kProj) {
        surface().projection = static_cast<int32_t>(ReadU2());
      }
    } else if (type == kProc && id == kTmap) {
      ReadTextureMap(s);
    }
    EndChunk();
  }
}

void LwoLoader::ReadTextureMap(int32_t s) {
  while (Inside()) {
    const uint32_t id = BeginSubChunk();
    // The reference is taken anew in each pass and nothing in the pass adds a surface, so it stays
    // valid while used.
    MeshSurface& surface = mesh_->Surfaces()[static_cast<size_t>(s)];
    if (id == kCntr || id == kSize) {
      double v[3];
      ReadVec12(v);
      // The envelope index behind the vector, read and dropped.
      ReadVX();
      if (id == kCntr) surface.texture_centre.Set(v[0], v[1], v[2]);
      else surface.texture_size.Set(v[0], v[1], v[2]);
    } else if (id == kOref) {
      surface.reference_object = ReadS0();
    }
    EndChunk();
  }
}
