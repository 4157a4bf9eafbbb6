/*
 * Builds a picture that carries a window and an outline as child decors, both sized from the
 * picture. The picture has to be set up or rebuilt before the children are made, because their
 * size is read from it at that moment. A flag records that the children exist, so a repeated
 * set-up leaves them alone, while a rebuild replaces them.
 */
#include "decors/FrameDecor.h"

#include <memory>

#include "decor/DecorConstruction.h"
#include "decors/OutlineDecor.h"
#include "decors/WindowDecor.h"

FrameDecor::FrameDecor(int32_t x, int32_t y, int32_t depth, const Path& path, int32_t blend, bool sampling,
                       int32_t outlineShape, uint32_t outlineColour, int32_t outlineThickness, int32_t outlineParts,
                       int32_t outlineBlend, bool outlineSampling, bool outlineAdaptive)
    : ImageBase(x, y, depth, path, blend, sampling),
      outlineColour_(outlineColour),
      outlineThickness_(outlineThickness),
      outlineShape_(outlineShape),
      outlineParts_(outlineParts),
      outlineBlend_(outlineBlend),
      outlineSampling_(outlineSampling),
      outlineAdaptive_(outlineAdaptive) {}

// built_ isn't copied and stays false, which is what makes the copy's first Setup call Build.
FrameDecor::FrameDecor(const FrameDecor& other)
    : ImageBase(other),
      outlineColour_(other.outlineColour_),
      outlineThickness_(other.outlineThickness_),
      outlineShape_(other.outlineShape_),
      outlineParts_(other.outlineParts_),
      outlineBlend_(other.outlineBlend_),
      outlineSampling_(other.outlineSampling_),
      outlineAdaptive_(other.outlineAdaptive_) {}

FrameDecor::~FrameDecor() { built_ = false; }

int32_t FrameDecor::Rebuild() {
  // Set before the base call, so a Setup that follows doesn't build the children a second time.
  built_ = true;
  ImageBase::Rebuild();
  Build();
  return 0;
}

void FrameDecor::Setup() {
  ImageBase::Setup();
  // Tested after the base set-up: if Rebuild has already run by then, the children exist and are
  // kept.
  if (!built_) {
    built_ = true;
    Build();
  }
}

void FrameDecor::Dispose() {
  // Clearing the flag lets a later Setup build the children again.
  built_ = false;
  ImageBase::Dispose();
}

void FrameDecor::OnShow() {
  ShowChild("Window");
  ShowChild("Outline");
}

void FrameDecor::Build() {
  int32_t w = 0, h = 0;
  GetSize(&w, &h);
  // A rebuild replaces the children it made before: attaching under a
  // taken name would stop the program.
  for (const char* name : {"Window", "Outline"})
    if (Decor* old = FindChild(name)) RemoveChild(old);
  std::unique_ptr<WindowDecor> window(new WindowDecor(0, 0, 0, w, h));
  // The unique_ptr keeps ownership until AttachAt has returned; release then leaves the child to
  // the tree, and its Setup runs only once it is attached.
  AttachAt("Window", window.get());
  window.release()->Setup();
  std::unique_ptr<OutlineDecor> outline(new OutlineDecor(0, 0, 0, w, h, outlineShape_, outlineColour_,
                                                         outlineThickness_, outlineParts_, outlineBlend_,
                                                         outlineSampling_, outlineAdaptive_));
  AttachAt("Outline", outline.get());
  outline.release()->Setup();
}

void FrameDecor::DescribeConstruction(DecorConstruction& out) const {
  ImageBase::DescribeConstruction(out);
  out.arguments.Int("outline_shape", outlineShape_).Colour("outline_color", outlineColour_)
      .Int("outline_thick", outlineThickness_).Int("outline_part", outlineParts_).Int("outline_blend", outlineBlend_)
      .Flag("outline_sampling", outlineSampling_).Flag("outline_adaptive", outlineAdaptive_);
}
