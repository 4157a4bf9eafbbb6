#include "text/TextCommands.h"

#include "text/DynamicTextDecor.h"

void InstallTextCommandHandlers() { RegisterDynamicTextEditChild(); }
