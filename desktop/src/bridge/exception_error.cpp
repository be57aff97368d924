// The message of a caught exception as an error value.
#include "bridge/exception_error.h"

#include <exception>
#include <new>
#include <string>

namespace quorvel::desktop {

Error error_from_current_exception(std::string_view step) {
  const std::string prefix = std::string(step) + ": ";
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return make_error(prefix + "out of memory");
  } catch (const std::exception& error) {
    return make_error(prefix + error.what());
  } catch (...) {
    return make_error(prefix + "unknown failure");
  }
}

}  // namespace quorvel::desktop
