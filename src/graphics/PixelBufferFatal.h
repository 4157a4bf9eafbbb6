#pragma once
// The fatal internal error of a pixel buffer created with a width or height
// of 0 or less: the "Internal Error" box, then the program ends.
[[noreturn]] void ReportInvalidBufferSize();
