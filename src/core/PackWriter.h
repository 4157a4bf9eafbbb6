#pragma once
// Building packs (the authoring side of core/Pack.h): the LZSS encoder and
// the pack writer used by sorvane-dev.

#include <cstdint>
#include <string>
#include <vector>

// Encodes into the stream LzssDecode reads back.
std::vector<uint8_t> LzssEncode(const uint8_t* data, size_t size);

struct PackInput {
  std::string name;  // file name (CP932), no folder; keyed in lower case
  std::vector<uint8_t> data;
  bool compress = true;  // kept stored when compression does not shrink it
};

// Builds a whole pack whose stored name is packFileName ("script.dat").
// Entries whose lower-case names collide: the first wins, the rest are
// reported in `skipped` when given. Returns false for an empty name, a name
// longer than 255 bytes or more than 4 GB of data (error names the cause).
bool BuildPack(const std::string& packFileName, const std::vector<PackInput>& files,
               std::vector<uint8_t>& out, std::string* error = nullptr,
               std::vector<std::string>* skipped = nullptr);

class Path;

// Files the engine opens as streams (sounds and movies) must be stored
// uncompressed: a streamed entry's stored bytes are read as the file's bytes.
bool IsStreamedFileName(const std::string& name);

// Packs the regular files of one folder (not its subfolders) into a pack
// file, written atomically. The stored name is the pack file's own name.
// names, when given, receives the names packed; skipped, the files left
// out (subfolders, duplicate names in another case). False with a message
// on failure (unreadable folder or file, a name without a Shift-JIS form,
// an unwritable pack).
bool PackFolder(const Path& folder, const Path& pack, bool compress, std::string& error,
                std::vector<std::string>* names = nullptr, std::vector<std::string>* skipped = nullptr);
