#include "shell/update/ContentStore.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/files/Files.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Update};
}  // namespace

using engine::Log;
namespace io = engine::io;
namespace fs = std::filesystem;

namespace {

constexpr const char* kList = "fileList.txt";
constexpr const char* kVersion = "version.txt";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Moves `from` over `to`, creating the target's folder when it is missing; a missing source
// is a move that already happened. Two system calls in the common case.
bool Move(const std::string& from, const std::string& to, std::string* error = nullptr) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != ENOENT) return io::Rename(from, to, error);
    if (!Exists(from)) return true;
    if (!io::CreateDirectories(io::ParentOf(to), error)) return false;
    return io::Rename(from, to, error);
}

// Files below `dir`, relative, markers (names starting with ".") at the top level left out;
// the list and version come last, the version very last.
std::vector<std::string> FilesBelow(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string rel = fs::relative(it->path(), dir, ec).string();
        if (rel.empty() || rel.front() == '.') continue;
        if (rel == kList || rel == kVersion) continue;
        out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    if (Exists(dir + "/" + kList)) out.push_back(kList);
    if (Exists(dir + "/" + kVersion)) out.push_back(kVersion);
    return out;
}

// The live counterpart of `name` or of one of its folders that is of the other kind: a folder
// where the file goes, or anything but a folder where a folder goes. A rename cannot get past
// either, so the first one met is returned.
std::optional<std::string> InTheWay(const std::string& root, const std::string& name) {
    std::error_code ec;
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        std::string part = root + "/" + name.substr(0, slash);
        auto st = fs::symlink_status(part, ec);
        if (!fs::exists(st)) return std::nullopt;  // created on the way
        if (!fs::is_directory(st)) return part;
    }
    std::string leaf = root + "/" + name;
    if (fs::is_directory(fs::symlink_status(leaf, ec))) return leaf;
    return std::nullopt;
}

// A free name in the backup's `.aside` folder, which nothing restores and which goes with the
// backup.
std::string AsideName(const std::string& prev) {
    for (int i = 0;; ++i) {
        std::string p = prev + "/.aside/" + std::to_string(i);
        if (!Exists(p)) return p;
    }
}

bool IsTemporaryName(const std::string& name) { return name.find(".tmp.") != std::string::npos; }

// Leftovers (temporary files, extraction folders, a finished backup): every launch clears them
// again, so one that cannot go now is only worth a line in the log.
bool Discard(const std::string& path) {
    std::string error;
    if (io::RemoveTree(path, &error)) return true;
    kLog.Warning("{}; the next launch tries again", error);
    return false;
}

}  // namespace

ContentStore::ContentStore(std::string persistentDir, std::string osDir)
    : persistent_(std::move(persistentDir)), live_(persistent_ + "/" + osDir) {}

std::optional<std::string> ContentStore::StagedPath(const std::string& name) const {
    if (name.find_first_of("\r\n") != std::string::npos) return std::nullopt;
    if (name == kStageRecord || name == kCommitMarker) return std::nullopt;
    return io::SafeJoin(staging(), name);
}

// ---- launch ----

ContentStore::Recovery ContentStore::Recover(bool keepStaging, int64_t now, int unfinishedLimit) {
    Recovery r;
    if (Exists(staging() + "/" + kCommitMarker)) {
        kLog.Info("finishing the interrupted update of {}", live_);
        if (!RollForward()) {
            // Everything is kept for the next launch to finish; this one must not start on it.
            r.unfinished = true;
            return r;
        }
        r.rolledForward = true;
    }
    std::string prev = previous();
    if (Exists(prev + "/" + kRollbackMarker)) {
        RollBack();
        r.rolledBack = true;
    } else if (Exists(prev + "/" + kTrialMarker) && Exists(prev + "/" + kBackupRecord)) {
        std::string record = io::ReadText(prev + "/" + kBackupRecord).value_or("");
        std::vector<std::string> lines = Lines(record);
        const std::string version = lines.empty() ? "" : lines.front();
        // An unreadable marker still stands for one start that began.
        Trial trial = ReadTrial().value_or(Trial{1, false, ""});
        const int limit = std::max(unfinishedLimit, 1);
        if (!trial.failed && trial.starts < limit) {
            // Killed, crashed or out of power while starting: not yet a verdict on the content.
            kLog.Warning(
                "the start of version {} did not finish last time ({} of {} unfinished starts "
                "before it is rolled back); starting it again",
                version, trial.starts, limit);
            r.unfinishedStarts = trial.starts;
        } else {
            r.heldVersion = version;
            if (trial.failed)
                kLog.Error(
                    "the scripts of version {} did not start last time ({}); starting the previous "
                    "content and holding {} back",
                    version, trial.reason, version);
            else
                kLog.Error(
                    "the start of version {} did not finish {} times in a row; starting the "
                    "previous content and holding {} back",
                    version, trial.starts, version);
            std::string error;
            if (!version.empty() &&
                !io::WriteFileAtomic(holdbackFile(), version + "\t" + std::to_string(now), &error))
                kLog.Error("cannot record the held-back version: {}", error);
            // What the update added is what it named without displacing anything; fixed here,
            // before the first file moves back, so an interrupted rollback drops the same names.
            std::string added;
            for (size_t i = 1; i < lines.size(); ++i)
                if (::access((prev + "/" + lines[i]).c_str(), F_OK) != 0) added += lines[i] + "\n";
            if (io::WriteFileAtomic(prev + "/" + kRollbackMarker, "rollback\n" + added, &error)) {
                RollBack();
                r.rolledBack = true;
            } else {
                kLog.Error("cannot start the rollback: {}", error);
            }
        }
    } else if (Exists(prev) && !Exists(prev + "/" + kBackupRecord)) {
        // A backup whose commit never got decided holds nothing anyone needs.
        Discard(prev);
    }
    if (!keepStaging) Discard(staging());
    RemoveTemporaries();
    return r;
}

void ContentStore::RemoveTemporaries() {
    Discard(unpack());
    Discard(unpack() + ".old");
    Discard(previous() + ".done");
    // A first-run archive copy outlives its extraction only when the launch was killed.
    if (Exists(persistent_ + "/init.txt")) Discard(live_ + ".zip");
    std::error_code ec;
    std::vector<fs::path> temps;
    for (auto it = fs::recursive_directory_iterator(live_, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (IsTemporaryName(it->path().filename().string())) temps.push_back(it->path());
    for (auto it = fs::directory_iterator(persistent_, ec); !ec && it != fs::end(it);
         it.increment(ec))
        if (IsTemporaryName(it->path().filename().string())) temps.push_back(it->path());
    size_t removed = 0;
    for (auto& p : temps) removed += Discard(p.string());
    if (removed > 0) kLog.Info("removed {} temporary files", removed);
}

// ---- staging and commit ----

std::optional<ContentStore::StageRecord> ContentStore::ReadStageRecord() const {
    auto text = io::ReadText(staging() + "/" + kStageRecord);
    if (!text) return std::nullopt;
    std::vector<std::string> lines = Lines(*text);
    if (lines.empty()) return std::nullopt;
    StageRecord r;
    r.version = lines[0];
    for (size_t i = 1; i < lines.size(); ++i) {
        size_t tab = lines[i].find('\t');
        if (tab == std::string::npos) continue;
        AssetInfo info;
        info.name = lines[i].substr(0, tab);
        info.md5 = lines[i].substr(tab + 1);
        r.files.Set(std::move(info));
    }
    return r;
}

bool ContentStore::BeginStaging(const std::string& version, const std::vector<AssetInfo>& files,
                                bool keep, std::string* error) {
    std::optional<StageRecord> old = keep ? ReadStageRecord() : std::nullopt;
    // Files of another version must not be published with this one.
    if ((!old || old->version != version) && !io::RemoveTree(staging(), error)) return false;
    std::string record = version + "\n";
    for (const AssetInfo& f : files) record += f.name + "\t" + f.md5 + "\n";
    return io::WriteFileAtomic(staging() + "/" + kStageRecord, record, error);
}

bool ContentStore::Commit(const std::vector<std::string>& names, const AssetInfoDict* oldList,
                          const std::string& listText, const std::string& versionText,
                          std::string* error) {
    const std::string stage = staging();
    const std::string prev = previous();
    // A list that turns a live file into a folder or a folder into a file cannot be put in
    // place: refused while nothing is decided, so the old content stays as it is.
    std::vector<std::string> order = names;
    order.push_back(kList);
    order.push_back(kVersion);
    for (const std::string& name : order) {
        if (auto part = InTheWay(live_, name)) {
            if (error)
                *error = "the update names " + name + " but " + *part + " is " +
                         (fs::is_directory(fs::symlink_status(*part)) ? "a folder" : "a file");
            return false;
        }
    }
    // Everything that can fail for want of space happens before the decision.
    if (!io::WriteFileAtomic(stage + "/" + kList, listText, error) ||
        !io::WriteFileAtomic(stage + "/" + kVersion, versionText, error))
        return false;
    // The backup of the last update goes; this one's is prepared with what it adds. A file of
    // the old backup left in it would be "restored" by a rollback of this update.
    if (!io::RemoveTree(prev, error)) return false;
    // Each name with what its live file is: "d" part of the old set, to be displaced into the
    // backup; "n" not named by the old list, simply replaced.
    std::string record = versionText + "\n";
    std::string marker;
    for (const std::string& name : order) {
        bool old = !oldList || oldList->ContainsKey(name) || name == kList || name == kVersion;
        marker += (old ? "d\t" : "n\t") + name + "\n";
        record += name + "\n";
    }
    // The record takes its final name only when the set it backs is in place.
    // Undecided, the prepared backup is nothing (Recover() drops it if it stays).
    if (!io::WriteFileAtomic(prev + "/" + kPreparedRecord, record, error)) {
        Discard(prev);
        return false;
    }
    if (!io::WriteFileAtomic(stage + "/" + kCommitMarker, marker, error)) {
        Discard(prev);
        return false;
    }
    if (!RollForward()) {
        if (error)
            *error = "the new content could not be put in place; the next launch finishes it";
        return false;
    }
    return true;
}

bool ContentStore::RollForward() {
    const std::string stage = staging();
    const std::string prev = previous();
    std::vector<std::string> lines = Lines(io::ReadText(stage + "/" + kCommitMarker).value_or(""));
    bool ok = true;
    for (const std::string& line : lines) {
        bool displace = line.rfind("n\t", 0) != 0;
        std::string name = line.size() > 2 && line[1] == '\t' ? line.substr(2) : line;
        std::string from = stage + "/" + name, to = live_ + "/" + name;
        std::string error;
        if (Exists(from) && !ClearWay(name, &error)) {
            kLog.Error("update commit: {}", error);
            ok = false;
            continue;
        }
        if (!displace) {
            // One rename; a staged file already gone was moved before an interruption.
            if (!Move(from, to, &error)) {
                kLog.Error("update commit: {}", error);
                ok = false;
            }
            continue;
        }
        // Moved before an interruption: its live name already holds the new file.
        if (::access(from.c_str(), F_OK) != 0) continue;
        // Displaced first, so an interruption between the two renames loses nothing.
        if (!Move(to, prev + "/" + name, &error) || !Move(from, to, &error)) {
            kLog.Error("update commit: {}", error);
            ok = false;
        }
    }
    // A rename that failed is tried again at the next launch, marker kept.
    if (!ok) return false;
    std::string error;
    if (Exists(prev + "/" + kPreparedRecord) &&
        !io::Rename(prev + "/" + kPreparedRecord, prev + "/" + kBackupRecord, &error))
        kLog.Error("update commit: {}", error);
    // Left with its marker, the next launch moves nothing again (every name is in place) and
    // removes it.
    Discard(stage);
    return true;
}

bool ContentStore::ClearWay(const std::string& name, std::string* error) {
    // Met only past the decision (left by an older commit, or put there from outside), so it
    // belongs to neither set as a file of that name: displaced into the backup at its own path
    // like a file of the old set (a rollback puts it back), or aside where that path is taken.
    const std::string prev = previous();
    while (auto part = InTheWay(live_, name)) {
        std::string rel = part->substr(live_.size() + 1);
        std::string to = prev + "/" + rel;
        if (Exists(to) || !Move(*part, to, nullptr)) {
            to = AsideName(prev);
            if (!Move(*part, to, error)) return false;
        }
        kLog.Warning("update commit: {} was in the way of {}; moved to {}", *part, name, to);
    }
    return true;
}

// ---- trial and rollback ----

std::optional<ContentStore::Trial> ContentStore::ReadTrial() const {
    auto text = io::ReadText(previous() + "/" + kTrialMarker);
    if (!text) return std::nullopt;
    Trial t;
    for (const std::string& line : Lines(*text)) {
        if (line.rfind("starts ", 0) == 0) {
            t.starts = std::atoi(line.c_str() + 7);
        } else if (line.rfind("failed", 0) == 0) {
            t.failed = true;
            t.reason = line.size() > 7 ? line.substr(7) : "";
        }
    }
    // A marker without a count (an older one holds "trial") stands for one start.
    t.starts = std::max(t.starts, 1);
    return t;
}

bool ContentStore::WriteTrial(const Trial& t, std::string* error) {
    std::string text = "starts " + std::to_string(t.starts) + "\n";
    if (t.failed) {
        std::string reason = t.reason;
        std::replace_if(
            reason.begin(), reason.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        text += "failed " + reason + "\n";
    }
    return io::WriteFileAtomic(previous() + "/" + kTrialMarker, text, error);
}

bool ContentStore::BeginTrial() {
    const std::string prev = previous();
    if (!Exists(prev + "/" + kBackupRecord)) return false;
    Trial t = ReadTrial().value_or(Trial{});
    if (!Exists(prev + "/" + kTrialMarker)) t.starts = 0;
    ++t.starts;
    std::string error;
    if (!WriteTrial(t, &error)) {
        kLog.Error("cannot mark the start of the updated content: {}", error);
        return Exists(prev + "/" + kTrialMarker);
    }
    return true;
}

bool ContentStore::FailTrial(const std::string& reason) {
    const std::string prev = previous();
    if (!Exists(prev + "/" + kBackupRecord) || !Exists(prev + "/" + kTrialMarker)) return false;
    Trial t = ReadTrial().value_or(Trial{1, false, ""});
    if (t.failed) return true;
    t.failed = true;
    t.reason = reason;
    std::string error;
    if (!WriteTrial(t, &error)) {
        kLog.Error("cannot mark the failed start of the updated content: {}", error);
        return false;
    }
    return true;
}

bool ContentStore::TrialFailed() const {
    if (!Exists(previous() + "/" + kBackupRecord)) return false;
    auto t = ReadTrial();
    return t && t->failed;
}

bool ContentStore::EndTrial() {
    const std::string prev = previous();
    if (!Exists(prev + "/" + kTrialMarker)) return true;
    if (auto t = ReadTrial(); t && t->failed) {
        kLog.Error(
            "the updated content failed to start earlier ({}); it is rolled back at the next "
            "launch",
            t->reason);
        return false;
    }
    // One rename takes the marker and the record out of reach together: a kill at any point
    // leaves either the whole trial or none, and never a part of the backup to roll back to.
    const std::string done = prev + ".done";
    // One that stays makes the rename below fail, which is handled there.
    Discard(done);
    std::string error;
    if (io::Rename(prev, done, &error)) {
        Discard(done);
        return true;
    }
    kLog.Error("cannot set aside the backup {}: {}", prev, error);
    // Either file gone disarms the rollback (it needs both).
    bool trialGone = io::RemoveFile(prev + "/" + kTrialMarker, &error);
    if (!trialGone) kLog.Error("cannot remove the trial marker: {}", error);
    bool recordGone = io::RemoveFile(prev + "/" + kBackupRecord, &error);
    if (!recordGone) kLog.Error("cannot remove the backup record: {}", error);
    if (!trialGone && !recordGone) {
        kLog.Error("the updated content started well but may be rolled back at the next launch");
        return false;
    }
    // Disarmed (a rollback needs both files); the rest goes now or with the next update.
    Discard(prev);
    return true;
}

std::optional<int> ContentStore::AcceptedVersion() const {
    auto text = io::ReadText(acceptedFile());
    if (!text) return std::nullopt;
    const char* b = text->c_str();
    char* e = nullptr;
    long v = std::strtol(b, &e, 10);
    if (e == b || v < 0 || v > INT32_MAX) {
        kLog.Error("ignoring the unreadable record of accepted versions {}", acceptedFile());
        return std::nullopt;
    }
    return static_cast<int>(v);
}

bool ContentStore::RecordAcceptedVersion(int version, std::string* error) {
    if (auto have = AcceptedVersion(); have && *have >= version) return true;
    return io::WriteFileAtomic(acceptedFile(), std::to_string(version), error);
}

void ContentStore::RollBack() {
    const std::string prev = previous();
    std::vector<std::string> added = Lines(io::ReadText(prev + "/" + kRollbackMarker).value_or(""));
    if (!added.empty()) added.erase(added.begin());  // the marker line
    std::vector<std::string> files = FilesBelow(prev);
    bool ok = true;
    auto restore = [&](const std::string& name) {
        std::string error;
        // What stands in the way of an old file came with the update (a file where the old set
        // had a folder, a folder made for the update's files): it goes with the backup.
        while (Exists(prev + "/" + name)) {
            auto part = InTheWay(live_, name);
            if (!part) break;
            std::string aside = AsideName(prev);
            if (!Move(*part, aside, &error)) break;
            kLog.Warning("rollback: {} was in the way of {}; moved to {}", *part, name, aside);
        }
        if (!Move(prev + "/" + name, live_ + "/" + name, &error)) {
            kLog.Error("rollback: {}", error);
            ok = false;
        }
    };
    auto drop = [&](const std::string& name) {
        if (std::find(added.begin(), added.end(), name) == added.end()) return;
        std::string error;
        // A list or version the old set did not have must not outlive the rollback.
        if (!io::RemoveFile(live_ + "/" + name, &error)) {
            kLog.Error("rollback: {}", error);
            ok = false;
        }
    };
    for (const std::string& name : files)
        if (name != kList && name != kVersion) restore(name);
    for (const std::string& name : added)
        if (name != kList && name != kVersion) drop(name);
    // The list before the version, the version last: until then the old version is not
    // claimed by anything.
    for (const char* name : {kList, kVersion}) {
        if (Exists(prev + "/" + name)) restore(name);
        else drop(name);
    }
    if (!ok) return;  // marker kept: the next launch goes on
    // The record first: whatever of the backup stays then names no update to roll back to,
    // and a rollback marker that stays only repeats this (nothing left to move).
    std::string error;
    if (!io::RemoveFile(prev + "/" + kBackupRecord, &error)) kLog.Warning("rollback: {}", error);
    Discard(prev);
    kLog.Info("previous content restored in {}", live_);
}

bool ContentStore::IsHeldBack(const std::string& version, int64_t now,
                              int64_t holdbackSeconds) const {
    auto text = io::ReadText(holdbackFile());
    if (!text) return false;
    size_t tab = text->find('\t');
    if (tab == std::string::npos || text->substr(0, tab) != version) return false;
    try {
        return now < std::stoll(text->substr(tab + 1)) + holdbackSeconds;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- first run ----

bool ContentStore::ClearForFirstRun(std::string* error) {
    // A backup with its trial that stayed would be rolled back over the extracted content,
    // and a staged commit rolled forward over it.
    if (!io::RemoveTree(staging(), error) || !io::RemoveTree(previous(), error)) return false;
    // Without the marker no archive copy is wanted any more; left, it would take the room
    // the next copy needs.
    Discard(live_ + ".zip");
    RemoveTemporaries();
    return true;
}

namespace {

// Moves the extracted tree `from` into the existing folder `to` file by file. Whatever stands
// in the way of a name (a file where a folder comes, a folder where a file comes) goes into
// `trash`. The list and the version of the top level come last.
bool MergeInto(const std::string& from, const std::string& to, const std::string& trash,
               std::string* error) {
    std::vector<std::string> folders, files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        // The iterator's paths begin with `from` + "/" (fs::relative would resolve every
        // component of both paths through the file system).
        std::string rel = it->path().string().substr(from.size() + 1);
        if (rel.empty()) continue;
        if (it->is_directory(ec)) folders.push_back(rel);
        else files.push_back(rel);
    }
    if (ec) {
        if (error) *error = "cannot list " + from + ": " + ec.message();
        return false;
    }
    std::sort(folders.begin(), folders.end());  // a folder before what it holds
    std::sort(files.begin(), files.end());
    for (const char* last : {kList, kVersion}) {
        auto at = std::find(files.begin(), files.end(), last);
        if (at == files.end()) continue;
        files.erase(at);
        files.push_back(last);
    }
    int obstacles = 0;
    auto clear = [&](const std::string& path) {
        return Move(path, trash + "/" + std::to_string(obstacles++), error);
    };
    for (const std::string& rel : folders) {
        std::string target = to + "/" + rel;
        auto st = fs::symlink_status(target, ec);
        if (fs::is_directory(st)) continue;
        if (fs::exists(st) && !clear(target)) return false;
        if (!io::CreateDirectories(target, error)) return false;
    }
    for (const std::string& rel : files) {
        std::string target = to + "/" + rel;
        // Unlinked first: a rename over an existing file makes ext4 write the new file's data
        // out at once (its replace-by-rename safeguard), thousands of times here. Nothing is
        // lost by it: until the marker is written, a kill means extracting again.
        if (::unlink(target.c_str()) != 0 && errno == EISDIR && !clear(target)) return false;
        if (!Move(from + "/" + rel, target, error)) return false;
    }
    return true;
}

}  // namespace

bool ContentStore::PublishUnpacked(std::string* error) {
    const std::string from = unpack();
    const std::string trash = unpack() + ".old";
    std::error_code ec;
    std::vector<std::string> tops;
    for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::end(it); it.increment(ec))
        tops.push_back(it->path().filename().string());
    if (ec) {
        if (error) *error = "cannot list " + from + ": " + ec.message();
        return false;
    }
    for (const std::string& name : tops) {
        std::string source = from + "/" + name, target = persistent_ + "/" + name;
        bool merge = fs::is_directory(fs::symlink_status(source, ec)) &&
                     fs::is_directory(fs::symlink_status(target, ec));
        if (merge) {
            // Files of the folder that the archive does not hold (cached downloads, files of
            // later updates) stay.
            if (!MergeInto(source, target, trash + "/" + name, error)) return false;
            continue;
        }
        if (!Move(target, trash + "/" + name, error) || !Move(source, target, error)) return false;
    }
    // Both are leftovers from here on (RemoveTemporaries()).
    Discard(trash);
    Discard(from);
    return true;
}
