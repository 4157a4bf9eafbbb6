#pragma once
// The LightWave object reader: fills a mesh from an "LWOB" or "LWO2" file
// (IFF: a "FORM" chunk whose body is a sequence of chunks, each a
// four-character id, a big-endian size, the data and a pad byte after an
// odd size). It takes the points, triangles and quadrilaterals, the
// surfaces with their colour, lighting terms and one colour image map with
// its projection, the polygon-to-surface assignment and the object's image
// files; everything else is skipped by its size.
//
// The file is untrusted: every read is bounded by the data and by the open
// chunk, every loop ends at the end of the data, a truncated file ends the
// load with the mesh read so far, polygons naming missing points are
// dropped, names are cut at 127 bytes, clip indices map to compact texture
// slots, and every polygon ends with a surface that exists.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/Path.h"

class Mesh3D;

class LwoLoader {
 public:
  enum Result : int32_t {
    kLoadOk = 0,
    kLoadOpenFailed = 1,
    kLoadNotAnObject = 2,  // a FORM of another type
    kLoadTruncated = 3,    // a chunk ran past the end of the data; the mesh holds what was read
  };

  // Reads the file through the engine's file layer (from its pack).
  int32_t Load(Mesh3D& mesh, const Path& path);
  // The same over bytes already in memory; path locates the images.
  int32_t LoadFromMemory(Mesh3D& mesh, const Path& path, const uint8_t* data, size_t size);

  static constexpr size_t kMaxNameLength = 127;

 private:
  // Chunk stack.
  uint32_t BeginChunk();     // id; U4 size
  uint32_t BeginSubChunk();  // id; U2 size
  void PushEnd(uint64_t size);
  void EndChunk();
  bool Inside() const { return pos_ < Limit(); }
  size_t Limit() const { return static_cast<size_t>(std::min<uint64_t>(chunk_end_, size_)); }

  // Basic readers, big-endian; bytes past the limit read as 0.
  bool Take(uint8_t* out, size_t n);
  uint32_t ReadU1();
  uint32_t ReadU2();
  uint32_t ReadU4();
  double ReadF4();
  void ReadVec12(double out[3]);
  uint32_t ReadVX();
  std::string ReadS0();
  void ReadColour4(uint8_t rgb[3]);

  void ReadLwob();
  void ReadLwobPolygons();
  void ReadLwobSurface();
  void ReadLwo2();
  void ReadLwo2Polygons();
  void ReadLwo2Tags();
  void ReadLwo2Clip();
  void ReadLwo2Surface();
  void ReadBlock(int32_t surface);
  void ReadTextureMap(int32_t surface);
  void Finish();
  std::string ImagePath(const std::string& stored) const;

  Mesh3D* mesh_ = nullptr;
  Path path_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  // The innermost open chunk's end and whether its size is odd (a pad byte
  // follows it), and those of the chunks enclosing it.
  struct OpenChunk {
    uint64_t end;
    bool odd;
  };
  uint64_t chunk_end_ = 0;
  bool chunk_odd_ = false;
  std::deque<OpenChunk> saved_ends_;
  bool truncated_ = false;
  bool lwo2_ = false;
  // LWO2: the mesh polygon of each entry of the last "POLS" (-1 when the
  // entry made none), so "PTAG" finds the right polygon.
  std::vector<int32_t> polygon_of_entry_;
  // LWO2: clip index to texture slot, and the clip each surface names.
  std::map<uint32_t, int32_t> clip_slots_;
  std::map<int32_t, uint32_t> surface_clips_;
};
