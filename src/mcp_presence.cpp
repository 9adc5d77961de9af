#include "src/mcp_presence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "src/uuid.h"

namespace mcp_presence {
namespace fs = std::filesystem;
namespace {

constexpr const char* kPendingSuffix = ".pending";
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kLockExtension = "lock";
constexpr mode_t kFileMode = 0666;

Error os_error(int errnum) {
  return Error(os_error_message(errnum));
}

// flock, not fcntl record locks: those vanish when any descriptor of the process closes the file and
// never conflict between two descriptors of one process.
int lock(int fd, int operation) {
  int rc;
  do {
    rc = flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

// The text after the last dot of a file name; none for names that start with their only dot (".lock").
bool has_lock_extension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return name.compare(dot + 1, std::string::npos, kLockExtension) == 0;
}

// The descriptor of an open folder listing, closed on every way out.
class Listing {
 public:
  explicit Listing(DIR* dir) : dir_(dir) {}
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  ~Listing() {
    if (dir_) closedir(dir_);
  }
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace

Result<Session> Session::start(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(os_error(ec.value()));

  const std::string id = uuid::v4();
  const fs::path pending = folder / (id + kPendingSuffix);
  const fs::path final_path = folder / (id + kLockSuffix);

  const int fd = ::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
  if (fd < 0) return fail(os_error(errno));

  // The file takes its ".lock" name only once locked, so every unlocked ".lock" file is stale.
  int failure = 0;
  if (lock(fd, LOCK_EX) != 0) {
    failure = errno;
  } else if (::rename(pending.c_str(), final_path.c_str()) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    ::unlink(pending.c_str());
    close_fd(fd);
    return fail(os_error(failure));
  }
  return Session(final_path, fd);
}

Session::Session(Session&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

Session& Session::operator=(Session&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Session::~Session() {
  release();
}

void Session::release() {
  if (fd_ < 0) return;
  // Delete first: while the lock is held no presence check can mistake the file for a stale one.
  ::unlink(path_.c_str());
  close_fd(fd_);
  fd_ = -1;
}

Result<bool> connected(const fs::path& folder) {
  Listing listing(::opendir(folder.c_str()));
  if (!listing.get()) {
    if (errno == ENOENT) return false;
    return fail(os_error(errno));
  }
  bool live = false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(listing.get());
    if (!entry) {
      if (errno != 0) return fail(os_error(errno));
      break;
    }
    const std::string name = entry->d_name;
    if (!has_lock_extension(name)) continue;

    const fs::path path = folder / name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      // Its agent removed it between the listing and the open.
      if (errno == ENOENT) continue;
      return fail(os_error(errno));
    }
    if (lock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(path.c_str());
      close_fd(fd);
    } else if (errno == EWOULDBLOCK) {
      // Keep going so that every stale file of the folder is cleared in this pass too.
      live = true;
      close_fd(fd);
    } else {
      const int failure = errno;
      close_fd(fd);
      return fail(os_error(failure));
    }
  }
  return live;
}

}  // namespace mcp_presence
