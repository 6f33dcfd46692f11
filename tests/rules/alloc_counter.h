#pragma once
// Counts heap allocations made by the current thread while a AllocCount is alive.
// Only linked into the allocation test: it replaces the global operator new.

#include <cstddef>

namespace kv::test {

class AllocCount {
 public:
  AllocCount();
  ~AllocCount();
  std::size_t count() const;

 private:
  std::size_t start_;
};

}  // namespace kv::test
