#pragma once
// Back-end selection for the platform layer.
//
// The headless back-end is chosen by SORVANE_PLATFORM=headless (and by
// every unit test): no window, message boxes recorded and answered from a
// queue, a virtual clock, and a virtual sound output.

namespace platform {

bool IsHeadless();
void SetHeadless(bool headless);

}  // namespace platform
