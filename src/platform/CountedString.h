#pragma once
// Length-prefixed text of at most N code page 437 bytes, stored in N+1 bytes:
// the layout every text field of the BBS files uses. Assignment cuts to N.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
struct CountedString {
  static_assert(N >= 1 && N <= 255, "a length byte counts at most 255 characters");
  std::uint8_t Length = 0;
  std::array<char, N> Chars{};

  CountedString() = default;
  // Texts convert implicitly, as the fields are assigned throughout.
  CountedString(std::string_view s) { Assign(s); }  // NOLINT
  CountedString(const char* s) { Assign(s); }       // NOLINT
  template <std::size_t M>
  CountedString(const CountedString<M>& other) {
    Assign(other.View());
  }  // NOLINT

  void Assign(std::string_view s) {
    std::size_t n = s.size() < N ? s.size() : N;
    // A plain loop: g++ 12 misreads a memcpy out of a temporary string's
    // short buffer as running past it.
    for (std::size_t i = 0; i < n; ++i) Chars[i] = s[i];
    Length = static_cast<std::uint8_t>(n);
  }
  CountedString& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  CountedString& operator=(const char* s) {
    Assign(s);
    return *this;
  }
  template <std::size_t M>
  CountedString& operator=(const CountedString<M>& other) {
    Assign(other.View());
    return *this;
  }

  static constexpr std::size_t Capacity() { return N; }
  std::size_t Size() const { return Length <= N ? Length : N; }
  bool Empty() const { return Size() == 0; }
  std::string_view View() const { return std::string_view(Chars.data(), Size()); }
  std::string Str() const { return std::string(View()); }
  char operator[](std::size_t i) const { return Chars[i]; }
  char& operator[](std::size_t i) { return Chars[i]; }
  void Append(std::string_view s) { Assign(Str().append(s)); }

  // Reads the on-disk form (length byte, then N bytes). A length byte above the
  // capacity is cut to the capacity: nothing is ever read past the field.
  void FromBytes(const std::uint8_t* p) {
    Length = p[0] <= N ? p[0] : static_cast<std::uint8_t>(N);
    std::memcpy(Chars.data(), p + 1, N);
  }
  void ToBytes(std::uint8_t* p) const {
    p[0] = Length;
    std::memcpy(p + 1, Chars.data(), N);
  }

  friend bool operator==(const CountedString& a, std::string_view b) { return a.View() == b; }
  template <std::size_t M>
  friend bool operator==(const CountedString& a, const CountedString<M>& b) {
    return a.View() == b.View();
  }
};
