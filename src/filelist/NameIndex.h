#pragma once
// The entries of a load by name, for the merge of the directory search and
// of DESCRIPT.ION: one flat table sized once for the whole load, so that a
// look-up costs a hash and a probe, and adding an entry allocates nothing
// but the room its name takes. The index keeps its own copy of each name,
// so a look-up reads no entry: threads that each own a share of the names
// (HashShare) may look up and change the entries of their names side by side.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ListEntry.h"

class NameIndex {
 public:
  // Room for at least expected names without growing.
  explicit NameIndex(std::size_t expected);
  void Add(std::string_view name, ListEntry* entry) { Add(name, NameHash(name), entry); }
  void Add(std::string_view name, std::uint64_t hash, ListEntry* entry);
  // Calls visit(entry) for every entry added under name, the last added first.
  template <typename Visit>
  void ForEachOf(std::string_view name, std::uint64_t hash, Visit&& visit) const {
    for (std::int32_t at = heads_[Bucket(hash)]; at >= 0; at = nodes_[static_cast<std::size_t>(at)].Next) {
      const Node& node = nodes_[static_cast<std::size_t>(at)];
      if (node.Hash == hash && NameOf(node) == name) visit(node.Entry);
    }
  }
  template <typename Visit>
  void ForEachOf(std::string_view name, Visit&& visit) const {
    ForEachOf(name, NameHash(name), visit);
  }
  // The entry added first under name; null when there is none.
  ListEntry* FirstOf(std::string_view name, std::uint64_t hash) const;
  static std::uint64_t NameHash(std::string_view name);
  // Which of shares threads a name of this hash belongs to.
  static std::size_t HashShare(std::uint64_t hash, std::size_t shares) {
    return static_cast<std::size_t>(hash % shares);
  }

 private:
  struct Node {
    std::uint64_t Hash;
    std::uint32_t NameAt, NameSize;  // in names_
    ListEntry* Entry;
    std::int32_t Next;
  };
  std::string_view NameOf(const Node& node) const {
    return std::string_view(names_).substr(node.NameAt, node.NameSize);
  }
  std::size_t Bucket(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> shift_); }
  std::vector<std::int32_t> heads_;
  std::vector<Node> nodes_;
  std::string names_;
  int shift_ = 60;
};
