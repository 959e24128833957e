// The load's flat index of entries by name.
#include "filelist/NameIndex.h"

namespace {
// Room kept for each name at the start; a longer one grows the store.
constexpr std::size_t TypicalNameBytes = 16;
}  // namespace

NameIndex::NameIndex(std::size_t expected) {
  // Twice as many buckets as names, a power of two: the top bits of the
  // hash pick one.
  int bits = 4;
  while ((std::size_t{1} << bits) < expected * 2) ++bits;
  shift_ = 64 - bits;
  heads_.assign(std::size_t{1} << bits, -1);
  nodes_.reserve(expected);
  names_.reserve(expected * TypicalNameBytes);
}

void NameIndex::Add(std::string_view name, std::uint64_t hash, ListEntry* entry) {
  std::int32_t& head = heads_[Bucket(hash)];
  nodes_.push_back(
      Node{hash, static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), entry, head});
  names_.append(name);
  head = static_cast<std::int32_t>(nodes_.size() - 1);
}

ListEntry* NameIndex::FirstOf(std::string_view name, std::uint64_t hash) const {
  ListEntry* first = nullptr;
  ForEachOf(name, hash, [&first](ListEntry* entry) { first = entry; });
  return first;
}

std::uint64_t NameIndex::NameHash(std::string_view name) {
  // FNV-1a, then mixed so that the top bits (the bucket) and the low ones
  // (the share) depend on every byte.
  std::uint64_t h = 14695981039346656037ULL;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 32;
  return h;
}
