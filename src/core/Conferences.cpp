/*
 * Builds the conference tree from disk in two levels. Each Conf.f record becomes a Conference, and
 * LoadAreas fills its areas before the list takes ownership of it. Records arrive as raw bytes, so
 * their texts pass through ClampLength before they are used. A file that cannot be opened leaves
 * its level without new items and reports nothing.
 */
#include "core/Conferences.h"

#include <cstring>
#include <memory>

#include "core/ListerCore.h"
#include "core/SettingsRecord.h"
#include "core/SharedFile.h"
#include "core/TextHelpers.h"
#include "platform/dos/Dos.h"

namespace {

// Reads one whole record; false at the end of the file, and for a final
// fragment shorter than a record, which is no record.
bool ReadRecord(int handle, void* record, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(record);
  std::size_t total = 0;
  // One read may deliver fewer bytes than asked for, so the loop continues behind the bytes
  // already there until the record is whole.
  while (total < size) {
    std::size_t done = 0;
    if (DosRead(handle, bytes + total, size - total, done) != DosOk || done == 0) return false;
    total += done;
  }
  return true;
}

// A length byte above a field's capacity is cut to the capacity.
template <std::size_t N>
void ClampLength(CountedString<N>& field) {
  std::uint8_t raw[N + 1];
  field.ToBytes(raw);
  field.FromBytes(raw);
}

}  // namespace

std::string NormalizeAreaPath(std::string_view path) {
  constexpr std::size_t capacity = 80;
  // Cut to the field's capacity first, then stripped: "c:\files  " becomes "C:\FILES\", and an
  // empty path becomes a lone backslash.
  std::string normal = UpperCase(path.substr(0, capacity));
  while (!normal.empty() && normal.back() == ' ') normal.pop_back();
  if ((normal.empty() || normal.back() != '\\') && normal.size() < capacity) normal += '\\';
  return normal;
}

void LoadAreas(Conference& conference) {
  conference.Areas.Clear();
  // The conference's number is the file's extension: number 3 reads "AreaDir.3".
  std::string path = Settings.AreaDataDir.Str() + "AreaDir." + std::to_string(conference.Record.ConfNumber);
  DosHandle handle;
  if (OpenShared(path, FileAreaRecordSize, handle) == DosOk) {
    FileAreaRecord record;
    while (!conference.Areas.Full() && ReadRecord(handle.Get(), &record, sizeof record)) {
      auto area = std::make_unique<FileArea>();
      area->Record = record;
      ClampLength(area->Record.AreaName);
      ClampLength(area->Record.AreaDbName);
      ClampLength(area->Record.AreaPath);
      area->Record.AreaPath = NormalizeAreaPath(area->Record.AreaPath.View());
      conference.Areas.Append(std::move(area));
    }
  }
  conference.LastAreaIndex = 0;
}

void LoadConferences(ListerCore& app) {
  DosHandle handle;
  if (OpenShared(Settings.MainDataDir.Str() + "Conf.f", ConferenceRecordSize, handle) != DosOk) return;
  ConferenceRecord record;
  while (!app.Conferences.Full() && ReadRecord(handle.Get(), &record, sizeof record)) {
    auto conference = std::make_unique<Conference>();
    conference->Record = record;
    ClampLength(conference->Record.ConfName);
    LoadAreas(*conference);
    app.Conferences.Append(std::move(conference));
  }
}
