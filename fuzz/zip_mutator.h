#pragma once
// A libFuzzer mutator for inputs that are zip archives: the members are unpacked, one of them is
// mutated as libFuzzer mutates any input, and the archive is packed again (stored or deflated)
// with true sizes and CRCs, so that a mutation reaches the reader behind the zip layer instead of
// stopping at its CRC check. Now and then the archive's own bytes are mutated, and anything that
// is no archive this can read is mutated as a whole.
#include <cstddef>
#include <cstdint>

namespace fuzz {

size_t mutateZipMember(uint8_t *data, size_t size, size_t maxSize, unsigned seed);

} // namespace fuzz
