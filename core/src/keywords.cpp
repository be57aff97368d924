// Word splitting of statement text at Unicode white space.
#include "keywords.h"

namespace quorvel::profiles {

// Steps by decoded code point; a word spans from its first non-space code point to just before the
// next white space, so runs of spaces give no empty words: "  ab  c" yields "ab" and "c", the last
// closed after the loop.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t offset = 0;
  size_t word_start = 0;
  bool in_word = false;
  while (offset < text.size()) {
    const text::Decoded decoded = text::decode_utf8(text, offset);
    const bool space = text::is_unicode_whitespace(decoded.code_point);
    if (space && in_word) {
      words.push_back(text.substr(word_start, offset - word_start));
      in_word = false;
    } else if (!space && !in_word) {
      word_start = offset;
      in_word = true;
    }
    offset += decoded.length;
  }
  if (in_word) words.push_back(text.substr(word_start));
  return words;
}

// Stops at the list's end, so an oversized count just ends early.
std::string join_words(const std::vector<std::string_view>& words, size_t first, size_t count) {
  std::string out;
  for (size_t i = first; i < first + count && i < words.size(); ++i) {
    if (i > first) out.push_back(' ');
    out.append(words[i]);
  }
  return out;
}

}  // namespace quorvel::profiles
