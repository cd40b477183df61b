/*
 * Collects inotify events for a set of folder trees and reports the changed paths in one call once
 * a frame brings nothing new. Watch opens the descriptor and AddTree registers each folder,
 * recording which path belongs to which watch number. Update drains the descriptor, gathers paths
 * in two sets and empties both when the burst ends.
 */
#include "shell/script/ScriptWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/core/Log.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Lua};
}  // namespace

namespace fs = std::filesystem;

namespace {
// Writes count when the file is closed, not while they are under way. Creation is needed to notice
// new folders.
constexpr uint32_t kFileEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}
}  // namespace

bool ScriptWatcher::IsEditorTempFile(std::string_view name) {
    if (name.empty() || name[0] == '.' || name.back() == '~') return true;
    if (name.size() > 1 && name.front() == '#' && name.back() == '#') return true;
    for (std::string_view end : {".swp", ".swo", ".swx", ".tmp", ".bak"})
        if (EndsWith(name, end)) return true;
    // Vim checks that it may write a folder with a file "4913" (then 5036, 5159... while the
    // name is taken).
    if (name.size() <= 9 && name.find_first_not_of("0123456789") == std::string_view::npos) {
        // The limit of nine digits keeps the number within a long. 5036 matches, since 5036 - 4913
        // = 123; 5000 leaves 87 and does not.
        long n = std::stol(std::string(name));
        if (n >= 4913 && (n - 4913) % 123 == 0) return true;
    }
    return false;
}

ScriptWatcher::~ScriptWatcher() { OnDestroy(); }

// Closing the descriptor drops its watches too. The -1 makes the destructor's second call do
// nothing.
void ScriptWatcher::OnDestroy() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    dirs_.clear();
}

// inotify does not descend into subfolders, so each one gets its own watch; dot folders are left
// out.
void ScriptWatcher::AddTree(const std::string& dir) {
    int wd = inotify_add_watch(fd_, dir.c_str(), kFileEvents);
    if (wd < 0) {
        kLog.Warning("watch: cannot watch {}: {}", dir, std::strerror(errno));
        return;
    }
    dirs_[wd] = dir;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && it->path().filename().string()[0] != '.')
            AddTree(it->path().string());
}

void ScriptWatcher::Watch(const std::vector<std::string>& folders) {
    if (fd_ < 0) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        kLog.Warning("watch: inotify unavailable: {}", std::strerror(errno));
        return;
    }
    std::string list;
    for (const auto& f : folders) {
        std::error_code ec;
        if (!fs::is_directory(f, ec)) continue;
        AddTree(f);
        list += (list.empty() ? "" : ", ") + f;
    }
    kLog.Info("watch: {}", (list.empty() ? std::string("no folder to watch") : list));
}

void ScriptWatcher::Update() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buf[16384];
    bool more = false;
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            // Records vary in length: a fixed header, then len bytes of padded name.
            p += sizeof(inotify_event) + ev->len;
            auto it = dirs_.find(ev->wd);
            // An event without a name concerns the watched folder itself.
            if (it == dirs_.end() || ev->len == 0) continue;
            std::string name = ev->name;
            if (IsEditorTempFile(name)) continue;
            std::string path = it->second + "/" + name;
            if ((ev->mask & IN_CREATE) && (ev->mask & IN_ISDIR)) AddTree(path);
            if ((ev->mask & IN_CREATE) && !(ev->mask & IN_ISDIR)) {
                created_.insert(path);
                continue;  // its close follows
            }
            pending_.insert(path);
            more = true;
        }
    }
    // One restart per burst: wait for a frame without news.
    if (more || pending_.empty()) return;
    // A file made and gone within the burst was an editor's temporary one.
    std::error_code ec;
    // Take a temporary file renamed over a.lua: the temporary name is in both sets and no longer
    // exists, so it is dropped, while a.lua stays. A deleted file that existed before the burst is
    // still reported.
    for (const auto& path : created_)
        if (!fs::exists(fs::symlink_status(path, ec))) pending_.erase(path);
    created_.clear();
    if (pending_.empty()) return;
    std::vector<std::string> changed(pending_.begin(), pending_.end());
    pending_.clear();
    if (onChange) onChange(changed);
}
