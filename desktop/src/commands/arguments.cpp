// Command arguments: the members of the call's object located once, each value read where it stands.
#include "commands/arguments.h"

#include "statement/types_json.h"
#include "support/regular_file.h"

namespace quorvel::commands {
namespace {

// Builds the "Invalid argument" error; `why` is a JSON reader message, a fixed refusal or a path
// rule, appended unchanged after the command name.
Error invalid(const Arguments& arguments, std::string_view key, std::string_view why) {
  return Error{"Invalid argument `" + std::string(key) + "` of command " + std::string(arguments.command) + ": " +
               std::string(why)};
}

// Used only by read_required, for a key that is absent from the object; a key present with null
// goes the invalid route instead.
Error missing(const Arguments& arguments, std::string_view key) {
  return Error{"Missing argument `" + std::string(key) + "` of command " + std::string(arguments.command)};
}

// Parses the payload at most once per call and caches the outcome in `arguments.members`, failure
// included, so every later key asked for gets the same parse error without reading again. The
// vector holds the members in payload order.
const Result<std::vector<json::RawMember>>& members_of(Arguments& arguments) {
  if (!arguments.members) {
    json::Reader reader(arguments.payload.bytes);
    Result<std::vector<json::RawMember>> members = json::read_raw_members(reader, "a map");
    if (members) {
      // finish rejects anything after the closing brace, so a payload such as `{"a":1} x` fails as
      // a whole even though its members were read.
      if (Status s = reader.finish(); !s) members = Error{s.error()};
    }
    arguments.members.emplace(std::move(members));
  }
  return *arguments.members;
}

// Where the argument's value stands: nothing when the key is absent, an error when it cannot be told.
Result<std::optional<json::RawMember>> locate(Arguments& arguments, std::string_view key) {
  // Raw bytes are refused before any parse, so `members` stays unset and every key asked for gets
  // this same refusal.
  if (arguments.payload.kind == Payload::Kind::raw_bytes) {
    return invalid(arguments, key, "the arguments are raw bytes, not a JSON object");
  }
  const Result<std::vector<json::RawMember>>& members = members_of(arguments);
  // The payload's own parse error is reported under whichever key was asked first.
  if (!members) return invalid(arguments, key, members.error());
  std::optional<json::RawMember> found;
  // The scan does not stop at the first match, so a key given twice is refused wherever the second
  // copy stands; members with other keys are passed over.
  for (const json::RawMember& member : *members) {
    if (member.key != key) continue;
    if (found) {
      // A reader over the whole payload is made only to phrase the error, so the position it names
      // counts from the start of the payload and points just after the second key.
      const json::Reader whole(arguments.payload.bytes);
      return invalid(arguments, key, whole.error_at(member.key_end, "duplicate field `" + member.key + "`").message);
    }
    found = member;
  }
  return found;
}

// A reader of one value of type T into its out-parameter, failing with the reader's message.
template <class T>
using ValueReader = Status (*)(json::Reader&, T&);

Status read_text(json::Reader& reader, std::string& out) { return reader.read_string(out); }
Status read_boolean(json::Reader& reader, bool& out) { return reader.read_bool(out); }

// The value of a located member, by `read`; `null_is_nothing` makes null an absent value.
template <class T>
Result<std::optional<T>> read_member(Arguments& arguments, std::string_view key, const json::RawMember& member,
                                     ValueReader<T> read, bool null_is_nothing) {
  // The reader is bounded to the member's value span within the whole payload, so its error
  // positions stay payload-relative.
  json::Reader reader(arguments.payload.bytes, member.value_begin, member.value_end);
  // Only optional arguments take null as absent; for a required one a null reaches `read` itself.
  if (null_is_nothing) {
    const Result<bool> is_null = reader.read_null();
    if (!is_null) return invalid(arguments, key, is_null.error());
    if (*is_null) return std::optional<T>();
  }
  T value{};
  if (Status s = read(reader, value); !s) return invalid(arguments, key, s.error());
  // Refuses anything left in the value span after the value that `read` consumed.
  if (Status s = reader.finish(); !s) return invalid(arguments, key, s.error());
  return std::optional<T>(std::move(value));
}

template <class T>
Result<std::optional<T>> read_optional(Arguments& arguments, std::string_view key, ValueReader<T> read) {
  const Result<std::optional<json::RawMember>> member = locate(arguments, key);
  if (!member) return Error{member.error()};
  // An absent key gives nothing without reading anything.
  if (!*member) return std::optional<T>();
  return read_member(arguments, key, **member, read, true);
}

template <class T>
Result<T> read_required(Arguments& arguments, std::string_view key, ValueReader<T> read) {
  const Result<std::optional<json::RawMember>> member = locate(arguments, key);
  if (!member) return Error{member.error()};
  if (!*member) return missing(arguments, key);
  Result<std::optional<T>> value = read_member(arguments, key, **member, read, false);
  if (!value) return Error{value.error()};
  // With null_is_nothing false, read_member only ever succeeds with a value present, so the double
  // dereference holds.
  return std::move(**value);
}

constexpr const char* kNulInPath = "a path cannot hold a NUL character (U+0000)";

}  // namespace

Result<std::optional<std::string>> optional_text(Arguments& arguments, std::string_view key) {
  return read_optional<std::string>(arguments, key, read_text);
}

Result<std::string> required_text(Arguments& arguments, std::string_view key) {
  return read_required<std::string>(arguments, key, read_text);
}

Result<std::optional<std::string>> optional_path(Arguments& arguments, std::string_view key) {
  Result<std::optional<std::string>> path = optional_text(arguments, key);
  // The NUL rule applies only to a text that was present; an absent or null path passes through as
  // nothing.
  if (path && *path && files::holds_nul(**path)) return invalid(arguments, key, kNulInPath);
  return path;
}

Result<std::string> required_path(Arguments& arguments, std::string_view key) {
  Result<std::string> path = required_text(arguments, key);
  if (path && files::holds_nul(*path)) return invalid(arguments, key, kNulInPath);
  return path;
}

Result<std::optional<bool>> optional_bool(Arguments& arguments, std::string_view key) {
  return read_optional<bool>(arguments, key, read_boolean);
}

Result<std::optional<std::vector<types::PageSpan>>> optional_spans(Arguments& arguments, std::string_view key) {
  return read_optional<std::vector<types::PageSpan>>(arguments, key, types_json::read_page_span_list);
}

// Runs the configuration reader first, then checks the three path fields in the order inboxDir,
// outputDir, tesseractPath and reports the first one holding a NUL. Example: outputDir "a\0b"
// gives "Invalid argument `config` of command start_watch_folder: `outputDir` cannot hold a NUL
// character (U+0000)".
Result<watch_folder::WatchFolderConfig> required_config(Arguments& arguments, std::string_view key) {
  Result<watch_folder::WatchFolderConfig> config =
      read_required<watch_folder::WatchFolderConfig>(arguments, key, watch_folder::read_watch_folder_config);
  if (!config) return config;
  // Stands in for an absent Tesseract path so the loop treats all three fields alike; being empty
  // it can never fail the check.
  const std::string no_tesseract;
  const std::pair<const char*, const std::string*> paths[] = {
      {"inboxDir", &config->inbox_dir},
      {"outputDir", &config->output_dir},
      {"tesseractPath", config->tesseract_path ? &*config->tesseract_path : &no_tesseract}};
  for (const auto& [name, text] : paths) {
    if (files::holds_nul(*text)) {
      // Built by appending: g++ 12 at -O3 reports a false overlap for `"`" + std::string(name)`.
      std::string why = "`";
      why.append(name).append("` cannot hold a NUL character (U+0000)");
      return invalid(arguments, key, why);
    }
  }
  return config;
}

}  // namespace quorvel::commands
