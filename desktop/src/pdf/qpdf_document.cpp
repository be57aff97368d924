// qpdf adapter: the one boundary behind which qpdf is seen (this file and its parts, the qpdf_*.h headers that
// only the adapter includes); qpdf's exceptions end here as our errors or as absorbed damage.
#include "pdf/qpdf_document.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdf/form_draw_count.h"
#include "pdf/plain_content.h"
#include "pdf/qpdf_content_parser.h"
#include "pdf/qpdf_document_state.h"
#include "pdf/qpdf_forms.h"
#include "pdf/qpdf_page_tree.h"
#include "pdf/qpdf_stream_data.h"

namespace quorvel::pdf_ocr {
namespace {

using namespace qpdf_adapter;

// A page's content joined; a page of one shared stream reads the document's decoded copy.
struct PageContent {
  std::string joined;
  std::shared_ptr<const std::string> shared;
  std::string_view view() const { return shared ? std::string_view(*shared) : std::string_view(joined); }
};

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
    parse_full_content(state_.scratch(), content, *this);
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
