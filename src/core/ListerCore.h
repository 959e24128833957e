#pragma once
// The listing state every command works on: the path, the conference tree,
// the entries, the cursor and the change flags, and the repaints a command
// may ask for. ListerApp (app/) derives from it, reads the settings and the
// conference tree at its start and writes back at its end; the commands of
// every layer take a ListerCore& and never see the application itself.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/Conference.h"
#include "core/DatabaseSnapshot.h"
#include "core/EntryList.h"
#include "core/ListEntry.h"
#include "platform/CountedString.h"

class ListerCore {
 public:
  ListerCore();
  virtual ~ListerCore();
  ListerCore(const ListerCore&) = delete;
  ListerCore& operator=(const ListerCore&) = delete;

  // The repaints of the main screen, for commands that painted over it.
  // ListerApp draws them; a core without a screen (tests, fuzz targets)
  // draws nothing.
  virtual void DrawLayout() {}
  virtual void DrawKeyBar(int /*set*/) {}
  virtual void DrawInfoPanel() {}

  // The one way to have the list panel (and the record panel beside it)
  // painted again. RequestRepaint asks for it, and the main loop paints it
  // before it reads the next key; RepaintNow paints it at once, for a
  // command that needs the frame now: before a dialog opens over the
  // listing, or between the entries of a run. Either way the panel shows
  // TopIndex on with the highlight on CurrentIndex; neither moves.
  void RequestRepaint() { repaintPending_ = true; }
  void RepaintNow();
  bool RepaintPending() const { return repaintPending_; }

  // The list panel's rows: how far PgUp and PgDn move and how many entries
  // show from TopIndex on.
  static constexpr int ListRows = 15;
  // Puts the cursor on the entry at index, kept within the list (on the
  // first row of an empty one), scrolls TopIndex so that it is among the
  // ListRows shown, and makes that entry the CurrentEntry (null in an empty
  // list). Every move of the cursor goes through here, so that the three
  // agree in a core without a screen as in the program.
  void SelectIndex(int index);
  // The cursor as SelectIndex (or RemoveEntry, ClearEntries) left it: the
  // highlighted entry (null in an empty list or after a removal), its index
  // and the index of the panel's first row. Read only: nothing else moves it.
  ListEntry* CurrentEntry() const { return currentEntry_; }
  int CurrentIndex() const { return currentIndex_; }
  int TopIndex() const { return topIndex_; }

  CountedString<79> PathMask;
  CountedString<67> Directory;
  EntryList<Conference> Conferences;
  EntryList<ListEntry> Entries;
  Conference* CurrentConference = nullptr;
  FileArea* CurrentArea = nullptr;
  bool AreaDirty = false;
  bool DescriptionsDirty = false;
  // The load found DESCRIPT.ION (or could not tell that there is none).
  bool DescriptionFileSeen = true;
  EntryLess SortOrder = LessByOrder;
  // Set by a per-entry action to end the batch (the editors' Escape).
  bool StopBatch = false;

  // The number of entries listed, as the status line counts them.
  int EntryTotal() const { return Entries.Count(); }
  // The tagged entries. TaggedCount counts the entries with Tagged set,
  // kept so by changing tags only through Tag and Untag, and removing
  // entries through RemoveEntry and ClearEntries.
  int TaggedCount() const { return taggedCount_; }
  void Tag(ListEntry& entry);
  void Untag(ListEntry& entry);
  // The entry leaves the list and is destroyed, its tag counted off; no
  // entry is current until the next SelectIndex.
  void RemoveEntry(ListEntry& entry);
  // The same for every entry leaves answers true for, in one pass over the
  // list, so that a run removing many entries does not move the list once
  // an entry.
  void RemoveEntries(const std::function<bool(const ListEntry&)>& leaves);
  // Empties the list: no tags, no current entry, the panel from the top.
  void ClearEntries();

  // What the last failed write back could not write (shown at exit).
  std::string LastWriteFailure;
  // ListingIncomplete bits (filelist/Listing.h): what the last load left out at the list's limit.
  std::uint8_t ListingIncomplete = 0;
  // The area whose database the entries were loaded from; its database is the one written back.
  FileArea* LoadedArea = nullptr;
  // The area the entries' records belong in: the one they were loaded from,
  // even if another became current since, else the current one.
  FileArea* EntriesArea() const { return LoadedArea ? LoadedArea : CurrentArea; }
  // That database as the load read it (or the last write back wrote it).
  DatabaseSnapshot LoadedDatabase;
  // Files whose uploader's credit is already in user.lst while the notice
  // lines of their record are not yet in the database: a failed write back
  // must say so, or a second credit would follow.
  std::vector<std::string> CreditsNotSaved;
  // Why that database cannot be written, in words ("read-only file system");
  // empty when it can. Asked at each load.
  std::string DatabaseNotWritable;

 protected:
  // Paints the list panel; only RepaintNow calls it.
  virtual void DrawList() {}

 private:
  bool repaintPending_ = false;
  ListEntry* currentEntry_ = nullptr;
  int currentIndex_ = 0;
  int topIndex_ = 0;
  int taggedCount_ = 0;
};
