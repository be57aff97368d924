// Content split into operations by qpdf's full parser.
#include "pdf/qpdf_content_parser.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "pdf/qpdf_values.h"

namespace quorvel::pdf_ocr::qpdf_adapter {
namespace {

// Operands of the full parser, kept alive until their operation has been delivered.
class OperandStore {
 public:
  // Converts one parsed object into an operand that borrows its bytes from this store; numbers,
  // strings, names and arrays are filled in, and anything else (booleans, null, dictionaries)
  // keeps the default kind.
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
      // qpdf's name text starts with the slash, so substr(1) drops it, giving the same bytes the
      // plain splitter yields.
      kept.bytes = std::string_view(strings_.emplace_back(object.getName())).substr(1);
    } else if (object.isArray()) {
      kept.kind = ContentOperand::Kind::array;
      // A deque keeps earlier item vectors in place when later arrays are added, so each
      // `kept.items` stays valid until clear().
      std::vector<ContentOperand>& items = arrays_.emplace_back();
      for (QPDFObjectHandle& item : object.getArrayAsVector()) {
        // An array nested in an array becomes a default operand, as the plain splitter gives it.
        items.push_back(item.isArray() ? ContentOperand{} : operand(item));
      }
      kept.items = items;
    }
    return kept;
  }

  // Every view handed out earlier dangles after this, so it runs only once the operation has been
  // delivered.
  void clear() {
    strings_.clear();
    arrays_.clear();
  }

 private:
  std::deque<std::string> strings_;
  std::deque<std::vector<ContentOperand>> arrays_;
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

}  // namespace

void parse_full_content(QPDF& scratch, std::string_view content, OperationVisitor& visitor) {
  // The content is copied into a new stream of the scratch document, and each parsed token then
  // reaches handleObject in order.
  QPDFObjectHandle own = QPDFObjectHandle::newStream(&scratch, std::string(content));
  ContentCollector collector(visitor);
  own.parseAsContents(&collector);
}

}  // namespace quorvel::pdf_ocr::qpdf_adapter
