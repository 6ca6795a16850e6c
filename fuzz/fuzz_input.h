// Takes typed values from a fuzzer's byte string: each fuzz target reads its settings first
// and keeps the rest as text. Reading past the end gives zeros, so every input is usable.
// check() is the targets' one way to fail a property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace rtlib::fuzz {

// Names the property that failed and stops; the fuzzer keeps the input that did it.
inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
  }
}

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  template <typename T>
  T take() {
    T value{};
    const size_t n = sizeof(T) < size_ ? sizeof(T) : size_;
    std::memcpy(&value, data_, n);
    data_ += n;
    size_ -= n;
    return value;
  }

  // A value from lo to hi (inclusive) taken from one or four bytes.
  int32_t take_in(int32_t lo, int32_t hi) {
    const uint32_t span = static_cast<uint32_t>(hi - lo) + 1;
    const uint32_t raw = span <= 256 ? take<uint8_t>() : take<uint32_t>();
    return lo + static_cast<int32_t>(span == 0 ? raw : raw % span);
  }

  // The next n bytes (fewer at the end) as text.
  std::string text(size_t n) {
    if (n > size_) n = size_;
    std::string t(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    size_ -= n;
    return t;
  }

  std::string rest() {
    std::string text(reinterpret_cast<const char*>(data_), size_);
    data_ += size_;
    size_ = 0;
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace rtlib::fuzz
