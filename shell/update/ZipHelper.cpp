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
    // Opening an archive and reading its directory convert entry times through the C
    // library's time-zone state: all of that happens here, on one thread. The workers only
    // inflate and write.
    engine::io::ZipReader probe;
    if (!probe.Open(path_, error)) return false;
    std::unordered_set<std::string> names;
    engine::io::ZipReader::Entry e;
    int threads = threads_;
    while (probe.Next(e)) {
        // Two entries of one name must be written in order: one worker then.
        if (!names.insert(e.name).second) threads = 1;
        entries_.push_back(e);
    }
    if (!probe.error().empty()) {
        if (error) *error = probe.error();
        return false;
    }
    probe.Close();
    for (int i = 0; i < threads; ++i) {
        auto r = std::make_unique<engine::io::ZipReader>();
        if (!r->Open(path_, error)) return false;
        readers_.push_back(std::move(r));
    }
    results_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) results_.push_back(std::make_unique<Result>());
    for (auto& r : readers_) workers_.emplace_back([this, reader = r.get()] { Work(*reader); });
    return true;
}

void ZipExtractJob::Work(engine::io::ZipReader& reader) {
    for (;;) {
        if (stop_) return;
        int64_t i = next_.fetch_add(1);
        if (i >= count()) return;
        const engine::io::ZipReader::Entry& entry = entries_[static_cast<size_t>(i)];
        std::string error;
        if (!entry.isDirectory() && !entry.name.empty() && !reader.OpenData(i, entry)) {
            error = reader.error();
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
