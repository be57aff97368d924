// Loads the Poppler/Tesseract module on first use, so that a process that never needs it never pays for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/client/bridge_client.h"
#include "support/result.h"

namespace quorvel::bridge_loader {

// The module's file name, as the build writes it next to the program.
inline constexpr std::string_view kModuleFileName = "libquorvel_bridge.so";
inline constexpr std::string_view kLoadFailure = "Poppler/Tesseract bridge could not be loaded: ";

// The module's C functions.
struct BridgeFunctions {
  pdf_ocr::BridgeFunction extract_text = nullptr;  // qv_linux_extract_pdf_text_spans_json
  pdf_ocr::BridgeFunction recognise = nullptr;     // qv_linux_ocr_pdf_spans_json
  pdf_ocr::BridgeMemoryFunction extract_text_in_memory = nullptr;  // qv_linux_extract_pdf_text_spans_from_memory_json
  pdf_ocr::BridgeMemoryFunction recognise_in_memory = nullptr;     // qv_linux_ocr_pdf_spans_from_memory_json
  // qv_linux_extract_pdf_text_spans_from_memory_until_stopped_json
  pdf_ocr::BridgeStoppableMemoryFunction extract_text_in_memory_until_stopped = nullptr;
  // qv_linux_ocr_pdf_spans_from_memory_until_stopped_json
  pdf_ocr::BridgeStoppableMemoryFunction recognise_in_memory_until_stopped = nullptr;
  pdf_ocr::BridgeFunction media_boxes = nullptr;  // qv_linux_page_media_boxes_json
  pdf_ocr::BridgeFunction straighten_image = nullptr;    // qv_linux_straighten_page_image_json
  pdf_ocr::BridgeRelease release = nullptr;        // qv_linux_free_json
};

// Opens the module at `path` (nothing is searched: the path is used as it stands) and looks up its
// functions. The error is kLoadFailure followed by what the dynamic loader said; a module that lacks a function
// is closed again.
[[nodiscard]] Result<BridgeFunctions> load_bridge(const std::string& path);

// Where this program's module may be, in the order it is looked for: the running executable's directory, then,
// for a program that runs from inside the build tree, the directory the build wrote the module to. Nothing from
// the environment or the working directory counts.
[[nodiscard]] std::vector<std::string> module_candidates();

// Loads the first candidate that exists, and names every place looked at when none does.
[[nodiscard]] Result<BridgeFunctions> load_first_bridge(const std::vector<std::string>& candidates);

// This program's module: loaded by the first call from any thread, then kept, failure included, for the life
// of the process.
[[nodiscard]] const Result<BridgeFunctions>& program_bridge();

// Calls `function` of `bridge` with `pdf_path`. When the module is not there the answer is the bridge's error
// form, {"error":"<why it could not be loaded>"}, in memory that release_answer frees; null only when even that
// cannot be allocated.
[[nodiscard]] char* call_or_explain(const Result<BridgeFunctions>& bridge,
                                    pdf_ocr::BridgeFunction BridgeFunctions::*function, const char* pdf_path) noexcept;
[[nodiscard]] char* call_or_explain(const Result<BridgeFunctions>& bridge,
                                    pdf_ocr::BridgeMemoryFunction BridgeFunctions::*function, const char* pdf_name,
                                    const char* pdf_bytes, size_t length) noexcept;
// Frees an answer of call_or_explain with the same `bridge`.
void release_answer(const Result<BridgeFunctions>& bridge, char* json_text) noexcept;

// The bridge's functions over program_bridge(), for the default routes.
[[nodiscard]] char* extract_pdf_text_spans_json(const char* pdf_path) noexcept;
[[nodiscard]] char* ocr_pdf_spans_json(const char* pdf_path) noexcept;
// These two end between pages once this thread's stop request (stop_request.h) is raised.
[[nodiscard]] char* extract_pdf_text_spans_from_memory_json(const char* pdf_name, const char* pdf_bytes,
                                                            size_t length) noexcept;
[[nodiscard]] char* ocr_pdf_spans_from_memory_json(const char* pdf_name, const char* pdf_bytes, size_t length) noexcept;
[[nodiscard]] char* page_media_boxes_json(const char* pdf_path) noexcept;
[[nodiscard]] char* straighten_page_image_json(const char* image_path) noexcept;
void free_json(char* json_text) noexcept;

}  // namespace quorvel::bridge_loader
