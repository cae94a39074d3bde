// Pointer lists of the formula engine: an owning list, a list that only refers to its items,
// and a sorted owning list searched by key.
//
// The lists hold raw pointers on purpose: the evaluator's items are shared between its word
// list, its constant list and the token lists that refer to them, and only one list owns each.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorin {

// Owns its items: DisposeItem deletes them. A class that overrides DisposeItem must call
// FreeAll in its own destructor, since the base destructor can only reach the base DisposeItem.
template <class T>
class TOCollection {
 public:
  explicit TOCollection(int capacity) {
    if (capacity > 0) items_.reserve(static_cast<std::size_t>(capacity));
  }
  virtual ~TOCollection() { FreeAll(); }
  TOCollection(const TOCollection&) = delete;
  TOCollection& operator=(const TOCollection&) = delete;

  virtual void DisposeItem(T* item) { delete item; }

  // DisposeItem for every entry in index order, then the list is empty.
  void FreeAll() {
    for (T* item : items_)
      if (item) DisposeItem(item);
    items_.clear();
  }

  int Count() const { return static_cast<int>(items_.size()); }
  T* At(int i) const { return items_.at(static_cast<std::size_t>(i)); }
  T* operator[](int i) const { return items_[static_cast<std::size_t>(i)]; }
  int Add(T* item) {
    items_.push_back(item);
    return Count() - 1;
  }
  void Insert(int i, T* item) { items_.insert(items_.begin() + i, item); }
  // Takes entry i out of the list without disposing of it.
  T* Extract(int i) {
    T* item = At(i);
    items_.erase(items_.begin() + i);
    return item;
  }
  // Takes entries [from, from + n) out of the list without disposing of them.
  void ExtractRange(int from, int n) { items_.erase(items_.begin() + from, items_.begin() + from + n); }
  void Replace(int i, T* item) { items_.at(static_cast<std::size_t>(i)) = item; }
  int IndexOf(const T* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == item) return static_cast<int>(i);
    return -1;
  }
  // Empties the list without disposing of anything.
  void Forget() { items_.clear(); }
  const std::vector<T*>& Items() const { return items_; }

 protected:
  std::vector<T*>& MutableItems() { return items_; }

 private:
  std::vector<T*> items_;
};

// Refers to its items; freeing the list leaves them alive.
template <class T>
class TNoOwnerCollection : public TOCollection<T> {
 public:
  using TOCollection<T>::TOCollection;
  ~TNoOwnerCollection() override { this->Forget(); }
  void DisposeItem(T*) override {}
};

// Sorted by key, owning its items. Key is what KeyOfItem gives; by default the item itself.
template <class T, class Key = const T*>
class TSortedCollection : public TOCollection<T> {
 public:
  using TOCollection<T>::TOCollection;

  bool AllowDuplicates = false;

  virtual int CompareKeys(Key a, Key b) const = 0;

  virtual Key KeyOfItem(const T* item) const {
    if constexpr (std::is_convertible_v<const T*, Key>) {
      return item;
    } else {
      // A list keyed by anything but the item overrides this.
      throw std::logic_error("KeyOfItem is not defined for this list");
    }
  }

  // Binary search; index is the match (the first one with duplicates allowed) or the place
  // where the key would be inserted.
  virtual bool FindKey(Key key, int& index) const {
    bool found = false;
    int l = 0;
    int h = this->Count() - 1;
    while (l <= h) {
      int i = (l + h) / 2;
      int c = CompareKeys(KeyOfItem((*this)[i]), key);
      if (c < 0) {
        l = i + 1;
      } else {
        h = i - 1;
        if (c == 0) {
          found = true;
          if (!AllowDuplicates) l = i;
        }
      }
    }
    index = l;
    return found;
  }

  // Index of this very object, or -1.
  virtual int IndexOfItem(const T* item) const {
    int i = 0;
    if (!FindKey(KeyOfItem(item), i)) return -1;
    if (AllowDuplicates)
      while (i < this->Count() && (*this)[i] != item) ++i;
    return i < this->Count() ? i : -1;
  }

  // False when the key is present and duplicates are not allowed: then the item is neither
  // inserted nor freed, and the caller still owns it.
  virtual bool InsertSorted(T* item) {
    int i = 0;
    if (FindKey(KeyOfItem(item), i) && !AllowDuplicates) return false;
    this->Insert(i, item);
    return true;
  }

  // Takes over items whose keys are absent from the list and differ from one another, in one
  // merge: inserting many one by one moves the list's tail each time, which is quadratic.
  void InsertSortedAll(std::vector<std::unique_ptr<T>>& items) {
    auto less = [this](const T* a, const T* b) { return CompareKeys(KeyOfItem(a), KeyOfItem(b)) < 0; };
    std::vector<T*>& v = this->MutableItems();
    const std::size_t mid = v.size();
    v.reserve(mid + items.size());
    for (auto& item : items) v.push_back(item.release());
    items.clear();
    std::stable_sort(v.begin() + static_cast<std::ptrdiff_t>(mid), v.end(), less);
    std::inplace_merge(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end(), less);
  }

  // The entry with the item's key is taken out (not freed); returns it (nullptr when none),
  // then the item is inserted.
  virtual T* ReplaceByKey(T* item) {
    T* old = nullptr;
    int i = 0;
    if (FindKey(KeyOfItem(item), i)) old = this->Extract(i);
    InsertSorted(item);
    return old;
  }
};

}  // namespace quorin
