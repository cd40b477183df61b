#include "engine/io/Download.h"

#include <fstream>
#include <iterator>

namespace engine {

namespace {
void ReadLocal(Download& d, const std::string& path, std::string& error,
               std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Cannot open file: " + path;
        return;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

std::shared_ptr<Download> Download::Get(const std::string& url) { return Get(url, Options{}); }

std::shared_ptr<Download> Download::Get(const std::string& url, const Options&) {
    auto d = std::make_shared<Download>(url);
    const std::string prefix = "file://";
    if (url.rfind(prefix, 0) == 0) {
        std::string path = url.substr(prefix.size());
        ReadLocal(*d, path, d->error_, d->bytes_);
    } else {
        d->error_ = "unsupported URL: " + url;
    }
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
    bytes_.clear();
    bytes_.shrink_to_fit();
}

}  // namespace engine
