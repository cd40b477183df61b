#pragma once
// Debug-mode edit loop (`shell --debug --watch`): watches the script and content folders and,
// once a burst of changes is over, reports the files that changed. Linux inotify, polled once
// per frame without blocking. Editors' temporary files are no change: names that are swap,
// backup, lock or probe files (IsEditorTempFile), and files made and gone within one burst
// (sed -i's and many editors' write-then-rename).

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

class ScriptWatcher : public engine::Component {
public:
    ScriptWatcher() = default;
    ~ScriptWatcher() override;
    const char* TypeName() const override { return "ScriptWatcher"; }

    // Watches these folders and every folder below them (missing ones are skipped, logged).
    void Watch(const std::vector<std::string>& folders);
    // Called with the changed files (sorted) when a frame brings no further change.
    std::function<void(const std::vector<std::string>&)> onChange;

    void Update() override;
    void OnDestroy() override;

    // Vim's swap files and write probe (".x.swp", "x.swo", "4913"), backups ("x~", "x.bak"),
    // Emacs' locks and autosaves (".#x", "#x#"), and every other dot file.
    static bool IsEditorTempFile(std::string_view name);

private:
    void AddTree(const std::string& dir);

    int fd_ = -1;
    std::map<int, std::string> dirs_;
    std::set<std::string> pending_;
    std::set<std::string> created_;  // files made during the burst under way
};
