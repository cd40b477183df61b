/*
 * Writes ZIP archives and asset bundles, to a file or to memory, through libzip. Bundles become a
 * list of ZipItem entries; WriteZip and ZipToMemory check the names, gather data deflated ahead
 * and hand both to WriteArchive. There libzip pulls each entry's bytes from a source and pushes
 * the archive into ArchiveSink. Entry data is read inside zip_close, so the items, the data they
 * point to and the source objects must live until the archive handle is gone.
 */
#include "engine/asset/BundleWriter.h"

#include <zip.h>
#include <zlib.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>

#include "engine/files/Files.h"

namespace engine {

struct ZipDeflater::Stream {
    z_stream zs{};
};

ZipDeflater::ZipDeflater() : stream_(new Stream) {
    crc_ = static_cast<uint32_t>(crc32_z(0, nullptr, 0));
    // Negative window bits ask for raw deflate data without zlib's header and trailer, the form a
    // ZIP entry holds. The CRC that ZIP needs is therefore kept separately in crc_.
    ok_ = deflateInit2(&stream_->zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                       Z_DEFAULT_STRATEGY) == Z_OK;
}

ZipDeflater::~ZipDeflater() {
    if (ok_ || finished_) deflateEnd(&stream_->zs);
    delete stream_;
}

// Feeds data to deflate and appends whatever comes out to bytes_. Returns false and clears ok_ on
// failure, after which Add and Finish refuse to go on.
bool ZipDeflater::Run(const void* data, size_t size, int flush) {
    z_stream& zs = stream_->zs;
    const Bytef* in = static_cast<const Bytef*>(data);
    size_t left = size;
    Bytef out[32 << 10];
    for (;;) {
        // zlib counts in 32 bits: large pieces go in steps.
        uInt step = static_cast<uInt>(std::min<size_t>(left, size_t{1} << 30));
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = step;
        in += step;
        left -= step;
        // The caller's flush mode applies to the last piece only. An input of 2.5 GiB goes in as
        // 1, 1 and 0.5 GiB, the first two with Z_NO_FLUSH; finishing earlier would end the stream
        // too soon.
        int f = left > 0 ? Z_NO_FLUSH : flush;
        int rc;
        // A completely filled out buffer means deflate may hold more output, so it is called again
        // until room is left over. By then it has also taken all of this piece's input.
        do {
            zs.next_out = out;
            zs.avail_out = sizeof out;
            rc = deflate(&zs, f);
            if (rc == Z_STREAM_ERROR) return ok_ = false;
            bytes_.insert(bytes_.end(), out, out + (sizeof out - zs.avail_out));
        } while (zs.avail_out == 0);
        if (left == 0) {
            if (f == Z_FINISH && rc != Z_STREAM_END) return ok_ = false;
            return true;
        }
    }
}

bool ZipDeflater::Add(const void* data, size_t size) {
    if (!ok_ || finished_) return false;
    // crc32_z returns its starting value for a null pointer, which would throw away the CRC so
    // far, so empty input stops here.
    if (size == 0) return true;
    crc_ = static_cast<uint32_t>(crc32_z(crc_, static_cast<const Bytef*>(data), size));
    size_ += size;
    return Run(data, size, Z_NO_FLUSH);
}

bool ZipDeflater::Finish() {
    if (!ok_ || finished_) return false;
    if (!Run(nullptr, 0, Z_FINISH)) return false;
    finished_ = true;
    return true;
}

namespace {

// 2001-01-01 00:00:00 UTC: inside the DOS date range, the same on every machine.
constexpr time_t kFixedTime = 978307200;

}  // namespace

namespace {

bool SafeNames(const std::vector<ZipItem>& items, std::string& why) {
    for (auto& it : items) {
        std::string n = it.name;
        // Directory entries end in a slash, which is taken off before the check: "lua/" is tested
        // as "lua". Only one slash is removed.
        if (!n.empty() && n.back() == '/') n.pop_back();
        if (!IsSafeAssetName(n)) {
            why = "unsafe entry name \"" + it.name + "\"";
            return false;
        }
    }
    return true;
}

// An entry deflated ahead of libzip, on another thread or by the caller (ZipDeflater): libzip
// copies the result as it is, so a large text entry compresses while libzip writes the entries
// before it.
class PredeflatedSource {
public:
    // Entries at least this large are deflated ahead.
    static constexpr size_t kMinSize = size_t{64} << 10;
    static constexpr size_t kMaxSize = size_t{256} << 20;  // one zlib call, memory to match

    // Starts deflating at once on another thread, which reads data directly without a copy, so the
    // bytes must stay unchanged until the result is in.
    PredeflatedSource(const uint8_t* data, size_t size)
        : result_(std::async(std::launch::async, Deflate, data, size)) {
        zip_error_init(&error_);
    }
    explicit PredeflatedSource(const ZipDeflater& done) : done_(&done) { zip_error_init(&error_); }
    ~PredeflatedSource() {
        // The worker may still be reading the caller's bytes if the archive failed early, so
        // destruction waits for it.
        if (result_.valid()) result_.wait();
        zip_error_fini(&error_);
    }
    PredeflatedSource(const PredeflatedSource&) = delete;
    PredeflatedSource& operator=(const PredeflatedSource&) = delete;

    zip_source_t* Make(zip_t* z) { return zip_source_function(z, &Callback, this); }
    zip_source_t* Make(zip_error_t* error) {
        return zip_source_function_create(&Callback, this, error);
    }

private:
    static std::unique_ptr<ZipDeflater> Deflate(const uint8_t* data, size_t size) {
        auto d = std::make_unique<ZipDeflater>();
        if (d->Add(data, size)) d->Finish();
        return d;
    }
    const ZipDeflater& Result() {
        // get() waits for the worker and may be called only once; it leaves result_ invalid, so
        // later calls go straight to done_. With a borrowed deflater result_ was never valid.
        if (result_.valid()) {
            owned_ = result_.get();
            done_ = owned_.get();
        }
        return *done_;
    }
    // libzip drives the source through these commands: stat for sizes and method, open, repeated
    // reads, close. pos_ is reset on open, so the data can be read again from the start.
    static zip_int64_t Callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* self = static_cast<PredeflatedSource*>(ud);
        switch (cmd) {
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_READABLE |
                       ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_GET_FILE_ATTRIBUTES);
            case ZIP_SOURCE_OPEN:
                if (!self->Result().ok()) {
                    zip_error_set(&self->error_, ZIP_ER_ZLIB, 0);
                    return -1;
                }
                self->pos_ = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                const auto& b = self->Result().bytes();
                // A read takes at most what is left: with 100 bytes remaining and len 8192 it
                // copies 100, and the next read returns 0, which libzip takes as the end.
                size_t n = std::min<size_t>(static_cast<size_t>(len), b.size() - self->pos_);
                if (n > 0) std::memcpy(data, b.data() + self->pos_, n);
                self->pos_ += n;
                return static_cast<zip_int64_t>(n);
            }
            // Nothing to release: the object belongs to the Predeflated list or to a
            // DeferredSource, not to libzip.
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &self->error_);
                if (!st) return -1;
                const ZipDeflater& d = self->Result();
                if (!d.ok()) {
                    zip_error_set(&self->error_, ZIP_ER_ZLIB, 0);
                    return -1;
                }
                zip_stat_init(st);
                // Reporting deflate as the method, with both sizes and the CRC, is what lets
                // libzip copy the bytes unchanged. Without it they would be taken as plain data
                // and compressed a second time.
                st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                            ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
                st->size = d.size();
                st->comp_size = d.bytes().size();
                st->comp_method = ZIP_CM_DEFLATE;
                st->crc = d.crc();
                st->encryption_method = ZIP_EM_NONE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
                // What libzip's own deflating layer reports: version 2.0, "maximum compression".
                auto* a = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, len, &self->error_);
                if (!a) return -1;
                a->valid |= ZIP_FILE_ATTRIBUTES_VERSION_NEEDED |
                            ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
                a->version_needed = 20;
                a->general_purpose_bit_mask = 0x0006;  // the deflate option bits
                a->general_purpose_bit_flags = 1 << 1;
                return 0;
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error_, data, len);
            default:
                zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    std::future<std::unique_ptr<ZipDeflater>> result_;
    std::unique_ptr<ZipDeflater> owned_;
    const ZipDeflater* done_ = nullptr;
    size_t pos_ = 0;
    zip_error_t error_;
};

// An entry whose bytes are still being made when the archive starts: the first time libzip asks
// about it, it waits for them (ZipItem::await), then reads them through the source the entry
// would have had from the start, so the archive gets the same bytes.
class DeferredSource {
public:
    explicit DeferredSource(const ZipItem& item) : item_(item) { zip_error_init(&error_); }
    ~DeferredSource() {
        // inner_ may call back into ahead_, so it is freed first; ahead_ goes with the members,
        // after this body.
        if (inner_) zip_source_free(inner_);
        zip_error_fini(&error_);
    }
    DeferredSource(const DeferredSource&) = delete;
    DeferredSource& operator=(const DeferredSource&) = delete;

    zip_source_t* Make(zip_t* z) { return zip_source_function(z, &Callback, this); }

private:
    // Gets the bytes on the first call and builds inner_ from them. Both outcomes are remembered,
    // so await runs at most once and a failure is not retried.
    bool Ready() {
        if (inner_) return true;
        if (failed_) return false;
        ready_ = ZipItem{item_.name, {}, {}, item_.compress};
        if (!item_.await(ready_)) {
            failed_ = true;
            zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
            return false;
        }
        // Data already deflated is used only for an entry to be compressed, because its source
        // reports itself as deflate.
        if (ready_.deflated && ready_.compress) {
            ahead_ = std::make_unique<PredeflatedSource>(*ready_.deflated);
            inner_ = ahead_->Make(&error_);
        } else if (ready_.viewData || ready_.sourceFile.empty()) {
            const uint8_t* data = ready_.viewData ? ready_.viewData : ready_.data.data();
            size_t size = ready_.viewData ? ready_.viewSize : ready_.data.size();
            inner_ = zip_source_buffer_create(data, size, 0, &error_);
        } else {
            inner_ = zip_source_file_create(ready_.sourceFile.c_str(), 0, -1, &error_);
        }
        failed_ = !inner_;
        return inner_ != nullptr;
    }
    zip_int64_t Forwarded(zip_int64_t rc) {
        if (rc < 0) {
            // libzip asks this outer source for its error, so the inner one's codes are copied
            // over; otherwise the reason would be lost.
            zip_error_t* e = zip_source_error(inner_);
            if (e) zip_error_set(&error_, zip_error_code_zip(e), zip_error_code_system(e));
            else zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
        }
        return rc;
    }
    static zip_int64_t Callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* self = static_cast<DeferredSource*>(ud);
        switch (cmd) {
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_READABLE |
                       ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_GET_FILE_ATTRIBUTES);
            case ZIP_SOURCE_OPEN:
                if (!self->Ready()) return -1;
                return self->Forwarded(zip_source_open(self->inner_));
            case ZIP_SOURCE_READ:
                if (!self->inner_) return -1;
                return self->Forwarded(zip_source_read(self->inner_, data, len));
            case ZIP_SOURCE_CLOSE:
                if (!self->inner_) return 0;
                return self->Forwarded(zip_source_close(self->inner_));
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &self->error_);
                // The entry's size and method depend on the finished bytes, so stat also waits for
                // them when it comes before open.
                if (!st || !self->Ready()) return -1;
                if (self->Forwarded(zip_source_stat(self->inner_, st)) < 0) return -1;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
                auto* a = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, len, &self->error_);
                if (!a || !self->Ready()) return -1;
                return self->Forwarded(zip_source_get_file_attributes(self->inner_, a));
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&self->error_, data, len);
            default:
                zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    const ZipItem& item_;
    ZipItem ready_;
    std::unique_ptr<PredeflatedSource> ahead_;
    zip_source_t* inner_ = nullptr;
    bool failed_ = false;
    zip_error_t error_;
};

using Predeflated = std::vector<std::unique_ptr<PredeflatedSource>>;
using Deferred = std::vector<std::unique_ptr<DeferredSource>>;

// The sources of the entries compressed ahead by the caller; with `deflate`, also starts
// deflating the large in-memory entries to be compressed, one thread each, for the first few such
// entries (the rest libzip deflates as usual).
Predeflated StartDeflating(const std::vector<ZipItem>& items, bool deflate) {
    // Limits the threads started here. Entries the caller deflated need none and do not count: of
    // six 1 MiB entries in memory to be compressed, the first four get a thread and the last two
    // keep a null slot.
    constexpr int kMostAhead = 4;
    Predeflated out(items.size());
    int started = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const ZipItem& it = items[i];
        // The bytes do not exist yet; AddItems makes a DeferredSource for this one.
        if (it.await) continue;
        if (it.deflated && it.compress) {
            out[i] = std::make_unique<PredeflatedSource>(*it.deflated);
            continue;
        }
        if (!deflate || started >= kMostAhead) continue;
        const uint8_t* data = it.viewData ? it.viewData : it.data.data();
        size_t size = it.viewData ? it.viewSize : it.data.size();
        bool dir = !it.name.empty() && it.name.back() == '/';
        bool inMemory = it.viewData || it.sourceFile.empty();
        if (it.compress && !dir && inMemory && size >= PredeflatedSource::kMinSize &&
            size <= PredeflatedSource::kMaxSize) {
            out[i] = std::make_unique<PredeflatedSource>(data, size);
            ++started;
        }
    }
    return out;
}

// Adds every item to `z`; false with `why` on the first failure. `ahead` (if given) holds the
// entries deflated ahead, by index.
bool AddItems(zip_t* z, const std::vector<ZipItem>& items, std::string& why, Deferred& deferred,
              Predeflated* ahead = nullptr) {
    for (size_t i = 0; i < items.size(); ++i) {
        const ZipItem& it = items[i];
        zip_int64_t idx;
        bool dir = !it.name.empty() && it.name.back() == '/';
        if (dir) {
            idx = zip_dir_add(z, it.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // Stored in the caller's vector because zip_close calls it after this function has
            // returned.
            if (it.await) deferred[i] = std::make_unique<DeferredSource>(it);
            // The order is a priority: awaited bytes, then data deflated ahead, then a view, then
            // the item's own vector, then a file.
            zip_source_t* src = deferred[i]            ? deferred[i]->Make(z)
                                : ahead && (*ahead)[i] ? (*ahead)[i]->Make(z)
                                : it.viewData ? zip_source_buffer(z, it.viewData, it.viewSize, 0)
                                : it.sourceFile.empty()
                                    ? zip_source_buffer(z, it.data.data(), it.data.size(), 0)
                                    : zip_source_file(z, it.sourceFile.c_str(), 0, -1);
            if (!src) {
                why = it.name + ": " + zip_strerror(z);
                return false;
            }
            idx = zip_file_add(z, it.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (idx < 0) {
                // libzip takes over the source only when the add succeeds, so on failure it has to
                // be freed here.
                zip_source_free(src);
                why = it.name + ": " + zip_strerror(z);
                return false;
            }
            // For data deflated ahead this has to agree with the method its stat reports, or
            // libzip would convert the bytes.
            zip_set_file_compression(z, idx, it.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        if (idx < 0) {
            why = it.name + ": " + zip_strerror(z);
            return false;
        }
        zip_file_set_mtime(z, idx, kFixedTime, 0);
        // The Unix mode sits in the upper 16 bits: 0100644, a regular file with rw-r--r--, is
        // 0x81A4 and becomes 0x81A40000. It is cast to unsigned before the shift because that
        // result does not fit a signed 32-bit int.
        zip_file_set_external_attributes(z, idx, 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>((dir ? 040755 : 0100644)) << 16);
    }
    return true;
}

// Only the first four bytes are given; the language fills the other 18 with zeros.
const uint8_t kEmptyZip[22] = {0x50, 0x4b, 0x05, 0x06};

}  // namespace

namespace {

// The archive libzip writes, seen by libzip as a writable source: bytes go to one buffer that
// is flushed to a file descriptor in large pieces (or, without one, becomes the archive in
// memory). libzip writes each entry's header, its data, then seeks back to patch the header;
// through stdio that costs a seek, a read and a write per entry, here a copy in the buffer.
class ArchiveSink {
public:
    // `fd` < 0: the whole archive stays in `bytes`.
    ArchiveSink(int fd, std::vector<uint8_t>& bytes) : fd_(fd), buf_(bytes) {
        zip_error_init(&error_);
    }
    ~ArchiveSink() { zip_error_fini(&error_); }
    ArchiveSink(const ArchiveSink&) = delete;
    ArchiveSink& operator=(const ArchiveSink&) = delete;

    static zip_int64_t Callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<ArchiveSink*>(ud)->Command(data, len, cmd);
    }
    bool committed() const { return committed_; }

private:
    static constexpr size_t kFlushAt = size_t{4} << 20;

    zip_int64_t Fail(int zipError, int sysError) {
        zip_error_set(&error_, zipError, sysError);
        return -1;
    }
    // Writes the buffer out at its place in the file.
    bool Flush() {
        // In memory mode buf_ is itself the result, so nothing is written and it is not cleared.
        if (fd_ < 0) return true;
        size_t done = 0;
        while (done < buf_.size()) {
            // pwrite may write less than asked, so the loop goes on from done. Each call names its
            // offset, so the descriptor's own position plays no part.
            ssize_t n = ::pwrite(fd_, buf_.data() + done, buf_.size() - done,
                                 static_cast<off_t>(start_ + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        start_ += buf_.size();
        // end_ keeps the furthest point reached, because patching an early header later flushes at
        // a lower offset.
        end_ = std::max(end_, start_);
        buf_.clear();
        return true;
    }
    // The buffer always holds the bytes written last, contiguous from file offset start_.
    zip_int64_t Write(const void* data, zip_uint64_t len) {
        // A write that starts inside the buffer or right at its end is handled in memory; for a
        // file, anywhere else flushes the buffer and starts a new one at pos_. If 4 MiB were
        // flushed and a header at offset 30 is patched, start_ becomes 30; the next write at the
        // end flushes the patch and goes on there.
        if (!buf_.empty() && (pos_ < start_ || pos_ > start_ + buf_.size()) && !Flush())
            return Fail(ZIP_ER_WRITE, errno);
        if (buf_.empty()) start_ = pos_;
        size_t at = static_cast<size_t>(pos_ - start_);
        // Grows only when the write passes the end. With 100 bytes buffered from start_ 0, 12
        // bytes at pos_ 14 end at 26 and replace what was there.
        if (at + len > buf_.size()) buf_.resize(at + static_cast<size_t>(len));
        if (len > 0) std::memcpy(buf_.data() + at, data, static_cast<size_t>(len));
        pos_ += len;
        if (buf_.size() >= kFlushAt && !Flush()) return Fail(ZIP_ER_WRITE, errno);
        return static_cast<zip_int64_t>(len);
    }
    zip_int64_t Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_WRITABLE;
            case ZIP_SOURCE_STAT:
                // No archive yet: libzip starts a new one.
                return Fail(ZIP_ER_READ, ENOENT);
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, len);
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_READ:
            case ZIP_SOURCE_SEEK:
            case ZIP_SOURCE_TELL:
            case ZIP_SOURCE_FREE:
            case ZIP_SOURCE_REMOVE:
                return 0;
            case ZIP_SOURCE_BEGIN_WRITE:
                buf_.clear();
                start_ = pos_ = 0;
                return 0;
            case ZIP_SOURCE_WRITE:
                return Write(data, len);
            case ZIP_SOURCE_SEEK_WRITE: {
                auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &error_);
                if (!args) return -1;
                zip_int64_t base = args->whence == SEEK_SET   ? 0
                                   : args->whence == SEEK_CUR ? static_cast<zip_int64_t>(pos_)
                                                              : static_cast<zip_int64_t>(End());
                if (args->whence != SEEK_SET && args->whence != SEEK_CUR &&
                    args->whence != SEEK_END)
                    return Fail(ZIP_ER_INVAL, 0);
                // Seeking only moves pos_; a flush waits for a write that needs it. From 500,
                // SEEK_CUR with -470 gives 30, while a target below 0 is refused.
                if (base + args->offset < 0) return Fail(ZIP_ER_INVAL, 0);
                pos_ = static_cast<zip_uint64_t>(base + args->offset);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE:
                return static_cast<zip_int64_t>(pos_);
            case ZIP_SOURCE_COMMIT_WRITE:
                // Writes what is still buffered; only then does the archive count as complete.
                if (!Flush()) return Fail(ZIP_ER_WRITE, errno);
                committed_ = true;
                return 0;
            case ZIP_SOURCE_ROLLBACK_WRITE:
                committed_ = false;
                return 0;
            default:
                return Fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }
    // Where the file ends: what was flushed or what the buffer reaches, whichever is further.
    zip_uint64_t End() const { return std::max<zip_uint64_t>(end_, start_ + buf_.size()); }

    int fd_;
    std::vector<uint8_t>& buf_;
    // start_ is the file offset of the first byte in buf_, pos_ is where the next write goes, end_
    // is the furthest offset flushed.
    zip_uint64_t start_ = 0, pos_ = 0, end_ = 0;
    bool committed_ = false;
    zip_error_t error_;
};

// Writes `items` through `sink`; false with `why`.
bool WriteArchive(ArchiveSink& sink, const std::vector<ZipItem>& items, std::string& why,
                  Predeflated* ahead = nullptr) {
    // Outlives the archive handle, which frees the sources made from these.
    Deferred deferred(items.size());
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_function_create(&ArchiveSink::Callback, &sink, &ze);
    if (!src) {
        why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        return false;
    }
    // On success the archive handle owns src; on failure it is still ours, hence the free below.
    zip_t* z = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &ze);
    if (!z) {
        why = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        zip_source_free(src);
        return false;
    }
    zip_error_fini(&ze);
    // zip_close does the writing: it reads the sources, waits for deferred entries and fills the
    // sink. When it fails the handle remains open, so the message is read first and zip_discard
    // then frees it.
    if (!AddItems(z, items, why, deferred, ahead) || zip_close(z) != 0) {
        if (why.empty()) why = zip_strerror(z);
        zip_discard(z);
        return false;
    }
    // zip_close can report success without having written anything, so the sink's own flag
    // decides.
    if (!sink.committed()) {
        why = "the archive was not completed";
        return false;
    }
    return true;
}

}  // namespace

bool ZipToMemory(const std::vector<ZipItem>& items, std::vector<uint8_t>& out, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    std::string why;
    if (!SafeNames(items, why)) return fail(why);
    if (items.empty()) {
        // libzip writes nothing for an empty archive: the end record alone is one.
        out.assign(kEmptyZip, kEmptyZip + sizeof kEmptyZip);
        return true;
    }
    // The sink writes straight into out, so old content has to go first. An unsafe name returns
    // before this and leaves out as it was.
    out.clear();
    Predeflated ahead = StartDeflating(items, false);
    ArchiveSink sink(-1, out);
    if (!WriteArchive(sink, items, why, &ahead)) {
        out.clear();
        return fail(why);
    }
    return true;
}

bool WriteZip(const std::string& path, const std::vector<ZipItem>& items, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = path + ": " + what;
        return false;
    };
    std::string why;
    if (!SafeNames(items, why)) return fail(why);
    if (items.empty()) {
        std::string e;
        if (!io::WriteFileAtomic(path, kEmptyZip, sizeof kEmptyZip, &e))
            return fail("cannot write (" + e + ")");
        return true;
    }
    // Written under a name of ours; it replaces `path` only when complete.
    io::AtomicFileWriter out;
    std::string e;
    if (!out.Reserve(path, &e)) return fail(e);
    const std::string& tmp = out.tempPath();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail("cannot create (" + std::string(std::strerror(errno)) + ")");
    std::vector<uint8_t> buffer;
    bool ok;
    {
        // Declared outside WriteArchive so that the sources outlive the archive handle. The end of
        // the block destroys them, waiting for any thread still running, before the file is
        // closed.
        Predeflated ahead = StartDeflating(items, true);
        ArchiveSink sink(fd, buffer);
        ok = WriteArchive(sink, items, why, &ahead);
    }
    // A write error may surface only at close, so it counts as a failure, but an earlier reason in
    // why is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = std::string("cannot write (") + std::strerror(errno) + ")";
    }
    if (!ok) {
        out.Abort();
        return fail(why);
    }
    if (!out.Commit(&e)) return fail("cannot replace the file (" + e + ")");
    return true;
}

// Lists the assets in the order given. No "file" member is written, so each asset's name must also
// be its ZIP entry name, as BundleItems makes it.
std::string BundleIndexJson(const std::vector<BundleAsset>& assets) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("assets");
    w.StartArray();
    for (auto& a : assets) {
        w.StartObject();
        w.Key("name");
        w.String(a.name.c_str(), static_cast<rapidjson::SizeType>(a.name.size()));
        w.Key("type");
        w.String(AssetKindName(a.kind));
        if (a.kind == AssetKind::Font && a.fontSize > 0) {
            w.Key("size");
            w.Int(a.fontSize);
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(sb.GetString(), sb.GetSize());
}

namespace {
std::vector<ZipItem> BundleItems(const std::vector<BundleAsset>& assets) {
    std::vector<ZipItem> items;
    items.reserve(assets.size() + 1);
    std::string index = BundleIndexJson(assets);
    // A one-asset index is a few dozen bytes: deflating it costs a compressor set-up per bundle
    // and saves nothing.
    bool deflateIndex = index.size() > 512;
    items.push_back(
        {"__bundle.json", std::vector<uint8_t>(index.begin(), index.end()), {}, deflateIndex});
    for (auto& a : assets) {
        bool packed = a.kind == AssetKind::Texture || a.kind == AssetKind::Audio;
        // WAV is raw PCM and shrinks well; only OGG is already compressed.
        if (a.kind == AssetKind::Audio) {
            // The content decides when at least four bytes are in memory; otherwise the file name
            // does, and that test is case-sensitive: "a.OGG" counts as not packed and is deflated.
            bool ogg = a.data.size() >= 4
                           ? std::string(a.data.begin(), a.data.begin() + 4) == "OggS"
                           : a.sourceFile.size() > 4 &&
                                 a.sourceFile.compare(a.sourceFile.size() - 4, 4, ".ogg") == 0;
            packed = ogg;
        }
        ZipItem item{a.name, {}, a.sourceFile, !packed};
        // A view avoids copying the asset, so assets must stay alive and unchanged until the
        // archive is written. An empty vector may give a null view; AddItems then uses the item's
        // own empty data.
        if (a.sourceFile.empty()) item.viewData = a.data.data(), item.viewSize = a.data.size();
        items.push_back(std::move(item));
    }
    return items;
}
}  // namespace

bool WriteBundle(const std::string& path, const std::vector<BundleAsset>& assets,
                 std::string* error) {
    // The item list is a temporary that lives until WriteZip returns, which covers every use of
    // it.
    return WriteZip(path, BundleItems(assets), error);
}

bool BundleToMemory(const std::vector<BundleAsset>& assets, std::vector<uint8_t>& out,
                    std::string* error) {
    return ZipToMemory(BundleItems(assets), out, error);
}

}  // namespace engine
