// A stream's data through qpdf: decoded within a bound and the budget, or as stored.
#include "pdf/qpdf_stream_data.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

namespace quorvel::pdf_ocr::qpdf_adapter {
namespace {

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

}  // namespace

std::string stream_bytes(QPDFObjectHandle stream, size_t bound, ReadingBudget& budget, bool* whole) {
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

std::optional<std::string> stored_bytes(QPDFObjectHandle stream) {
  std::string bytes;
  StoredSink sink(bytes);
  if (!stream.pipeStreamData(&sink, nullptr, 0, qpdf_dl_none, false, false)) return std::nullopt;
  return bytes;
}

std::optional<bool> plain_deflated(QPDFObjectHandle stream) {
  QPDFObjectHandle dictionary = stream.getDict();
  if (dictionary.hasKey("/DecodeParms") || dictionary.hasKey("/F")) return std::nullopt;
  QPDFObjectHandle filter = dictionary.getKey("/Filter");
  if (filter.isNull()) return false;
  if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
  if (filter.isName() && filter.getName() == "/FlateDecode") return true;
  return std::nullopt;
}

}  // namespace quorvel::pdf_ocr::qpdf_adapter
