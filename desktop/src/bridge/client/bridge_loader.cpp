// Finding, opening and forwarding to the Poppler/Tesseract module.
#include "bridge/client/bridge_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "support/executable_directory.h"
#include "support/json.h"
#include "support/stop_request.h"

namespace quorvel::bridge_loader {
namespace {

// dlerror returns and clears the last loader error; null means none was recorded.
std::string loader_error() {
  const char* said = ::dlerror();
  return said ? std::string(said) : std::string("unknown dynamic loader failure");
}

// dlsym answers void*; POSIX guarantees it converts to a function pointer.
template <typename Function>
Function find(void* module, const char* name, std::string& missing) {
  void* found = ::dlsym(module, name);
  // Only the first failed symbol's message is kept; the remaining lookups still run and leave null
  // in the fields they could not fill.
  if (!found && missing.empty()) missing = loader_error();
  return reinterpret_cast<Function>(found);
}

// Any successful stat counts, so a directory or an unreadable file at the path is still chosen and
// then fails in load_bridge.
bool exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// Allocates with malloc so that release_answer can free the text with std::free when no module was
// loaded.
char* copy_out(const std::string& text) noexcept {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The bridge's error answer for a module that could not be loaded.
char* explain(const std::string& why) noexcept {
  // The writer and the string building may throw, which must not leave a noexcept function.
  try {
    json::Writer writer;
    writer.begin_object();
    writer.key("error");
    writer.string(why);
    writer.end_object();
    return copy_out(writer.text());
  } catch (...) {
    return nullptr;  // out of memory: the caller reports a null answer
  }
}

}  // namespace

Result<BridgeFunctions> load_bridge(const std::string& path) {
  // RTLD_NOW resolves the module's symbols when it opens, so an unresolved dependency fails here
  // and not at the first call; RTLD_LOCAL keeps its symbols out of the lookup of modules loaded
  // later.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return make_error(std::string(kLoadFailure) + loader_error());
  std::string missing;
  BridgeFunctions functions;
  functions.extract_text = find<pdf_ocr::BridgeFunction>(module, "qv_linux_extract_pdf_text_spans_json", missing);
  functions.recognise = find<pdf_ocr::BridgeFunction>(module, "qv_linux_ocr_pdf_spans_json", missing);
  functions.extract_text_in_memory =
      find<pdf_ocr::BridgeMemoryFunction>(module, "qv_linux_extract_pdf_text_spans_from_memory_json", missing);
  functions.recognise_in_memory =
      find<pdf_ocr::BridgeMemoryFunction>(module, "qv_linux_ocr_pdf_spans_from_memory_json", missing);
  functions.extract_text_in_memory_until_stopped = find<pdf_ocr::BridgeStoppableMemoryFunction>(
      module, "qv_linux_extract_pdf_text_spans_from_memory_until_stopped_json", missing);
  functions.recognise_in_memory_until_stopped = find<pdf_ocr::BridgeStoppableMemoryFunction>(
      module, "qv_linux_ocr_pdf_spans_from_memory_until_stopped_json", missing);
  functions.media_boxes =
      find<pdf_ocr::BridgeFunction>(module, "qv_linux_page_media_boxes_json", missing);
  functions.straighten_image = find<pdf_ocr::BridgeFunction>(module, "qv_linux_straighten_page_image_json", missing);
  functions.release = find<pdf_ocr::BridgeRelease>(module, "qv_linux_free_json", missing);
  // A single missing symbol rejects the whole module and closes it, so a loaded BridgeFunctions
  // never holds a null function.
  if (!missing.empty()) {
    ::dlclose(module);
    return make_error(std::string(kLoadFailure) + missing);
  }
  // The module stays open for the life of the process: its texts may be in use until then.
  return functions;
}

namespace {

// With root /a/build, both /a/build and /a/build/tests match, while /a/builds does not.
bool inside_build_tree(std::string_view directory) {
  const std::string_view root = QUORVEL_BUILD_ROOT;
  return directory == root || (directory.size() > root.size() && directory.starts_with(root) &&
                               directory[root.size()] == '/');
}

}  // namespace

std::vector<std::string> module_candidates() {
  std::vector<std::string> candidates;
  const std::string own_directory = support::executable_directory();
  // An empty directory means the program's own location is unknown, and it adds no candidate.
  if (!own_directory.empty()) candidates.push_back(own_directory + "/" + std::string(kModuleFileName));
  // Only a program that still runs from the build tree (a test, a benchmark) may take the build's module; an
  // installed copy whose module is missing says so instead of reaching into a build tree that may be gone or
  // newer.
  if (!inside_build_tree(own_directory)) return candidates;
  const std::string built = std::string(QUORVEL_BRIDGE_MODULE_DIR) + "/" + std::string(kModuleFileName);
  // Keeps the same file from being listed twice when the program sits beside the built module.
  if (candidates.empty() || candidates.front() != built) candidates.push_back(built);
  return candidates;
}

Result<BridgeFunctions> load_first_bridge(const std::vector<std::string>& candidates) {
  std::string looked;
  for (const std::string& candidate : candidates) {
    // A module that is there but will not load is reported as it is, never passed over for another build's.
    if (exists(candidate)) return load_bridge(candidate);
    // The places looked at, joined with ", ", so the error reads "no <module> at /x/m.so,
    // /y/m.so".
    looked += looked.empty() ? candidate : ", " + candidate;
  }
  return make_error(std::string(kLoadFailure) + "no " + std::string(kModuleFileName) + " at " +
                    (looked.empty() ? std::string("any known place") : looked));
}

const Result<BridgeFunctions>& program_bridge() {
  // Loaded once, on first use; a function-local static is initialised once even when several
  // threads call at the same time, and a failure is kept too, so a missing module is not looked
  // for again.
  static const Result<BridgeFunctions> bridge = load_first_bridge(module_candidates());
  return bridge;
}

char* call_or_explain(const Result<BridgeFunctions>& bridge, pdf_ocr::BridgeFunction BridgeFunctions::*function,
                      const char* pdf_path) noexcept {
  // The pointer to member picks which entry of the loaded module is called.
  if (bridge) return ((*bridge).*function)(pdf_path);
  return explain(bridge.error());
}

char* call_or_explain(const Result<BridgeFunctions>& bridge, pdf_ocr::BridgeMemoryFunction BridgeFunctions::*function,
                      const char* pdf_name, const char* pdf_bytes, size_t length) noexcept {
  if (bridge) return ((*bridge).*function)(pdf_name, pdf_bytes, length);
  return explain(bridge.error());
}

// When the module did not load, every answer came from explain and was allocated with malloc, so
// std::free matches it; otherwise the module's own release frees its texts.
void release_answer(const Result<BridgeFunctions>& bridge, char* json_text) noexcept {
  if (bridge) {
    bridge->release(json_text);
  } else {
    std::free(json_text);
  }
}

char* extract_pdf_text_spans_json(const char* pdf_path) noexcept {
  return call_or_explain(program_bridge(), &BridgeFunctions::extract_text, pdf_path);
}

char* ocr_pdf_spans_json(const char* pdf_path) noexcept {
  return call_or_explain(program_bridge(), &BridgeFunctions::recognise, pdf_path);
}

char* call_until_stopped(pdf_ocr::BridgeStoppableMemoryFunction BridgeFunctions::*function, const char* pdf_name,
                         const char* pdf_bytes, size_t length) noexcept {
  const Result<BridgeFunctions>& bridge = program_bridge();
  if (!bridge) return explain(bridge.error());
  // Passes the process-wide stop request as the module's stop check, which it asks before each
  // page.
  return ((*bridge).*function)(pdf_name, pdf_bytes, length, stop_request::raised);
}

// The in-memory entries always go through the stoppable functions, so a raised stop request can
// end them between pages.
char* extract_pdf_text_spans_from_memory_json(const char* pdf_name, const char* pdf_bytes, size_t length) noexcept {
  return call_until_stopped(&BridgeFunctions::extract_text_in_memory_until_stopped, pdf_name, pdf_bytes, length);
}

char* ocr_pdf_spans_from_memory_json(const char* pdf_name, const char* pdf_bytes, size_t length) noexcept {
  return call_until_stopped(&BridgeFunctions::recognise_in_memory_until_stopped, pdf_name, pdf_bytes, length);
}

char* page_media_boxes_json(const char* pdf_path) noexcept {
  return call_or_explain(program_bridge(), &BridgeFunctions::media_boxes, pdf_path);
}

char* straighten_page_image_json(const char* image_path) noexcept {
  return call_or_explain(program_bridge(), &BridgeFunctions::straighten_image, image_path);
}

void free_json(char* json_text) noexcept { release_answer(program_bridge(), json_text); }

}  // namespace quorvel::bridge_loader
