// qpdf adapter: the only file that sees qpdf; its exceptions end here as our errors or as absorbed damage.
#include "pdf/qpdf_document.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "pdf/plain_content.h"
#include "pdf/text_font.h"

namespace quorvel::pdf_ocr {
namespace {

// qpdf keeps a real as the text it was written with; this reads it without the process locale.
std::optional<double> single_precision_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return static_cast<double>(value);
}

std::optional<double> number_value(QPDFObjectHandle object) {
  if (object.isInteger()) return static_cast<double>(object.getIntValue());
  if (object.isReal()) return single_precision_value(object.getRealValue());
  return std::nullopt;
}

// Operands of the full parser, kept alive until their operation has been delivered.
class OperandStore {
 public:
  ContentOperand operand(QPDFObjectHandle object) {
    ContentOperand kept;
    if (const std::optional<double> number = number_value(object)) {
      kept.kind = ContentOperand::Kind::number;
      kept.number = *number;
    } else if (object.isString()) {
      kept.kind = ContentOperand::Kind::string;
      kept.bytes = strings_.emplace_back(object.getStringValue());
    } else if (object.isName()) {
      kept.kind = ContentOperand::Kind::name;
      kept.bytes = std::string_view(strings_.emplace_back(object.getName())).substr(1);
    } else if (object.isArray()) {
      kept.kind = ContentOperand::Kind::array;
      std::vector<ContentOperand>& items = arrays_.emplace_back();
      for (QPDFObjectHandle& item : object.getArrayAsVector()) {
        items.push_back(item.isArray() ? ContentOperand{} : operand(item));
      }
      kept.items = items;
    }
    return kept;
  }

  void clear() {
    strings_.clear();
    arrays_.clear();
  }

 private:
  std::deque<std::string> strings_;
  std::deque<std::vector<ContentOperand>> arrays_;
};

// Page boxes and resources are inherited through the page tree; the walk up is bounded because a damaged tree
// may loop.
constexpr int kMaxInheritanceDepth = 64;

// The nearest entry `key` of the page or its ancestors in the page tree; null when none has it.
QPDFObjectHandle inherited_entry(QPDFObjectHandle page, const std::string& key) {
  QPDFObjectHandle node = page;
  for (int depth = 0; depth < kMaxInheritanceDepth && node.isDictionary(); ++depth) {
    if (node.hasKey(key)) return node.getKey(key);
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

MediaBox page_media_box(QPDFObjectHandle page) {
  static const std::string key = "/MediaBox";
  QPDFObjectHandle box = inherited_entry(page, key);
  if (!box.isArray()) return std::nullopt;
  const int count = box.getArrayNItems();
  std::vector<std::optional<double>> numbers;
  numbers.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) numbers.push_back(number_value(box.getArrayItem(i)));
  return numbers;
}

// Why reading a page stopped short of its end for a reason other than damage. Not a std::exception, so that
// no handler of damage below absorbs it.
struct ReadingStopped {
  ContentRead why;
};

// Collects decoded bytes up to a bound, charging the budget as they come, and stops the decoder once either is
// passed or memory runs out. qpdf turns a decoder's exception into a warning, so the reason is kept here too.
class BoundedSink : public Pipeline {
 public:
  BoundedSink(std::string& out, size_t bound, ReadingBudget& budget)
      : Pipeline("content stream", nullptr), out_(out), bound_(bound), budget_(budget) {}
  void write(unsigned char const* data, size_t length) override {
    if (length > bound_ - out_.size()) stop(ContentRead::too_large);
    if (!budget_.charge(length)) stop(ContentRead::over_budget);
    try {
      out_.append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
      throw;
    }
  }
  void finish() override {}

  // Throws what stopped the decoder, if anything did.
  void rethrow_stop() const {
    if (out_of_memory) throw std::bad_alloc();
    if (stopped) throw ReadingStopped{*stopped};
  }

  std::optional<ContentRead> stopped;
  bool out_of_memory = false;

 private:
  [[noreturn]] void stop(ContentRead why) {
    stopped = why;
    throw std::length_error("content stream decoding stopped");
  }

  std::string& out_;
  size_t bound_;
  ReadingBudget& budget_;
};

// Decoded bytes; the raw bytes when the filters are unknown or the data does not decode at all (content
// stored plain under a filter's name). Data that decodes only part-way (truncated or damaged Flate, say) gives
// what decoded, and `whole`, when given, is set false: qpdf delivers such a prefix as a success and only counts
// a warning, and a page read from it would pass for the whole page.
std::string stream_bytes(QPDFObjectHandle stream, size_t bound, ReadingBudget& budget, bool* whole = nullptr) {
  std::string decoded;
  BoundedSink sink(decoded, bound, budget);
  bool decoded_whole = false;
  bool attempted = false;
  QPDF* owner = stream.getOwningQPDF();
  const size_t warnings_before = owner ? owner->numWarnings() : 0;
  try {
    decoded_whole = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, true);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    decoded_whole = false;
  }
  sink.rethrow_stop();
  const bool warned = owner && owner->numWarnings() > warnings_before;
  if (decoded_whole && !warned) return decoded;
  if (attempted && (decoded_whole || !decoded.empty())) {
    if (whole) *whole = false;
    return decoded;
  }
  std::shared_ptr<Buffer> raw = stream.getRawStreamData();
  if (raw->getSize() > bound) throw ReadingStopped{ContentRead::too_large};
  if (!budget.charge(raw->getSize())) throw ReadingStopped{ContentRead::over_budget};
  return std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
}

// A stream's data as it is stored, appended to a text: the one copy of it.
class StoredSink : public Pipeline {
 public:
  explicit StoredSink(std::string& out) : Pipeline("stored content", nullptr), out_(out) {}
  void write(unsigned char const* data, size_t length) override {
    out_.append(reinterpret_cast<const char*>(data), length);
  }
  void finish() override {}

 private:
  std::string& out_;
};

// The stored bytes of a stream, unfiltered; nullopt when qpdf cannot deliver them.
std::optional<std::string> stored_bytes(QPDFObjectHandle stream) {
  std::string bytes;
  StoredSink sink(bytes);
  if (!stream.pipeStreamData(&sink, nullptr, 0, qpdf_dl_none, false, false)) return std::nullopt;
  return bytes;
}

// The content streams of a page in order: /Contents as one stream, or the indirect streams of its array.
std::vector<QPDFObjectHandle> content_streams(QPDFObjectHandle page) {
  std::vector<QPDFObjectHandle> streams;
  if (!page.isDictionary()) return streams;
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isStream()) {
    streams.push_back(contents);
  } else if (contents.isArray()) {
    for (QPDFObjectHandle& item : contents.getArrayAsVector()) {
      if (item.isIndirect() && item.isStream()) streams.push_back(item);
    }
  }
  return streams;
}

// How a stream is stored when its data can be decoded away from the document; nullopt otherwise.
std::optional<bool> plain_deflated(QPDFObjectHandle stream) {
  QPDFObjectHandle dictionary = stream.getDict();
  if (dictionary.hasKey("/DecodeParms") || dictionary.hasKey("/F")) return std::nullopt;
  QPDFObjectHandle filter = dictionary.getKey("/Filter");
  if (filter.isNull()) return false;
  if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
  if (filter.isName() && filter.getName() == "/FlateDecode") return true;
  return std::nullopt;
}

QPDFObjectHandle page_resources(QPDFObjectHandle page) {
  QPDFObjectHandle node = page;
  for (int depth = 0; depth < kMaxInheritanceDepth && node.isDictionary(); ++depth) {
    QPDFObjectHandle resources = node.getKey("/Resources");
    if (resources.isDictionary()) return resources;
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

bool is_form(QPDFObjectHandle xobject) {
  if (!xobject.isStream()) return false;
  QPDFObjectHandle subtype = xobject.getDict().getKey("/Subtype");
  return subtype.isName() && subtype.getName() == "/Form";
}

// The XObject `name` of a resource dictionary; null when there is none.
QPDFObjectHandle xobject_named(QPDFObjectHandle resources, std::string_view name) {
  if (!resources.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (!xobjects.isDictionary()) return QPDFObjectHandle::newNull();
  std::string key = "/";
  key.append(name);
  return xobjects.getKey(key);
}

bool draws_forms(QPDFObjectHandle resources) {
  if (!resources.isDictionary()) return false;
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (!xobjects.isDictionary()) return false;
  for (const auto& [key, xobject] : xobjects.getDictAsMap()) {
    if (is_form(xobject)) return true;
  }
  return false;
}

// A form's /Matrix; the identity when it is missing or not six numbers.
ContentMatrix form_matrix(QPDFObjectHandle form) {
  QPDFObjectHandle matrix = form.getDict().getKey("/Matrix");
  if (!matrix.isArray() || matrix.getArrayNItems() != 6) return {};
  double values[6];
  for (int i = 0; i < 6; ++i) {
    const std::optional<double> value = number_value(matrix.getArrayItem(i));
    if (!value) return {};
    values[i] = *value;
  }
  return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

// A font's ToUnicode map or embedded encoding larger than this is taken for damage and not read: real ones
// hold a few kilobytes, those of large CJK fonts a few hundred.
constexpr size_t kMaxFontMapBytes = size_t{4} << 20;

std::string name_of(QPDFObjectHandle object) {
  if (!object.isName()) return "";
  const std::string name = object.getName();
  return name.empty() ? name : name.substr(1);
}

std::optional<BaseEncoding> base_encoding_named(const std::string& name) {
  if (name == "WinAnsiEncoding") return BaseEncoding::win_ansi;
  if (name == "MacRomanEncoding") return BaseEncoding::mac_roman;
  if (name == "StandardEncoding") return BaseEncoding::standard;
  return std::nullopt;
}

// A map's program, or nothing when it is missing, too large or cannot be decoded.
std::string font_map_program(QPDFObjectHandle stream, ReadingBudget& budget) {
  if (!stream.isStream()) return "";
  try {
    return stream_bytes(stream, kMaxFontMapBytes, budget);
  } catch (const ReadingStopped&) {
    return "";  // an exhausted budget stops the document at its next charge
  }
}

void read_simple_encoding(QPDFObjectHandle encoding, FontSource& source) {
  if (encoding.isName()) {
    source.base_encoding = base_encoding_named(name_of(encoding));
    return;
  }
  if (!encoding.isDictionary()) return;
  source.base_encoding = base_encoding_named(name_of(encoding.getKey("/BaseEncoding")));
  QPDFObjectHandle differences = encoding.getKey("/Differences");
  if (!differences.isArray()) return;
  std::optional<uint32_t> code;
  for (QPDFObjectHandle& item : differences.getArrayAsVector()) {
    if (item.isInteger()) {
      const long long value = item.getIntValue();
      code = value >= 0 && value < 256 ? std::optional<uint32_t>(static_cast<uint32_t>(value)) : std::nullopt;
    } else if (item.isName() && code) {
      if (*code < 256) source.differences.emplace_back(*code, name_of(item));
      ++*code;
    }
  }
}

void read_simple_widths(QPDFObjectHandle font, FontSource& source) {
  QPDFObjectHandle first_char = font.getKey("/FirstChar");
  QPDFObjectHandle widths = font.getKey("/Widths");
  if (first_char.isInteger() && first_char.getIntValue() >= 0 && first_char.getIntValue() < 256 &&
      widths.isArray()) {
    source.first_char = static_cast<uint32_t>(first_char.getIntValue());
    const int count = std::min(widths.getArrayNItems(), 256);
    for (int i = 0; i < count; ++i) source.widths.push_back(number_value(widths.getArrayItem(i)));
  }
  QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
  if (descriptor.isDictionary()) {
    source.missing_width = number_value(descriptor.getKey("/MissingWidth")).value_or(0);
  }
  if (source.kind != FontSource::Kind::type3) return;
  QPDFObjectHandle matrix = font.getKey("/FontMatrix");
  if (matrix.isArray() && matrix.getArrayNItems() == 6) {
    const std::optional<double> scale = number_value(matrix.getArrayItem(0));
    if (scale && *scale != 0 && std::isfinite(*scale)) source.glyph_scale = *scale;
  }
}

// A descendant font's /W: "c [w1 w2 ...]" and "c_first c_last w" entries.
void read_cid_widths(QPDFObjectHandle widths, FontSource& source) {
  if (!widths.isArray()) return;
  std::vector<QPDFObjectHandle> items = widths.getArrayAsVector();
  const auto cid_at = [&](size_t i) -> std::optional<uint32_t> {
    if (!items[i].isInteger() || items[i].getIntValue() < 0 || items[i].getIntValue() > 0xFFFFFFFFLL) {
      return std::nullopt;
    }
    return static_cast<uint32_t>(items[i].getIntValue());
  };
  for (size_t i = 0; i + 1 < items.size();) {
    const std::optional<uint32_t> first = cid_at(i);
    if (items[i + 1].isArray()) {
      FontSource::CidWidths run;
      run.first = first.value_or(0);
      for (QPDFObjectHandle& width : items[i + 1].getArrayAsVector()) {
        run.widths.push_back(number_value(width).value_or(source.default_width));
      }
      if (first) source.cid_widths.push_back(std::move(run));
      i += 2;
      continue;
    }
    if (i + 2 >= items.size()) break;
    const std::optional<uint32_t> last = cid_at(i + 1);
    const std::optional<double> width = number_value(items[i + 2]);
    if (first && last && width) source.cid_widths.push_back({*first, {*width}, *last, true});
    i += 3;
  }
}

void read_composite(QPDFObjectHandle font, FontSource& source, ReadingBudget& budget) {
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  if (encoding.isName()) {
    source.encoding_name = name_of(encoding);
  } else if (encoding.isStream()) {
    source.encoding_program = font_map_program(encoding, budget);
  }
  QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
  QPDFObjectHandle descendant = descendants.isArray() && descendants.getArrayNItems() > 0
                                    ? descendants.getArrayItem(0)
                                    : QPDFObjectHandle::newNull();
  if (!descendant.isDictionary()) return;
  if (const std::optional<double> width = number_value(descendant.getKey("/DW"))) source.default_width = *width;
  QPDFObjectHandle vertical = descendant.getKey("/DW2");
  if (vertical.isArray() && vertical.getArrayNItems() == 2) {
    source.vertical_advance = number_value(vertical.getArrayItem(1)).value_or(source.vertical_advance);
  }
  read_cid_widths(descendant.getKey("/W"), source);
}

FontSource font_source(QPDFObjectHandle font, ReadingBudget& budget) {
  FontSource source;
  const std::string subtype = name_of(font.getKey("/Subtype"));
  source.kind = subtype == "Type0"   ? FontSource::Kind::composite
                : subtype == "Type3" ? FontSource::Kind::type3
                                     : FontSource::Kind::simple;
  source.base_font = name_of(font.getKey("/BaseFont"));
  if (source.kind == FontSource::Kind::composite) {
    read_composite(font, source, budget);
  } else {
    read_simple_encoding(font.getKey("/Encoding"), source);
    read_simple_widths(font, source);
  }
  return source;
}

}  // namespace

struct PdfDocument::State {
  // Declared before the document, so that the document is released before the buffer it reads from; empty when
  // the document reads bytes its caller keeps.
  std::string file;
  QPDF pdf;
  std::vector<QPDFObjectHandle> pages;
  ReadingBudget* budget = nullptr;
  // Content streams that more than one page draws, found on first need.
  std::optional<std::set<QPDFObjGen>> shared_streams;
  // Shared content streams and forms, each decoded once for the whole document.
  std::map<QPDFObjGen, std::shared_ptr<const std::string>> decoded;
  // Content is parsed as a stream of a document of its own, so that qpdf's warnings about it are told apart from
  // warnings about the document's objects (such as a repeated dictionary key), which qpdf gives as it reads them.
  std::unique_ptr<QPDF> scratch_document;
  QPDF& scratch() {
    if (!scratch_document) {
      scratch_document = std::make_unique<QPDF>();
      scratch_document->setSuppressWarnings(true);
      scratch_document->emptyPDF();
    }
    return *scratch_document;
  }

  // Fonts by object, each read once for the whole document.
  std::map<QPDFObjGen, std::shared_ptr<const TextFont>> fonts;
  // ToUnicode maps by stream and the highest code kept, each read once for the fonts that share it: hundreds
  // of fonts may name one large map, of which a simple font needs 256 codes.
  std::map<std::pair<QPDFObjGen, uint32_t>, std::shared_ptr<const CharMap>> to_unicode_maps;

  // Nothing when the font names no map stream. What the map keeps is charged as it is read; should the budget
  // run out, the map holds what was read before, and the exhausted budget stops the document.
  std::shared_ptr<const CharMap> to_unicode_map(QPDFObjectHandle stream, uint32_t highest) {
    if (!stream.isStream()) return nullptr;
    const std::pair<QPDFObjGen, uint32_t> key{stream.getObjGen(), highest};
    if (const auto found = to_unicode_maps.find(key); found != to_unicode_maps.end()) return found->second;
    CharMapReach reach;
    reach.highest_code = highest;
    reach.budget = budget;
    auto map = std::make_shared<const CharMap>(parse_char_map(font_map_program(stream, *budget), reach));
    to_unicode_maps.emplace(key, map);
    return map;
  }

  TextFont text_font(QPDFObjectHandle font) {
    FontSource source = font_source(font, *budget);
    source.to_unicode_map = to_unicode_map(font.getKey("/ToUnicode"), highest_code(source));
    TextFont made = make_text_font(source);
    // Past the budget the document stops at its next check; the font is not needed any more.
    static_cast<void>(budget->charge(font_kept_bytes(made)));
    return made;
  }

  // Font tables by the object of their /Font dictionary, which most producers share among all pages.
  std::map<QPDFObjGen, FontTable> font_tables;
  // The resources of the page last asked about: the reading thread asks for a page's content, then its fonts.
  std::optional<std::pair<uint32_t, QPDFObjectHandle>> last_page_resources;

  QPDFObjectHandle resources_of_page(uint32_t index) {
    if (!last_page_resources || last_page_resources->first != index) {
      last_page_resources.reset();
      last_page_resources.emplace(index, page_resources(pages[index]));
    }
    return last_page_resources->second;
  }

  // Nothing for a font that cannot be read: its text is then read as if no font were set.
  std::shared_ptr<const TextFont> font_of(QPDFObjectHandle font) {
    const QPDFObjGen key = font.getObjGen();
    const bool shared = font.isIndirect();
    if (shared) {
      if (const auto found = fonts.find(key); found != fonts.end()) return found->second;
    }
    std::shared_ptr<const TextFont> made;
    try {
      if (font.isDictionary()) made = std::make_shared<const TextFont>(text_font(font));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      made = nullptr;
    }
    if (shared) fonts.emplace(key, made);
    return made;
  }

  // The fonts of a resource dictionary by name; empty when it has none.
  FontTable fonts_of(QPDFObjectHandle resources) {
    FontTable table;
    try {
      if (!resources.isDictionary()) return table;
      QPDFObjectHandle font_dictionary = resources.getKey("/Font");
      if (!font_dictionary.isDictionary()) return table;
      const bool shared = font_dictionary.isIndirect();
      if (shared) {
        if (const auto found = font_tables.find(font_dictionary.getObjGen()); found != font_tables.end()) {
          return found->second;
        }
      }
      // Kept only when reading it again would give the same table: a font written inside the dictionary is
      // read afresh each time, as font_of keeps only fonts that are objects of their own.
      bool fonts_shared = true;
      for (const auto& [key, font] : font_dictionary.getDictAsMap()) {
        fonts_shared = fonts_shared && font.isIndirect();
        std::shared_ptr<const TextFont> made = font_of(font);
        if (made && key.size() > 1) table.emplace_back(key.substr(1), std::move(made));
      }
      if (shared && fonts_shared) font_tables.emplace(font_dictionary.getObjGen(), table);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // Damaged resources: the fonts read so far serve.
    }
    return table;
  }

  const std::set<QPDFObjGen>& streams_of_several_pages() {
    if (shared_streams) return *shared_streams;
    std::set<QPDFObjGen> seen;
    std::set<QPDFObjGen> shared;
    for (QPDFObjectHandle& page : pages) {
      try {
        for (QPDFObjectHandle& stream : content_streams(page)) {
          if (!seen.insert(stream.getObjGen()).second) shared.insert(stream.getObjGen());
        }
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception&) {
        // The page's own reading meets the same damage.
      }
    }
    shared_streams = std::move(shared);
    return *shared_streams;
  }

  std::shared_ptr<const std::string> decoded_once(QPDFObjectHandle stream) {
    const QPDFObjGen key = stream.getObjGen();
    if (const auto found = decoded.find(key); found != decoded.end()) {
      if (decoded_short.count(key) > 0) page_short = true;
      return found->second;
    }
    bool whole = true;
    auto bytes = std::make_shared<const std::string>(stream_bytes(stream, kMaxPageContentBytes, *budget, &whole));
    decoded.emplace(key, bytes);
    if (!whole) {
      decoded_short.insert(key);
      page_short = true;
    }
    return bytes;
  }
  // Decoded streams that did not decode to their end, and whether the page being read met one.
  std::set<QPDFObjGen> decoded_short;
  bool page_short = false;

  // Draws of forms, nested ones included, that one draw of a form makes, whatever their depth: for each form and
  // the resources its names fall back on (the page's), counted once and capped just past kMaxFormDrawsPerPage.
  std::map<std::pair<QPDFObjGen, QPDFObjGen>, size_t> form_draw_totals;
};

namespace {

// A page's content joined; a page of one shared stream reads the document's decoded copy.
struct PageContent {
  std::string joined;
  std::shared_ptr<const std::string> shared;
  std::string_view view() const { return shared ? std::string_view(*shared) : std::string_view(joined); }
};

// Operations of qpdf's full parser handed to a visitor.
class ContentCollector : public QPDFObjectHandle::ParserCallbacks {
 public:
  explicit ContentCollector(OperationVisitor& visitor) : visitor_(visitor) {}
  void handleObject(QPDFObjectHandle object) override {
    if (object.isOperator()) {
      visitor_.operation(object.getOperatorValue(), operands_);
      operands_.clear();
      store_.clear();
      return;
    }
    operands_.push_back(store_.operand(object));
  }
  void handleEOF() override {}

 private:
  OperationVisitor& visitor_;
  OperandStore store_;
  std::vector<ContentOperand> operands_;
};

// The forms a content draws with Do by the names `resources` (then `fallback`) give them, each with how often.
// Only names of forms are kept, so that content naming millions of things costs no more than its forms.
class DrawnForms : public OperationVisitor {
 public:
  DrawnForms(QPDFObjectHandle resources, QPDFObjectHandle fallback) : resources_(resources), fallback_(fallback) {}

  void operation(std::string_view name, OperandRun operands) override {
    if (name != "Do" || operands.empty() || operands[0].kind != ContentOperand::Kind::name) return;
    const std::string_view drawn = operands[0].bytes;
    if (const auto found = counts_.find(drawn); found != counts_.end()) {
      ++found->second.second;
      return;
    }
    QPDFObjectHandle xobject = xobject_named(resources_, drawn);
    if (xobject.isNull()) xobject = xobject_named(fallback_, drawn);
    if (is_form(xobject)) counts_.emplace(std::string(drawn), std::make_pair(xobject, size_t{1}));
  }
  void restart() override { counts_.clear(); }

  std::vector<std::pair<QPDFObjectHandle, size_t>> forms() const {
    std::vector<std::pair<QPDFObjectHandle, size_t>> drawn;
    drawn.reserve(counts_.size());
    for (const auto& [name, form] : counts_) drawn.push_back(form);
    return drawn;
  }

 private:
  QPDFObjectHandle resources_;
  QPDFObjectHandle fallback_;
  std::map<std::string, std::pair<QPDFObjectHandle, size_t>, std::less<>> counts_;
};

std::vector<std::pair<QPDFObjectHandle, size_t>> forms_drawn_in(PdfDocument::State& state, std::string_view content,
                                                                 QPDFObjectHandle resources,
                                                                 QPDFObjectHandle fallback) {
  // Most forms draw nothing: content without the operator's name is not split at all.
  if (content.find("Do") == std::string_view::npos) return {};
  DrawnForms drawn(resources, fallback);
  if (split_plain_content(content, drawn)) return drawn.forms();
  drawn.restart();
  QPDFObjectHandle own = QPDFObjectHandle::newStream(&state.scratch(), std::string(content));
  ContentCollector collector(drawn);
  own.parseAsContents(&collector);
  return drawn.forms();
}

// What the page-level count of form draws passes once it is over the limit: every sum saturates here.
constexpr size_t kFormDrawsPastLimit = kMaxFormDrawsPerPage + 1;

size_t plus_draws(size_t a, size_t b) { return std::min(kFormDrawsPastLimit, a + b); }

size_t times_draws(size_t count, size_t each) {
  if (each == 0) return 0;
  if (count >= kFormDrawsPastLimit) return kFormDrawsPastLimit;
  return std::min(kFormDrawsPastLimit, count * each);
}

// The forms a form's content draws, each with how often, its names looked up as a reader draws them: in the
// form's own resources (the page's when it has none), then in the page's. Damage inside the form draws nothing.
std::vector<std::pair<QPDFObjectHandle, size_t>> forms_drawn_by(PdfDocument::State& state, QPDFObjectHandle form,
                                                                 QPDFObjectHandle page_resources) {
  std::vector<std::pair<QPDFObjectHandle, size_t>> drawn;
  try {
    const std::shared_ptr<const std::string> content = state.decoded_once(form);
    QPDFObjectHandle own = form.getDict().getKey("/Resources");
    drawn = forms_drawn_in(state, *content, own.isDictionary() ? own : page_resources, page_resources);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    drawn.clear();
  }
  return drawn;
}

// Memoised under (form, `context`), the identity of the page resources the form's names fall back on.
size_t form_draws_within(PdfDocument::State& state, QPDFObjectHandle form, QPDFObjectHandle page_resources,
                         QPDFObjGen context) {
  auto& totals = state.form_draw_totals;
  if (const auto found = totals.find({form.getObjGen(), context}); found != totals.end()) return found->second;
  // The walk keeps its own stack: a chain of forms may be as long as the limit, deeper than the thread's stack.
  struct Frame {
    QPDFObjGen form;
    std::vector<std::pair<QPDFObjectHandle, size_t>> drawn;
    size_t next = 0;
    size_t total = 0;
  };
  std::vector<Frame> stack;
  std::set<QPDFObjGen> open;
  // What the page reads meets its own damage as it draws; counting past a form cut short says nothing of it.
  const bool page_short = state.page_short;
  const auto enter = [&](QPDFObjectHandle entered) {
    open.insert(entered.getObjGen());
    stack.push_back(Frame{entered.getObjGen(), forms_drawn_by(state, entered, page_resources)});
  };
  enter(form);
  for (;;) {
    Frame& top = stack.back();
    if (top.next == top.drawn.size() || top.total >= kFormDrawsPastLimit) {
      const size_t total = top.total;
      totals[{top.form, context}] = total;
      open.erase(top.form);
      stack.pop_back();
      if (!stack.empty()) continue;
      state.page_short = page_short;
      return total;
    }
    const auto [child, count] = top.drawn[top.next];
    const QPDFObjGen key = child.getObjGen();
    if (const auto found = totals.find({key, context}); found != totals.end()) {
      top.total = plus_draws(top.total, times_draws(count, plus_draws(1, found->second)));
      ++top.next;
    } else if (stack.size() > kMaxFormDrawsPerPage) {
      // Each form of a chain this long is drawn at least once: the chain alone passes the limit.
      top.total = kFormDrawsPastLimit;
    } else if (open.count(key) > 0) {
      // A form drawn inside itself is passed over, by us and by the PDF service.
      ++top.next;
    } else {
      enter(child);
    }
  }
}

// The identity of a page's resources for the counts above: the page's own object when they are not one.
QPDFObjGen resources_identity(QPDFObjectHandle page, QPDFObjectHandle resources) {
  return resources.isIndirect() ? resources.getObjGen() : page.getObjGen();
}

// Hands a page's operations on, following the forms that Do draws. In plain mode a content that does not
// split plainly stops the page with NeedsFullParser; in full mode every content goes through qpdf's parser.
class FormFollower : public OperationVisitor {
 public:
  struct NeedsFullParser {};

  FormFollower(PdfDocument::State& state, OperationVisitor& target, QPDFObjectHandle resources,
               QPDFObjGen resources_identity, bool full)
      : state_(state), target_(target), page_resources_(resources), resources_identity_(resources_identity),
        full_(full) {}

  void operation(std::string_view name, OperandRun operands) override {
    target_.operation(name, operands);
    if (name == "Do" && !operands.empty() && operands[0].kind == ContentOperand::Kind::name) {
      draw(operands[0].bytes);
    }
  }
  void restart() override { target_.restart(); }

  // Splits `content` and delivers its operations to the target through this follower.
  void deliver(std::string_view content) {
    if (!full_) {
      if (!split_plain_content(content, *this)) throw NeedsFullParser{};
      return;
    }
    // A stream of our own, so that undecodable filters of the page's streams never reach the parser.
    QPDFObjectHandle joined = QPDFObjectHandle::newStream(&state_.scratch(), std::string(content));
    ContentCollector collector(*this);
    joined.parseAsContents(&collector);
  }

 private:
  struct Drawing {
    QPDFObjGen form;
    QPDFObjectHandle resources;
  };

  void draw(std::string_view name) {
    if (drawings_.size() >= static_cast<size_t>(kMaxFormDepth)) return;
    QPDFObjectHandle xobject = drawings_.empty() ? QPDFObjectHandle::newNull()
                                                 : xobject_named(drawings_.back().resources, name);
    if (xobject.isNull()) xobject = xobject_named(page_resources_, name);
    if (!is_form(xobject)) return;
    if (drawings_.empty()) {
      // What the form draws at every depth, counted before any of it is drawn: past the depth limit this reader
      // draws nothing, but the PDF service, given the page next, would draw it all.
      page_draws_ = plus_draws(page_draws_, plus_draws(1, form_draws_within(state_, xobject, page_resources_,
                                                                            resources_identity_)));
      if (page_draws_ > kMaxFormDrawsPerPage) throw ReadingStopped{ContentRead::too_many_forms};
    }
    const QPDFObjGen form = xobject.getObjGen();
    const auto drawing_itself = [&](const Drawing& drawing) { return drawing.form == form; };
    if (std::any_of(drawings_.begin(), drawings_.end(), drawing_itself)) return;
    if (++draws_ > kMaxFormDrawsPerPage) throw ReadingStopped{ContentRead::too_many_forms};
    std::shared_ptr<const std::string> content = state_.decoded_once(xobject);
    if (content->size() > kMaxPageContentBytes - drawn_bytes_) throw ReadingStopped{ContentRead::too_large};
    drawn_bytes_ += content->size();
    QPDFObjectHandle own_resources = xobject.getDict().getKey("/Resources");
    drawings_.push_back({form, own_resources.isDictionary() ? own_resources : page_resources_});
    target_.begin_form(form_matrix(xobject), state_.fonts_of(own_resources));
    deliver(*content);
    target_.end_form();
    drawings_.pop_back();
  }

  PdfDocument::State& state_;
  OperationVisitor& target_;
  QPDFObjectHandle page_resources_;
  QPDFObjGen resources_identity_;
  bool full_;
  std::vector<Drawing> drawings_;
  size_t drawn_bytes_ = 0;
  size_t draws_ = 0;
  size_t page_draws_ = 0;  // over the whole form graph
};

}  // namespace

PdfDocument::PdfDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}
PdfDocument::~PdfDocument() = default;

Result<std::unique_ptr<PdfDocument>> PdfDocument::open(std::string file, const std::string& name,
                                                       ReadingBudget& budget) {
  auto state = std::make_unique<State>();
  state->file = std::move(file);
  const std::string_view bytes = state->file;
  return opened(std::move(state), bytes, name, budget);
}

Result<std::unique_ptr<PdfDocument>> PdfDocument::open_borrowed(std::string_view file, const std::string& name,
                                                                ReadingBudget& budget) {
  return opened(std::make_unique<State>(), file, name, budget);
}

Result<std::unique_ptr<PdfDocument>> PdfDocument::opened(std::unique_ptr<State> state, std::string_view file,
                                                         const std::string& name, ReadingBudget& budget) {
  state->budget = &budget;
  try {
    state->pdf.setSuppressWarnings(true);
    state->pdf.processMemoryFile(name.c_str(), file.data(), file.size());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    return make_error(error.what());
  }
  try {
    state->pages = state->pdf.getAllPages();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    state->pages.clear();
  }
  const size_t most = std::numeric_limits<uint32_t>::max();
  if (state->pages.size() > most) state->pages.resize(most);
  return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(state)));
}

uint32_t PdfDocument::page_count() const { return static_cast<uint32_t>(state_->pages.size()); }

MediaBox PdfDocument::media_box(uint32_t index) {
  try {
    return page_media_box(state_->pages[index]);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

FontTable PdfDocument::page_fonts(uint32_t index) {
  try {
    return state_->fonts_of(state_->resources_of_page(index));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return {};
  }
}

StoredPageContent PdfDocument::stored_content(uint32_t index) {
  StoredPageContent stored;
  std::vector<QPDFObjectHandle> streams;
  try {
    // Decrypting belongs to the document's own decoding.
    if (state_->pdf.isEncrypted()) return stored;
    streams = content_streams(state_->pages[index]);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The document's route fails at the same step.
    stored.route = StoredPageContent::Route::unreadable;
    return stored;
  }
  try {
    if (draws_forms(state_->resources_of_page(index))) return stored;
    const std::set<QPDFObjGen>& shared = state_->streams_of_several_pages();
    for (QPDFObjectHandle& stream : streams) {
      const std::optional<bool> deflated = plain_deflated(stream);
      if (!deflated || shared.count(stream.getObjGen()) > 0) {
        stored.streams.clear();
        return stored;
      }
      std::optional<std::string> bytes = stored_bytes(stream);
      if (!bytes || !state_->budget->charge(bytes->size())) {
        stored.streams.clear();
        return stored;  // the document's route meets the same trouble, or the exhausted budget
      }
      stored.streams.push_back({*deflated, std::move(*bytes)});
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    stored.streams.clear();
    return stored;
  }
  stored.route = StoredPageContent::Route::stored;
  return stored;
}

namespace {

// A page's content streams decoded and joined, as read_operations describes; throws ReadingStopped past the
// page's bound, and sets the state's page_short when a stream did not decode to its end.
PageContent page_content(PdfDocument::State& state, uint32_t index) {
  PageContent content;
  const std::vector<QPDFObjectHandle> streams = content_streams(state.pages[index]);
  const std::set<QPDFObjGen>& shared = state.streams_of_several_pages();
  if (streams.size() == 1 && shared.count(streams[0].getObjGen()) > 0) {
    content.shared = state.decoded_once(streams[0]);
    return content;
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    if (i > 0) content.joined.push_back('\n');
    if (content.joined.size() > kMaxPageContentBytes) throw ReadingStopped{ContentRead::too_large};
    const size_t room = kMaxPageContentBytes - content.joined.size();
    if (shared.count(streams[i].getObjGen()) > 0) {
      std::shared_ptr<const std::string> bytes = state.decoded_once(streams[i]);
      if (bytes->size() > room) throw ReadingStopped{ContentRead::too_large};
      content.joined += *bytes;
    } else {
      bool whole = true;
      content.joined += stream_bytes(streams[i], room, *state.budget, &whole);
      if (!whole) state.page_short = true;
    }
  }
  return content;
}

}  // namespace

ContentRead PdfDocument::read_operations(uint32_t index, OperationVisitor& visitor) {
  State& state = *state_;
  state.page_short = false;
  const auto read = [&state] { return state.page_short ? ContentRead::read_short : ContentRead::read; };
  try {
    if (state.budget->exhausted()) return ContentRead::over_budget;
    const PageContent content = page_content(state, index);
    if (content.view().empty()) return read();
    const QPDFObjectHandle resources = state.resources_of_page(index);
    const QPDFObjGen identity = resources_identity(state.pages[index], resources);
    // Statement producers write plain content; the full parser below, which builds an object for every
    // token, costs several times more and is kept for everything else, from the start of the page.
    try {
      FormFollower plain(state, visitor, resources, identity, false);
      plain.deliver(content.view());
      return read();
    } catch (const FormFollower::NeedsFullParser&) {
      visitor.restart();
    }
    // qpdf recovers from a syntax error by warning and skipping what it cannot read; what it recovers is kept,
    // as other readers keep it.
    FormFollower full(state, visitor, resources, identity, true);
    full.deliver(content.view());
    return read();
  } catch (const ReadingStopped& stopped) {
    return stopped.why;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return ContentRead::unsplittable;
  }
}

ContentRead PdfDocument::count_form_draws(uint32_t index) {
  State& state = *state_;
  try {
    if (state.budget->exhausted()) return ContentRead::over_budget;
    const QPDFObjectHandle resources = state.resources_of_page(index);
    if (!draws_forms(resources)) return ContentRead::read;
    const PageContent content = page_content(state, index);
    const QPDFObjGen identity = resources_identity(state.pages[index], resources);
    size_t draws = 0;
    for (const auto& [form, count] : forms_drawn_in(state, content.view(), resources, QPDFObjectHandle::newNull())) {
      draws = plus_draws(draws, times_draws(count, plus_draws(1, form_draws_within(state, form, resources, identity))));
      if (draws > kMaxFormDrawsPerPage) return ContentRead::too_many_forms;
    }
    return ContentRead::read;
  } catch (const ReadingStopped& stopped) {
    return stopped.why;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return ContentRead::unsplittable;
  }
}

}  // namespace quorvel::pdf_ocr
