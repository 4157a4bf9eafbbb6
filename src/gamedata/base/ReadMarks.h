#pragma once
// Which scenario pages the player has read, over all plays
// ("UserData/SVPass.dat").

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/ByteStream.h"

class Path;

struct ReadMarkKey {
  std::string Script;  // the scenario file's path
  int32_t Label = 0;
  std::string Block;
  int32_t Page = 0;
};

class ReadMarks : public Serializable {
 public:
  using Blocks = std::map<std::string, std::set<int32_t>>;
  using Labels = std::map<int32_t, Blocks>;
  using Scripts = std::map<std::string, Labels>;

  bool IsMarked(const ReadMarkKey& key) const;
  void Mark(const ReadMarkKey& key);
  void Clear() { scripts_.clear(); }
  const Scripts& Items() const { return scripts_; }

  // Both directions; the result of a read: 0, 2 wrong magic, 3 wrong
  // version, 4 the block is longer than the data, 5 the check value
  // differs. A read past the end throws CException_IO.
  uint32_t SerializeFile(ByteStream& stream);
  void Serialize(ByteStream& stream) override { SerializeFile(stream); }
  // 0 or the file layer's error code; the caller shows the "Save Error" box.
  uint32_t Save(const Path& path);
  // 0 read, 1 cannot open, 2..5 as above, 100 read past the end.
  uint32_t Load(const Path& path);

 private:
  Scripts scripts_;
};

ReadMarks& GetReadMarks();
