/*
 * Keeps one replaceable factory each for opacity operations and edit text children, and calls it
 * on request. Registering replaces the earlier factory, and an empty one makes the Make functions
 * return null.
 */
#include "decor/ControlFactories.h"

#include "script/vm/DecorOperations.h"

namespace {
OpacityOperationFactory& OpacityFactory() {
  // A function-local static is built at its first use, so registration also works during static
  // initialisation.
  static OpacityOperationFactory factory;
  return factory;
}
EditTextChildFactory& TextFactory() {
  static EditTextChildFactory factory;
  return factory;
}
}  // namespace

void RegisterOpacityOperationFactory(OpacityOperationFactory factory) { OpacityFactory() = std::move(factory); }

bool HasOpacityOperationFactory() { return static_cast<bool>(OpacityFactory()); }

std::unique_ptr<NodeOperation> MakeOpacityOperation(int32_t ms, double opacity, const std::string& curve) {
  if (!OpacityFactory()) return nullptr;
  return OpacityFactory()(ms, opacity, curve);
}

void RegisterEditTextChildFactory(EditTextChildFactory factory) { TextFactory() = std::move(factory); }

bool HasEditTextChildFactory() { return static_cast<bool>(TextFactory()); }

Decor* MakeEditTextChild(int32_t width, int32_t height) {
  if (!TextFactory()) return nullptr;
  return TextFactory()(width, height);
}
