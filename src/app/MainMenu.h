#pragma once
// The game window's menu (resource 199) and its command ids.

#include <cstdint>
#include <vector>

#include "platform/Window.h"

constexpr uint16_t kMainMenuId = 199;

enum MainMenuCommand : uint32_t {
  kMenuExit = 40002,
  kMenuFullScreen32 = 50016,
  kMenuFullScreen24 = 40048,
  kMenuFullScreen16 = 50015,
  kMenuFullScreenExpanded = 40460,
  kMenuWindow = 40011,
  kMenuRestoreWindowSize = 40439,
  kMenuSettings = 40299,
  kMenuSettingsAlias = 40411,  // the same command from elsewhere
  kMenuVolumeControl = 40173,
  kMenuReadMe = 40151,
  kMenuDiagnosis = 40167,
  kMenuWebSite = 40174,
  kMenuVersion = 40097,
};

// The menu table (CP932 texts), as the window builds it.
const std::vector<platform::MenuEntry>& MainMenuTable();
// Registers the table as menu resource 199 and lets the main window ask
// the settings whether the player locked the window size.
void RegisterApplicationResources();
