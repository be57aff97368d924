// The text of a record field that most rows keep short: held in the record itself up to 23 bytes, else in a
// heap block of exactly its size, so that a long statement's rows carry no spare capacity.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <string_view>

namespace quorvel::types {

class Text {
 public:
  static constexpr size_t kInlineCapacity = 23;

  // Not explicit: a field that was a std::string takes the same values.
  Text() noexcept { set_inline_size(0); }
  Text(std::string_view text) {
    set_inline_size(0);
    assign(text);
  }
  Text(const char* text) : Text(std::string_view(text)) {}
  Text(const std::string& text) : Text(std::string_view(text)) {}
  Text(const Text& other) : Text(other.view()) {}
  Text(Text&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_inline_size(0);
  }
  ~Text() { release(); }

  Text& operator=(const Text& other) { return assign(other.view()); }
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.set_inline_size(0);
    }
    return *this;
  }
  Text& operator=(std::string_view text) { return assign(text); }
  Text& operator=(const char* text) { return assign(std::string_view(text)); }
  Text& operator=(const std::string& text) { return assign(std::string_view(text)); }

  Text& assign(const char* data, size_t size) { return assign(std::string_view(data, size)); }
  // Safe when `text` points into this Text: the old block goes only after the copy.
  Text& assign(std::string_view text) {
    if (text.size() <= kInlineCapacity) {
      char copy[kInlineCapacity];
      if (!text.empty()) std::memcpy(copy, text.data(), text.size());
      release();
      if (!text.empty()) std::memcpy(bytes_, copy, text.size());
      set_inline_size(text.size());
      return *this;
    }
    char* block = static_cast<char*>(::operator new(text.size()));
    std::memcpy(block, text.data(), text.size());
    release();
    set_heap(block, text.size());
    return *this;
  }

  Text& append(std::string_view text) {
    if (text.empty()) return *this;
    const size_t old_size = size();
    const size_t new_size = old_size + text.size();
    if (new_size <= kInlineCapacity) {
      std::memmove(bytes_ + old_size, text.data(), text.size());
      set_inline_size(new_size);
      return *this;
    }
    char* block = static_cast<char*>(::operator new(new_size));
    std::memcpy(block, data(), old_size);
    std::memcpy(block + old_size, text.data(), text.size());
    release();
    set_heap(block, new_size);
    return *this;
  }
  Text& push_back(char c) { return append(std::string_view(&c, 1)); }
  void clear() noexcept {
    release();
    set_inline_size(0);
  }

  [[nodiscard]] const char* data() const noexcept { return on_heap() ? heap_data() : bytes_; }
  [[nodiscard]] size_t size() const noexcept {
    return on_heap() ? heap_size() : static_cast<unsigned char>(bytes_[kTag]);
  }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] std::string_view view() const noexcept { return std::string_view(data(), size()); }
  operator std::string_view() const noexcept { return view(); }
  [[nodiscard]] std::string str() const { return std::string(view()); }

  friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) noexcept { return a.view() == std::string_view(b); }
  friend bool operator==(const Text& a, const std::string& b) noexcept { return a.view() == std::string_view(b); }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept {
    const int order = a.view().compare(b.view());
    return order < 0 ? std::strong_ordering::less : order > 0 ? std::strong_ordering::greater
                                                              : std::strong_ordering::equal;
  }
  friend std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

 private:
  // The last byte tells the forms apart: the inline size (0 to 23), or kHeapTag with the block's address and
  // size at the front.
  static constexpr size_t kTag = kInlineCapacity;
  static constexpr char kHeapTag = static_cast<char>(0x7F);
  static_assert(sizeof(char*) + sizeof(size_t) <= kTag, "a heap block's address and size fit before the tag byte");

  bool on_heap() const noexcept { return bytes_[kTag] == kHeapTag; }
  char* heap_data() const noexcept {
    char* block;
    std::memcpy(&block, bytes_, sizeof block);
    return block;
  }
  size_t heap_size() const noexcept {
    size_t size;
    std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
    return size;
  }
  void set_inline_size(size_t size) noexcept { bytes_[kTag] = static_cast<char>(size); }
  void set_heap(char* block, size_t size) noexcept {
    std::memcpy(bytes_, &block, sizeof block);
    std::memcpy(bytes_ + sizeof(char*), &size, sizeof size);
    bytes_[kTag] = kHeapTag;
  }
  void release() noexcept {
    if (on_heap()) ::operator delete(heap_data());
  }

  // Zeroed first: every byte is then defined whichever form a copy reads.
  alignas(8) char bytes_[kInlineCapacity + 1] = {};
};

static_assert(sizeof(Text) == 24);

}  // namespace quorvel::types
