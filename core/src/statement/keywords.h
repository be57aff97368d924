// Keyword tests on statement text shared by the header and row passes: byte substrings of ASCII-lower text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/text.h"

namespace quorvel::profiles {

// Substring search by a plain loop that rules a keyword out by its first byte: the same answer as
// text.find(keyword) != npos.
inline bool contains_by_first_byte(std::string_view text, std::string_view keyword) {
  if (keyword.empty()) return true;
  if (keyword.size() > text.size()) return false;
  const char first = keyword.front();
  const std::string_view rest = keyword.substr(1);
  const size_t last_start = text.size() - keyword.size();
  for (size_t i = 0; i <= last_start; ++i) {
    if (text[i] == first && text.substr(i + 1, rest.size()) == rest) return true;
  }
  return false;
}

// Lines are short and tested against many keywords. In the in-page build the plain loop is the faster, since
// memchr there has no vector path; natively the library search is.
inline bool contains(std::string_view text, std::string_view keyword) {
#ifdef __EMSCRIPTEN__
  return contains_by_first_byte(text, keyword);
#else
  return text.find(keyword) != std::string_view::npos;
#endif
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

using text::ClassedText;
using text::Keyword;
using text::lower_classed;

inline bool contains(const ClassedText& text, const Keyword& keyword) {
  return text::may_contain(text, keyword) && contains(text.text, keyword.text);
}

inline bool contains_any(const ClassedText& text, std::span<const Keyword> keywords) {
  for (const Keyword& keyword : keywords) {
    if (contains(text, keyword)) return true;
  }
  return false;
}

inline bool contains_any(const ClassedText& text, std::initializer_list<Keyword> keywords) {
  return contains_any(text, std::span<const Keyword>(keywords.begin(), keywords.size()));
}

inline bool equals_any(std::string_view text, std::initializer_list<std::string_view> keywords) {
  for (std::string_view keyword : keywords) {
    if (text == keyword) return true;
  }
  return false;
}

inline bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (text::starts_with_quick(text, prefix)) return true;
  }
  return false;
}

// The words of a text separated by Unicode white space; views into the text.
std::vector<std::string_view> split_words(std::string_view text);

// The first words of a text, as many as `out` holds, the same as split_words gives; returns how many it found.
size_t leading_words(std::string_view text, std::span<std::string_view> out);

// Words joined by single spaces.
std::string join_words(const std::vector<std::string_view>& words, size_t first, size_t count);
// All the words joined by single spaces into a buffer the caller reuses.
void join_words_into(std::span<const std::string_view> words, std::string& out);

}  // namespace quorvel::profiles
