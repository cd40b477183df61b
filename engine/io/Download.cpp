/*
 * Fetches URLs into memory or into a file and reports the outcome through a Download that callers
 * can await. Local files and package entries are read on the calling thread and are complete on
 * return, while http and https requests are queued to one worker thread that drives libcurl's
 * multi interface. There a request passes from the pending queue through Start, the curl callbacks
 * and Finish to Settle, which fills in the Download, completes it and fires its signal. Small
 * bodies bound for a fresh file are held in memory and written in batches, on helper threads when
 * other work is waiting. The worker holds downloads weakly, so one that nobody keeps is abandoned.
 */
#include "engine/io/Download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "engine/core/Profiler.h"
#include "engine/files/Files.h"
#include "engine/io/FileUrl.h"
#include "engine/io/Md5.h"
#include "engine/io/ZipReader.h"

namespace engine {

namespace {
// Guards g_defaults, which is copied whole in both directions, so a reader never sees half of a
// change.
std::mutex g_optionsMutex;

// Ends the download's span in the profiler's trace with how it went.
void EndSpan(const Download& d) {
    // An id of 0 marks a download for which Get opened no span.
    if (d.traceId() == 0) return;
    std::string result = DownloadResultName(d.result());
    if (d.ok()) result += ", " + std::to_string(d.fetchedBytes()) + " bytes";
    profile::AsyncEnd("download", d.traceId(), result);
}
Download::Options g_defaults;

// In place (the caller's folder is the unit that gets published, not this file); the folder
// is made when missing. False with `error` set when the file cannot be written.
bool WriteInPlace(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return io::CreateDirectories(io::ParentOf(path), &error) &&
           io::WriteFile(path, bytes.data(), bytes.size(), &error);
}

// With position 0, rfind tries a match at the start alone instead of searching the whole string.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "20", "0.3": the figure as a person would write it.
std::string Seconds(double s) {
    char buf[32];
    // %g drops the trailing zeros that std::to_string would print: 20 and not 20.000000.
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

std::string LocalPathOf(const std::string& url) { return io::LocalPathOfFileUrl(url); }
}  // namespace

// Finishes small streamed bodies (create, write, close, hash) off the network thread, so
// the one thread that runs every transfer goes on with the others meanwhile: with several
// in flight, file creation and hashing would otherwise take most of its time.
class BodyWriters {
public:
    // At least one thread is allowed: with a count of 0, Post would start none and the jobs would
    // sit until Shutdown.
    explicit BodyWriters(unsigned threads) : count_(std::max(threads, 1u)) {}
    ~BodyWriters() { Shutdown(); }

    void Post(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
            // Threads are made on demand, when queued and running jobs outnumber them. With one
            // thread busy and one job just queued, 1 < 1 + 1 starts a second; with that thread
            // idle, 1 < 1 + 0 fails and the idle one takes the job.
            if (threads_.size() < count_ && threads_.size() < jobs_.size() + busy_)
                threads_.emplace_back([this] { Work(); });
        }
        cv_.notify_one();
    }

    // Runs what is queued, then ends the threads.
    void Shutdown() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        // Joined without the lock, since the threads need it to take their remaining jobs.
        for (auto& t : threads_)
            if (t.joinable()) t.join();
        // Leaves nothing to join when the destructor calls Shutdown a second time.
        threads_.clear();
        for (auto& job : jobs_) job();
        jobs_.clear();
    }

private:
    void Work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            // The wait ends with an empty queue just when stop_ is set, so queued jobs are run
            // before a thread leaves.
            if (jobs_.empty()) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            ++busy_;
            // The job runs unlocked, so Post and the other threads are not held up by file writes;
            // busy_ stands for it in the meantime.
            lock.unlock();
            job();
            lock.lock();
            --busy_;
        }
    }

    const unsigned count_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    // Jobs taken from the queue and not yet finished; guarded by mutex_, like the queue.
    size_t busy_ = 0;
    bool stop_ = false;
};

// One thread, one multi handle; the queue lock is never held while curl runs callbacks.
class DownloadWorker {
public:
    // Built on the first network download, so a program that reads local URLs alone starts neither
    // libcurl nor the thread from here.
    static DownloadWorker& Get() {
        static DownloadWorker worker;
        return worker;
    }

    void Submit(const std::shared_ptr<Download>& d, const Download::Options& o) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back({d, o});
            // Started with the first request, under the lock so that two callers cannot both start
            // it.
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        }
        // Cuts short the worker's curl_multi_poll, which could otherwise sleep up to a second
        // before seeing the request. libcurl allows this call from another thread, and multi_
        // stays unchanged until that thread has been joined.
        if (multi_) curl_multi_wakeup(multi_);
    }

    // The order matters: the worker thread must have ended before its multi handle is destroyed,
    // and the writers are shut down after it because its last act may be to post them a batch.
    ~DownloadWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        if (multi_) curl_multi_wakeup(multi_);
        if (thread_.joinable()) thread_.join();
        if (multi_) curl_multi_cleanup(multi_);
        writers_.Shutdown();
    }

private:
    struct Request {
        // Weak, so a request in the queue does not keep its download alive; Start drops it if the
        // last holder has let go.
        std::weak_ptr<Download> download;
        Download::Options options;
    };
    // Everything a transfer writes lives here until Finish hands it to the download, if
    // anyone still holds that.
    struct Transfer {
        // Locked anew in each callback. Curl may still be writing after the last holder has gone,
        // and then this simply fails to lock.
        std::weak_ptr<Download> download;
        std::string url;
        Download::Options options;
        CURL* easy = nullptr;
        // libcurl writes its message here while the transfer runs, so the buffer has to live as
        // long as the easy handle.
        char errbuf[CURL_ERROR_SIZE] = {0};
        std::chrono::steady_clock::time_point begun;
        std::chrono::steady_clock::time_point lastData;
        // The body count at the last progress call that saw it change; with lastData it tells a
        // stall from a slow transfer.
        uint64_t lastBytes = 0;
        // The low-speed window: when it opened and the body bytes at that moment.
        std::chrono::steady_clock::time_point windowStart;
        uint64_t windowBytes = 0;
        bool stalled = false;
        bool tooSlow = false;
        bool overDeadline = false;
        uint64_t declared = 0;  // a declared length past maxBytes; 0: the body itself passed
        bool tooLarge = false;
        bool cancelled = false;
        bool started = false;  // first body byte seen
        std::vector<uint8_t> bytes;
        // Leaves out the kept prefix: a file resumed at 1000 that gets 500 more has offset 1000
        // and received 500.
        uint64_t received = 0;  // body bytes of this transfer
        int fd = -1;
        // A fresh file's body is held in `bytes` until it passes kHeldBytes, and written then
        // or at the end.
        bool held = false;
        uint64_t offset = 0;  // bytes of the file kept from an earlier attempt
        std::string fileError;
        // Present when the caller asked for a hash. It has to see the file's bytes in order, a
        // kept prefix first, and emplace() starts it afresh.
        std::optional<io::Md5> md5;
        ~Transfer() {
            // Covers a transfer destroyed with its file open; Finish sets fd to -1 after closing
            // it, so it is not closed twice.
            if (fd >= 0) ::close(fd);
        }
    };

    // Bodies up to this size are written in one go at the end; one byte more and the transfer
    // streams to its file.
    static constexpr size_t kHeldBytes = 256 * 1024;

    DownloadWorker() : writers_(2) {
        // Has to come before any other libcurl call. The static in Get() makes it run once, on one
        // thread.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 16L);
    }

    // write() may take fewer bytes than offered, or be interrupted before taking any, so it is
    // repeated until nothing is left.
    static bool WriteAll(int fd, const char* p, size_t n) {
        while (n > 0) {
            ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }

    // Receives the body piece by piece on the worker thread. Returning 0 for a piece makes curl
    // end the transfer with CURLE_WRITE_ERROR, so the reason is noted in the Transfer first and
    // Settle reads it from there.
    static size_t OnData(char* ptr, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::shared_ptr<Download> d = t->download.lock();
        if (!d || d->released_.load(std::memory_order_relaxed)) {
            t->cancelled = true;
            return 0;
        }
        size_t len = size * n;
        const uint64_t max = t->options.maxBytes;
        // Runs once, at the first piece, because the status and the announced length are known by
        // then.
        if (!t->started) {
            t->started = true;
            long code = 0;
            curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
            curl_off_t length = -1;
            curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            // Just a 206 answer continues the kept prefix. With 1000 bytes kept and 500 announced,
            // the whole is 1500, which a maxBytes of 1400 refuses; a 200 answer replaces the
            // prefix, so 500 alone counts.
            uint64_t kept = code == 206 ? t->offset : 0;
            if (max > 0 && length > 0 && kept + static_cast<uint64_t>(length) > max) {
                // Refused on its word, before a byte of it is kept.
                t->tooLarge = true;
                t->declared = kept + static_cast<uint64_t>(length);
                return 0;
            }
            // Asked for a range but sent the whole file: start the file over.
            if (t->offset > 0 && code != 206) {
                t->offset = 0;
                if (t->fd >= 0 &&
                    (::ftruncate(t->fd, 0) != 0 || ::lseek(t->fd, 0, SEEK_SET) != 0)) {
                    t->fileError =
                        "cannot write " + t->options.toFile + ": " + std::strerror(errno);
                    return 0;
                }
                // The hash already holds the old prefix, which is no longer part of the file.
                if (t->md5) t->md5.emplace();
            }
        }
        // Checked for each piece too, since a server may announce no length. The piece that would
        // pass the limit is refused whole.
        if (max > 0 && t->offset + t->received + len > max) {
            t->tooLarge = true;
            return 0;
        }
        // Has to come before the piece is stored: Spill writes and hashes what was held, and this
        // piece then follows it straight to the file. With 200 KiB held, a piece of 16 KiB stays
        // in memory and one of 60 KiB spills.
        if (t->held && t->bytes.size() + len > kHeldBytes && !Spill(*t)) return 0;
        if (t->held && t->bytes.empty()) {
            // Grown once to the announced length, not by doubling as it arrives.
            curl_off_t length = -1;
            curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length > 0 && static_cast<uint64_t>(length) <= kHeldBytes)
                t->bytes.reserve(static_cast<size_t>(length));
        }
        if (t->fd >= 0) {
            if (!WriteAll(t->fd, ptr, len)) {
                t->fileError = "cannot write " + t->options.toFile + ": " + std::strerror(errno);
                return 0;
            }
        } else {
            // Taken by held bodies and by downloads without a target file, whose bytes end up in
            // the Download.
            t->bytes.insert(t->bytes.end(), ptr, ptr + len);
        }
        // A held body is hashed later in one pass, by Spill or WriteHeld; hashing it here too
        // would count it twice.
        if (t->md5 && !t->held) t->md5->Update(ptr, len);
        t->received += len;
        // Includes the kept prefix, so that progress() of a resumed file goes on from where it
        // was.
        d->received_.store(t->offset + t->received, std::memory_order_relaxed);
        return len;
    }

    // Called by curl even while no data arrives, which is how stalls and deadlines are noticed.
    // Returning 1 aborts the transfer, and as in OnData the flag set before it carries the reason.
    static int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t,
                          curl_off_t) {
        auto* t = static_cast<Transfer*>(user);
        std::shared_ptr<Download> d = t->download.lock();
        if (!d || d->released_.load(std::memory_order_relaxed)) {
            t->cancelled = true;
            return 1;
        }
        // dltotal is 0 while the length is unknown. For a range it covers the rest alone, so the
        // prefix is added: 1000 kept and 500 to come give 1500.
        if (dltotal > 0) d->expected_.store(t->offset + static_cast<uint64_t>(dltotal));
        auto now = std::chrono::steady_clock::now();
        auto seconds = [now](std::chrono::steady_clock::time_point since) {
            return std::chrono::duration<double>(now - since).count();
        };
        const Download::Options& o = t->options;
        // begun is set in Start, so time spent waiting for a place in the group does not count
        // against the deadline.
        if (o.deadline > 0 && seconds(t->begun) > o.deadline) {
            t->overDeadline = true;
            return 1;
        }
        uint64_t bytes = static_cast<uint64_t>(dlnow);
        if (o.lowSpeedLimit > 0 && o.lowSpeedTime > 0) {
            double window = seconds(t->windowStart);
            if (window >= o.lowSpeedTime) {
                // Measured over the window's real length, which can exceed lowSpeedTime as calls
                // come at intervals. With a limit of 1000 bytes/s, a window of 10.5 s needs 10500
                // bytes; 9000 ends the transfer.
                if (static_cast<double>(bytes - t->windowBytes) < o.lowSpeedLimit * window) {
                    t->tooSlow = true;
                    return 1;
                }
                // Windows follow one another without overlap, so a fast start cannot make up for a
                // slow stretch later.
                t->windowStart = now;
                t->windowBytes = bytes;
            }
        }
        // New bytes restart the stall clock; the test below is reached when none came since the
        // last call.
        if (bytes != t->lastBytes) {
            t->lastBytes = bytes;
            t->lastData = now;
            return 0;
        }
        if (o.stallTimeout > 0 && seconds(t->lastData) > o.stallTimeout) {
            t->stalled = true;
            return 1;
        }
        return 0;
    }

    // A held body too large to hold: written out, and streamed from here on.
    static bool Spill(Transfer& t) {
        // Cleared first, so that Finish settles the transfer directly, even when opening or
        // writing the file fails here.
        t.held = false;
        if (!OpenTarget(t)) return false;
        if (!WriteAll(t.fd, reinterpret_cast<const char*>(t.bytes.data()), t.bytes.size())) {
            t.fileError = "cannot write " + t.options.toFile + ": " + std::strerror(errno);
            return false;
        }
        // Catches the hash up with what was held, before OnData adds the piece that caused the
        // spill.
        if (t.md5) t.md5->Update(t.bytes.data(), t.bytes.size());
        t.bytes.clear();
        t.bytes.shrink_to_fit();
        return true;
    }

    // A held body goes to its file at the end, as a streamed one would have: created (or
    // emptied) and holding what arrived, whether or not the transfer succeeded.
    static void WriteHeld(Transfer& t) {
        std::string error;
        // An error here turns even a completed transfer into a failure, since Settle asks for an
        // empty fileError as well as CURLE_OK.
        if (!WriteInPlace(t.options.toFile, t.bytes, error)) t.fileError = error;
        if (t.md5) t.md5->Update(t.bytes.data(), t.bytes.size());
        // Emptied so that Settle, which moves these bytes into the Download, does not also hand
        // over what is now in the file.
        t.bytes.clear();
        t.bytes.shrink_to_fit();
    }

    // Opens the target file of a streamed transfer; a kept prefix is hashed first.
    static bool OpenTarget(Transfer& t) {
        const std::string& path = t.options.toFile;
        std::string error;
        if (!io::CreateDirectories(io::ParentOf(path), &error)) {
            t.fileError = error;
            return false;
        }
        // Opened for reading as well, because a kept prefix is read back for the hash. O_TRUNC is
        // left out on a resume, where it would destroy that prefix.
        int flags = O_RDWR | O_CREAT | O_CLOEXEC | (t.options.resumeFrom == 0 ? O_TRUNC : 0);
        t.fd = ::open(path.c_str(), flags, 0644);
        if (t.fd < 0) {
            t.fileError = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
        if (t.options.resumeFrom > 0) {
            struct stat st {};
            uint64_t have = ::fstat(t.fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
            // No more is kept than the file has: asked to resume from 1000 with 800 bytes there,
            // it goes on from 800. Anything past the offset is cut off, so a file of 1500 shrinks
            // to 1000.
            t.offset = std::min<uint64_t>(have, t.options.resumeFrom);
            if (::ftruncate(t.fd, static_cast<off_t>(t.offset)) != 0) t.offset = 0;
            if (t.md5 && t.offset > 0) {
                std::vector<char> buf(1 << 16);
                uint64_t left = t.offset;
                ::lseek(t.fd, 0, SEEK_SET);
                while (left > 0) {
                    ssize_t r = ::read(t.fd, buf.data(), std::min<uint64_t>(left, buf.size()));
                    // A read error or an early end of file leaves left above 0, which the test
                    // below picks up.
                    if (r <= 0) break;
                    t.md5->Update(buf.data(), static_cast<size_t>(r));
                    left -= static_cast<uint64_t>(r);
                }
                if (left > 0) {
                    // Unreadable prefix: fetch everything.
                    t.offset = 0;
                    // Drops the part of the prefix hashed before the read failed.
                    t.md5.emplace();
                    if (::ftruncate(t.fd, 0) != 0) {
                        t.fileError = "cannot write " + path + ": " + std::strerror(errno);
                        return false;
                    }
                }
            }
            ::lseek(t.fd, static_cast<off_t>(t.offset), SEEK_SET);
        }
        return true;
    }

    // Turns a request into a running transfer, or parks it if its group is full. Called for new
    // requests by Run and for parked ones by StartWaiting, on the worker thread both times.
    void Start(Request& r) {
        std::shared_ptr<Download> d = r.download.lock();
        // Comes before the group's count is raised, so an abandoned request takes no place.
        if (!d) return;  // nobody waits for it any more
        if (const auto& g = r.options.group) {
            Group& group = groups_[g.get()];
            if (group.running >= g->limit()) {
                group.waiting.push_back(std::move(r));
                return;
            }
            // Given back by StartWaiting, which Finish calls for each transfer it finds, including
            // one that fails to open its file below.
            ++group.running;
        }
        auto t = std::make_unique<Transfer>();
        t->download = d;
        t->url = d->url_;
        t->options = std::move(r.options);
        t->begun = t->lastData = t->windowStart = std::chrono::steady_clock::now();
        if (t->options.md5) t->md5.emplace();
        CURL* e = curl_easy_init();
        t->easy = e;
        // A fresh file is created once its body is here (or too large to hold); a resumed one
        // now, since its kept prefix is hashed first.
        t->held = !t->options.toFile.empty() && t->options.resumeFrom == 0;
        if (!t->options.toFile.empty() && !t->held && !OpenTarget(*t)) {
            // Registered although it never ran, because Finish looks transfers up by handle. The
            // false tells it that the handle was not added to the multi handle.
            transfers_.emplace(e, std::move(t));
            Finish(e, CURLE_WRITE_ERROR, false);
            return;
        }
        // The arguments pass through "...", so their types must match the option exactly: 1L and
        // not 1, and a cast where the value is computed.
        curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
        // Keeps libcurl from using signals for its timeouts, which do not suit a program with
        // several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Makes a status of 400 or above fail the transfer, so an error page is not taken for the
        // content.
        curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        // With the next line, keeps a redirect from leading to another scheme such as file or ftp.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // The option is in milliseconds: 2.5 s becomes 2500.
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(t->options.connectTimeout * 1000));
        if (!t->options.caBundle.empty())
            curl_easy_setopt(e, CURLOPT_CAINFO, t->options.caBundle.c_str());
        // May be a local: libcurl copies the strings it is given, here as for the URL. An offset
        // of 1000 asks for "1000-", from there to the end.
        std::string range;
        if (t->offset > 0) {
            range = std::to_string(t->offset) + "-";
            curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
        }
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &DownloadWorker::OnData);
        // The callbacks get the Transfer's own address, which stays the same when the unique_ptr
        // moves into the map below.
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &DownloadWorker::OnProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
        // Progress calls are off by default; without this OnProgress would not run and no timeout
        // but the connection's would apply.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_multi_add_handle(multi_, e);
        transfers_.emplace(e, std::move(t));
    }

    // Used by Settle when no flag or file error explains the failure.
    static DownloadResult Classify(CURLcode code) {
        switch (code) {
            case CURLE_HTTP_RETURNED_ERROR:
                return DownloadResult::HttpStatus;
            case CURLE_COULDNT_CONNECT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
                return DownloadResult::ConnectFailed;
            case CURLE_OPERATION_TIMEDOUT:
                return DownloadResult::TimedOut;
            case CURLE_WRITE_ERROR:
                return DownloadResult::LocalFileError;
            case CURLE_UNSUPPORTED_PROTOCOL:
            case CURLE_URL_MALFORMAT:
                // Counted with the local failures so that retryable() answers false: the same URL
                // would fail again.
                return DownloadResult::LocalFileError;
            default:
                return DownloadResult::NetworkError;
        }
    }

    // Takes a transfer out of curl and settles it, or sets it aside in held_ if its body still has
    // to be written.
    void Finish(CURL* e, CURLcode code, bool added = true) {
        auto it = transfers_.find(e);
        if (it == transfers_.end()) return;
        // Taken out of the map before StartWaiting, which can add transfers to it and so
        // invalidate the iterator.
        std::unique_ptr<Transfer> t = std::move(it->second);
        transfers_.erase(it);
        if (added) curl_multi_remove_handle(multi_, e);
        // The transfer still holds the group, so the raw pointer stays valid throughout the call.
        if (const auto& g = t->options.group) StartWaiting(g.get());
        long status = 0;
        // Has to be read before the cleanup below frees the handle.
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(e);
        t->easy = nullptr;
        // close() can report a write that failed late. It matters just when the transfer
        // succeeded; otherwise the earlier error is kept.
        if (t->fd >= 0 && ::close(t->fd) != 0 && code == CURLE_OK)
            t->fileError = "cannot write " + t->options.toFile + ": " + std::strerror(errno);
        t->fd = -1;
        if (t->download.expired()) return;  // the handle is gone: its bytes go with the transfer
        if (!t->held) {
            Settle(*t, code, status);
            return;
        }
        held_.push_back({std::move(t), code, status});
    }

    // The held bodies of the transfers that just finished, written as one batch. Alone, the
    // worker has nothing better to do than that itself.
    void WriteFinished() {
        if (held_.empty()) return;
        // Alone means that nothing is running and nothing is queued, so writing here delays no
        // other transfer and saves handing the batch to another thread.
        bool alone = transfers_.empty();
        if (alone) {
            std::lock_guard<std::mutex> lock(mutex_);
            alone = pending_.empty();
        }
        // Shared because std::function needs a copyable callable, and a vector of unique_ptr
        // cannot be copied.
        auto batch = std::make_shared<std::vector<Finished>>(std::move(held_));
        held_.clear();
        auto write = [batch] {
            for (Finished& f : *batch) {
                WriteHeld(*f.transfer);
                Settle(*f.transfer, f.code, f.status);
            }
        };
        if (alone) write();
        else writers_.Post(std::move(write));
    }

    // A member of the group ended: the next ones that still have a holder take its place.
    void StartWaiting(const DownloadGroup* g) {
        auto it = groups_.find(g);
        if (it == groups_.end()) return;
        // Gives back the place of the transfer that ended. With a limit of 2 and both places
        // taken, running drops to 1 and the loop starts one request, which raises it to 2 again.
        --it->second.running;
        while (it->second.running < g->limit() && !it->second.waiting.empty()) {
            Request r = std::move(it->second.waiting.front());
            it->second.waiting.pop_front();
            Start(r);  // may end at once (and come back here)
            // Looked up again because Start can come back here through Finish, and the nested call
            // may have erased the entry.
            it = groups_.find(g);
            if (it == groups_.end()) return;
        }
        // Drops entries no longer in use, as the key is a bare pointer that does not keep the
        // group alive.
        if (it->second.running <= 0 && it->second.waiting.empty()) groups_.erase(it);
    }

    // Hands the outcome to the download, if anyone still holds it, and wakes its waiters.
    static void Settle(Transfer& t, CURLcode code, long status) {
        // Runs on the worker thread or on a writer thread, so it touches nothing but the transfer
        // and its download. The lock keeps the download alive until its waiters are woken.
        std::shared_ptr<Download> dp = t.download.lock();
        if (!dp) return;
        Download& d = *dp;
        d.httpStatus_ = status;
        if (code == CURLE_OK && t.fileError.empty()) {
            d.result_ = DownloadResult::Success;
            d.bytes_ = std::move(t.bytes);
            if (t.md5) d.md5_ = t.md5->Final();
        } else {
            const Download::Options& o = t.options;
            // The flags are asked before the code: an abort from a callback reaches here as a
            // plain write error or callback abort, which says nothing of the cause.
            if (t.stalled) {
                d.result_ = DownloadResult::Stalled;
                d.error_ = "no data received for " + Seconds(o.stallTimeout) + " s: " + d.url_;
            } else if (t.tooSlow) {
                d.result_ = DownloadResult::TooSlow;
                d.error_ = "slower than " + Seconds(o.lowSpeedLimit) + " bytes/s over " +
                           Seconds(o.lowSpeedTime) + " s: " + d.url_;
            } else if (t.overDeadline) {
                d.result_ = DownloadResult::TimedOut;
                d.error_ = "not done within " + Seconds(o.deadline) + " s: " + d.url_;
            } else if (t.tooLarge) {
                d.result_ = DownloadResult::TooLarge;
                d.error_ = t.declared > 0 ? d.url_ + ": declares " + std::to_string(t.declared) +
                                                " bytes, over the limit of " +
                                                std::to_string(o.maxBytes) + " bytes"
                                          : d.url_ + ": more than the limit of " +
                                                std::to_string(o.maxBytes) + " bytes";
            } else if (d.released_.load() || t.cancelled) {
                d.result_ = DownloadResult::Cancelled;
                d.error_ = "cancelled";
            } else if (!t.fileError.empty()) {
                d.result_ = DownloadResult::LocalFileError;
                d.error_ = t.fileError;
            } else {
                d.result_ = Classify(code);
                d.error_ = t.errbuf[0] ? t.errbuf : curl_easy_strerror(code);
            }
            if (d.error_.empty()) d.error_ = "download failed";
        }
        // Counts what came over the network, while received_ covers the whole file: 500 and 1500
        // for a file resumed at 1000.
        d.fetched_ = t.received;
        d.received_.store(t.offset + t.received);
        d.expected_.store(t.offset + t.received);
        EndSpan(d);
        // Comes after the fields are set, since a waiter may read them at once. The signal fires
        // last, so whoever it wakes finds this download done.
        d.Complete();
        if (t.options.signal) t.options.signal->Fire();
    }

    void Run() {
        for (;;) {
            std::deque<Request> incoming;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) break;
                // Swapped out so that the lock is free again before Start, which can open files
                // and call curl.
                incoming.swap(pending_);
            }
            for (auto& r : incoming) Start(r);
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
                // The message belongs to curl and does not outlast the handle's removal, so the
                // handle and result are passed by value.
                if (m->msg == CURLMSG_DONE) Finish(m->easy_handle, m->data.result);
            }
            // Comes after the message loop, so bodies that finished in the same round form one
            // batch.
            WriteFinished();
            // Woken early by socket activity or by Submit. The shorter limit while transfers exist
            // keeps curl_multi_perform running, and with it the checks in OnProgress.
            curl_multi_poll(multi_, nullptr, 0, transfers_.empty() ? 1000 : 100, nullptr);
        }
        // Shutting down: whatever is still running fails rather than leaving a waiter.
        while (!transfers_.empty()) Finish(transfers_.begin()->first, CURLE_ABORTED_BY_CALLBACK);
        WriteFinished();
    }

    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::deque<Request> pending_;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
    std::thread thread_;
    bool stop_ = false;
    struct Finished {
        std::unique_ptr<Transfer> transfer;
        CURLcode code;
        long status;
    };
    std::vector<Finished> held_;  // worker thread only
    struct Group {
        int running = 0;
        std::deque<Request> waiting;
    };
    std::unordered_map<const DownloadGroup*, Group> groups_;  // worker thread only
    BodyWriters writers_;
};

namespace {
void ReadJar(const std::string& url, std::string& error, std::vector<uint8_t>& bytes) {
    // jar:file://PACKAGE!/path/in/package
    std::string rest = url.substr(std::strlen("jar:"));
    size_t bang = rest.find('!');
    if (bang == std::string::npos || !StartsWith(rest, "file://")) {
        error = "malformed package URL: " + url;
        return;
    }
    std::string package = LocalPathOf(rest.substr(0, bang));
    std::string entry = rest.substr(bang + 1);
    size_t q = entry.find('?');
    if (q != std::string::npos) entry.resize(q);
    while (!entry.empty() && entry.front() == '/') entry.erase(0, 1);
    // "assets//x" (a folder with a trailing "/" joined to "/x") names the same entry.
    for (size_t p; (p = entry.find("//")) != std::string::npos;) entry.erase(p, 1);
    io::ZipReader zip;
    if (!zip.Open(package, &error)) return;
    if (!zip.ReadEntry(entry, bytes)) error = zip.error() + " in " + package;
}
}  // namespace

void Download::SetDefaultOptions(const Options& options) {
    std::lock_guard<std::mutex> lock(g_optionsMutex);
    g_defaults = options;
}

Download::Options Download::DefaultOptions() {
    std::lock_guard<std::mutex> lock(g_optionsMutex);
    return g_defaults;
}

std::shared_ptr<Download> Download::Get(const std::string& url) {
    return Get(url, DefaultOptions());
}

std::shared_ptr<Download> Download::Get(const std::string& url, const Options& options) {
    auto d = std::make_shared<Download>(url);
    // Set before Submit, since the worker may finish the download, and end its span, before Submit
    // returns.
    if (profile::Active()) [[unlikely]]
        d->traceId_ = profile::AsyncBegin("download", url);
    if (StartsWith(url, "http://") || StartsWith(url, "https://")) {
        DownloadWorker::Get().Submit(d, options);
        return d;
    }
    // Local reads are short and complete before the caller awaits them.
    bool tooLarge = false;
    if (StartsWith(url, "file://")) {
        // A failed read sets error_, which decides the result below.
        bool read = options.maxBytes > 0 ? io::ReadSmallFile(LocalPathOf(url), options.maxBytes,
                                                             d->bytes_, tooLarge, &d->error_)
                                         : io::ReadFile(LocalPathOf(url), d->bytes_, &d->error_);
        if (!read && d->error_.empty() && !tooLarge) d->error_ = "cannot read " + LocalPathOf(url);
    } else if (StartsWith(url, "jar:")) {
        ReadJar(url, d->error_, d->bytes_);
        // An entry is read whole and measured afterwards, while a file: URL passes its limit to
        // the read.
        tooLarge = d->error_.empty() && options.maxBytes > 0 && d->bytes_.size() > options.maxBytes;
    } else {
        d->error_ = "unsupported URL: " + url;
    }
    if (tooLarge)
        d->error_ = url + ": more than the limit of " + std::to_string(options.maxBytes) + " bytes";
    if (d->error_.empty()) {
        if (options.md5) d->md5_ = io::Md5Hex(d->bytes_.data(), d->bytes_.size());
        d->fetched_ = d->bytes_.size();
        // A streamed local read lands in its file like a network one.
        if (!options.toFile.empty()) {
            (void)WriteInPlace(options.toFile, d->bytes_, d->error_);  // error_ decides below
            // As for a network download, the bytes are then in the file and not in the Download.
            d->bytes_.clear();
        }
    }
    // error_ is set in the too-large case as well, so tooLarge decides which failure it is.
    d->result_ = d->error_.empty() ? DownloadResult::Success
                 : tooLarge        ? DownloadResult::TooLarge
                                   : DownloadResult::LocalFileError;
    if (!d->error_.empty()) d->bytes_.clear();
    d->received_ = d->fetched_;
    d->expected_ = d->fetched_;
    EndSpan(*d);
    d->Complete();
    if (options.signal) options.signal->Fire();
    return d;
}

// Returns an operation that the next Fire completes, or an already completed one if a Fire came
// since. There is room for one waiter: a second call before a Fire replaces the first one's
// operation.
std::shared_ptr<AsyncOp> DownloadSignal::Next() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto op = std::make_shared<AsyncOp>();
    if (pending_) {
        pending_ = false;
        op->Complete();
    } else {
        waiter_ = op;
    }
    return op;
}

void DownloadSignal::Fire() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiter_) {
        waiter_->Complete();
        waiter_.reset();
    } else {
        // A flag and not a count: three downloads ending before Next() give one wake-up, so
        // whoever wakes should look at each of its downloads.
        pending_ = true;
    }
}

bool Download::retryable() const {
    switch (result_) {
        case DownloadResult::ConnectFailed:
        case DownloadResult::TimedOut:
        case DownloadResult::Stalled:
        case DownloadResult::TooSlow:
        case DownloadResult::NetworkError:
            return true;
        case DownloadResult::HttpStatus:
            // A 503 may pass, so it is worth another try; a 404 is not.
            return httpStatus_ >= 500;
        default:
            return false;
    }
}

const char* DownloadResultName(DownloadResult result) {
    switch (result) {
        case DownloadResult::Pending:
            return "pending";
        case DownloadResult::Success:
            return "success";
        case DownloadResult::HttpStatus:
            return "http status";
        case DownloadResult::ConnectFailed:
            return "connect failed";
        case DownloadResult::TimedOut:
            return "timed out";
        case DownloadResult::Stalled:
            return "stalled";
        case DownloadResult::TooSlow:
            return "too slow";
        case DownloadResult::TooLarge:
            return "too large";
        case DownloadResult::Cancelled:
            return "cancelled";
        case DownloadResult::LocalFileError:
            return "local file error";
        case DownloadResult::NetworkError:
            return "network error";
    }
    // Reached for a value outside the enumeration. The switch has no default, which lets a
    // compiler point out an enumerator without a name.
    return "?";
}

float Download::progress() const {
    // Done counts as complete even after a failure, so a progress bar does not stay part way.
    if (IsDone()) return 1.0f;
    uint64_t e = expected_.load();
    // Gives 0 while the size is unknown, which also avoids dividing by zero; 500 of 2000 bytes
    // give 0.25.
    return e ? static_cast<float>(received_.load()) / static_cast<float>(e) : 0.0f;
}

void Download::Release() {
    // The worker sees this at its next callback and aborts the transfer. The flag alone is enough,
    // as no other data is passed along with it.
    released_.store(true, std::memory_order_relaxed);
    // Bytes belong to the worker until the transfer completes.
    if (!IsDone()) return;
    bytes_.clear();
    bytes_.shrink_to_fit();
}

}  // namespace engine
