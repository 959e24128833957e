#pragma once
// The one application object. ListerCore owns the listing data, reads the
// settings and the conference tree on construction, and writes back and
// frees on destruction; ListerApp adds the start-up screen and directory
// choice, the main loop and the exit image.
#include <cstdint>
#include <string>

#include "bbs/Conference.h"
#include "filelist/EntryList.h"
#include "filelist/ListEntry.h"
#include "platform/CountedString.h"
#include "screen/Screen.h"

// A less-than test of two entries (the sort orders).
using EntryLess = bool (*)(const ListEntry& a, const ListEntry& b);

class ListerCore {
 public:
  ListerCore();
  virtual ~ListerCore();
  ListerCore(const ListerCore&) = delete;
  ListerCore& operator=(const ListerCore&) = delete;

  CountedString<79> PathMask;
  CountedString<67> Directory;
  EntryList<Conference> Conferences;
  EntryList<ListEntry> Entries;
  Conference* CurrentConference = nullptr;
  FileArea* CurrentArea = nullptr;
  ListEntry* CurrentEntry = nullptr;
  std::uint8_t AreaDirty = 0;
  std::uint8_t DescriptionsDirty = 0;
  EntryLess SortOrder = nullptr;
  ScreenRect ListPanel;
  std::uint8_t LastChar = 0;
  std::uint8_t LastScan = 0;
  std::uint8_t InputEvent = 0;
  std::uint8_t ShiftState = 0;
  std::uint8_t RedrawList = 0;
  std::int16_t CurrentIndex = 0;
  std::int16_t TopIndex = 0;
  std::int16_t EntryTotal = 0;
  std::int16_t TaggedCount = 0;
  std::uint8_t StopBatch = 0;

  // What the last failed write back could not write (shown at exit).
  std::string LastWriteFailure;
  // ListingIncomplete bits (filelist/Listing.h): what the last load left out at the list's limit.
  std::uint8_t ListingIncomplete = 0;
  // The area whose database the entries were loaded from; its database is the one written back.
  FileArea* LoadedArea = nullptr;
};

class ListerApp : public ListerCore {
 public:
  ListerApp();
  ~ListerApp() override;

  // Main loop and dispatch.
  void Run();
  void PollInput();
  void ApplyToEntries();
  // The per-entry loop of ApplyToEntries with a given action (null: none).
  void ApplyToEntries(void (*action)(ListerApp& app));

  // Screen layout.
  void DrawLayout();
  void DrawStatusLine();
  void DrawKeyBar(int set);
  void DrawInfoPanel();
  void DrawList();

  // Change drive and directory (Alt-F1).
  void ChangeDirectory();
};
