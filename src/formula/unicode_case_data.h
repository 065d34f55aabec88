#pragma once
// The generated Unicode tables behind unicode_case.h, each sorted by code point.
#include <span>

namespace velora::formula::tables {

struct Range {
  char32_t lo, hi;
};
// Every step-th code point from first to last maps to itself plus delta.
struct CaseRun {
  char32_t first, last;
  int step, delta;
};
// A code point whose mapping is two or three characters (the rest of `to` is zero).
struct CaseMany {
  char32_t from;
  char32_t to[3];
};

extern const std::span<const Range> alphabetic;
extern const std::span<const Range> cased;
extern const std::span<const Range> case_ignorable;
extern const std::span<const CaseRun> upper_runs;
extern const std::span<const CaseMany> upper_many;
extern const std::span<const CaseRun> lower_runs;
extern const std::span<const CaseMany> lower_many;

}  // namespace velora::formula::tables
