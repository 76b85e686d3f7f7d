// Figures of this process that leak and spin tests compare before and after.
#pragma once

#include <cstddef>

namespace brindel::test {

// Open file descriptors of this process.
std::size_t OpenDescriptorCount();
// User plus system processor time of this process so far, in milliseconds.
double ProcessorTimeMs();
// Resident memory now, in kilobytes.
std::size_t ResidentKb();

}  // namespace brindel::test
