// Form XObjects: how a name finds one, and how often a page's forms draw forms at every depth.
#include "pdf/qpdf_forms.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>

#include "pdf/form_draw_count.h"
#include "pdf/plain_content.h"
#include "pdf/qpdf_content_parser.h"
#include "pdf/qpdf_values.h"

namespace quorvel::pdf_ocr::qpdf_adapter {
namespace {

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

}  // namespace

bool is_form(QPDFObjectHandle xobject) {
  if (!xobject.isStream()) return false;
  QPDFObjectHandle subtype = xobject.getDict().getKey("/Subtype");
  return subtype.isName() && subtype.getName() == "/Form";
}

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


std::vector<std::pair<QPDFObjectHandle, size_t>> forms_drawn_in(PdfDocument::State& state, std::string_view content,
                                                                 QPDFObjectHandle resources,
                                                                 QPDFObjectHandle fallback) {
  // Most forms draw nothing: content without the operator's name is not split at all.
  if (content.find("Do") == std::string_view::npos) return {};
  DrawnForms drawn(resources, fallback);
  if (split_plain_content(content, drawn)) return drawn.forms();
  drawn.restart();
  parse_full_content(state.scratch(), content, drawn);
  return drawn.forms();
}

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

QPDFObjGen resources_identity(QPDFObjectHandle page, QPDFObjectHandle resources) {
  return resources.isIndirect() ? resources.getObjGen() : page.getObjGen();
}

}  // namespace quorvel::pdf_ocr::qpdf_adapter
