#pragma once
// The bytes the process has allocated and not freed, from the allocator's own count: glibc's
// mallinfo2, or the sanitizer's allocator under AddressSanitizer or ThreadSanitizer (which
// replaces malloc, so glibc's count stays still). None where neither is at hand (Windows).
#include <cstddef>
#include <cstdlib>  // glibc's version macros
#include <optional>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_IN_USE_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HEAP_IN_USE_FROM_SANITIZER 1
#endif
#endif

#if defined(HEAP_IN_USE_FROM_SANITIZER)
// The sanitizers' runtime has it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#include <malloc.h>
#define HEAP_IN_USE_FROM_MALLINFO2 1
#endif

inline std::optional<std::size_t> HeapInUseBytes() {
#if defined(HEAP_IN_USE_FROM_SANITIZER)
  return __sanitizer_get_current_allocated_bytes();
#elif defined(HEAP_IN_USE_FROM_MALLINFO2)
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // large blocks are mapped apart from the arena
#else
  return std::nullopt;
#endif
}
