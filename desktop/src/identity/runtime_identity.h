// What the program reports about the system it was built for and the OCR it uses.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::runtime_identity {

inline constexpr std::string_view kOperatingSystem = "linux";

// The processor architecture this program was built for ("x86_64", "aarch64", ...), as a compiler names its
// target; the program never reports a machine it was not built for.
inline constexpr std::string_view kArchitecture =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#elif defined(__i386__)
    "x86";
#elif defined(__arm__)
    "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    "riscv64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
    "powerpc64le";
#elif defined(__s390x__)
    "s390x";
#elif defined(__loongarch64)
    "loongarch64";
#else
    "unknown";
#endif

// The statement engine's name and version, with a note that marks this build.
inline constexpr std::string_view kEngineVersion = "statement-core/0.1.0 (native desktop build)";

// The OCR routes as they really run here: the Tesseract library on pages rendered by Poppler in memory, and the
// tesseract program's TSV output when that finds nothing or fails. Everything stays on this machine.
inline constexpr std::string_view kOcrEngine =
    "Tesseract OCR (Native On-Device, pages rendered by Poppler) + Tesseract TSV fallback";

// kArchitecture as a text, for reports.
[[nodiscard]] std::string machine_architecture();

}  // namespace quorvel::runtime_identity
