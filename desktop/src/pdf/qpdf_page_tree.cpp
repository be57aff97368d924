// What a page takes from the page tree.
#include "pdf/qpdf_page_tree.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <optional>
#include <string>

#include "pdf/qpdf_values.h"

namespace quorvel::pdf_ocr::qpdf_adapter {
namespace {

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

}  // namespace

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

QPDFObjectHandle page_resources(QPDFObjectHandle page) {
  QPDFObjectHandle node = page;
  for (int depth = 0; depth < kMaxInheritanceDepth && node.isDictionary(); ++depth) {
    QPDFObjectHandle resources = node.getKey("/Resources");
    if (resources.isDictionary()) return resources;
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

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

}  // namespace quorvel::pdf_ocr::qpdf_adapter
