#pragma once
// The download of an update's files into their staged paths: up to `parallel` transfers in
// flight, each file's outcome handed back in list order (so progress and failures read as if
// the files came one by one), transient failures tried again after a growing pause, and a
// staged prefix of an earlier attempt continued with a range request. It knows nothing of
// the progress panel or the content store: the controller decides what is fetched and what
// happens to each outcome.
//
// Main thread only; Await() runs inside a step-wise task.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/Download.h"
#include "engine/task/Task.h"
#include "shell/update/AssetInfo.h"

class FetchWindow {
public:
    struct File {
        AssetInfo info;
        std::string url;
        std::string staged;    // where the bytes go; empty for a name that was refused
        bool resumed = false;  // the staged bytes are a prefix of this same file: continue them
        bool skip = false;     // already there: nothing to fetch
    };
    using Getter = std::function<std::shared_ptr<engine::Download>(
        const std::string& url, const engine::Download::Options& options)>;
    struct Options {
        int parallel = 1;
        int retries = 0;      // further attempts after a failure worth another attempt
        bool resume = false;  // a failed transfer keeps its bytes for the next attempt
        engine::Download::Options download;
        // Seconds to wait before the attempt that follows `failed` failed ones.
        std::function<double(int failed)> backoff = DefaultBackoff;
        Getter get;  // Download::Get when empty
    };
    static double DefaultBackoff(int failed);

    FetchWindow(std::vector<File> files, Options options);

    // Waits for file `i` (the files in order, each once), keeping the window full meanwhile.
    // `error` is empty when the staged file is there with the listed MD5 (or was skipped).
    engine::Task Await(size_t i, std::string& error);

    size_t size() const { return files_.size(); }
    const File& file(size_t i) const { return files_[i].file; }
    int attempts(size_t i) const { return files_[i].attempts; }
    // The most transfers that were in flight at once.
    size_t mostInFlight() const { return mostInFlight_; }

private:
    struct Slot {
        File file;
        std::shared_ptr<engine::Download> download;
        int attempts = 0;
        bool started = false;
    };
    bool Startable(const Slot& s) const;
    void Start(Slot& s);
    // Starts files after `oldest` until `parallel` are in flight.
    void TopUp(size_t oldest);
    size_t InFlight(size_t oldest) const;

    std::vector<Slot> files_;
    Options options_;
    size_t next_ = 0;  // the first file not yet considered for a start
    size_t mostInFlight_ = 0;
};
