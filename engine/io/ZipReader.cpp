/*
 * Reads zip archives through libzip, from a path or from memory, either as a stream of entries or
 * as one whole entry by name. An archive is opened first; Next or Seek then selects an entry and
 * Read delivers its bytes piece by piece, while List and ReadEntry work without moving that
 * position. A process-wide size limit is checked against the declared size and, when streaming,
 * against the bytes really inflated. Failures leave their text in `error_`, and opening another
 * archive closes the previous one.
 */
#include "engine/io/ZipReader.h"

#include <zip.h>

#include <algorithm>
#include <atomic>

#include "engine/core/Log.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Io};
}  // namespace

namespace engine::io {

namespace {
// Shared by all readers on all threads. Relaxed access is enough because the number guards no
// other data.
std::atomic<uint64_t> gMaxEntryBytes{kDefaultMaxEntryBytes};
}

void SetMaxEntryBytes(uint64_t bytes) { gMaxEntryBytes.store(bytes, std::memory_order_relaxed); }
uint64_t MaxEntryBytes() { return gMaxEntryBytes.load(std::memory_order_relaxed); }

// `bytes` is the entry's declared size when `declared` is true, otherwise the limit that was
// passed. With a limit of 100, an entry declaring 250 reads "declares 250 bytes, over the limit of
// 100 bytes per archive entry".
std::string EntryLimitMessage(const std::string& archive, const std::string& entry, uint64_t bytes,
                              bool declared) {
    return archive + ": " + entry + ": " + (declared ? "declares " : "inflates to more than ") +
           std::to_string(bytes) + " bytes, over the limit of " + std::to_string(MaxEntryBytes()) +
           " bytes per archive entry";
}

ZipReader::~ZipReader() { Close(); }

// Whatever was open is closed first, so a failed open leaves the reader without an archive.
bool ZipReader::Open(const std::string& path, std::string* error) {
    Close();
    int err = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!archive_) {
        // There is no archive handle to ask for a message, so the text is made from the bare error
        // code.
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        error_ = "cannot open archive " + path + ": " + zip_error_strerror(&ze);
        zip_error_fini(&ze);
        if (error) *error = error_;
        return false;
    }
    archiveName_ = path;
    // One before the first entry, so that the first Next lands on 0.
    index_ = -1;
    return true;
}

// The reader keeps the bytes in `memory_`, since libzip reads them in place. Close must come
// before the move because it clears `memory_`.
bool ZipReader::OpenBytes(std::vector<uint8_t> bytes, std::string* error) {
    Close();
    memory_ = std::move(bytes);
    return OpenSource(memory_.data(), memory_.size(), error);
}

// Nothing is copied: the caller keeps `data` alive and unchanged until the reader is closed.
bool ZipReader::OpenView(const void* data, size_t size, std::string* error) {
    Close();
    return OpenSource(data, size, error);
}

// Callers have run Close already, so `archive_` is null here and stays null if either libzip step
// fails.
bool ZipReader::OpenSource(const void* data, size_t size, std::string* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 tells libzip not to free the buffer, which belongs to `memory_` or to the caller.
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &ze);
    if (src) archive_ = zip_open_from_source(src, ZIP_RDONLY, &ze);
    if (!archive_) {
        error_ = std::string("cannot open archive: ") + zip_error_strerror(&ze);
        // An archive takes over the source only when it opens; after a failure the source is still
        // ours to free.
        if (src) zip_source_free(src);
        zip_error_fini(&ze);
        if (error) *error = error_;
        return false;
    }
    zip_error_fini(&ze);
    archiveName_ = "archive in memory";
    index_ = -1;
    return true;
}

int64_t ZipReader::EntryCount() const { return archive_ ? zip_get_num_entries(archive_, 0) : -1; }

void ZipReader::CloseEntry() {
    if (file_) {
        zip_fclose(file_);
        file_ = nullptr;
    }
    inflated_ = 0;
    overLimit_ = false;
}

bool ZipReader::Next(Entry& entry) { return Seek(index_ + 1, entry); }

// False means the end of the archive as well as an error. `index_` moves even then, so another
// Next after the end still returns false. A directory is reported without opening any data, and
// Read then returns 0.
bool ZipReader::Seek(int64_t index, Entry& entry) {
    if (!archive_) return false;
    CloseEntry();
    index_ = index;
    if (index_ < 0 || index_ >= EntryCount()) return false;
    zip_stat_t st;
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index_), 0, &st) != 0) {
        error_ = std::string("cannot read entry: ") + zip_strerror(archive_);
        return false;
    }
    entry.name = st.name ? st.name : "";
    // An unknown size is listed as 0 and so passes the declared-size check; the count kept in Read
    // still bounds it.
    entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    // An entry too large is still listed; reading it fails.
    if (!entry.isDirectory()) return OpenData(index_, entry);
    return true;
}

// Leaves `index_` and the open entry alone. When an entry cannot be read, `out` keeps those listed
// before it.
bool ZipReader::List(std::vector<Entry>& out) {
    out.clear();
    if (!archive_) return false;
    int64_t n = EntryCount();
    // EntryCount can be -1, which would become a huge size if cast directly.
    out.reserve(static_cast<size_t>(std::max<int64_t>(n, 0)));
    for (int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            error_ = std::string("cannot read entry: ") + zip_strerror(archive_);
            return false;
        }
        out.push_back({st.name ? st.name : "", (st.valid & ZIP_STAT_SIZE) ? st.size : 0});
    }
    return true;
}

// Opens an entry whose name and size are already known, without asking libzip for them again. Next
// continues from `index` + 1.
bool ZipReader::OpenData(int64_t index, const Entry& known) {
    if (!archive_) return false;
    CloseEntry();
    index_ = index;
    entryName_ = known.name;
    if (known.size > MaxEntryBytes()) {
        // Reported as opened on purpose, so that walking the archive goes on; the refusal comes
        // from Read.
        overLimit_ = true;
        declared_ = known.size;
        return true;
    }
    file_ = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
    if (!file_) {
        error_ = "cannot open entry " + known.name + ": " + zip_strerror(archive_);
        return false;
    }
    return true;
}

// Returns the bytes read, 0 at the end or when no entry data is open, and a negative number on
// failure.
int64_t ZipReader::Read(void* buf, size_t size) {
    if (overLimit_) {
        error_ = EntryLimitMessage(archiveName_, entryName_, declared_, true);
        kLog.Error(error_);
        return -1;
    }
    if (!file_) return 0;
    zip_int64_t n = zip_fread(file_, buf, size);
    if (n < 0) {
        error_ = std::string("cannot read entry: ") + zip_file_strerror(file_);
        return n;
    }
    // Counts what really came out, whatever the header declared. With a limit of 100 and pieces of
    // 60, the second piece brings 120 and fails. The entry is then closed, so a further Read would
    // return 0 like a normal end: callers must stop at the -1.
    inflated_ += static_cast<uint64_t>(n);
    if (inflated_ > MaxEntryBytes()) {
        error_ = EntryLimitMessage(archiveName_, entryName_, MaxEntryBytes(), false);
        kLog.Error(error_);
        CloseEntry();
        return -1;
    }
    return n;
}

// Uses its own file handle, so an entry being streamed is not disturbed. `out` is emptied when
// reading the data fails, but left as it was when the entry is not found, too large or cannot be
// opened.
bool ZipReader::ReadEntry(const std::string& name, std::vector<uint8_t>& out) {
    if (!archive_) return false;
    zip_stat_t st;
    if (zip_stat(archive_, name.c_str(), 0, &st) != 0) {
        error_ = "no entry " + name;
        return false;
    }
    // Checked before `out` is resized, so the declared size cannot ask for more memory than the
    // limit.
    if (st.size > MaxEntryBytes()) {
        error_ = EntryLimitMessage(archiveName_, name, st.size, true);
        kLog.Error(error_);
        return false;
    }
    zip_file_t* f = zip_fopen_index(archive_, st.index, 0);
    if (!f) {
        error_ = "cannot open entry " + name + ": " + zip_strerror(archive_);
        return false;
    }
    out.resize(st.size);
    zip_int64_t n = st.size ? zip_fread(f, out.data(), st.size) : 0;
    uint8_t extra;
    // Reading past the declared end makes libzip check the entry's CRC, and shows data the
    // header did not declare.
    zip_int64_t more = n == static_cast<zip_int64_t>(st.size) ? zip_fread(f, &extra, 1) : 0;
    bool ok = n == static_cast<zip_int64_t>(st.size) && more == 0;
    // The message must be fetched before zip_fclose frees the handle it comes from.
    if (!ok) error_ = "cannot read entry " + name + ": " + zip_file_strerror(f);
    // zip_fclose stands first so that it runs even when `ok` is already false.
    ok = zip_fclose(f) == 0 && ok;
    if (!ok) out.clear();
    return ok;
}

// The order matters: the entry goes before its archive, and the archive before `memory_`, which it
// may still be reading from. May be called repeatedly.
void ZipReader::Close() {
    CloseEntry();
    if (archive_) {
        zip_discard(archive_);
        archive_ = nullptr;
    }
    memory_.clear();
    index_ = -1;
}

// -1 when the archive cannot be opened; the reader's destructor closes it.
int64_t ZipEntryCount(const std::string& path) {
    ZipReader r;
    if (!r.Open(path)) return -1;
    return r.EntryCount();
}

}  // namespace engine::io
