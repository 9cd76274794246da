/*
 * Resolves an export's target path and writes the export through a temporary file. The temporary
 * file is created beside the target under a random name and given the target's permissions. It is
 * then filled from the producer's pieces, synced, closed and renamed over the target. On any
 * failure the temporary file is removed and the first saved errno becomes "Write error" text.
 */
#include "commands/logging/export_file.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "commands/templates/random_id.hpp"
#include "modbus/fd_wait.hpp"

namespace plovarin::logging {
namespace {

namespace fs = std::filesystem;

std::string write_error(int error) {
  return "Write error: " + modbus::errno_text(error) + " (os error " + std::to_string(error) + ")";
}

std::optional<fs::path> home_folder() {
  // HOME is used only when it holds an absolute path; otherwise the password entry of the real
  // user id is tried, again only if its directory is absolute.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return fs::path(home);
  // This buffer holds the strings of the password entry; if it is too small, the lookup fails and
  // no home folder is found.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/')
    return fs::path(found->pw_dir);
  return std::nullopt;
}

// write may take only part of the text, so the loop resumes after what was written; EINTR retries,
// and a zero-byte write stops with false, leaving errno as it was.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    text.remove_prefix(static_cast<size_t>(wrote));
  }
  return true;
}

// A new file beside the target, made with the usual permissions (0666 less the umask).
int create_beside(const fs::path& target, fs::path& made) {
  // O_EXCL makes creation fail when the name already exists, and only that case retries with a
  // fresh id, up to eight times. Other errors return -1 with errno set; eight collisions in a row
  // return -1 with errno EEXIST.
  for (int attempt = 0; attempt < 8; ++attempt) {
    made = target.parent_path() /
           ("." + target.filename().string() + "." + templates::random_id().substr(0, 8) + ".tmp");
    const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::variant<fs::path, std::string> export_target(const std::string& path) {
  if (path.empty()) return std::string("Write error: No file path given");
  fs::path target(path);
  if (target.is_absolute()) return target;
  const auto home = home_folder();
  if (!home) return std::string("Write error: No home folder to resolve a relative path");
  // A relative path such as "logs/a.csv" becomes that path under the home folder.
  return *home / target;
}

std::optional<std::string> replace_file(const fs::path& given,
                                        const std::function<bool(const TextSink&)>& produce) {
  // A link is followed, so the file it names is the one replaced.
  std::error_code ec;
  fs::path target = given;
  // canonical resolves the whole chain of links; if it fails, the link's own path is kept, and the
  // rename then replaces the link itself.
  if (fs::is_symlink(given, ec))
    if (fs::path resolved = fs::canonical(given, ec); !ec) target = resolved;
  // A file the user made read-only stays as it is.
  if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
    return write_error(errno);
  fs::path temporary;
  const int fd = create_beside(target, temporary);
  if (fd < 0) return write_error(errno);
  int error = 0;
  // A replaced file keeps its permissions: a private file stays private.
  struct stat existing {};
  // This applies only when the target already exists. Masking with 07777 keeps the permission,
  // setuid, setgid and sticky bits and drops the file-type bits; if fchmod fails, nothing is
  // written.
  if (::stat(target.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0)
    error = errno;
  // The sink saves the errno of the first failed write and returns false, which tells the producer
  // to stop.
  const bool written = error == 0 && produce([&](std::string_view piece) {
                         if (write_all(fd, piece)) return true;
                         error = errno;
                         return false;
                       });
  // fsync runs only after a complete write, so the data is on disk before the rename makes it
  // visible under the target name.
  if (written && ::fsync(fd) != 0) error = errno;
  // close always runs to release the descriptor, but its error is kept only if no earlier error
  // was saved.
  if (::close(fd) != 0 && error == 0) error = errno;
  // The rename runs only when everything before it succeeded; it swaps the target for the finished
  // file in one step.
  if (written && error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  // If the producer stopped without any system error, EIO stands in so that the caller still gets
  // a failure.
  if (!written && error == 0) error = EIO;
  // On any error the target is left untouched and the temporary file is removed.
  if (error != 0) {
    ::unlink(temporary.c_str());
    return write_error(error);
  }
  return std::nullopt;
}

}  // namespace plovarin::logging
