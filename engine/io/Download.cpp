#include "engine/io/Download.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/io/Files.h"
#include "engine/io/FileUrl.h"
#include "engine/io/ZipReader.h"

namespace engine {

namespace {
std::mutex g_optionsMutex;
Download::Options g_defaults;

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::string LocalPathOf(const std::string& url) { return io::LocalPathOfFileUrl(url); }
}  // namespace

// One thread, one multi handle; the queue lock is never held while curl runs callbacks.
class DownloadWorker {
public:
    static DownloadWorker& Get() {
        static DownloadWorker worker;
        return worker;
    }

    void Submit(std::shared_ptr<Download> d, const Download::Options& o) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back({std::move(d), o});
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        }
        if (multi_) curl_multi_wakeup(multi_);
    }

    ~DownloadWorker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        if (multi_) curl_multi_wakeup(multi_);
        if (thread_.joinable()) thread_.join();
        if (multi_) curl_multi_cleanup(multi_);
    }

private:
    struct Request {
        std::shared_ptr<Download> download;
        Download::Options options;
    };
    struct Transfer {
        std::shared_ptr<Download> download;
        Download::Options options;
        CURL* easy = nullptr;
        char errbuf[CURL_ERROR_SIZE] = {0};
        std::chrono::steady_clock::time_point lastData;
        uint64_t lastBytes = 0;
        bool stalled = false;
    };

    DownloadWorker() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 16L);
    }

    static size_t OnData(char* ptr, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        Download& d = *t->download;
        if (d.released_.load(std::memory_order_relaxed)) return 0;  // cancels
        d.bytes_.insert(d.bytes_.end(), ptr, ptr + size * n);
        d.received_.store(d.bytes_.size(), std::memory_order_relaxed);
        return size * n;
    }

    static int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(user);
        if (t->download->released_.load(std::memory_order_relaxed)) return 1;
        if (dltotal > 0) t->download->expected_.store(static_cast<uint64_t>(dltotal));
        auto now = std::chrono::steady_clock::now();
        if (static_cast<uint64_t>(dlnow) != t->lastBytes) {
            t->lastBytes = static_cast<uint64_t>(dlnow);
            t->lastData = now;
            return 0;
        }
        double idle = std::chrono::duration<double>(now - t->lastData).count();
        if (t->options.stallTimeout > 0 && idle > t->options.stallTimeout) {
            t->stalled = true;
            return 1;
        }
        return 0;
    }

    void Start(Request& r) {
        auto t = std::make_unique<Transfer>();
        t->download = std::move(r.download);
        t->options = r.options;
        t->lastData = std::chrono::steady_clock::now();
        CURL* e = curl_easy_init();
        t->easy = e;
        curl_easy_setopt(e, CURLOPT_URL, t->download->url_.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(t->options.connectTimeout * 1000));
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &DownloadWorker::OnData);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &DownloadWorker::OnProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_multi_add_handle(multi_, e);
        transfers_.emplace(e, std::move(t));
    }

    void Finish(CURL* e, CURLcode code) {
        auto it = transfers_.find(e);
        if (it == transfers_.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        transfers_.erase(it);
        curl_multi_remove_handle(multi_, e);
        Download& d = *t->download;
        if (code != CURLE_OK) {
            if (t->stalled) {
                d.error_ = "no data received for " + std::to_string(t->options.stallTimeout) +
                           " s: " + d.url_;
            } else if (d.released_.load()) {
                d.error_ = "cancelled";
            } else {
                d.error_ = t->errbuf[0] ? t->errbuf : curl_easy_strerror(code);
            }
            if (d.error_.empty()) d.error_ = "download failed";
        }
        d.expected_.store(d.bytes_.size());
        curl_easy_cleanup(e);
        d.Complete();
    }

    void Run() {
        for (;;) {
            std::deque<Request> incoming;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) break;
                incoming.swap(pending_);
            }
            for (auto& r : incoming) Start(r);
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
                if (m->msg == CURLMSG_DONE) Finish(m->easy_handle, m->data.result);
            }
            curl_multi_poll(multi_, nullptr, 0, transfers_.empty() ? 1000 : 100, nullptr);
        }
        // Shutting down: whatever is still running fails rather than leaving a waiter.
        while (!transfers_.empty()) Finish(transfers_.begin()->first, CURLE_ABORTED_BY_CALLBACK);
    }

    CURLM* multi_ = nullptr;
    std::mutex mutex_;
    std::deque<Request> pending_;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
    std::thread thread_;
    bool stop_ = false;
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
    if (StartsWith(url, "http://") || StartsWith(url, "https://")) {
        DownloadWorker::Get().Submit(d, options);
        return d;
    }
    // Local reads are short and complete before the caller awaits them.
    if (StartsWith(url, "file://")) {
        io::ReadFile(LocalPathOf(url), d->bytes_, &d->error_);
    } else if (StartsWith(url, "jar:")) {
        ReadJar(url, d->error_, d->bytes_);
    } else {
        d->error_ = "unsupported URL: " + url;
    }
    if (!d->error_.empty()) d->bytes_.clear();
    d->received_ = d->bytes_.size();
    d->expected_ = d->bytes_.size();
    d->Complete();
    return d;
}

float Download::progress() const {
    if (IsDone()) return 1.0f;
    uint64_t e = expected_.load();
    return e ? static_cast<float>(received_.load()) / static_cast<float>(e) : 0.0f;
}

void Download::Release() {
    released_.store(true, std::memory_order_relaxed);
    // Bytes belong to the worker until the transfer completes.
    if (!IsDone()) return;
    bytes_.clear();
    bytes_.shrink_to_fit();
}

}  // namespace engine
