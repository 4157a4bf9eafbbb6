/*
 * Turns layered pictures into stored bytes and back. Load empties the object, pulls the file into
 * a read stream and hands it to Parse, which appends one record per stored layer; callers then
 * reach the records through GetLayer. WriteLayeredImage emits the same fields in the same order,
 * so a change to the field order or a field's type has to be made in both. A failed parse leaves
 * the layers read so far in place until the next Clear.
 */
#include "graphics/LayeredImage.h"

#include <algorithm>
#include <cstring>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "core/Path.h"

namespace {
// Exactly eight characters with no terminating zero, hence memcmp and memcpy rather than string
// calls.
constexpr char kMagic[8] = {'P', 'S', 'X', 'I', 'm', 'a', 'g', 'e'};
constexpr uint32_t kVersion = 100;
constexpr int kSourceLayeredImage = 10048;
}  // namespace

LayeredImage::~LayeredImage() { Clear(); }

void LayeredImage::Clear() {
  layers_.clear();
  layers_.shrink_to_fit();
  version_ = 0;
  width_ = 0;
  height_ = 0;
}

// The object keeps ownership: the pointer dies with the next Clear or Load. An index out of range
// gives null.
LayerRecord* LayeredImage::GetLayer(int32_t index) const {
  if (index < 0 || index >= GetLayerCount()) return nullptr;
  return layers_[static_cast<size_t>(index)].get();
}

int32_t LayeredImage::Load(const Path& path) {
  // Parse only appends, so without this a second Load would add to the old layers.
  Clear();
  ByteStream stream(ByteStream::kRead);
  const int32_t r = stream.LoadFromFile(path, false);
  if (r != 0) {
    ShowLoadError(kSourceLayeredImage, 63, static_cast<uint32_t>(r));
    return kLoadReadFailed;
  }
  const int32_t p = Parse(stream);
  if (p != 0) {
    ShowLoadError(kSourceLayeredImage, 72, static_cast<uint32_t>(p));
    return kLoadInvalid;
  }
  return kLoadOk;
}

int32_t LayeredImage::Parse(ByteStream& stream) {
  char magic[8];
  stream.SerializeBytes(magic, 8);
  if (std::memcmp(magic, kMagic, 8) != 0) return kParseBadMagic;
  stream.Serialize(version_);
  if (version_ != kVersion) return kParseBadVersion;
  stream.Serialize(width_);
  stream.Serialize(height_);
  int32_t count = 0;
  stream.Serialize(count);
  for (int32_t i = 0; i < count; ++i) {
    layers_.push_back(std::make_unique<LayerRecord>());
    LayerRecord& layer = *layers_.back();
    stream.Serialize(layer.kind);
    stream.SerializeString(layer.name);
    stream.Serialize(layer.rect.left);
    stream.Serialize(layer.rect.top);
    stream.Serialize(layer.rect.right);
    stream.Serialize(layer.rect.bottom);
    stream.Serialize(layer.value);
    stream.Serialize(layer.visible);
    stream.Serialize(layer.opacity);
    stream.Serialize(layer.blend_mode);
    // Group markers end here; only image layers carry a size and pixels.
    if (layer.kind != LayerRecord::kImage) continue;
    uint32_t w = 0, h = 0;
    uint8_t has_alpha = 0;
    stream.Serialize(w);
    stream.Serialize(h);
    stream.Serialize(has_alpha);
    // The pixel size is checked in 64 bits against the bytes that are left
    // before anything is allocated (w x h x 4 can pass 32 bits).
    const uint64_t bytes = static_cast<uint64_t>(w) * h * 4u;
    // The min stops the unsigned subtraction from wrapping: size 100 with position 104 gives 0
    // bytes left.
    const uint64_t left = stream.Buffer().size() - std::min<uint64_t>(stream.Position(), stream.Buffer().size());
    // Zero sizes must stop here because Create treats them as fatal. The INT32_MAX limits also
    // rule out sizes whose product would wrap 64 bits, and kMaxBytes keeps the later cast to
    // int32_t in range: 20000 x 20000 x 4 = 1600000000 passes 1073741824 and is refused.
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX || bytes > left || bytes > PixelBuffer::kMaxBytes)
      return kParseBadLayer;
    layer.pixels = std::make_unique<PixelBuffer>();
    if (layer.pixels->Create(static_cast<int32_t>(w), static_cast<int32_t>(h)) != 0) return kParseBadLayer;
    // Has to follow Create, whose Release resets the alpha flag.
    layer.pixels->SetHasAlpha(has_alpha != 0);
    stream.SerializeBytes(layer.pixels->Pixels(), static_cast<int32_t>(bytes));
  }
  return kParseOk;
}

void WriteLayeredImage(ByteStream& stream, uint32_t width, uint32_t height,
                       const std::vector<const LayerRecord*>& layers) {
  char magic[8];
  std::memcpy(magic, kMagic, 8);
  stream.SerializeBytes(magic, 8);
  uint32_t version = kVersion;
  stream.Serialize(version).Serialize(width).Serialize(height);
  int32_t count = static_cast<int32_t>(layers.size());
  stream.Serialize(count);
  for (const LayerRecord* source : layers) {
    // Serialize takes its fields by reference, so the const source is copied to a scratch record;
    // the pixels are not copied.
    LayerRecord layer;
    layer.kind = source->kind;
    layer.name = source->name;
    layer.rect = source->rect;
    layer.value = source->value;
    layer.visible = source->visible;
    layer.opacity = source->opacity;
    layer.blend_mode = source->blend_mode;
    stream.Serialize(layer.kind);
    stream.SerializeString(layer.name);
    stream.Serialize(layer.rect.left).Serialize(layer.rect.top).Serialize(layer.rect.right).Serialize(layer.rect.bottom);
    stream.Serialize(layer.value).Serialize(layer.visible).Serialize(layer.opacity).Serialize(layer.blend_mode);
    if (layer.kind != LayerRecord::kImage) continue;
    const PixelBuffer* pixels = source->pixels.get();
    const bool empty = pixels == nullptr || pixels->Pixels() == nullptr;
    // Parse refuses a zero size, so a layer without pixels becomes 1x1, matching the four bytes of
    // blank below.
    uint32_t w = empty ? 1u : static_cast<uint32_t>(pixels->Width());
    uint32_t h = empty ? 1u : static_cast<uint32_t>(pixels->Height());
    uint8_t hasAlpha = empty || pixels->HasAlpha() ? 1 : 0;
    stream.Serialize(w).Serialize(h).Serialize(hasAlpha);
    const uint32_t blank = 0;
    stream.WriteBytes(empty ? &blank : pixels->Pixels(), static_cast<int32_t>(w * h * 4u));
  }
}
