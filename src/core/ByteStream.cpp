// Byte streams: the one primitive that both reads and writes.
#include "core/ByteStream.h"

#include <cstring>

#include "core/Error.h"
#include "core/Path.h"

// own_ is constructed after buffer_, but only its address is taken here, which is allowed.
ByteStream::ByteStream(uint8_t mode, std::vector<uint8_t>* external)
    : buffer_(external ? external : &own_), mode_(mode) {}

void ByteStream::SetFile(const Path& path) {
  hasFile_ = true;
  fileName_ = path.String();
}

ByteStream& ByteStream::SerializeBytes(void* data, int32_t count) {
  if (count < 1) return *this;
  const size_t n = static_cast<size_t>(count);
  if (mode_ == kRead) {
    // Compare against the bytes left: position + count could wrap.
    const size_t size = buffer_->size();
    // The first test keeps the subtraction from wrapping when SetPosition went past the end. With
    // 12 bytes and position 10, a count of 4 exceeds the 2 left and throws, leaving the position
    // at 10.
    if (position_ > size || n > size - position_) ThrowReadError(*this);
    std::memcpy(data, buffer_->data() + position_, n);
    position_ += static_cast<uint32_t>(n);
  } else {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Writing appends at the end of the buffer and neither uses nor moves position_.
    buffer_->insert(buffer_->end(), p, p + n);
  }
  return *this;
}

ByteStream& ByteStream::WriteBytes(const void* data, int32_t count) {
  if (mode_ == kRead) ReportInternalError(kSourceByteStream, 83, 0);
  if (count < 1) return *this;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  buffer_->insert(buffer_->end(), p, p + count);
  return *this;
}

// The NUL is the only mark of length, so text must not contain one: reading stops at the first.
ByteStream& ByteStream::SerializeString(std::string& text) {
  if (mode_ == kRead) {
    text.clear();
    const std::vector<uint8_t>& buf = *buffer_;
    for (;;) {
      // When the NUL is missing, the throw leaves the bytes read so far in text and the position
      // at the end.
      if (position_ >= buf.size()) ThrowReadError(*this);
      uint8_t b = buf[position_++];
      if (b == 0) break;
      text.push_back(static_cast<char>(b));
    }
  } else {
    buffer_->insert(buffer_->end(), text.begin(), text.end());
    buffer_->push_back(0);
  }
  return *this;
}

ByteStream& ByteStream::SerializeObject(Serializable& object) {
  // The object takes its direction from the stream's mode, so one Serialize both loads and saves.
  object.Serialize(*this);
  return *this;
}

void ThrowReadError(const ByteStream& stream) {
  std::string message = "ファイルの読み込みに失敗しました\n";
  message += stream.HasFile() ? DisplayPath(stream.FileName()) : std::string("Unknown");
  throw CException_IO(message);
}
