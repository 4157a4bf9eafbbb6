#include "graphics/PixelBufferFatal.h"

#include "core/Error.h"

// "Internal Error" / "内部で不正な処理を行いました", then the program ends.
void ReportInvalidBufferSize() { ReportInternalError(10009, 73, 0); }
