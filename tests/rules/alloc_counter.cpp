/*
 * Replaces the global operator new and delete forms with malloc, aligned_alloc and free, and
 * counts allocations made on the current thread while any AllocCount lives there. A counter takes
 * a snapshot of the thread's running total when it is built and raises a nesting depth that its
 * destructor lowers. Nested counters therefore each report the allocations made since they began.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
// Both are thread-local, so allocations on other threads never reach a count.
thread_local std::size_t tAllocs = 0;
thread_local int tWatching = 0;

void* allocate(std::size_t n) {
  if (tWatching) ++tAllocs;
  // A zero-byte request asks malloc for one byte, so a null return can only mean failure.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void* allocateAligned(std::size_t n, std::align_val_t al) {
  if (tWatching) ++tAllocs;
  const std::size_t a = static_cast<std::size_t>(al);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc requires: 10 bytes at
  // alignment 64 asks for 64.
  if (void* p = std::aligned_alloc(a, (n + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
// The nothrow form reuses the throwing path and turns bad_alloc into a null return.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocateAligned(n, a); }
// Each delete form here calls free, which releases blocks from either allocator.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace kv::test {
AllocCount::AllocCount() : start_(tAllocs) { ++tWatching; }
AllocCount::~AllocCount() { --tWatching; }
std::size_t AllocCount::count() const { return tAllocs - start_; }
}  // namespace kv::test
