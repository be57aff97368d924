// Building the application context.
#include "shell/host/application_context.h"

namespace quorvel::shell {

// The default ApplicationContext is built first, so the page checked is WindowConfig's default:
// "index.html" is looked up as "/index.html". The result keeps a pointer to `files` and a span
// over `icon_rgba`, so both must outlive it.
Result<ApplicationContext> make_application_context(const EmbeddedPage& files, std::span<const uint8_t> icon_rgba) {
  ApplicationContext context;
  if (!find_page_file(files, "/" + context.window.page)) {
    return make_error("the embedded page files have no /" + context.window.page);
  }
  if (files.content_security_policy.empty()) return make_error("the embedded page has no content security policy");
  // Exact byte count: kIconSize squared pixels at four bytes each, widened to size_t before
  // multiplying.
  if (icon_rgba.size() != size_t{kIconSize} * kIconSize * 4) {
    return make_error("the window icon is not " + std::to_string(kIconSize) + " x " + std::to_string(kIconSize) +
                      " RGBA pixels");
  }
  context.content_security_policy = std::string(files.content_security_policy);
  context.icon_rgba = icon_rgba;
  context.files = &files;
  return context;
}

}  // namespace quorvel::shell
