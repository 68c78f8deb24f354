#pragma once
// Base-2 decoding and element-wise comparison of gene arrays.
#include <span>
#include <vector>

namespace Crowd {

class Utils {
 public:
  // Sum of 2^i over the positions holding exactly 1 (any other value counts
  // as 0); first element is the least significant bit. Saturates at the
  // largest int, since positions from 31 up do not fit.
  static int convertFromBinaryValue(std::span<const int> s);
  // As above; a missing array yields -1.
  static int convertFromBinaryValue(const std::vector<int>* s);

  // Same length and every element equal.
  static bool arrayCompare(std::span<const int> a, std::span<const int> b);
  // A missing array equals nothing.
  static bool arrayCompare(const std::vector<int>* a, const std::vector<int>* b);
};

}  // namespace Crowd
