// Readers of row and description texts: total lines, check numbers, bank references and the short payee.
#include "row_text.h"

#include <initializer_list>

#include "text.h"

namespace quorvel::profiles {
namespace {

constexpr size_t kPayeeMaxCharacters = 32;

// The source text right after the first occurrence of `marker` in the lower-cased copy; the copy keeps every
// byte position, so the offsets line up.
std::optional<std::string_view> after_marker(std::string_view source, std::string_view lower,
                                             std::string_view marker) {
  const size_t at = lower.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  return text::trim_start(source.substr(at + marker.size()));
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

}  // namespace

bool is_total_or_summary_line(std::string_view lower_text) {
  for (std::string_view prefix : {"total ", "subtotal", "beginning balance", "ending balance", "opening balance",
                                  "closing balance", "new balance", "balance forward", "previous balance"}) {
    if (lower_text.starts_with(prefix)) return true;
  }
  for (std::string_view inner : {"total deposits", "total withdrawals", "total electronic", "total checks",
                                 "total credits", "total debits", "net change"}) {
    if (lower_text.find(inner) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<std::string> extract_check_number(std::string_view text) {
  const std::string lower = text::ascii_lower(text);
  for (std::string_view marker : {"check #", "check no.", "check no ", "chk #", "check "}) {
    const std::optional<std::string_view> rest = after_marker(text, lower, marker);
    if (!rest) continue;
    const std::string_view digits = leading_run(*rest, text::is_ascii_digit);
    if (digits.size() >= 3 && digits.size() <= 8) return std::string(digits);
  }
  return std::nullopt;
}

std::optional<std::string> extract_reference(std::string_view text) {
  const std::string lower = text::ascii_lower(text);
  for (std::string_view marker : {"ref #", "ref:", "trace #", "trace:", "id:", "conf #", "trn:"}) {
    const std::optional<std::string_view> rest = after_marker(text, lower, marker);
    if (!rest) continue;
    const std::string_view run = leading_run(*rest, is_reference_char);
    if (run.size() > 3) return std::string(run);
  }
  return std::nullopt;
}

std::string payee_from_description(std::string_view description) {
  std::string_view payee = description;
  for (std::string_view marker :
       {" - ", " / ", " Ref ", " REF ", " Trace ", " ID:", " PPD ", " CCD ", " WEB "}) {
    const size_t at = payee.find(marker);
    // A marker in the first three bytes would leave too little to name anyone.
    if (at != std::string_view::npos && at >= 3) payee = payee.substr(0, at);
  }
  payee = text::trim(payee);
  // Cut on whole characters so that a multi-byte letter is never split into invalid UTF-8.
  if (payee.size() > kPayeeMaxCharacters) payee = text::trim_end(first_characters(payee, kPayeeMaxCharacters));
  return std::string(payee);
}

}  // namespace quorvel::profiles
