#pragma once
// One asynchronous read of a URL (http, https, file:///, jar:file://PACKAGE!/path). A task
// awaits it with `co_await download;` and resumes as soon as it completes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/task/AsyncOp.h"

// http(s) transfers share one libcurl multi handle on a worker thread, so keep-alive
// connections to the content server are reused from one file to the next. HTTP errors
// (404, 500) are failures, as are a server that sends nothing for `stallTimeout` seconds,
// one slower than `lowSpeedLimit` bytes a second over `lowSpeedTime` seconds, a request not
// done within `deadline` seconds and a body past `maxBytes`.
// The worker holds only a weak reference: dropping the last handle cancels a transfer and
// frees its bytes, so no path has to remember a release call.

namespace engine {

// How a download ended; error() carries the text that goes with it.
enum class DownloadResult {
    Pending,  // not finished yet
    Success,
    HttpStatus,      // the server answered with an error status (httpStatus())
    ConnectFailed,   // no connection (refused, unreachable, name not resolved)
    TimedOut,        // connecting took longer than connectTimeout, or the whole request
                     // longer than deadline
    Stalled,         // no byte for stallTimeout seconds
    TooSlow,         // fewer than lowSpeedLimit bytes a second over lowSpeedTime seconds
    TooLarge,        // the body passes maxBytes (or its declared length does)
    Cancelled,       // Release() or the last handle dropped
    LocalFileError,  // a file:// or package read failed, or the URL names nothing readable
    NetworkError,    // the transfer broke off (reset, TLS failure, bad response)
};
const char* DownloadResultName(DownloadResult result);

// Wakes a task whenever any download that names it finishes, so a window of parallel
// downloads is topped up at once rather than when its oldest member is done.
class DownloadSignal {
public:
    // Completes at the next finish, or at once when one happened since the last call.
    std::shared_ptr<AsyncOp> Next();
    void Fire();

private:
    std::mutex mutex_;
    std::shared_ptr<AsyncOp> waiter_;
    bool pending_ = false;
};

// Downloads that name one group run at most `limit` at a time; the others wait in the worker,
// which starts the next one the moment one ends, without a round trip through the caller.
class DownloadGroup {
public:
    explicit DownloadGroup(int limit) : limit_(limit < 1 ? 1 : limit) {}
    int limit() const { return limit_; }

private:
    const int limit_;
};

class Download : public AsyncOp {
public:
    struct Options {
        double connectTimeout = 10;  // seconds to establish a connection
        double stallTimeout = 20;    // seconds without a byte before the transfer fails
        // A trickle that never stalls still fails: the body's average rate over each window
        // of lowSpeedTime seconds must reach lowSpeedLimit bytes a second (0: no check).
        double lowSpeedLimit = 1024;
        double lowSpeedTime = 30;
        double deadline = 1800;  // seconds for the whole request (0: none)
        // Largest body accepted, in memory or in toFile (the kept prefix of a resumed file
        // included); 0: no limit. A longer body fails the transfer as soon as it passes.
        uint64_t maxBytes = 0;
        // CA bundle file for https (empty: the system's store).
        std::string caBundle;
        // Put the body into this file (created, or appended to from `resumeFrom`) instead of
        // memory; bytes() stays empty. Written off the caller's thread: a small fresh body
        // in one go once it is complete, a larger one as it arrives; either way the file is
        // there, closed, when the download completes.
        std::string toFile;
        // With toFile: ask for the bytes from this offset on (a range request). A server
        // that answers with the whole file restarts the file from 0.
        uint64_t resumeFrom = 0;
        // Hash the whole body (the kept prefix of a resumed file included) while it
        // arrives; md5() has the digest after completion.
        bool md5 = false;
        std::shared_ptr<DownloadSignal> signal;
        std::shared_ptr<DownloadGroup> group;
    };
    // Get(url) uses these; the shell sets them from its settings at start-up.
    static void SetDefaultOptions(const Options& options);
    static Options DefaultOptions();
    [[nodiscard]] static std::shared_ptr<Download> Get(const std::string& url);
    [[nodiscard]] static std::shared_ptr<Download> Get(const std::string& url,
                                                       const Options& options);

    const std::string& url() const { return url_; }
    bool isDone() const { return IsDone(); }
    // Empty on success; read only after completion.
    const std::string& error() const { return error_; }
    DownloadResult result() const { return result_; }
    bool ok() const { return result_ == DownloadResult::Success; }
    // The HTTP status of the answer (0 for local reads and failed connections).
    long httpStatus() const { return httpStatus_; }
    // Failures worth another attempt: connection, time-out, stall, a trickle, a broken
    // transfer and the server's 5xx answers. A 4xx answer, a body past its limit or a local
    // error is final.
    bool retryable() const;
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }
    // With Options::md5: the digest of the body, lower-case hex.
    const std::string& md5() const { return md5_; }
    // Body bytes this transfer received (a resumed prefix not counted).
    uint64_t fetchedBytes() const { return fetched_; }
    float progress() const;
    uint64_t downloadedBytes() const { return received_.load(std::memory_order_relaxed); }
    // Drops the received bytes; a transfer still running is cancelled. Scripts call it
    // (WWW.Dispose); C++ callers let the handle go instead.
    void Release();
    bool released() const { return released_.load(std::memory_order_relaxed); }
    // The span of this download in the frame profiler's trace (0: none).
    uint64_t traceId() const { return traceId_; }

    explicit Download(std::string url) : url_(std::move(url)) {}

protected:
    friend class DownloadWorker;
    std::string url_;
    std::string error_;
    std::string md5_;
    uint64_t fetched_ = 0;
    DownloadResult result_ = DownloadResult::Pending;
    long httpStatus_ = 0;
    std::vector<uint8_t> bytes_;
    std::atomic<uint64_t> received_{0};
    std::atomic<uint64_t> expected_{0};
    std::atomic<bool> released_{false};
    uint64_t traceId_ = 0;
};

}  // namespace engine
