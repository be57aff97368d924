// Keyword tests on statement text shared by the header and row passes: byte substrings of ASCII-lower text.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

namespace quorvel::profiles {

inline bool contains(std::string_view text, std::string_view keyword) {
  return text.find(keyword) != std::string_view::npos;
}

inline bool contains_any(std::string_view text, std::span<const std::string_view> keywords) {
  for (std::string_view keyword : keywords) {
    if (contains(text, keyword)) return true;
  }
  return false;
}

inline bool contains_any(std::string_view text, std::initializer_list<std::string_view> keywords) {
  return contains_any(text, std::span<const std::string_view>(keywords.begin(), keywords.size()));
}

inline bool equals_any(std::string_view text, std::initializer_list<std::string_view> keywords) {
  for (std::string_view keyword : keywords) {
    if (text == keyword) return true;
  }
  return false;
}

inline bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

// The words of a text separated by Unicode white space; views into the text.
std::vector<std::string_view> split_words(std::string_view text);

// Words joined by single spaces.
std::string join_words(const std::vector<std::string_view>& words, size_t first, size_t count);

}  // namespace quorvel::profiles
