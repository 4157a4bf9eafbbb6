#pragma once
// Byte streams: one growable buffer that is either read or written, and the
// Serializable base whose Serialize() serves both directions. Numbers travel
// as little-endian bytes of their own width, strings as bytes + NUL.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

class ByteStream;
class Path;

class Serializable {
 public:
  virtual ~Serializable() = default;
  virtual void Serialize(ByteStream& stream) = 0;
};

class ByteStream {
 public:
  enum : uint8_t { kRead = 0, kWrite = 1 };

  // external, when given, must outlive the stream; it is left alone by the
  // destructor.
  explicit ByteStream(uint8_t mode, std::vector<uint8_t>* external = nullptr);
  ~ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Read mode: copies count bytes at the position (throws CException_IO when
  // fewer remain, copying nothing); write mode: appends them. count < 1 does
  // nothing.
  ByteStream& SerializeBytes(void* data, int32_t count);
  // Write-only append; fatal in read mode.
  ByteStream& WriteBytes(const void* data, int32_t count);
  ByteStream& SerializeString(std::string& text);
  ByteStream& SerializeObject(Serializable& object);

  // Convenience for fixed-width values: SerializeBytes(&value, sizeof value).
  template <typename T>
  ByteStream& Serialize(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return SerializeBytes(&value, static_cast<int32_t>(sizeof(T)));
  }

  // Whole-file load and save (File.cpp). Load: 0 or the File::OpenRead
  // code, buffer unchanged on failure, position not reset. Save: 0, or 1
  // after a failure (the "Save Error" box has been offered).
  int32_t LoadFromFile(const Path& path, bool tryLooseFirst);
  int32_t SaveToFile(const Path& path);
  // Save without the box: 0, or the file layer's code (1 cannot create,
  // 2 write failed, 3 could not replace the file), which the caller reports.
  int32_t SaveToFileUnreported(const Path& path);

  uint8_t Mode() const { return mode_; }
  bool IsReading() const { return mode_ == kRead; }
  bool IsWriting() const { return mode_ == kWrite; }
  uint32_t Position() const { return position_; }
  void SetPosition(uint32_t position) { position_ = position; }
  std::vector<uint8_t>& Buffer() { return *buffer_; }
  const std::vector<uint8_t>& Buffer() const { return *buffer_; }
  // The file last loaded or saved, kept as its absolute form (a copy, so a
  // stream never refers to a Path that is gone).
  bool HasFile() const { return hasFile_; }
  const std::string& FileName() const { return fileName_; }
  void SetFile(const Path& path);

 private:
  bool hasFile_ = false;
  std::string fileName_;
  std::vector<uint8_t>* buffer_;
  std::vector<uint8_t> own_;
  uint8_t mode_;
  uint32_t position_ = 0;
};

// Throws CException_IO: "ファイルの読み込みに失敗しました\n" + the stream's
// absolute file path, or "Unknown".
[[noreturn]] void ThrowReadError(const ByteStream& stream);
