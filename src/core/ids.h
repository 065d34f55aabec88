#pragma once
#include <cstddef>
#include <string>

namespace velora {

// Fills `out` from the operating system's random source; aborts the program if it fails.
void random_bytes(void* out, size_t len);

// A random version-4 UUID in lower-case hyphenated form (36 characters).
std::string new_id();

// Lower-case hexadecimal of `len` random bytes.
std::string random_hex(size_t len);

}  // namespace velora
