// Word splitting of statement text at Unicode white space.
#include "statement/keywords.h"

namespace quorvel::profiles {

namespace {

// Calls `take` with each word in order until it returns false.
template <class Take>
void each_word(std::string_view text, Take take) {
  // Offsets are byte positions, stepped by each decoded code point's length, so word views never
  // split a multi-byte character.
  size_t offset = 0;
  size_t word_start = 0;
  bool in_word = false;
  while (offset < text.size()) {
    const text::Decoded decoded = text::decode_utf8(text, offset);
    const bool space = text::is_unicode_whitespace(decoded.code_point);
    if (space && in_word) {
      if (!take(text.substr(word_start, offset - word_start))) return;
      in_word = false;
    } else if (!space && !in_word) {
      word_start = offset;
      in_word = true;
    }
    offset += decoded.length;
  }
  // A word that runs to the end of the text has no closing space, so it is taken here.
  if (in_word) take(text.substr(word_start));
}

}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  each_word(text, [&](std::string_view word) {
    words.push_back(word);
    return true;
  });
  return words;
}

size_t leading_words(std::string_view text, std::span<std::string_view> out) {
  size_t count = 0;
  // An empty `out` must return before scanning: the callback writes before it checks the count.
  if (out.empty()) return 0;
  each_word(text, [&](std::string_view word) {
    out[count++] = word;
    // False once `out` is full, which stops the scan before a further word would be written.
    return count < out.size();
  });
  return count;
}

std::string join_words(const std::vector<std::string_view>& words, size_t first, size_t count) {
  std::string out;
  // Clamped to the list: words {a,b,c}, first 1, count 5 gives "b c".
  for (size_t i = first; i < first + count && i < words.size(); ++i) {
    if (i > first) out.push_back(' ');
    out.append(words[i]);
  }
  return out;
}

void join_words_into(std::span<const std::string_view> words, std::string& out) {
  // Cleared first, so the reused buffer holds only these words.
  out.clear();
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(words[i]);
  }
}

}  // namespace quorvel::profiles
