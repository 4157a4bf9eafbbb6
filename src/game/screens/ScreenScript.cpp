/*
 * Stops or restarts a screen's UI script and puts a backdrop behind its decors. A stop clears
 * queue, thread, variables and wait together, so that nothing left from the old block runs on into
 * the next.
 */
#include "game/screens/ScreenScript.h"

#include "decor/ImageBase.h"
#include "decors/ColorDecor.h"
#include "gamedata/base/ScriptScreen.h"
#include "graphics/PixelBuffer.h"

void StopScreenScript(ScriptScreen& screen) {
  screen.SetActive(true);  // the started flag; the thread's wait goes with the stop
  screen.Queue().Reset();
  screen.Thread().Stop();
  screen.Variables().Clear();
  screen.EndWait();
}

void RestartScreenScript(ScriptScreen& screen, const char* block) {
  StopScreenScript(screen);
  screen.StartScript(screen.ScriptPath(), CommandValue(block));
}

void AttachOldVision(ScriptScreen& screen, std::unique_ptr<PixelBuffer> picture, uint32_t colour) {
  constexpr int32_t kBehindAll = 1000;
  constexpr int32_t kBlendNormal = 1;
  if (picture) {
    auto* image = new ImageBase(0, 0, kBehindAll, Path(), kBlendNormal, false);
    // SetBitmap takes a raw pointer, so release() gives up ownership here; otherwise the picture
    // would be freed when this function returns.
    image->SetBitmap(picture.release());
    screen.AttachDecor("OldVision", image);
  } else {
    screen.AttachDecor("OldVision", new ColorDecor(0, 0, kBehindAll, ScriptScreen::kWidth, ScriptScreen::kHeight,
                                                   colour, kBlendNormal));
  }
}
