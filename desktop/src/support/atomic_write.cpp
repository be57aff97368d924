// Atomic whole-file replacement through an exclusive temporary file and a rename.
#include "support/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/regular_file.h"

namespace quorvel::atomic_write {
namespace {

using process::os_error_text;

// Distinct temporary names within this process; the process id keeps them apart from other processes.
std::atomic<uint64_t> temporary_counter{0};

constexpr std::string_view kTemporaryPrefix = ".quorvel-write-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// Names taken one after another this many times means the clash is not chance (a directory that answers every
// exclusive creation with "File exists"); that answer is then the error.
constexpr int kTemporaryNameAttempts = 1000;

// The replacements under way, and whether they are held (WritesHeld). Never destroyed: a thread may still wait
// on it while the process ends.
struct WriteGate {
  std::mutex lock;
  std::condition_variable changed;
  int under_way = 0;
  int holders = 0;
  // Staged files not yet put in place or dropped: removed when writes are held for the end of the process, so
  // that a run cut short leaves no whole-but-unused file beside its targets.
  std::set<std::string> staged;
};
WriteGate& write_gate() {
  static WriteGate* gate = new WriteGate;
  return *gate;
}

// Closes a descriptor still open when the staging ends early; the staged file removes the temporary file.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The rename is made durable too; the new file is already in place, so a failure here is not reported.
void note_staged(const std::filesystem::path& temporary, bool staged) {
  WriteGate& gate = write_gate();
  const std::lock_guard<std::mutex> lock(gate.lock);
  if (staged) {
    gate.staged.insert(temporary.native());
  } else {
    gate.staged.erase(temporary.native());
  }
}

void sync_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// A plain write goes through a symbolic link to the file it names, so the replacement does too: the link stays
// a link. A link that leads nowhere is replaced itself, as it could not be written through anyway.
std::filesystem::path through_links(const std::filesystem::path& target) {
  struct stat link {};
  if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return target;
  char* resolved = ::realpath(target.c_str(), nullptr);
  if (resolved == nullptr) return target;
  std::filesystem::path final_path(resolved);
  std::free(resolved);
  return final_path;
}

// The process number in a temporary file's name, when the name is one stage_replacement gives.
std::optional<pid_t> writer_of(std::string_view name) {
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return std::nullopt;
  name.remove_prefix(kTemporaryPrefix.size());
  if (name.size() <= kTemporarySuffix.size() || name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) {
    return std::nullopt;
  }
  name.remove_suffix(kTemporarySuffix.size());
  const size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return std::nullopt;
  uint64_t pid = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == dash) continue;
    if (c < '0' || c > '9') return std::nullopt;
    if (i < dash) {
      pid = pid * 10 + static_cast<uint64_t>(c - '0');
      if (pid > INT32_MAX) return std::nullopt;
    }
  }
  if (pid == 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// When the process with this number started, in whole seconds since the epoch, from its start in clock ticks
// after the boot (the 22nd field of /proc/PID/stat) and the boot time (/proc/stat's "btime").
std::optional<uint64_t> process_started_at(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat_file, line)) return std::nullopt;
  const size_t name_end = line.rfind(')');  // the command name may hold blanks and parentheses
  if (name_end == std::string::npos) return std::nullopt;
  size_t at = name_end + 1;  // the blank before the 3rd field
  for (int field = 3; field < 22; ++field) {
    at = line.find(' ', at + 1);
    if (at == std::string::npos) return std::nullopt;
  }
  uint64_t ticks = 0;
  for (size_t i = at + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    ticks = ticks * 10 + static_cast<uint64_t>(line[i] - '0');
  }
  std::ifstream system_stat("/proc/stat");
  uint64_t boot = 0;
  for (std::string row; std::getline(system_stat, row);) {
    if (row.rfind("btime ", 0) != 0) continue;
    for (size_t i = 6; i < row.size() && row[i] >= '0' && row[i] <= '9'; ++i) {
      boot = boot * 10 + static_cast<uint64_t>(row[i] - '0');
    }
  }
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  if (boot == 0 || ticks_per_second <= 0) return std::nullopt;
  return boot + ticks / static_cast<uint64_t>(ticks_per_second);
}

// Whether the process that wrote a temporary file is gone: no process has its number any more, or the one that
// has it started after the file was last written (the number was given again, after a reboot say). Seconds of
// slack for the two clocks' rounding; a process whose start cannot be read is taken to be the writer.
bool writer_gone(pid_t pid, time_t last_written) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  constexpr uint64_t kClockSlackSeconds = 2;
  const std::optional<uint64_t> started = process_started_at(pid);
  return started && last_written >= 0 && *started > static_cast<uint64_t>(last_written) + kClockSlackSeconds;
}

}  // namespace

void remove_abandoned_temporaries(const std::filesystem::path& directory) {
  const std::filesystem::path folder = directory.empty() ? std::filesystem::path(".") : directory;
  if (files::holds_nul(folder.native())) return;
  DIR* stream = ::opendir(folder.c_str());
  if (stream == nullptr) return;
  std::vector<std::pair<std::filesystem::path, pid_t>> found;
  while (const dirent* entry = ::readdir(stream)) {
    if (const std::optional<pid_t> pid = writer_of(entry->d_name)) {
      found.emplace_back(directory.empty() ? std::filesystem::path(entry->d_name) : directory / entry->d_name, *pid);
    }
  }
  ::closedir(stream);
  const pid_t own = ::getpid();
  for (const auto& [path, pid] : found) {
    struct stat standing {};
    if (::lstat(path.c_str(), &standing) != 0 || !S_ISREG(standing.st_mode)) continue;
    if (pid != own) {
      if (writer_gone(pid, standing.st_mtime)) (void)::unlink(path.c_str());
      continue;
    }
    // The number is this process's: the file is one of its own staged files, or an earlier process's that had
    // the same number. Looked at under the gate's lock, as staging notes its files there before creating them.
    WriteGate& gate = write_gate();
    const std::lock_guard<std::mutex> lock(gate.lock);
    // Compared by name: the folder may be spelled another way here than where it was staged.
    const bool staged_here = std::any_of(gate.staged.begin(), gate.staged.end(), [&path](const std::string& own_file) {
      return std::filesystem::path(own_file).filename() == path.filename();
    });
    if (!staged_here) (void)::unlink(path.c_str());
  }
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return Error{os_error_text(errno)};
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return ok_status();
}

WritesHeld::WritesHeld() {
  WriteGate& gate = write_gate();
  std::unique_lock<std::mutex> lock(gate.lock);
  ++gate.holders;
  gate.changed.wait(lock, [&gate] { return gate.under_way == 0; });
  for (const std::string& temporary : gate.staged) ::unlink(temporary.c_str());
  gate.staged.clear();
}

WritesHeld::~WritesHeld() {
  WriteGate& gate = write_gate();
  const std::lock_guard<std::mutex> lock(gate.lock);
  --gate.holders;
  gate.changed.notify_all();
}

Status check_target_name(const std::filesystem::path& target) {
  if (files::holds_nul(target.native())) return Error{files::kPathHoldsNul};
  // "dir/", "dir/." and "dir/.." name a folder whatever stands there: no file can be written in their place.
  const std::filesystem::path name = target.filename();
  if (!target.empty() && (name.empty() || name == "." || name == "..")) return Error{os_error_text(EISDIR)};
  return ok_status();
}

Status check_target_fits(const std::filesystem::path& target) {
  struct stat standing {};
  if (::lstat(target.c_str(), &standing) != 0 && errno == ENAMETOOLONG) return Error{os_error_text(errno)};
  return ok_status();
}

Result<StagedFile> stage_replacement(const ReplacementPass& /*held*/, const std::filesystem::path& requested,
                                     std::string_view bytes) {
  if (requested.empty()) return Error{os_error_text(ENOENT)};
  if (Status s = check_target_name(requested); !s) return Error{s.error()};
  const std::filesystem::path target = through_links(requested);
  // A rename would put a regular file in place of a FIFO or a device node (as root, of /dev/null itself).
  struct stat standing {};
  const bool exists = ::stat(target.c_str(), &standing) == 0;
  if (!exists && errno == ENAMETOOLONG) return Error{os_error_text(errno)};  // the rename would be refused
  if (exists && !S_ISREG(standing.st_mode)) {
    return Error{S_ISDIR(standing.st_mode) ? os_error_text(EISDIR) : std::string(files::kNotARegularFile)};
  }
  // The temporary name does not grow with the target's name, so a long target name cannot make it too long;
  // it starts with "." and does not end in ".pdf", so an inbox that is also the output never takes it.
  const std::filesystem::path directory = target.parent_path();
  StagedFile staged;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    if (attempt == kTemporaryNameAttempts) return Error{os_error_text(EEXIST)};
    const std::string name = std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-" +
                             std::to_string(temporary_counter.fetch_add(1)) + std::string(kTemporarySuffix);
    std::filesystem::path candidate = directory.empty() ? std::filesystem::path(name) : directory / name;
    // Noted before it exists, so that a sweep for abandoned files never takes it for one of a dead writer's.
    note_staged(candidate, true);
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      staged.temporary_ = std::move(candidate);
      continue;
    }
    const int open_error = errno;
    note_staged(candidate, false);
    if (open_error != EEXIST) return Error{os_error_text(open_error)};
  }
  Descriptor open_file{fd};
  // A plain overwrite would keep the old file's permissions; replacing it must not widen them.
  if (exists && ::fchmod(fd, standing.st_mode & 07777) != 0) return Error{os_error_text(errno)};
  if (Status s = write_all(fd, bytes); !s) return Error{s.error()};
  if (::fsync(fd) != 0) return Error{os_error_text(errno)};
  open_file.fd = -1;
  if (::close(fd) != 0) return Error{os_error_text(errno)};
  staged.target_ = target;
  return Result<StagedFile>(std::move(staged));
}

Result<StagedFile> stage_replacement(const std::filesystem::path& requested, std::string_view bytes) {
  const ReplacementPass pass;
  return stage_replacement(pass, requested, bytes);
}

Status put_in_place(StagedFile& staged) {
  if (staged.temporary_.empty()) return Error{os_error_text(ENOENT)};
  if (::rename(staged.temporary_.c_str(), staged.target_.c_str()) != 0) return Error{os_error_text(errno)};
  note_staged(staged.temporary_, false);
  staged.temporary_.clear();
  sync_directory(staged.target_.parent_path());
  return ok_status();
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : temporary_(std::exchange(other.temporary_, {})), target_(std::move(other.target_)) {}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
  if (this != &other) {
    discard();
    temporary_ = std::exchange(other.temporary_, {});
    target_ = std::move(other.target_);
  }
  return *this;
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() noexcept {
  if (temporary_.empty()) return;
  ::unlink(temporary_.c_str());
  try {
    note_staged(temporary_, false);
  } catch (...) {
    // Only the note is lost: the file is gone, and removing it again at the end finds nothing.
  }
  temporary_.clear();
}

ReplacementPass::ReplacementPass() {
  WriteGate& gate = write_gate();
  std::unique_lock<std::mutex> lock(gate.lock);
  gate.changed.wait(lock, [&gate] { return gate.holders == 0; });
  ++gate.under_way;
}

ReplacementPass::~ReplacementPass() {
  WriteGate& gate = write_gate();
  const std::lock_guard<std::mutex> lock(gate.lock);
  --gate.under_way;
  gate.changed.notify_all();
}

Status replace_file_contents(const std::filesystem::path& requested, std::string_view bytes) {
  // One pass for the write and the rename: held writes see the old file or the new one, never the temporary.
  // Declared before the staged file, so that the temporary file is gone or renamed before the pass ends.
  const ReplacementPass pass;
  Result<StagedFile> staged = stage_replacement(pass, requested, bytes);
  if (!staged) return Error{staged.error()};
  return put_in_place(*staged);
}

}  // namespace quorvel::atomic_write
