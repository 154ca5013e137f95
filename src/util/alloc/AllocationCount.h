#pragma once
#include <cstdint>

namespace Util {

// Heap allocations of this process, counted where every allocator ends: malloc and its family
// (operator new, std containers, C libraries such as ENet and libcurl all come through it). Linking
// morvane_util_alloc replaces the malloc family of the program with a counting front over the C
// library's own allocator; in a sanitizer build the sanitizer keeps its allocator and reports to
// a hook instead. Memory a library maps for itself (LuaJIT's own heap, mmap) is not counted.
// Any thread; the counts only grow.
class AllocationCount {
public:
    static uint64_t AllThreads();  // malloc, calloc, realloc and aligned calls on every thread
    static uint64_t ThisThread();  // the same, made by the calling thread
};

}  // namespace Util
