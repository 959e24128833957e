#pragma once
// Work on a large range spread over a few threads: the load's steps that
// touch each entry alone (the records read, the list lines built) run in
// parts, each part on a thread of its own and the first on the caller's.
#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Up to this many parts; a part is worth a thread from minPart items on.
constexpr std::size_t MaxLoadParts = 4;

// Calls work(part, begin, end) for consecutive parts of [0, count) and
// returns once every part is done. Parts are numbered from 0 in order, and
// at most MaxLoadParts. Without a thread to be had, the caller's thread does
// the parts left. work must touch nothing another part touches.
// How many parts InParts makes of count items.
inline std::size_t LoadParts(std::size_t count, std::size_t minPart) {
  return std::clamp<std::size_t>(count / std::max<std::size_t>(minPart, 1), 1, MaxLoadParts);
}

template <typename Work>
void InParts(std::size_t count, std::size_t minPart, Work&& work) {
  const std::size_t parts = LoadParts(count, minPart);
  const std::size_t size = (count + parts - 1) / parts;
  std::vector<std::thread> helpers;
  std::size_t part = 1;
  try {
    for (; part < parts; ++part)
      helpers.emplace_back([&work, part, size, count] { work(part, part * size, std::min(count, (part + 1) * size)); });
  } catch (const std::system_error&) {
    // The parts no thread took are done here, after the first.
  }
  work(std::size_t{0}, std::size_t{0}, std::min(count, size));
  for (std::size_t rest = part; rest < parts; ++rest) work(rest, rest * size, std::min(count, (rest + 1) * size));
  for (std::thread& t : helpers) t.join();
}
