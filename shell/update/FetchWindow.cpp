#include "shell/update/FetchWindow.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/files/Files.h"
#include "engine/io/Md5.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Update};
}  // namespace

using engine::Log;
namespace io = engine::io;

double FetchWindow::DefaultBackoff(int failed) {
    return std::min(0.5 * (1 << std::min(failed - 1, 4)), 8.0);
}

FetchWindow::FetchWindow(std::vector<File> files, Options options) : options_(std::move(options)) {
    options_.parallel = std::max(options_.parallel, 1);
    options_.download.md5 = true;
    if (options_.parallel > 1 && !options_.download.signal)
        options_.download.signal = std::make_shared<engine::DownloadSignal>();
    if (!options_.get)
        options_.get = [](const std::string& url, const engine::Download::Options& o) {
            return engine::Download::Get(url, o);
        };
    files_.reserve(files.size());
    for (File& f : files) files_.push_back(Slot{std::move(f)});
}

bool FetchWindow::Startable(const Slot& s) const {
    return !s.started && !s.file.skip && !s.file.staged.empty();
}

void FetchWindow::Start(Slot& s) {
    engine::Download::Options o = options_.download;
    o.toFile = s.file.staged;
    // Sizes are listed in whole KiB, rounded whichever way the tool that wrote the list
    // rounds: one KiB more than listed is still the file; past that it is not (the MD5
    // decides the rest).
    o.maxBytes = (static_cast<uint64_t>(s.file.info.size) + 1) * 1024;
    if (s.file.resumed) {
        std::error_code ec;
        auto have = std::filesystem::file_size(s.file.staged, ec);
        o.resumeFrom = ec ? 0 : have;
        kLog.Info("resuming {} from byte {}", s.file.info.name, o.resumeFrom);
    }
    ++s.attempts;
    s.started = true;
    s.download = options_.get(s.file.url, o);
}

size_t FetchWindow::InFlight(size_t oldest) const {
    size_t n = 0;
    for (size_t j = oldest; j < next_; ++j)
        if (files_[j].download && !files_[j].download->isDone()) ++n;
    return n;
}

void FetchWindow::TopUp(size_t oldest) {
    size_t inFlight = InFlight(oldest);
    for (; next_ < files_.size() && inFlight < static_cast<size_t>(options_.parallel); ++next_) {
        if (!Startable(files_[next_])) continue;
        Start(files_[next_]);
        ++inFlight;
    }
    mostInFlight_ = std::max(mostInFlight_, inFlight);
}

engine::Task FetchWindow::Await(size_t i, std::string& error) {
    error.clear();
    Slot& s = files_[i];
    if (Startable(s)) Start(s);
    next_ = std::max(next_, i + 1);
    TopUp(i);
    // While the oldest is still coming, every finish of a later one frees a slot.
    if (options_.download.signal && s.download) {
        while (!s.download->isDone()) {
            co_await options_.download.signal->Next();
            TopUp(i);
        }
    }
    if (s.file.staged.empty()) {
        error = "file name leaves the folder: " + s.file.info.name;
        co_return;
    }
    if (s.file.skip) co_return;
    for (;;) {
        co_await s.download;
        const engine::Download& d = *s.download;
        if (d.ok() && io::Md5Equal(d.md5(), s.file.info.md5)) break;
        if (d.ok() && s.file.resumed) {
            // The kept prefix was not what the server has now: once more from 0.
            s.file.resumed = false;
            Start(s);
            continue;
        }
        if (!d.ok() && d.retryable() && s.attempts <= options_.retries) {
            double wait = options_.backoff(s.attempts);
            kLog.Warningf("download of %s failed (%s), attempt %d in %f s",
                          s.file.info.name.c_str(), d.error().c_str(), s.attempts + 1, wait);
            if (wait > 0) co_await engine::RealSeconds{wait};
            s.file.resumed = options_.resume && s.file.resumed;
            Start(s);
            continue;
        }
        bool tooLarge = d.result() == engine::DownloadResult::TooLarge;
        error = d.ok() ? "MD5 mismatch for " + s.file.info.name + ": expected " + s.file.info.md5 +
                             ", got " + d.md5()
                : tooLarge ? s.file.info.name + " is larger than its listed " +
                                 std::to_string(s.file.info.size) + " KiB (" + d.error() + ")"
                           : d.error();
        // Bytes that are not the listed file are not kept for a later attempt (one that stays
        // is caught by its MD5 there).
        std::string kept;
        if ((d.ok() || tooLarge || !options_.resume) && !io::RemoveFile(s.file.staged, &kept))
            kLog.Warning(kept);
        break;
    }
    s.download.reset();
}
