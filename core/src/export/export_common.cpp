// File-name stems, the XML, CSV and IIF text escapers, and the result record of the text writers.
#include "export/export_common.h"

#include "statement/amount.h"
#include "support/text.h"

namespace quorvel::exporter {

namespace {

// Only ASCII letters, digits and underscore survive in a stem; the test is on the decoded code
// point, so a multi-byte character counts once.
bool is_stem_character(char32_t code_point) {
  return (code_point >= 'A' && code_point <= 'Z') || (code_point >= 'a' && code_point <= 'z') ||
         (code_point >= '0' && code_point <= '9') || code_point == '_';
}

// XML 1.0 admits tab, LF, CR, and from U+0020 on everything but the surrogates, U+FFFE and U+FFFF;
// decoded UTF-8 never yields a surrogate.
bool is_xml_character(char32_t code_point) {
  if (code_point < 0x20) return code_point == '\t' || code_point == '\n' || code_point == '\r';
  return code_point != 0xFFFE && code_point != 0xFFFF;
}

// Walks the text one decoded code point at a time; a character that passes none of the tests is
// left out of the output, not replaced.
std::string escape_xml(std::string_view text, bool quotes_as_entities) {
  std::string out;
  out.reserve(text.size());
  for (size_t offset = 0; offset < text.size();) {
    const text::Decoded d = text::decode_utf8(text, offset);
    offset += d.length;
    if (d.code_point == '&') {
      out += "&amp;";
    } else if (d.code_point == '<') {
      out += "&lt;";
    } else if (d.code_point == '>') {
      out += "&gt;";
    } else if (d.code_point == '"' && quotes_as_entities) {
      out += "&quot;";
    } else if (d.code_point == '\'' && quotes_as_entities) {
      out += "&apos;";
    } else if (is_xml_character(d.code_point)) {
      // Re-encoding from the code point, rather than copying input bytes, writes whatever
      // decode_utf8 yielded for a malformed byte.
      text::append_utf8(out, d.code_point);
    }
  }
  return out;
}

}  // namespace

std::string safe_stem(std::string_view file_name) {
  std::string_view stem = file_name;
  // Only those two spellings are removed: "report.Pdf" keeps its suffix and becomes "report-Pdf".
  if (stem.ends_with(".pdf") || stem.ends_with(".PDF")) stem.remove_suffix(4);
  // Tested before mapping, so "" and ".pdf" both give "statement".
  if (stem.empty()) return "statement";
  std::string out;
  out.reserve(stem.size());
  for (size_t offset = 0; offset < stem.size();) {
    const text::Decoded d = text::decode_utf8(stem, offset);
    // One "-" per code point: "Café 01.pdf" becomes "Caf--01".
    out.push_back(is_stem_character(d.code_point) ? static_cast<char>(d.code_point) : '-');
    offset += d.length;
  }
  return out;
}

std::string xml_escape(std::string_view text) { return escape_xml(text, true); }

std::string xml_escape_content(std::string_view text) { return escape_xml(text, false); }

std::string csv_escape(std::string_view text) {
  // Text without comma, quote, CR or LF comes back unquoted; otherwise, e.g., a"b,c becomes
  // "a""b,c".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string csv_escape_text(std::string_view text) {
  // An empty field gets no guard. Example: "=SUM(A1)" becomes "'=SUM(A1)"; a field beginning with
  // CR is guarded and then also quoted.
  if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos) {
    return csv_escape(text);
  }
  std::string guarded = "'";
  guarded += text;
  return csv_escape(guarded);
}

std::string iif_clean(std::string_view text) {
  std::string blanked(text);
  for (char& c : blanked) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  // Only the ends are trimmed, so "a\tb" keeps its inner blank as "a b".
  return std::string(text::trim(blanked));
}

std::string format_cents_negated(int64_t cents) {
  // Without this, 0 would come out as "-" followed by the zero text.
  if (cents == 0) return amount::format_cents_decimal(0);  // no negative zero
  std::string text = amount::format_cents_decimal(cents);
  // Drops the leading minus of a negative amount's text instead of negating the integer.
  if (cents < 0) return text.substr(1);
  return "-" + text;
}

std::string format_cents_magnitude(int64_t cents) {
  // Zero and positive amounts are written as they are; only negatives go through the text
  // negation.
  return cents < 0 ? format_cents_negated(cents) : amount::format_cents_decimal(cents);
}

ExportTextResult text_export_result(const types::StatementResult& statement, std::string content,
                                    std::string_view file_suffix, std::string_view mime_type) {
  ExportTextResult result;
  result.content = std::move(content);
  // The name comes from the source file name alone, so statements from files with the same stem
  // get the same export name.
  result.filename = safe_stem(statement.metadata.file_name);
  result.filename += file_suffix;
  result.mime_type = std::string(mime_type);
  result.exported_count = static_cast<uint64_t>(statement.transactions.size());
  result.total_count = result.exported_count;
  return result;
}

}  // namespace quorvel::exporter
