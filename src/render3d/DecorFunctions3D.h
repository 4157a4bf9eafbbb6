#pragma once
// The registry of decor query functions that scripts of 3D objects call:
// IsExistDecor, GetDecorX, GetDecorY, GetDecorW, GetDecorH, GetDecorGlobalX,
// GetDecorGlobalY, GetDecorOpaque and GetRestActionTime. Each takes one
// decor path, resolved from the calling decor (the owner pointer of a call
// is that Decor*), and has no side effects. GetDecorOpaque answers the
// opacity unscaled (1 for an opaque decor); a path that finds no decor stops
// GetDecorGlobalX and GetDecorGlobalY with the internal-error box.

#include "script/values/NativeFunction.h"

// Fills the registry once; later calls return at once.
void RegisterDecorFunctions3D();
// The registry (filled on first use).
FunctionMap& DecorFunctions3D();
