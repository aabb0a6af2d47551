// Property checks inside the fuzz targets. A failed check prints what was violated and traps,
// which libFuzzer reports as a crash and keeps the input; the replay runner dies the same way.
#pragma once

#include <cstdio>

#define FUZZ_CHECK(cond, ...)                                                                      \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      std::fprintf(stderr, "%s:%d: property violated: %s\n  ", __FILE__, __LINE__, #cond);         \
      std::fprintf(stderr, __VA_ARGS__);                                                           \
      std::fprintf(stderr, "\n");                                                                  \
      __builtin_trap();                                                                            \
    }                                                                                              \
  } while (false)
