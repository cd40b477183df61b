/*
 * Reads, writes, copies, links and removes files through POSIX descriptors and std::filesystem,
 * reporting failure by the return value and, where the caller passes a string, a message. Atomic
 * writes go through a temporary file beside the target: the writer opens or reserves its name, the
 * content is filled in, and Commit() renames it over the target, so a reader finds the old content
 * or the new. Abort(), which the destructor also runs, drops whatever was not committed. A
 * separate writer keeps one folder open and creates files relative to it, giving them their name
 * last where the system allows.
 */
#include "engine/files/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace engine::io {

namespace fs = std::filesystem;

namespace {
// Relaxed order is enough: only the uniqueness of each number matters, and it orders no other
// data.
std::atomic<uint64_t> g_tempCounter{0};

// In process 42 the first name for "d/a.txt" is "d/a.txt.tmp.42.0". The process id keeps processes
// apart and the counter keeps threads apart; staying in the target's folder lets rename() work
// within one file system.
std::string TempNameFor(const std::string& path) {
    return path + ".tmp." + std::to_string(::getpid()) + "." +
           std::to_string(g_tempCounter.fetch_add(1, std::memory_order_relaxed));
}

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " " + path + ": " + std::strerror(err);
}
}  // namespace

// If the open fails, `out` is left as it was; after a later failure it is empty or holds the bytes
// read so far.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot open", path, errno);
        return false;
    }
    out.clear();
    struct stat st {};
    // Asking the open descriptor, not the path, ensures that the file checked is the one read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A folder opens for reading too, and reports a size that is no byte count.
        SetError(error, "not a file:", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        ::close(fd);
        return false;
    }
    // The size is only a hint for the allocation. The loop reads to the end of the file, so one
    // that grows meanwhile, or reports size 0 as those in /proc do, is still read whole.
    if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The message is built before close(), which may overwrite errno.
            SetError(error, "cannot read", path, errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return true;
}

// A false result has two meanings: with `tooBig` set the file is over the limit and `error` is not
// written; otherwise something failed. A file of exactly maxSize bytes is accepted.
bool ReadSmallFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& out, bool& tooBig,
                   std::string* error) {
    tooBig = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "cannot open", path, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetError(error, "not a file:", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        ::close(fd);
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > maxSize) {
        tooBig = true;
        ::close(fd);
        return false;
    }
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    // Reads no further than the size checked above, so a file that grows meanwhile cannot push
    // `out` past maxSize.
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetError(error, "cannot read", path, errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;  // shrank since fstat
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    ::close(fd);
    return true;
}

// An empty file gives an empty string; nullopt means that reading failed. The bytes are taken over
// unconverted.
std::optional<std::string> ReadText(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, bytes, error)) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // The error_code overload turns a failed lookup into false instead of an exception. Folders
    // give false, and symbolic links are followed.
    return fs::is_regular_file(path, ec);
}

bool CreateDirectories(const std::string& path, std::string* error) {
    // No folder to create counts as success.
    if (path.empty()) return true;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    fs::create_directories(path, ec);
    // Looks again because another thread or process may have created the folder in the meantime,
    // which is success too.
    if (ec && !fs::is_directory(path)) {
        if (error) *error = "cannot create folder " + path + ": " + ec.message();
        return false;
    }
    return true;
}

bool RemoveFile(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::remove(path, ec);
    std::error_code probe;
    // The outcome decides, not remove()'s own report: a file that was already gone is success. A
    // path that is a folder also gives true, whether or not remove() took it.
    if (!fs::exists(path, probe) || fs::is_directory(path, probe)) return true;
    if (error) *error = "cannot remove " + path + ": " + (ec ? ec.message() : "still there");
    return false;
}

bool RemoveTree(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::remove_all(path, ec);
    std::error_code probe;
    // symlink_status() looks at the link itself, so a link left behind counts as present even when
    // its target is gone.
    if (!fs::exists(fs::symlink_status(path, probe))) return true;
    if (error) *error = "cannot remove " + path + ": " + (ec ? ec.message() : "still there");
    return false;
}

bool Rename(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    SetError(error, "cannot rename", from + " to " + to, errno);
    return false;
}

int64_t FreeSpace(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return -1;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // "a/b.txt" gives "a"; both "b.txt" and "/b.txt" give an empty string, for which the writers
    // below skip creating folders.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

bool AtomicFileWriter::Open(const std::string& path, std::string* error) {
    // A writer can be used again: an earlier file that was not committed is dropped first.
    Abort();
    path_ = path;
    std::string parent = ParentOf(path);
    if (!parent.empty() && !CreateDirectories(parent, error)) return false;
    temp_ = TempNameFor(path);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    reserved_ = false;
    if (fd_ < 0) {
        SetError(error, "cannot create", temp_, errno);
        // With the name cleared, a later Abort() has nothing to unlink.
        temp_.clear();
        return false;
    }
    failed_ = false;
    return true;
}

// Picks the temporary name without creating the file. The caller must put a file at tempPath()
// before Commit(); Write() returns false in this state because there is no descriptor.
bool AtomicFileWriter::Reserve(const std::string& path, std::string* error) {
    Abort();
    path_ = path;
    std::string parent = ParentOf(path);
    if (!parent.empty() && !CreateDirectories(parent, error)) return false;
    // A leftover of this name, possible when a process id comes round again, is unlinked because
    // link() refuses a name that exists.
    temp_ = TempNameFor(path);
    ::unlink(temp_.c_str());
    failed_ = false;
    reserved_ = true;
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The failure is kept: later writes return false at once and Commit() reports this
            // errno rather than renaming an incomplete file.
            failed_ = true;
            errno_ = errno;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::Commit(std::string* error) {
    if (reserved_) {
        // Another writer filled the reserved name: there is only the rename to do.
        reserved_ = false;
    } else if (fd_ < 0) {
        if (error) *error = "no file open";
        return false;
    } else if (failed_) {
        SetError(error, "cannot write", temp_, errno_);
        Abort();
        return false;
    } else {
        // Closed before the rename because some file systems report a failed write only at
        // close(). fd_ is reset at once so that Abort() does not close the same number twice,
        // which by then could belong to another thread's file.
        int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) {
            SetError(error, "cannot write", temp_, errno);
            Abort();
            return false;
        }
    }
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        SetError(error, "cannot replace", path_, errno);
        Abort();
        return false;
    }
    // The temporary name is now the target; forgetting it keeps the destructor from unlinking
    // anything, and a second Commit() fails with "no file open".
    temp_.clear();
    return true;
}

void AtomicFileWriter::Abort() {
    reserved_ = false;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

// Truncates the target and writes in place, so others can see it half written and a failure leaves
// it partial. Unlike WriteFileAtomic(), it does not create the parent folder.
bool WriteFile(const std::string& path, const void* data, size_t size, std::string* error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, "cannot create", path, errno);
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetError(error, "cannot write", path, errno);
            ::close(fd);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        SetError(error, "cannot write", path, errno);
        return false;
    }
    return true;
}

namespace {
// All of `size` bytes to `fd`; false with errno set.
bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so EIO gives the callers something definite to
            // report.
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

FolderWriter::~FolderWriter() {
    if (fd_ >= 0) ::close(fd_);
}

bool FolderWriter::Open(const std::string& dir, std::string* error) {
    if (fd_ >= 0) ::close(fd_);
    dir_ = dir;
    // O_DIRECTORY makes the open fail on anything but a folder. After a failure fd_ is negative,
    // and Write() answers with EBADF.
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        SetError(error, "cannot open", dir, errno);
        return false;
    }
    return true;
}

bool FolderWriter::WriteByName(const std::string& name, const void* data, size_t size,
                               std::string* error) {
    std::string path = dir_ + "/" + name;
    // Resolved against the open folder, so `path` serves only for messages. An existing file is
    // truncated and overwritten.
    int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, "cannot create", path, errno);
        return false;
    }
    if (!WriteAll(fd, data, size)) {
        SetError(error, "cannot write", path, errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        SetError(error, "cannot write", path, errno);
        return false;
    }
    return true;
}

bool FolderWriter::Write(const std::string& name, const void* data, size_t size,
                         std::string* error) {
    if (fd_ < 0) {
        SetError(error, "cannot create", dir_ + "/" + name, EBADF);
        return false;
    }
#if defined(__linux__) && defined(O_TMPFILE)
    // The flag remembers that unnamed files do not work here, sparing later writes the attempt.
    // Relaxed order will do, since a thread that sees an old value only tries once more.
    if (unnamed_.load(std::memory_order_relaxed)) {
        int fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (!WriteAll(fd, data, size)) {
                // The file has no name yet, so closing it discards the partial content and the
                // folder shows nothing.
                SetError(error, "cannot write", dir_ + "/" + name, errno);
                ::close(fd);
                return false;
            }
            // The name comes last, in the folder's lock for only the entry itself. Through
            // /proc: linking the descriptor itself (AT_EMPTY_PATH) needs a privilege.
            char self[48];
            // Descriptor 7 gives "/proc/self/fd/7", itself a symbolic link; AT_SYMLINK_FOLLOW
            // makes linkat() link the open file behind it.
            std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
            if (::linkat(AT_FDCWD, self, fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                if (::close(fd) != 0) {
                    SetError(error, "cannot write", dir_ + "/" + name, errno);
                    return false;
                }
                return true;
            }
            // Saved before close() can change it.
            int err = errno;
            ::close(fd);
            // A file of that name (replaced by name below); no /proc, or links refused.
            if (err != EEXIST) unnamed_.store(false, std::memory_order_relaxed);
        } else {
            // The file system or the kernel has no unnamed files.
            unnamed_.store(false, std::memory_order_relaxed);
        }
    }
#endif
    return WriteByName(name, data, size, error);
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string* error) {
    AtomicFileWriter w;
    if (!w.Open(path, error)) return false;
    // A failed write sticks to the writer: Commit() reports it and drops the temporary file.
    (void)w.Write(data, size);
    return w.Commit(error);
}

bool CopyFileAtomic(const std::string& source, const std::string& target, std::string* error) {
    // The source is opened first, so a missing one fails before a folder or temporary file is made
    // for the target.
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetError(error, "cannot open", source, errno);
        return false;
    }
    AtomicFileWriter w;
    if (!w.Open(target, error)) {
        ::close(in);
        return false;
    }
    bool ok = w.CopyFrom(in);
    // Taken before close(), which may change it. On failure the writer's destructor removes the
    // temporary file and the old target stays.
    int err = errno;
    ::close(in);
    if (!ok) {
        SetError(error, "cannot copy", source, err);
        return false;
    }
    return w.Commit(error);
}

// A successful link makes both names the same file: a later in-place write through one, such as
// WriteFile(), shows under the other, while an atomic write replaces just the one name.
bool LinkOrCopyAtomic(const std::string& source, const std::string& target, std::string* error) {
    AtomicFileWriter w;
    if (!w.Reserve(target, error)) return false;
    if (::link(source.c_str(), w.tempPath().c_str()) == 0) {
        // Copied because Commit() clears the writer's own name on success.
        std::string temp = w.tempPath();
        if (!w.Commit(error)) return false;
        // A target that already was a link of the source: rename() leaves both names.
        ::unlink(temp.c_str());
        return true;
    }
    // The link failed, for instance across file systems. The copy uses a writer of its own with a
    // new temporary name.
    w.Abort();
    return CopyFileAtomic(source, target, error);
}

bool AtomicFileWriter::CopyFrom(int fd) {
    if (fd_ < 0 || failed_) return false;
    for (;;) {
        // The null offsets make the kernel use and advance both descriptors' own positions. Each
        // call moves at most 1 GiB, so a file of 2.5 GiB takes at least three, and a result of 0
        // means the end of the source.
        ssize_t n = ::copy_file_range(fd, nullptr, fd_, nullptr, 1 << 30, 0);
        if (n > 0) continue;
        if (n == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
        failed_ = true;
        errno_ = errno;
        return false;
    }
    // Fallback where the kernel cannot copy between these files.
    char buf[1 << 16];
    // Goes on from the current positions, so anything the kernel already copied is not written
    // twice.
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed_ = true;
            errno_ = errno;
            return false;
        }
        if (n == 0) return true;
        if (!Write(buf, static_cast<size_t>(n))) return false;
    }
}

// Judges the text alone, without consulting the disk. Both slash and backslash separate parts,
// whatever the platform.
bool IsSafeRelativeName(std::string_view name) {
    if (name.empty()) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // drive letter
    if (name.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    // The `<=` lets a name ending in a separator go through one last, empty part. Only a part that
    // is exactly ".." is refused: "a/../b" fails, "a..b" passes.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// "data" and "a/b.png" give "data/a/b.png"; a refused name gives nullopt. `dir` itself is not
// checked.
std::optional<std::string> SafeJoin(const std::string& dir, std::string_view name) {
    if (!IsSafeRelativeName(name)) return std::nullopt;
    return dir + "/" + std::string(name);
}

}  // namespace engine::io
