#pragma once
// The one application object: the listing state of ListerCore, read from the
// settings and the conference tree at the start; the start-up screen and the
// directory choice, the main loop, the main screen's repaints, and at the end
// (Shutdown) the write back and the exit image.
#include "app/QuickFind.h"
#include "core/ListerCore.h"

class ListerApp : public ListerCore {
 public:
  ListerApp();
  // The end of the run: writes the listing back (a failure leaves
  // UnwrittenChangesReport) and leaves the exit image on the screen, the
  // cursor below it. Called once, after Run; destroying the object only
  // frees it, so an object that never shuts down writes nothing.
  void Shutdown();

  // Main loop and dispatch.
  void Run();
  void PollInput();
  // Runs action on every tagged entry from the top down, or on the current
  // entry when none is tagged (null: only untags and marks them done). The
  // key in LastChar and LastScan decides which entries the action applies to.
  void ApplyToEntries(void (*action)(ListerCore& app));

  // Screen layout.
  void DrawLayout() override;
  void DrawStatusLine();
  void DrawKeyBar(int set) override;
  void DrawInfoPanel() override;
  void DrawList() override;

  // Change drive and directory (Alt-F1).
  void ChangeDirectory();

  // Typing a name's first characters jumps to it.
  QuickFind Find;

 private:
  // The free memory the status line shows, as drawn.
  std::string ShownFreeMemory;
};
