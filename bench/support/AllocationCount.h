#pragma once
#include <cstdint>

namespace BenchSupport {

// Heap allocations made by this process so far, through a replaced global operator new. A
// benchmark that links this library reads it before and after the frames it measures.
uint64_t Allocations();

}  // namespace BenchSupport
