// Errors as values: a Result holds either the value or one human-readable message.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quorvel {

struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  // Not explicit, so a function returning Result<T> can return a plain T or make_error(...) and
  // the conversion picks the matching alternative.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // On an error, value(), operator* and operator-> reach std::get on the wrong alternative, which
  // throws std::bad_variant_access, so test ok() first.
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  // On success this throws std::bad_variant_access in the same way.
  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

// Empty payload, so Status carries only success or a message.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Status(Unit{}); }

}  // namespace quorvel
