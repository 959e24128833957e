#pragma once
// Little-endian integers stored as bytes, so that on-disk records keep their
// exact layout (and alignment 1) on any host.
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
struct LittleEndian {
  std::uint8_t Bytes[sizeof(T)] = {};

  LittleEndian() = default;
  LittleEndian(T v) { Set(v); }  // NOLINT: behaves as the integer it stores
  T Get() const {
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | (static_cast<U>(Bytes[i]) << (8 * i)));
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
  }
  void Set(T v) {
    using U = std::make_unsigned_t<T>;
    U u;
    std::memcpy(&u, &v, sizeof u);
    for (std::size_t i = 0; i < sizeof(T); ++i) Bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
  }
  operator T() const { return Get(); }  // NOLINT
  LittleEndian& operator=(T v) {
    Set(v);
    return *this;
  }
};

using LeInt16 = LittleEndian<std::int16_t>;
using LeUInt16 = LittleEndian<std::uint16_t>;
using LeInt32 = LittleEndian<std::int32_t>;
static_assert(sizeof(LeInt32) == 4 && alignof(LeInt32) == 1);
