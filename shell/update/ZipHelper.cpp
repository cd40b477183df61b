/*
 * Extracts a zip archive to disk on several threads. Open checks the names, selects the entries
 * and gives each worker its own reader; Run starts the workers, which draw entry numbers from a
 * shared counter and write through UnzipFile. Each outcome goes into that entry's Result under the
 * mutex, where Wait picks it up, so the caller can go through the entries in order although they
 * finish in any order. The lists built by Open must not change once Run has been called, because
 * the workers read them without a lock.
 */
#include "shell/update/ZipHelper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/files/Files.h"

namespace {
// Open folders by path, closed with the thread.
class FolderCache {
public:
    ~FolderCache() { Clear(); }
    // The cache owns the returned descriptor, so the caller must not close it. It is good only
    // until the next Get or Forget, since either may close it. Returns -1 with the error text on
    // failure.
    int Get(const std::string& path, std::string* error) {
        auto it = fds_.find(path);
        if (it != fds_.end()) return it->second;
        if (!engine::io::CreateDirectories(path, error)) return -1;
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (error) *error = "cannot open folder " + path + ": " + std::strerror(errno);
            return -1;
        }
        // Limits each thread to 64 open folders. All the old ones are closed before the new one is
        // stored, so the descriptor returned here is unaffected.
        if (fds_.size() >= 64) Clear();
        fds_.emplace(path, fd);
        return fd;
    }

    void Forget(const std::string& path) {
        auto it = fds_.find(path);
        if (it == fds_.end()) return;
        ::close(it->second);
        fds_.erase(it);
    }

private:
    void Clear() {
        for (auto& [p, fd] : fds_) ::close(fd);
        fds_.clear();
    }
    std::unordered_map<std::string, int> fds_;
};
}  // namespace

void ZipHelper::UnzipFile(const engine::io::ZipReader::Entry& zip,
                          engine::io::ZipReader& zipInStream, const std::string& dirPath) {
    if (zip.name.empty()) return;
    auto target = engine::io::SafeJoin(dirPath, zip.name);
    if (!target) throw Error("entry name leaves the folder: " + zip.name);
    std::string error;
    // A folder entry is recognised by its trailing "/", which is cut off before the folder is
    // created.
    if (IsDirectory(*target)) {
        if (!engine::io::CreateDirectories(target->substr(0, target->size() - 1), &error))
            throw Error(error);
        return;
    }
    // Archives from common tools often carry no folder entries. Each thread keeps the
    // folders it writes into open, so an entry costs no walk along its whole path.
    static thread_local FolderCache folders;
    std::string parent = engine::io::ParentOf(*target);
    // For "out/a/b.txt" the parent is "out/a" and the leaf "b.txt"; the 1 skips the slash between
    // them.
    std::string leaf = target->substr(parent.size() + 1);
    int dir = folders.Get(parent, &error);
    if (dir < 0) throw Error(error);
    // In place (truncating what an entry of the same name wrote before): the extraction
    // writes into a fresh folder that is published as a whole.
    int fd = ::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENOENT) {
        // The folder was removed since it was opened (an earlier extraction's): anew.
        folders.Forget(parent);
        dir = folders.Get(parent, &error);
        if (dir < 0) throw Error(error);
        fd = ::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0) throw Error("cannot create " + *target + ": " + std::strerror(errno));
    // One buffer per thread serves all its entries, as a thread writes one entry at a time.
    static thread_local std::vector<char> buf(kChunk);
    // Removes the partial file and throws, so it never returns. Its message is built before the
    // call, so errno still belongs to the failed write and not to this cleanup.
    auto fail = [&](const std::string& what) {
        ::close(fd);
        ::unlinkat(dir, leaf.c_str(), 0);
        throw Error(what);
    };
    for (;;) {
        // Needs a reader already positioned on this entry. A negative count is a read error, 0 the
        // end of the data.
        int64_t n = zipInStream.Read(buf.data(), buf.size());
        if (n < 0) fail(zipInStream.error() + ": " + zip.name);
        if (n == 0) break;
        const char* p = buf.data();
        size_t left = static_cast<size_t>(n);
        // write may take less than asked: if 40000 of 65536 bytes go out, the next round sends the
        // remaining 25536.
        while (left > 0) {
            ssize_t w = ::write(fd, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) fail("cannot write " + *target + ": " + std::strerror(errno));
            p += w;
            left -= static_cast<size_t>(w);
        }
    }
    // Some file systems report a failed write only at close. The descriptor is given up by then,
    // so fail, which closes it too, is not used.
    if (::close(fd) != 0) {
        ::unlinkat(dir, leaf.c_str(), 0);
        throw Error("cannot write " + *target + ": " + std::strerror(errno));
    }
}

struct ZipExtractJob::Result {
    bool done = false;
    std::string error;
};

ZipExtractJob::ZipExtractJob(std::string path, std::string dirPath, int threads, std::string folder)
    : path_(std::move(path)),
      dirPath_(std::move(dirPath)),
      folder_(std::move(folder)),
      threads_(threads < 1 ? 1 : threads) {}

// Turns "./a//b/" into "a/b", so different spellings of one path compare equal. A ".." part is
// kept as it is.
std::string ZipExtractJob::NormalName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i <= name.size();) {
        size_t j = name.find('/', i);
        if (j == std::string::npos) j = name.size();
        std::string_view part(name.data() + i, j - i);
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out.append(part);
        }
        i = j + 1;
    }
    return out;
}

ZipExtractJob::~ZipExtractJob() {
    // Workers finish the entry in hand and take no more. They must be joined before the members
    // they use are destroyed. Entries not yet started never become done, so no thread may still be
    // in Wait.
    stop_ = true;
    for (auto& t : workers_) t.join();
}

bool ZipExtractJob::Open(std::string* error) {
    // Opening an archive and reading its directory convert entry times through the C
    // library's time-zone state: all of that happens here, on one thread. The workers only
    // inflate and write.
    auto first = std::make_unique<engine::io::ZipReader>();
    if (!first->Open(path_, error)) return false;
    if (!first->List(entries_)) {
        if (error) *error = first->error();
        return false;
    }
    readers_.push_back(std::move(first));
    std::vector<engine::io::ZipReader::Entry> all = std::move(entries_);
    entries_.clear();
    std::unordered_set<std::string> names;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!all[i].name.empty() && !engine::io::IsSafeRelativeName(all[i].name)) {
            // Wherever it would go, an archive with such a name is not trusted with the rest.
            if (error) *error = path_ + ": entry name leaves the folder: " + all[i].name;
            return false;
        }
        std::string name = NormalName(all[i].name);
        // The added "/" keeps "res" from matching "resx/a". folder_ is compared as given, so it
        // must already be in normal form, without a trailing "/".
        if (!folder_.empty() && name != folder_ && name.rfind(folder_ + "/", 0) != 0) {
            if (skipped_++ == 0) firstSkipped_ = all[i].name;
            continue;
        }
        // Compared in normal form, so "a/b" and "./a//b" clash, as do a file "a" and a folder
        // "a/". Two workers could otherwise write the same path at once.
        if (!names.insert(name).second) {
            if (error) *error = path_ + ": the archive holds " + name + " twice";
            return false;
        }
        entries_.push_back(std::move(all[i]));
        // Skipped entries leave gaps: if entries 0 and 2 are kept, entries_[1] is number 2 in the
        // archive, which is what OpenData needs.
        indexes_.push_back(static_cast<int64_t>(i));
    }
    int threads = threads_;
    // Starts at 1 because the reader that listed the archive serves the first worker.
    for (int i = 1; i < threads; ++i) {
        auto r = std::make_unique<engine::io::ZipReader>();
        if (!r->Open(path_, error)) return false;
        readers_.push_back(std::move(r));
    }
    results_.reserve(entries_.size());
    // count() is the size of this list, so it stays 0 until Open has got this far.
    for (size_t i = 0; i < entries_.size(); ++i) results_.push_back(std::make_unique<Result>());
    return true;
}

uint64_t ZipExtractJob::uncompressedBytes() const {
    uint64_t sum = 0;
    for (const auto& e : entries_) sum += e.size;
    return sum;
}

void ZipExtractJob::Run() {
    for (auto& r : readers_) workers_.emplace_back([this, reader = r.get()] { Work(*reader); });
}

void ZipExtractJob::Work(engine::io::ZipReader& reader) {
    for (;;) {
        if (stop_) return;
        // The atomic step gives each entry to exactly one worker.
        int64_t i = next_.fetch_add(1);
        if (i >= count()) return;
        const engine::io::ZipReader::Entry& entry = entries_[static_cast<size_t>(i)];
        std::string error;
        // Folder and nameless entries skip OpenData, because UnzipFile reads no data for them.
        if (!entry.isDirectory() && !entry.name.empty() &&
            !reader.OpenData(indexes_[static_cast<size_t>(i)], entry)) {
            error = reader.error();
        } else {
            // An exception leaving a thread would terminate the process. Here it becomes this
            // entry's error, and the worker goes on with the next.
            try {
                ZipHelper::UnzipFile(entry, reader, dirPath_);
            } catch (const std::exception& ex) {
                error = ex.what();
            }
        }
        {
            // Set under the mutex, so Wait cannot miss the change between testing done and going
            // to sleep.
            std::lock_guard<std::mutex> lock(mutex_);
            results_[static_cast<size_t>(i)]->error = std::move(error);
            results_[static_cast<size_t>(i)]->done = true;
        }
        cv_.notify_all();
    }
}

std::string ZipExtractJob::Wait(int64_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    Result& r = *results_[static_cast<size_t>(index)];
    // Returns at once if the entry is already finished. The index must be below count() and Run
    // must have been called, or nothing would ever set done.
    cv_.wait(lock, [&] { return r.done; });
    return r.error;
}
