// Reads arbitrary bytes as one of the saved records of script values. A
// record either loads or fails with an engine exception (the stream's read
// error, or the fatal box of a valueless kind); never a crash. A record that
// loads must save again to bytes that load and save to the very same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/Error.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "script/values/CommandValue.h"
#include "script/values/Containers.h"
#include "script/values/Variables.h"

namespace {

// A value or a type (no Serializable themselves) as a record of the others'
// kind.
template <typename T>
struct Held : Serializable {
  T item;
  void Serialize(ByteStream& stream) override { item.Serialize(stream); }
};

std::unique_ptr<Serializable> MakeRecord(uint8_t selector) {
  switch (selector % 5) {
    case 0: return std::make_unique<Held<Variant>>();
    case 1: return std::make_unique<Held<TypeSpec>>();
    case 2: return std::make_unique<VariableTable>();
    case 3: return std::make_unique<CommandValue>();
    default: return std::make_unique<PersistentVariables>();
  }
}

// Loads bytes into a new record of the kind; null when the load fails.
std::unique_ptr<Serializable> Load(uint8_t selector, std::vector<uint8_t>& bytes) {
  std::unique_ptr<Serializable> record = MakeRecord(selector);
  ByteStream in(ByteStream::kRead, &bytes);
  try {
    record->Serialize(in);
  } catch (const CException&) {
    return nullptr;
  }
  return record;
}

std::vector<uint8_t> Save(Serializable& record) {
  std::vector<uint8_t> bytes;
  ByteStream out(ByteStream::kWrite, &bytes);
  record.Serialize(out);
  return bytes;
}

// Text forms, copies and comparisons of what loaded must not trap either.
void Exercise(uint8_t selector, Serializable& record) {
  try {
    if (selector % 5 == 0) {
      Variant& v = static_cast<Held<Variant>&>(record).item;
      (void)v.ToString();
      Variant copy(v);
      (void)VariantLess(v, copy);
      (void)VariantEquals(v, copy);
    } else if (selector % 5 == 3) {
      CommandValue& c = static_cast<CommandValue&>(record);
      (void)c.ToString();
      CommandValue copy(c);
      (void)(copy == c);
    }
  } catch (const CException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::SetHeadless(true);
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  std::unique_ptr<Serializable> first = Load(selector, bytes);
  platform::ClearRecordedBoxes();
  if (!first) return 0;
  Exercise(selector, *first);
  platform::ClearRecordedBoxes();
  std::vector<uint8_t> saved = Save(*first);
  std::vector<uint8_t> again = saved;
  std::unique_ptr<Serializable> second = Load(selector, again);
  if (!second || Save(*second) != saved) {
    std::fprintf(stderr, "value record did not survive a save and reload\n");
    std::abort();
  }
  return 0;
}
