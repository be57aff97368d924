// qpdf adapter: the only file that sees qpdf; its exceptions end here as our errors or as absorbed damage.
#include "pdf/qpdf_document.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <deque>
#include <exception>
#include <limits>
#include <stdexcept>

#include "pdf/plain_content.h"
#include "support/process.h"
#include "support/text.h"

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

MediaBox own_media_box(QPDFObjectHandle page) {
  if (!page.isDictionary()) return std::nullopt;
  QPDFObjectHandle box = page.getKey("/MediaBox");
  if (!box.isArray()) return std::nullopt;
  std::vector<std::optional<double>> numbers;
  for (QPDFObjectHandle& item : box.getArrayAsVector()) numbers.push_back(number_value(item));
  return numbers;
}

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

std::string page_content(QPDFObjectHandle page) {
  std::string joined;
  bool any = false;
  for (QPDFObjectHandle& stream : content_streams(page)) {
    if (any) joined.push_back('\n');
    any = true;
    if (joined.size() > kMaxPageContentBytes) throw ContentTooLarge();
    joined += stream_bytes(stream, kMaxPageContentBytes - joined.size());
  }
  return joined;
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

class OperationCollector : public QPDFObjectHandle::ParserCallbacks {
 public:
  explicit OperationCollector(OperationVisitor& visitor) : visitor_(visitor) {}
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

// The whole file in memory: qpdf then resolves objects from the buffer instead of seeking and reading the
// file for each one, which on a long statement costs more than all the rest of the reading.
Result<std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return make_error("open " + text::sanitize_utf8(path) + ": " + process::os_error_text(error));
  }
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return make_error("read " + text::sanitize_utf8(path) + ": " + process::os_error_text(error));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

struct PdfDocument::State {
  // Declared before the document, so that the document is released before the buffer it reads from.
  std::string file;
  QPDF pdf;
  std::vector<QPDFObjectHandle> pages;
};

PdfDocument::PdfDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}
PdfDocument::~PdfDocument() = default;

Result<std::unique_ptr<PdfDocument>> PdfDocument::open(const std::string& path) {
  Result<std::string> file = read_whole_file(path);
  if (!file) return make_error(file.error());
  return open_in_memory(path, std::move(file).value());
}

Result<std::unique_ptr<PdfDocument>> PdfDocument::open_in_memory(const std::string& name, std::string bytes) {
  auto state = std::make_unique<State>();
  state->file = std::move(bytes);
  try {
    state->pdf.setSuppressWarnings(true);
    state->pdf.processMemoryFile(name.c_str(), state->file.data(), state->file.size());
  } catch (const std::exception& error) {
    return make_error(error.what());
  }
  try {
    state->pages = state->pdf.getAllPages();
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
    return own_media_box(state_->pages[index]);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

StoredPageContent PdfDocument::stored_content(uint32_t index) {
  StoredPageContent stored;
  std::vector<QPDFObjectHandle> streams;
  try {
    // Decrypting belongs to the document's own decoding.
    if (state_->pdf.isEncrypted()) return stored;
    streams = content_streams(state_->pages[index]);
  } catch (const std::exception&) {
    // The document's route fails at the same step.
    stored.route = StoredPageContent::Route::unreadable;
    return stored;
  }
  try {
    for (QPDFObjectHandle& stream : streams) {
      const std::optional<bool> deflated = plain_deflated(stream);
      if (!deflated) return stored;
      std::shared_ptr<Buffer> raw = stream.getRawStreamData();
      stored.streams.push_back(
          {*deflated, std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize())});
    }
  } catch (const std::exception&) {
    stored.streams.clear();
    return stored;
  }
  stored.route = StoredPageContent::Route::stored;
  return stored;
}

bool PdfDocument::read_operations(uint32_t index, OperationVisitor& visitor) {
  try {
    const std::string content = page_content(state_->pages[index]);
    if (content.empty()) return true;
    // Statement producers write plain content; the full parser below, which builds an object for every
    // token, costs several times more and is kept for everything else, from the start of the page.
    if (split_plain_content(content, visitor)) return true;
    visitor.restart();
    // A stream of our own, so that undecodable filters of the page's streams never reach the parser.
    QPDFObjectHandle joined = QPDFObjectHandle::newStream(&state_->pdf, content);
    OperationCollector collector(visitor);
    // qpdf recovers from a syntax error by warning and stopping or skipping; for us the content did not split.
    const size_t warnings_before = state_->pdf.numWarnings();
    joined.parseAsContents(&collector);
    return state_->pdf.numWarnings() == warnings_before;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quorvel::pdf_ocr
