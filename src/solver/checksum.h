// The checksum the table files carry over their payload: a block of bytes hashed on every
// core, or bytes given a piece at a time as a file is written, with the same result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mill::solver {

// The checksum over a block of bytes, hashed on every core.
std::uint64_t checksum(const void* data, std::size_t size);

// The checksums of several blocks of bytes, their 1 MiB blocks hashed together on every core.
std::vector<std::uint64_t> checksums(std::span<const std::span<const unsigned char>> data);

// The same checksum over bytes given a piece at a time, as a file is written.
class ChecksumStream {
 public:
  ChecksumStream();
  void add(const void* data, std::size_t size);
  std::uint64_t result() const;

 private:
  std::vector<unsigned char> block_;
  std::uint64_t state_;
  std::uint64_t length_ = 0;
};

}  // namespace mill::solver
