#include "shell/update/ZipHelper.h"

#include <unordered_set>
#include <vector>

#include "engine/io/Files.h"

void ZipHelper::UnzipFile(const engine::io::ZipReader::Entry& zip,
                          engine::io::ZipReader& zipInStream, const std::string& dirPath) {
    if (zip.name.empty()) return;
    auto target = engine::io::SafeJoin(dirPath, zip.name);
    if (!target) throw Error("entry name leaves the folder: " + zip.name);
    std::string error;
    if (IsDirectory(*target)) {
        if (!engine::io::CreateDirectories(target->substr(0, target->size() - 1), &error))
            throw Error(error);
        return;
    }
    // Archives from common tools often carry no folder entries.
    engine::io::AtomicFileWriter out;
    if (!out.Open(*target, &error)) throw Error(error);
    static thread_local std::vector<char> buf(kChunk);
    for (;;) {
        int64_t n = zipInStream.Read(buf.data(), buf.size());
        if (n < 0) throw Error(zipInStream.error() + ": " + zip.name);
        if (n == 0) break;
        if (!out.Write(buf.data(), static_cast<size_t>(n))) break;
    }
    if (!out.Commit(&error)) throw Error(error);
}

struct ZipExtractJob::Result {
    bool done = false;
    std::string error;
};

ZipExtractJob::ZipExtractJob(std::string path, std::string dirPath, int threads)
    : path_(std::move(path)), dirPath_(std::move(dirPath)), threads_(threads < 1 ? 1 : threads) {}

ZipExtractJob::~ZipExtractJob() {
    stop_ = true;
    for (auto& t : workers_) t.join();
}

bool ZipExtractJob::Start(std::string* error) {
    engine::io::ZipReader probe;
    if (!probe.Open(path_, error)) return false;
    int64_t n = probe.EntryCount();
    // Two entries of one name must be written in order: one worker then.
    std::unordered_set<std::string> names;
    engine::io::ZipReader::Entry e;
    int threads = threads_;
    while (probe.Next(e))
        if (!names.insert(e.name).second) threads = 1;
    probe.Close();
    results_.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) results_.push_back(std::make_unique<Result>());
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    return true;
}

void ZipExtractJob::Work() {
    engine::io::ZipReader reader;
    std::string openError;
    bool opened = reader.Open(path_, &openError);
    for (;;) {
        if (stop_) return;
        int64_t i = next_.fetch_add(1);
        if (i >= count()) return;
        std::string error;
        engine::io::ZipReader::Entry entry;
        if (!opened) {
            error = openError;
        } else if (!reader.Seek(i, entry)) {
            error = reader.error().empty() ? "cannot read entry " + std::to_string(i) : reader.error();
        } else {
            try {
                ZipHelper::UnzipFile(entry, reader, dirPath_);
            } catch (const std::exception& ex) {
                error = ex.what();
            }
        }
        {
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
    cv_.wait(lock, [&] { return r.done; });
    return r.error;
}
