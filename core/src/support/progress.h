// What a caller may follow of one statement's parse: where each stage ends and when memory was given up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorvel::progress {

// The engine's stages in the order they run.
enum class Stage : uint8_t { layout, header, rows, fitids, reconcile };

// The engine reads no clock and frees nothing on anyone's behalf: a caller that times the stages, or hands freed
// heap back to the system, does it in these calls. An empty member costs one test where it would be called, and
// neither call changes the statement.
struct Sink {
  // As each stage ends, in order.
  std::function<void(Stage)> stage_done;
  // When the engine has freed a large block of what it held (the spans once laid out, the layout as its rows are
  // read, about every kFreedBytesPerCall), so that the memory can go back while the rows still grow.
  std::function<void()> memory_freed;
};

// Handing memory back costs a walk over the heap; below a few megabytes it is not worth one.
inline constexpr size_t kFreedBytesPerCall = size_t{4} << 20;

inline void stage_done(const Sink& sink, Stage stage) {
  if (sink.stage_done) sink.stage_done(stage);
}

inline void memory_freed(const Sink& sink) {
  if (sink.memory_freed) sink.memory_freed();
}

}  // namespace quorvel::progress
