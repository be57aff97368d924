// What the program reports about the machine it runs on and the OCR it uses.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::runtime_identity {

inline constexpr std::string_view kOperatingSystem = "linux";
// The OCR routes as they really run here: the Tesseract library on pages rendered by Poppler in memory, and the
// tesseract program's TSV output when that finds nothing or fails. Everything stays on this machine.
inline constexpr std::string_view kOcrEngine =
    "Tesseract OCR (Native On-Device, pages rendered by Poppler) + Tesseract TSV fallback";

// The processor architecture the kernel reports (uname's machine, e.g. "x86_64" or "aarch64"); the
// architecture the program was built for when the kernel cannot be asked.
[[nodiscard]] std::string machine_architecture();

}  // namespace quorvel::runtime_identity
