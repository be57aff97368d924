// Readers of row and description texts: total lines, check numbers, bank references and the short payee.
#include "statement/row_text.h"

#include <array>
#include <initializer_list>
#include <iterator>

#include "support/text.h"

namespace quorvel::profiles {
namespace {

constexpr size_t kPayeeMaxCharacters = 32;

// The source text right after the first occurrence of `marker` in the lower-cased copy; the copy keeps every
// byte position, so the offsets line up.
std::optional<std::string_view> after_marker(std::string_view source, const text::ClassedText& lower,
                                             const text::Keyword& marker) {
  if (!text::may_contain(lower, marker)) return std::nullopt;
  const size_t at = lower.text.find(marker.text);
  if (at == std::string_view::npos) return std::nullopt;
  return text::trim_start(source.substr(at + marker.text.size()));
}

bool is_reference_char(char c) {
  return text::is_ascii_digit(c) || text::is_ascii_alpha(c) || c == '_' || c == '-';
}

template <class Pred>
std::string_view leading_run(std::string_view text, Pred belongs) {
  size_t n = 0;
  while (n < text.size() && belongs(text[n])) ++n;
  return text.substr(0, n);
}

// The first `count` code points; an invalid byte counts as one character.
std::string_view first_characters(std::string_view text, size_t count) {
  size_t offset = 0;
  for (size_t i = 0; i < count && offset < text.size(); ++i) offset += text::decode_utf8(text, offset).length;
  return text.substr(0, offset);
}

// rest.starts_with(marker) for a rest and a marker that both open with a space; the second byte decides most.
bool starts_with_after_space(std::string_view rest, std::string_view marker) {
  return rest.size() >= marker.size() && rest[1] == marker[1] && rest.substr(2, marker.size() - 2) == marker.substr(2);
}

}  // namespace

bool is_total_or_summary_line(std::string_view lower_text) {
  static constexpr std::string_view kPrefixes[] = {"total ",          "subtotal",        "beginning balance",
                                                   "ending balance",  "opening balance", "closing balance",
                                                   "new balance",     "balance forward", "previous balance"};
  for (std::string_view prefix : kPrefixes) {
    if (text::starts_with_quick(lower_text, prefix)) return true;
  }
  // Every total phrase holds "total ", so one search rules them all out on most lines.
  if (lower_text.find("total ") != std::string_view::npos) {
    static constexpr std::string_view kTotals[] = {"total deposits", "total withdrawals", "total electronic",
                                                   "total checks",   "total credits",     "total debits"};
    for (std::string_view inner : kTotals) {
      if (lower_text.find(inner) != std::string_view::npos) return true;
    }
  }
  return lower_text.find("net change") != std::string_view::npos;
}

std::optional<std::string> extract_check_number(std::string_view text) {
  const text::AsciiLowerCopy lower_copy(text);
  return extract_check_number(text, lower_copy.classed());
}

std::optional<std::string> extract_check_number(std::string_view text, const text::ClassedText& lower) {
  static constexpr text::Keyword kMarkers[] = {"check #", "check no.", "check no ", "chk #", "check "};
  for (const text::Keyword& marker : kMarkers) {
    const std::optional<std::string_view> rest = after_marker(text, lower, marker);
    if (!rest) continue;
    const std::string_view digits = leading_run(*rest, text::is_ascii_digit);
    if (digits.size() >= 3 && digits.size() <= 8) return std::string(digits);
  }
  return std::nullopt;
}

std::optional<std::string> extract_reference(std::string_view text) {
  const text::AsciiLowerCopy lower_copy(text);
  return extract_reference(text, lower_copy.classed());
}

std::optional<std::string> extract_reference(std::string_view text, const text::ClassedText& lower) {
  static constexpr text::Keyword kMarkers[] = {"ref #", "ref:", "trace #", "trace:", "id:", "conf #", "trn:"};
  for (const text::Keyword& marker : kMarkers) {
    const std::optional<std::string_view> rest = after_marker(text, lower, marker);
    if (!rest) continue;
    const std::string_view run = leading_run(*rest, is_reference_char);
    if (run.size() > 3) return std::string(run);
  }
  return std::nullopt;
}

std::string_view payee_from_description(std::string_view description) {
  static constexpr std::string_view kMarkers[] = {" - ",  " / ",   " Ref ", " REF ", " Trace ",
                                                   " ID:", " PPD ", " CCD ", " WEB "};
  constexpr size_t kMarkerCount = std::size(kMarkers);
  static constexpr std::array<bool, 256> kSecondBytes = [] {
    std::array<bool, 256> seconds{};
    for (std::string_view marker : kMarkers) seconds[static_cast<unsigned char>(marker[1])] = true;
    return seconds;
  }();
  // Every marker opens with a space, so one walk over the spaces finds each marker's first place.
  size_t first_at[kMarkerCount];
  size_t missing = kMarkerCount;
  for (size_t& at : first_at) at = std::string_view::npos;
  for (size_t space = description.find(' '); space != std::string_view::npos && missing > 0;
       space = description.find(' ', space + 1)) {
    const std::string_view rest = description.substr(space);
    // Every marker is at least three bytes long, and its second byte rules most spaces out.
    if (rest.size() < 3 || !kSecondBytes[static_cast<unsigned char>(rest[1])]) continue;
    for (size_t m = 0; m < kMarkerCount; ++m) {
      if (first_at[m] == std::string_view::npos && starts_with_after_space(rest, kMarkers[m])) {
        first_at[m] = space;
        --missing;
      }
    }
  }
  // Markers cut in turn: each one counts only where its first place lies wholly inside what is left, and a
  // marker in the first three bytes would leave too little to name anyone.
  std::string_view payee = description;
  for (size_t m = 0; m < kMarkerCount; ++m) {
    const size_t at = first_at[m];
    if (at != std::string_view::npos && at + kMarkers[m].size() <= payee.size() && at >= 3) payee = payee.substr(0, at);
  }
  payee = text::trim(payee);
  // Cut on whole characters so that a multi-byte letter is never split into invalid UTF-8.
  if (payee.size() > kPayeeMaxCharacters) payee = text::trim_end(first_characters(payee, kPayeeMaxCharacters));
  return payee;
}

}  // namespace quorvel::profiles
