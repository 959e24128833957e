#include "platform/console/Video.h"

VideoMemory& Video() {
  static VideoMemory memory;
  return memory;
}

void BiosSetCursor(int x, int y) {
  VideoMemory& video = Video();
  video.CursorX = x;
  video.CursorY = y;
}

void BiosSetBlink(bool blink) { Video().BrightBackgrounds = !blink; }
