#pragma once
// One asynchronous read of a URL (http, https, file:///, jar:file://PACKAGE!/path). A task
// awaits it with `co_await download;` and resumes as soon as it completes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/task/AsyncOp.h"

// http(s) transfers share one libcurl multi handle on a worker thread, so keep-alive
// connections to the content server are reused from one file to the next. HTTP errors
// (404, 500) are failures, as is a server that sends nothing for `stallTimeout` seconds.

namespace engine {

class Download : public AsyncOp {
public:
    struct Options {
        double connectTimeout = 10;  // seconds to establish a connection
        double stallTimeout = 20;    // seconds without a byte before the transfer fails
    };
    // Get(url) uses these; the shell sets them from its settings at start-up.
    static void SetDefaultOptions(const Options& options);
    static Options DefaultOptions();
    static std::shared_ptr<Download> Get(const std::string& url);
    static std::shared_ptr<Download> Get(const std::string& url, const Options& options);

    const std::string& url() const { return url_; }
    bool isDone() const { return IsDone(); }
    // Empty on success; read only after completion.
    const std::string& error() const { return error_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }
    float progress() const;
    uint64_t downloadedBytes() const { return received_.load(std::memory_order_relaxed); }
    // Drops the received bytes; a transfer still running is cancelled.
    void Release();
    bool released() const { return released_.load(std::memory_order_relaxed); }

    explicit Download(std::string url) : url_(std::move(url)) {}

protected:
    friend class DownloadWorker;
    std::string url_;
    std::string error_;
    std::vector<uint8_t> bytes_;
    std::atomic<uint64_t> received_{0};
    std::atomic<uint64_t> expected_{0};
    std::atomic<bool> released_{false};
};

}  // namespace engine
