#pragma once
// An ordered, growable collection that owns its items: removing or clearing
// destroys them. It holds the listing's entries, the conferences and each
// conference's file areas. Growth follows the capacity and step given at
// creation, up to a limit of 16380 items.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

constexpr int EntryListLimit = 16380;

template <typename T>
class EntryList {
  using Items = std::vector<std::unique_ptr<T>>;

 public:
  // Walks the items themselves, in list order. Appending or removing an
  // item invalidates it.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    Iterator() = default;
    explicit Iterator(typename Items::const_iterator at) : at_(at) {}
    T& operator*() const { return **at_; }
    T* operator->() const { return at_->get(); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++at_;
      return old;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    typename Items::const_iterator at_;
  };

  EntryList() = default;
  EntryList(int capacity, int growth) { Create(capacity, growth); }

  void Create(int capacity, int growth) {
    growth_ = growth > 0 ? growth : 1;
    items_.clear();
    items_.reserve(static_cast<std::size_t>(capacity > 0 ? capacity : 0));
  }

  // Appends and takes ownership. False (and the item destroyed) at the limit.
  bool Append(std::unique_ptr<T> item) {
    if (Count() >= EntryListLimit) return false;
    // Grows by the step, or by half the list once that is more, so that a
    // load of thousands of entries does not copy the list a thousand times.
    if (items_.size() == items_.capacity())
      items_.reserve(items_.size() + std::max(static_cast<std::size_t>(growth_), items_.size() / 2));
    items_.push_back(std::move(item));
    return true;
  }
  bool Full() const { return Count() >= EntryListLimit; }
  int Count() const { return static_cast<int>(items_.size()); }
  T* At(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
  }
  // Exchanges the items at two positions (sorting moves items, not copies).
  void Swap(int a, int b) { std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]); }
  // Puts item at index; the item that stood there is destroyed.
  void Replace(int index, std::unique_ptr<T> item) { items_[static_cast<std::size_t>(index)] = std::move(item); }
  int IndexOf(const T* item) const {
    for (int i = 0; i < Count(); ++i)
      if (items_[static_cast<std::size_t>(i)].get() == item) return i;
    return -1;
  }
  Iterator begin() const { return Iterator(items_.begin()); }
  Iterator end() const { return Iterator(items_.end()); }
  template <typename F>
  void ForEach(F&& visit) const {
    for (T& item : *this) visit(item);
  }
  template <typename F>
  T* FirstThat(F&& test) const {
    for (T& item : *this)
      if (test(item)) return &item;
    return nullptr;
  }
  void Remove(const T* item) {
    int i = IndexOf(item);
    if (i >= 0) items_.erase(items_.begin() + i);
  }
  // Removes every item test answers true for, keeping the others' order.
  template <typename F>
  void RemoveIf(F&& test) {
    std::erase_if(items_, [&](const std::unique_ptr<T>& item) { return test(*item); });
  }
  void Clear() { items_.clear(); }

 private:
  Items items_;
  int growth_ = 1;
};
