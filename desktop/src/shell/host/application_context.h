// The application context: everything the window needs, compiled in and built once at start.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "shell/host/page_files.h"
#include "support/result.h"

namespace quorvel::shell {

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = "Quorvel \u2014 100% Offline Bank Statement Workbench";
  int width = 1380;
  int height = 900;
  int min_width = 1024;
  int min_height = 700;
  bool centred = true;  // every other switch keeps the toolkit's default
};

struct ApplicationContext {
  std::string product_name = "Quorvel";
  std::string version = QUORVEL_VERSION;
  WindowConfig window;
  std::string content_security_policy;
  std::span<const uint8_t> icon_rgba;  // kIconSize x kIconSize, RGBA
  const EmbeddedPage* files = nullptr;
};

// The context over the page's files and the window icon. Fails when the files have no page to show
// ("/index.html"), no policy, or the icon has the wrong size.
[[nodiscard]] Result<ApplicationContext> make_application_context(const EmbeddedPage& files,
                                                                  std::span<const uint8_t> icon_rgba);

}  // namespace quorvel::shell
