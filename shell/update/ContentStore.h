#pragma once
// The content folder (persistent folder + "/" + OS folder) and every change made to it, such
// that a kill or a full disk at any instant leaves, at the next launch, exactly the old set
// or exactly the new one.
//
// Beside the live folder "Android":
//   Android.staging/   downloads of an update in progress, and ".stage" (version and the
//                      records being fetched, so a resumed attempt knows what it holds)
//   Android.staging/.commit   the decision: written once every file arrived and was
//                      verified; from then on the next launch finishes moving the files
//   Android.previous/  the files an update displaced, ".record" (the new version and the
//                      names it published; ".record.prepared" until the commit is done),
//                      ".trial" (the new set is starting: how many starts began, and whether
//                      one failed), ".rollback" (the old set is being put back; the names
//                      the update added, to be dropped) and ".aside/" (what stood in the way
//                      of a decided commit or a rollback; never restored, goes with the backup)
//   Android.previous.done/  a backup whose trial ended well, on its way out
//   Android.unpack/    a first-run extraction in progress (a fresh folder every attempt)
//   Android.holdback   a version held back after its scripts failed to start, and when
//   Android.accepted   the highest signed version this installation took

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/update/AssetInfo.h"

class ContentStore {
public:
    ContentStore(std::string persistentDir, std::string osDir);

    const std::string& live() const { return live_; }
    std::string staging() const { return live_ + ".staging"; }
    std::string previous() const { return live_ + ".previous"; }
    std::string unpack() const { return live_ + ".unpack"; }
    std::string holdbackFile() const { return live_ + ".holdback"; }
    std::string acceptedFile() const { return live_ + ".accepted"; }

    struct Recovery {
        bool rolledForward = false;  // an interrupted commit was finished
        bool rolledBack = false;     // the previous set was put back
        std::string heldVersion;     // the version held back by this rollback
        bool unfinished = false;     // a decided commit could not be finished: do not start
        int unfinishedStarts = 0;    // starts of the updated set that never finished (kept)
    };
    // Run at every launch before the content is read. Finishes a decided commit or
    // rollback; rolls back an update whose start failed, or that began `unfinishedLimit`
    // starts in a row without finishing one (killed, crashed); removes temporary files,
    // extraction folders, incomplete backups and (unless `keepStaging`) staged downloads.
    // `now` in seconds since the epoch.
    Recovery Recover(bool keepStaging, int64_t now, int unfinishedLimit = 2);

    // Staging. The record names the version and the records being fetched; a staging
    // folder whose record names another version is cleared.
    struct StageRecord {
        std::string version;
        AssetInfoDict files;
    };
    std::optional<StageRecord> ReadStageRecord() const;
    [[nodiscard]] bool BeginStaging(const std::string& version, const std::vector<AssetInfo>& files,
                                    bool keep, std::string* error);
    // staging + "/" + name, or nullopt for a name that would leave the folder.
    std::optional<std::string> StagedPath(const std::string& name) const;

    // Publishes the staged `names` (in this order), then the list and version texts (version
    // last). Live files of names in `oldList` (all, when null) are kept in the backup; others
    // are replaced outright. A name whose live counterpart (or one of its folders) is of the
    // other kind, file or folder, is refused before anything is decided. On false either
    // nothing live has changed, or (a rename failed after the decision) the next launch's
    // Recover() finishes it; nothing may start on it.
    [[nodiscard]] bool Commit(const std::vector<std::string>& names, const AssetInfoDict* oldList,
                              const std::string& listText, const std::string& versionText,
                              std::string* error);

    // The content is about to be loaded (manifest, Lua bundles, "main"): if the live set is
    // an update not yet started well, count one more start of its trial. True when a trial
    // is running.
    bool BeginTrial();
    // Something the update brought failed to load or start: the next launch rolls back,
    // whatever the count. False when no trial runs or the mark could not be written.
    bool FailTrial(const std::string& reason);
    bool TrialFailed() const;
    // "main" returned: the update is good, its backup goes. False (logged) when the trial
    // had failed, or when nothing could disarm the rollback.
    bool EndTrial();

    // The highest signed version accepted so far; nullopt when none was.
    std::optional<int> AcceptedVersion() const;
    // Raises the record to `version` (never lowers it).
    [[nodiscard]] bool RecordAcceptedVersion(int version, std::string* error);

    // The version is held back: its scripts failed to start less than `holdbackSeconds` ago.
    bool IsHeldBack(const std::string& version, int64_t now, int64_t holdbackSeconds) const;

    // First run: moves what was extracted into unpack() over the persistent folder's entries.
    // A folder that is there already receives the extracted files one by one (the list and
    // the version last), so files the archive does not hold stay; the first-run marker,
    // written after this, is what makes the whole atomic (without it the next launch
    // extracts again).
    [[nodiscard]] bool PublishUnpacked(std::string* error);
    // First run, before anything is extracted: staged, backed-up and unpacked leftovers of
    // an older installation go, and so does an archive copy of an interrupted attempt. False
    // (with `error`) when the staged or backed-up files cannot go: nothing may be extracted.
    [[nodiscard]] bool ClearForFirstRun(std::string* error);

    static constexpr const char* kStageRecord = ".stage";
    static constexpr const char* kCommitMarker = ".commit";
    static constexpr const char* kBackupRecord = ".record";
    static constexpr const char* kPreparedRecord = ".record.prepared";
    static constexpr const char* kTrialMarker = ".trial";
    static constexpr const char* kRollbackMarker = ".rollback";

private:
    struct Trial {
        int starts = 0;
        bool failed = false;
        std::string reason;
    };
    std::optional<Trial> ReadTrial() const;
    [[nodiscard]] bool WriteTrial(const Trial& t, std::string* error);
    [[nodiscard]] bool RollForward();
    // Moves what of the live tree blocks the decided `name` into the backup.
    [[nodiscard]] bool ClearWay(const std::string& name, std::string* error);
    void RollBack();
    void RemoveTemporaries();
    std::string persistent_;
    std::string live_;
};
