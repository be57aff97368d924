// Form XObjects: how a name finds one, and how often a page's forms draw forms at every depth (a part of the
// qpdf adapter: qpdf_document.h).
#pragma once

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/content_operations.h"
#include "pdf/qpdf_document_state.h"

namespace quorvel::pdf_ocr::qpdf_adapter {

[[nodiscard]] bool is_form(QPDFObjectHandle xobject);
// The XObject `name` of a resource dictionary; null when there is none.
[[nodiscard]] QPDFObjectHandle xobject_named(QPDFObjectHandle resources, std::string_view name);
// True when the resources name at least one form.
[[nodiscard]] bool draws_forms(QPDFObjectHandle resources);
// A form's /Matrix; the identity when it is missing or not six numbers.
[[nodiscard]] ContentMatrix form_matrix(QPDFObjectHandle form);

// The forms a content draws with Do by the names `resources` (then `fallback`) give them, each with how often.
[[nodiscard]] std::vector<std::pair<QPDFObjectHandle, size_t>> forms_drawn_in(PdfDocument::State& state,
                                                                               std::string_view content,
                                                                               QPDFObjectHandle resources,
                                                                               QPDFObjectHandle fallback);

// Draws of forms, nested ones included, that one draw of `form` makes, capped at kFormDrawsPastLimit; memoised
// under (form, `context`), the identity of the page resources the form's names fall back on.
[[nodiscard]] size_t form_draws_within(PdfDocument::State& state, QPDFObjectHandle form,
                                       QPDFObjectHandle page_resources, QPDFObjGen context);

// The identity of a page's resources for the counts above: the page's own object when they are not one.
[[nodiscard]] QPDFObjGen resources_identity(QPDFObjectHandle page, QPDFObjectHandle resources);

}  // namespace quorvel::pdf_ocr::qpdf_adapter
