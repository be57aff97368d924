// qpdf adapter: the only file that sees qpdf; its exceptions end here as our errors or as absorbed damage.
#include "qpdf_document.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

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

ContentOperand to_operand(QPDFObjectHandle object, bool inside_array) {
  ContentOperand operand;
  if (object.isInteger()) {
    operand.kind = ContentOperand::Kind::number;
    operand.number = static_cast<double>(object.getIntValue());
  } else if (object.isReal()) {
    if (const std::optional<double> value = single_precision_value(object.getRealValue())) {
      operand.kind = ContentOperand::Kind::number;
      operand.number = *value;
    }
  } else if (object.isString()) {
    operand.kind = ContentOperand::Kind::string;
    operand.bytes = object.getStringValue();
  } else if (object.isArray() && !inside_array) {
    operand.kind = ContentOperand::Kind::array;
    for (QPDFObjectHandle& item : object.getArrayAsVector()) operand.items.push_back(to_operand(item, true));
  }
  return operand;
}

std::optional<std::vector<ContentOperand>> own_media_box(QPDFObjectHandle page) {
  if (!page.isDictionary()) return std::nullopt;
  QPDFObjectHandle box = page.getKey("/MediaBox");
  if (!box.isArray()) return std::nullopt;
  std::vector<ContentOperand> items;
  for (QPDFObjectHandle& item : box.getArrayAsVector()) items.push_back(to_operand(item, true));
  return items;
}

// A page's content larger than this counts as unreadable. Statement pages hold kilobytes; the bound stops a
// small file whose streams inflate to gigabytes (nested Flate filters) from exhausting memory.
constexpr size_t kMaxPageContentBytes = size_t{64} << 20;

struct ContentTooLarge : std::length_error {
  ContentTooLarge() : std::length_error("page content exceeds its size bound") {}
};

// Collects decoded bytes up to a bound and stops the decoder once it is passed.
class BoundedSink : public Pipeline {
 public:
  BoundedSink(std::string& out, size_t bound) : Pipeline("content stream", nullptr), out_(out), bound_(bound) {}
  void write(unsigned char const* data, size_t length) override {
    if (length > bound_ - out_.size()) {
      exceeded = true;
      throw ContentTooLarge();
    }
    out_.append(reinterpret_cast<const char*>(data), length);
  }
  void finish() override {}
  bool exceeded = false;

 private:
  std::string& out_;
  size_t bound_;
};

// Decoded bytes; the raw bytes when the filters are unknown or decoding fails part-way.
std::string stream_bytes(QPDFObjectHandle stream, size_t bound) {
  std::string decoded;
  BoundedSink sink(decoded, bound);
  bool decoded_whole = false;
  try {
    bool attempted = false;
    decoded_whole = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_specialized, true, true);
  } catch (const std::exception&) {
    decoded_whole = false;
  }
  if (sink.exceeded) throw ContentTooLarge();
  if (decoded_whole) return decoded;
  std::shared_ptr<Buffer> raw = stream.getRawStreamData();
  if (raw->getSize() > bound) throw ContentTooLarge();
  return std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
}

void append_stream(std::string& joined, bool& any, QPDFObjectHandle stream) {
  if (any) joined.push_back('\n');
  any = true;
  if (joined.size() > kMaxPageContentBytes) throw ContentTooLarge();
  joined += stream_bytes(stream, kMaxPageContentBytes - joined.size());
}

std::string page_content(QPDFObjectHandle page) {
  std::string joined;
  bool any = false;
  if (!page.isDictionary()) return joined;
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isStream()) {
    append_stream(joined, any, contents);
  } else if (contents.isArray()) {
    for (QPDFObjectHandle& item : contents.getArrayAsVector()) {
      if (item.isIndirect() && item.isStream()) append_stream(joined, any, item);
    }
  }
  return joined;
}

class OperationCollector : public QPDFObjectHandle::ParserCallbacks {
 public:
  explicit OperationCollector(PageVisitor& visitor) : visitor_(visitor) {}
  void handleObject(QPDFObjectHandle object) override {
    if (object.isOperator()) {
      visitor_.operation(object.getOperatorValue(), operands_);
      operands_.clear();
      return;
    }
    operands_.push_back(to_operand(object, false));
  }
  void handleEOF() override {}

 private:
  PageVisitor& visitor_;
  std::vector<ContentOperand> operands_;
};

// False when the content cannot be split into operations.
bool deliver_operations(QPDF& pdf, QPDFObjectHandle page, PageVisitor& visitor) {
  try {
    const std::string content = page_content(page);
    if (content.empty()) return true;
    // A stream of our own, so that undecodable filters of the page's streams never reach the parser.
    QPDFObjectHandle joined = QPDFObjectHandle::newStream(&pdf, content);
    OperationCollector collector(visitor);
    // qpdf recovers from a syntax error by warning and stopping or skipping; for us the content did not split.
    const size_t warnings_before = pdf.numWarnings();
    joined.parseAsContents(&collector);
    return pdf.numWarnings() == warnings_before;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::vector<ContentOperand>> media_box_or_none(QPDFObjectHandle page) {
  try {
    return own_media_box(page);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

Result<uint32_t> visit_pdf_pages(const std::string& path, PageVisitor& visitor) {
  QPDF pdf;
  try {
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
  } catch (const std::exception& error) {
    return make_error(error.what());
  }
  std::vector<QPDFObjectHandle> pages;
  try {
    pages = pdf.getAllPages();
  } catch (const std::exception&) {
    return uint32_t{0};
  }
  const size_t count = std::min<size_t>(pages.size(), std::numeric_limits<uint32_t>::max());
  for (size_t i = 0; i < count; ++i) {
    visitor.begin_page(static_cast<uint32_t>(i + 1), media_box_or_none(pages[i]));
    visitor.end_page(deliver_operations(pdf, pages[i], visitor));
  }
  return static_cast<uint32_t>(count);
}

}  // namespace quorvel::pdf_ocr
