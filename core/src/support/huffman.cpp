// Package-merge builds the shortest prefix code whose lengths respect deflate's 15-bit (and 7-bit) limits.
#include "support/huffman.h"

#include <algorithm>
#include <cassert>

namespace quorvel::compress {
namespace {

// One coin of the package-merge: a leaf (symbol >= 0) or a package of two items of the level below.
struct Item {
  uint64_t weight = 0;
  int32_t symbol = -1;
  int32_t left = -1;
  int32_t right = -1;
};

}  // namespace

std::vector<uint8_t> limited_code_lengths(std::span<const uint64_t> frequencies, int max_bits) {
  assert(frequencies.size() >= 2 && max_bits >= 1 && max_bits < 32);
  std::vector<uint8_t> lengths(frequencies.size(), 0);
  std::vector<int32_t> used;
  for (size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
    if (frequencies[symbol] > 0) used.push_back(static_cast<int32_t>(symbol));
  }
  if (used.size() < 2) {
    const int32_t first = used.empty() ? 0 : used[0];
    lengths[static_cast<size_t>(first)] = 1;
    lengths[first == 0 ? 1 : 0] = 1;
    return lengths;
  }
  assert(used.size() <= (size_t{1} << max_bits));
  // Ties go to the lower symbol so that the same frequencies always give the same lengths.
  std::stable_sort(used.begin(), used.end(), [&](int32_t a, int32_t b) {
    return frequencies[static_cast<size_t>(a)] < frequencies[static_cast<size_t>(b)];
  });

  std::vector<Item> pool;
  std::vector<int32_t> leaves;
  for (int32_t symbol : used) {
    leaves.push_back(static_cast<int32_t>(pool.size()));
    pool.push_back(Item{frequencies[static_cast<size_t>(symbol)], symbol, -1, -1});
  }
  std::vector<int32_t> list = leaves;
  for (int level = 1; level < max_bits; ++level) {
    std::vector<int32_t> packages;
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
      const Item& a = pool[static_cast<size_t>(list[i])];
      const Item& b = pool[static_cast<size_t>(list[i + 1])];
      const Item package{a.weight + b.weight, -1, list[i], list[i + 1]};
      packages.push_back(static_cast<int32_t>(pool.size()));
      pool.push_back(package);
    }
    std::vector<int32_t> merged;
    merged.reserve(leaves.size() + packages.size());
    size_t l = 0;
    size_t p = 0;
    while (l < leaves.size() || p < packages.size()) {
      const bool take_leaf =
          p == packages.size() || (l < leaves.size() && pool[static_cast<size_t>(leaves[l])].weight <=
                                                            pool[static_cast<size_t>(packages[p])].weight);
      merged.push_back(take_leaf ? leaves[l++] : packages[p++]);
    }
    list = std::move(merged);
  }

  // Each appearance of a leaf among the 2n-2 cheapest items of the top list adds one bit to its code.
  std::vector<int32_t> stack(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(2 * used.size() - 2));
  while (!stack.empty()) {
    const Item& item = pool[static_cast<size_t>(stack.back())];
    stack.pop_back();
    if (item.symbol >= 0) {
      ++lengths[static_cast<size_t>(item.symbol)];
    } else {
      stack.push_back(item.left);
      stack.push_back(item.right);
    }
  }
  return lengths;
}

std::vector<uint16_t> canonical_codes(std::span<const uint8_t> lengths) {
  uint32_t count[32] = {};
  for (uint8_t length : lengths) ++count[length];
  count[0] = 0;
  uint32_t next[32] = {};
  uint32_t code = 0;
  for (int bits = 1; bits < 32; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const uint8_t length = lengths[symbol];
    if (length == 0) continue;
    uint32_t value = next[length]++;
    uint32_t reversed = 0;
    for (uint8_t bit = 0; bit < length; ++bit) {
      reversed = (reversed << 1) | (value & 1u);
      value >>= 1;
    }
    codes[symbol] = static_cast<uint16_t>(reversed);
  }
  return codes;
}

}  // namespace quorvel::compress
