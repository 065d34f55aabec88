#pragma once
// Ids to dense indices (0, 1, 2, ... in the order first met). The index keeps its own copy of
// every id, one after another in one block, and its table holds only a hash tag and an index
// per slot: on large inputs a lookup touches one small slot and one stretch of that block
// instead of an id somewhere on the heap. Lookups in bulk hash a run of ids first and load
// their slots and stored ids before comparing any, so their cache misses overlap.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velora {

class IdIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  // `expected` ids are about to be added (a hint; more may be).
  explicit IdIndex(size_t expected = 0) {
    starts_.reserve(expected + 1);
    starts_.push_back(0);
    text_.reserve(expected * 36);
    grow(expected);
  }

  size_t size() const { return starts_.size() - 1; }
  std::string_view id(uint32_t i) const {
    return {text_.data() + starts_[i], starts_[i + 1] - starts_[i]};
  }

  // The index of `id`, which takes the next index when it is new.
  uint32_t insert(std::string_view id) { return insert(id, hash(id)); }
  // The index of `id`, or kNone.
  uint32_t find(std::string_view id) const { return find(id, hash(id)); }

  // insert() or find() of `count` ids (id_at(k)), answering each as out(k, index).
  template <class IdAt, class Out>
  void insert_all(size_t count, IdAt id_at, Out out) {
    bulk(count, id_at, [&](size_t k, std::string_view id, size_t h) { out(k, insert(id, h)); });
  }
  template <class IdAt, class Out>
  void find_all(size_t count, IdAt id_at, Out out) const {
    bulk(count, id_at, [&](size_t k, std::string_view id, size_t h) { out(k, find(id, h)); });
  }

 private:
  struct Slot {
    uint32_t tag = 0;  // the hash's upper half
    uint32_t value = kNone;
  };
  static constexpr size_t kRun = 32;

  static size_t hash(std::string_view id) { return std::hash<std::string_view>{}(id); }
  static uint32_t tag_of(size_t h) { return static_cast<uint32_t>(h >> 32); }

  // A table at least twice the ids it holds.
  void grow(size_t ids) {
    size_t cap = 16;
    while (cap < ids * 2) cap <<= 1;
    if (cap <= slots_.size()) return;
    slots_.assign(cap, Slot{});
    mask_ = cap - 1;
    for (uint32_t v = 0; v < size(); ++v) {
      const size_t h = hash(id(v));
      size_t i = h & mask_;
      while (slots_[i].value != kNone) i = (i + 1) & mask_;
      slots_[i] = {tag_of(h), v};
    }
  }

  uint32_t insert(std::string_view id, size_t h) {
    if ((size() + 1) * 2 > slots_.size()) {
      grow(size() + 1);
      return insert(id, h);
    }
    const uint32_t tag = tag_of(h);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.value == kNone) {
        s = {tag, static_cast<uint32_t>(size())};
        text_.append(id);
        starts_.push_back(text_.size());
        return s.value;
      }
      if (s.tag == tag && this->id(s.value) == id) return s.value;
    }
  }
  uint32_t find(std::string_view id, size_t h) const {
    const uint32_t tag = tag_of(h);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.value == kNone) return kNone;
      if (s.tag == tag && this->id(s.value) == id) return s.value;
    }
  }

  // Runs of ids: hash them and load their slots, then load the stored ids those slots name,
  // then look each up in order.
  template <class IdAt, class Each>
  void bulk(size_t count, IdAt id_at, Each each) const {
    size_t h[kRun];
    for (size_t base = 0; base < count; base += kRun) {
      const size_t n = std::min(kRun, count - base);
      for (size_t k = 0; k < n; ++k) {
        h[k] = hash(id_at(base + k));
        __builtin_prefetch(&slots_[h[k] & mask_]);
      }
      for (size_t k = 0; k < n; ++k) {
        const Slot& s = slots_[h[k] & mask_];
        if (s.value != kNone) __builtin_prefetch(text_.data() + starts_[s.value]);
      }
      for (size_t k = 0; k < n; ++k) each(base + k, id_at(base + k), h[k]);
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  std::string text_;            // every id, one after another
  std::vector<size_t> starts_;  // where each id begins in text_, and one past the last
};

// Ids copied aside as rows are read, to be looked up together (IdIndex::find_all) once a run is
// full: a row's text lasts only until the next step, and lookups one at a time each wait on
// memory in turn once the index outgrows the cache.
class IdRun {
 public:
  void add(std::string_view id) {
    text_.append(id);
    ends_.push_back(text_.size());
  }
  size_t size() const { return ends_.size(); }
  std::string_view at(size_t k) const {
    const size_t begin = k == 0 ? 0 : ends_[k - 1];
    return {text_.data() + begin, ends_[k] - begin};
  }
  void clear() {
    text_.clear();
    ends_.clear();
  }

 private:
  std::string text_;
  std::vector<size_t> ends_;
};

}  // namespace velora
