#pragma once
// A property a fuzz target checks beyond the sanitizers: when it does not hold, the
// input is a finding (libFuzzer keeps it on the abort).

#include <cstdio>
#include <cstdlib>

namespace vorn::fuzz {

inline void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::abort();
  }
}

}  // namespace vorn::fuzz
