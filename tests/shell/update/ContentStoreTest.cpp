// The content folder's changes interrupted at each step: whatever the step, the next
// launch's recovery leaves exactly the old set or exactly the new one.

#include "shell/update/ContentStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "engine/core/Log.h"
#include "tests/engine/io/TestFiles.h"

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

namespace {

using Set = std::map<std::string, std::string>;  // file name -> content, list and version included

const Set kOld = {{"a.pakka3d", "A1"},
                  {"b.pakka3d", "B1"},
                  {"fileList.txt", "old list"},
                  {"version.txt", "10001"}};
// b changes, c is new, a stays.
const Set kNew = {{"a.pakka3d", "A1"},
                  {"b.pakka3d", "B2"},
                  {"c.pakka3d", "C2"},
                  {"fileList.txt", "new list"},
                  {"version.txt", "10002"}};

class ContentStoreTest : public ::testing::Test {
public:
    void SetUp() override {
        quiet = engine::Log::SetCapture([](engine::LogLevel, std::string_view) {});
        WriteFile(dir.path / "init.txt", "init");
        for (auto& [n, d] : kOld) WriteFile(Live(n), d);
    }
    void TearDown() override { engine::Log::SetCapture(quiet); }
    std::string Live(const std::string& n = "") const {
        return dir.str() + "/Android" + (n.empty() ? "" : "/" + n);
    }
    Set LiveSet() const {
        Set s;
        for (auto& e : fs::recursive_directory_iterator(Live()))
            if (e.is_regular_file())
                s[fs::relative(e.path(), Live()).string()] = ReadFile(e.path());
        return s;
    }
    // Stages b and c of the new set, as the download does.
    void StageNew() {
        ASSERT_TRUE(store.BeginStaging(
            "10002", {{"b.pakka3d", 2, "md5b"}, {"c.pakka3d", 2, "md5c"}}, false, nullptr));
        WriteFile(store.staging() + "/b.pakka3d", "B2");
        WriteFile(store.staging() + "/c.pakka3d", "C2");
    }
    void Commit() {
        std::string error;
        ASSERT_TRUE(store.Commit({"b.pakka3d", "c.pakka3d"}, &oldList, "new list", "10002", &error))
            << error;
    }
    ContentStore::Recovery Recover(bool keep = false) { return store.Recover(keep, 1000); }

    TempDir dir;
    ContentStore store{dir.str(), "Android"};
    AssetInfoDict oldList = [] {
        AssetInfoDict d;
        d.Set({"a.pakka3d", 1, "md5a"});
        d.Set({"b.pakka3d", 1, "md5b"});
        return d;
    }();
    engine::Log::Sink quiet;
};

TEST_F(ContentStoreTest, CommitPublishesTheWholeSetAndKeepsWhatItDisplaced) {
    StageNew();
    Commit();
    EXPECT_EQ(LiveSet(), kNew);
    EXPECT_FALSE(fs::exists(store.staging()));
    EXPECT_EQ(ReadFile(store.previous() + "/b.pakka3d"), "B1");
    EXPECT_EQ(ReadFile(store.previous() + "/version.txt"), "10001");
    // Nothing to do at the next launch.
    ContentStore::Recovery r = Recover();
    EXPECT_FALSE(r.rolledForward);
    EXPECT_FALSE(r.rolledBack);
    EXPECT_EQ(LiveSet(), kNew);
}

// The on-disk states a kill can leave between two steps of a commit, built by hand.
TEST_F(ContentStoreTest, InterruptedCommitIsFinishedOrForgottenAtTheNextLaunch) {
    struct Case {
        const char* label;
        std::function<void(ContentStoreTest&)> leave;
        const Set& expected;
    } cases[] = {
        {"staged, not decided", [](ContentStoreTest& t) { t.StageNew(); }, kOld},
        {"staged with list and version, not decided",
         [](ContentStoreTest& t) {
             t.StageNew();
             WriteFile(t.store.staging() + "/fileList.txt", "new list");
             WriteFile(t.store.staging() + "/version.txt", "10002");
             WriteFile(t.store.previous() + "/.record.prepared",
                       "10002\nb.pakka3d\nc.pakka3d\nfileList.txt\nversion.txt\n");
         },
         kOld},
        {"decided, nothing moved",
         [](ContentStoreTest& t) {
             t.StageNew();
             WriteFile(t.store.staging() + "/fileList.txt", "new list");
             WriteFile(t.store.staging() + "/version.txt", "10002");
             WriteFile(t.store.previous() + "/.record.prepared",
                       "10002\nb.pakka3d\nc.pakka3d\nfileList.txt\nversion.txt\n");
             WriteFile(t.store.staging() + "/.commit",
                       "d\tb.pakka3d\nn\tc.pakka3d\nd\tfileList.txt\nd\tversion.txt\n");
         },
         kNew},
        {"decided, old b displaced, new b not yet in place",
         [](ContentStoreTest& t) {
             t.StageNew();
             WriteFile(t.store.staging() + "/fileList.txt", "new list");
             WriteFile(t.store.staging() + "/version.txt", "10002");
             WriteFile(t.store.previous() + "/.record.prepared",
                       "10002\nb.pakka3d\nc.pakka3d\nfileList.txt\nversion.txt\n");
             WriteFile(t.store.staging() + "/.commit",
                       "d\tb.pakka3d\nn\tc.pakka3d\nd\tfileList.txt\nd\tversion.txt\n");
             fs::rename(t.Live("b.pakka3d"), t.store.previous() + "/b.pakka3d");
         },
         kNew},
        {"decided, everything but the version moved",
         [](ContentStoreTest& t) {
             t.StageNew();
             WriteFile(t.store.staging() + "/version.txt", "10002");
             WriteFile(t.store.previous() + "/.record.prepared",
                       "10002\nb.pakka3d\nc.pakka3d\nfileList.txt\nversion.txt\n");
             WriteFile(t.store.staging() + "/.commit",
                       "d\tb.pakka3d\nn\tc.pakka3d\nd\tfileList.txt\nd\tversion.txt\n");
             fs::rename(t.Live("b.pakka3d"), t.store.previous() + "/b.pakka3d");
             fs::rename(t.store.staging() + "/b.pakka3d", t.Live("b.pakka3d"));
             fs::rename(t.store.staging() + "/c.pakka3d", t.Live("c.pakka3d"));
             fs::rename(t.Live("fileList.txt"), t.store.previous() + "/fileList.txt");
             WriteFile(t.Live("fileList.txt"), "new list");
         },
         kNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(store.staging());
        fs::remove_all(store.previous());
        fs::remove_all(Live());
        for (auto& [n, d] : kOld) WriteFile(Live(n), d);
        c.leave(*this);
        Recover();
        EXPECT_EQ(LiveSet(), c.expected);
        EXPECT_FALSE(fs::exists(store.staging()));
        // A backup survives only beside the set it backs.
        EXPECT_EQ(fs::exists(store.previous()), &c.expected == &kNew);
    }
}

TEST_F(ContentStoreTest, ResumeKeepsStagingOfTheSameVersionOnly) {
    StageNew();
    Recover(/*keep=*/true);
    auto record = store.ReadStageRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->version, "10002");
    ASSERT_NE(record->files.Find("b.pakka3d"), nullptr);
    EXPECT_EQ(record->files.Find("b.pakka3d")->md5, "md5b");
    EXPECT_EQ(ReadFile(store.staging() + "/b.pakka3d"), "B2");
    // Another version on the server: what was staged for 10002 is not kept.
    ASSERT_TRUE(store.BeginStaging("10003", {}, true, nullptr));
    EXPECT_FALSE(fs::exists(store.staging() + "/b.pakka3d"));
    EXPECT_EQ(store.ReadStageRecord()->version, "10003");
}

// A start that failed rolls back at the next launch; starts that never finished (killed,
// crashed) only once `limit` of them came in a row.
TEST_F(ContentStoreTest, FailedOrRepeatedlyUnfinishedStartsAreRolledBackAndHeldBack) {
    enum Step { Begin, Fail, Launch };
    struct Case {
        const char* label;
        int limit;
        std::vector<Step> steps;  // after the commit; every Launch but the last keeps the update
        bool rolledBack;
        int unfinished;  // starts counted by the last launch when it kept the update
    } cases[] = {
        {"main raised", 2, {Begin, Fail, Launch}, true, 0},
        {"killed once", 2, {Begin, Launch}, false, 1},
        {"killed twice in a row", 2, {Begin, Launch, Begin, Launch}, true, 0},
        {"killed, then main raised", 2, {Begin, Launch, Begin, Fail, Launch}, true, 0},
        {"killed, then a launch that never got to the content",
         2,
         {Begin, Launch, Launch},
         false,
         1},
        {"killed once with a limit of 1", 1, {Begin, Launch}, true, 0},
        {"killed twice with a limit of 3", 3, {Begin, Launch, Begin, Launch}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(store.previous());
        fs::remove_all(Live());
        fs::remove(store.holdbackFile());
        for (auto& [n, d] : kOld) WriteFile(Live(n), d);
        StageNew();
        Commit();
        ContentStore::Recovery r;
        for (Step step : c.steps) {
            if (step == Begin) {
                EXPECT_TRUE(store.BeginTrial());
            } else if (step == Fail) {
                EXPECT_TRUE(store.FailTrial("main raised"));
                EXPECT_TRUE(store.TrialFailed());
            } else {
                r = store.Recover(false, 1000, c.limit);
            }
        }
        EXPECT_EQ(r.rolledBack, c.rolledBack);
        EXPECT_EQ(r.unfinishedStarts, c.unfinished);
        if (c.rolledBack) {
            EXPECT_EQ(r.heldVersion, "10002");
            EXPECT_EQ(LiveSet(), kOld);  // c, which the update added, is gone too
            EXPECT_FALSE(fs::exists(store.previous()));
            EXPECT_TRUE(store.IsHeldBack("10002", 1000 + 599, 600));
            EXPECT_FALSE(store.IsHeldBack("10002", 1000 + 600, 600));
            EXPECT_FALSE(store.IsHeldBack("10002", 1000, 0));
            EXPECT_FALSE(store.IsHeldBack("10003", 1000, 600));
            // The old set has no trial of its own: its start changes nothing.
            EXPECT_FALSE(store.BeginTrial());
        } else {
            EXPECT_EQ(LiveSet(), kNew);
            EXPECT_FALSE(store.IsHeldBack("10002", 1000, 600));
            // A start that finishes ends the trial: nothing is counted any more.
            EXPECT_TRUE(store.BeginTrial());
            EXPECT_TRUE(store.EndTrial());
            EXPECT_FALSE(fs::exists(store.previous()));
            EXPECT_FALSE(store.Recover(false, 1000, 1).rolledBack);
            EXPECT_EQ(LiveSet(), kNew);
        }
    }
}

// A marker written by an older client holds "trial": one start that began.
TEST_F(ContentStoreTest, OlderTrialMarkerCountsAsOneStart) {
    StageNew();
    Commit();
    WriteFile(store.previous() + "/.trial", "trial");
    EXPECT_FALSE(store.Recover(false, 1000, 2).rolledBack);
    ASSERT_TRUE(store.BeginTrial());
    EXPECT_TRUE(store.Recover(false, 1000, 2).rolledBack);
    EXPECT_EQ(LiveSet(), kOld);
}

// Setting FS_IMMUTABLE_FL on a file makes its removal fail even for root.
bool SetImmutable(const std::string& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A good start whose trial marker and record cannot be removed: the update is still kept.
TEST_F(ContentStoreTest, GoodStartIsKeptWhenTheTrialMarkerCannotBeRemoved) {
    StageNew();
    Commit();
    ASSERT_TRUE(store.BeginTrial());
    const std::string trial = store.previous() + "/.trial";
    const std::string record = store.previous() + "/.record";
    if (!SetImmutable(trial, true) || !SetImmutable(record, true))
        GTEST_SKIP() << "cannot make files immutable here";
    struct Restore {
        std::vector<std::string> files;
        ~Restore() {
            for (auto& f : files) SetImmutable(f, false);
        }
    } restore{
        {trial, record, store.previous() + ".done/.trial", store.previous() + ".done/.record"}};
    EXPECT_NE(::unlink(trial.c_str()), 0);  // the fault is in place
    EXPECT_TRUE(store.EndTrial());
    ContentStore::Recovery r = store.Recover(false, 1000, 2);
    EXPECT_FALSE(r.rolledBack);
    EXPECT_EQ(LiveSet(), kNew);
    EXPECT_FALSE(fs::exists(store.previous()));
}

// The backup cannot be set aside in one rename (a folder of that name stays, with a file that
// cannot go): removing either the trial marker or the record still disarms the rollback.
TEST_F(ContentStoreTest, GoodStartIsKeptWhenTheBackupCannotBeSetAside) {
    struct Case {
        const char* label;
        bool trialStuck, recordStuck;
        bool kept;  // EndTrial() says the update is safe
    };
    const Case cases[] = {
        {"trial marker stuck", true, false, true},
        {"record stuck", false, true, true},
        {"both stuck", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StageNew();
        Commit();
        ASSERT_TRUE(store.BeginTrial());
        const std::string blocker = store.previous() + ".done/stuck";
        const std::string trial = store.previous() + "/.trial";
        const std::string record = store.previous() + "/.record";
        WriteFile(blocker, "x");
        std::vector<std::string> stuck = {blocker};
        if (c.trialStuck) stuck.push_back(trial);
        if (c.recordStuck) stuck.push_back(record);
        struct Restore {
            std::vector<std::string> files;
            ~Restore() {
                for (auto& f : files) SetImmutable(f, false);
            }
        } restore{stuck};
        for (auto& f : stuck)
            if (!SetImmutable(f, true)) GTEST_SKIP() << "cannot make files immutable here";
        EXPECT_EQ(store.EndTrial(), c.kept);
        if (c.kept) {
            EXPECT_FALSE(store.Recover(false, 1000, 2).rolledBack);
            EXPECT_EQ(LiveSet(), kNew);
        }
        for (auto& f : stuck) SetImmutable(f, false);
        fs::remove_all(store.previous());
        fs::remove_all(store.previous() + ".done");
        for (auto& [n, d] : kOld) WriteFile(Live(n), d);
        fs::remove(Live("c.pakka3d"));
    }
}

// A removal that a step builds on fails the step, instead of the step going on over what
// stayed.
TEST_F(ContentStoreTest, StepsFailWhenWhatTheyMustRemoveStays) {
    struct Case {
        const char* label;
        const char* stuck;  // a file below the persistent folder that cannot be removed
        std::function<bool(ContentStoreTest&, std::string*)> step;
    };
    const Case cases[] = {
        // A rollback of this update would put the older backup's file back as well.
        {"commit over an older backup", "Android.previous/d.pakka3d",
         [](ContentStoreTest& t, std::string* e) {
             t.StageNew();
             return t.store.Commit({"b.pakka3d", "c.pakka3d"}, &t.oldList, "new list", "10002", e);
         }},
        // Left beside the extracted content, a backup is rolled back over it and a staged
        // commit rolled forward over it.
        {"first run over a backup", "Android.previous/.record",
         [](ContentStoreTest& t, std::string* e) { return t.store.ClearForFirstRun(e); }},
        {"first run over a staged commit", "Android.staging/.commit",
         [](ContentStoreTest& t, std::string* e) { return t.store.ClearForFirstRun(e); }},
        // Files of another version would be published with this one.
        {"staging over another version", "Android.staging/b.pakka3d",
         [](ContentStoreTest& t, std::string* e) {
             return t.store.BeginStaging("10003", {{"b.pakka3d", 2, "md5b"}}, false, e);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string stuck = dir.str() + "/" + c.stuck;
        WriteFile(stuck, "stale");
        struct Restore {
            std::string file;
            ~Restore() { SetImmutable(file, false); }
        } restore{stuck};
        if (!SetImmutable(stuck, true)) GTEST_SKIP() << "cannot make files immutable here";
        std::string error;
        EXPECT_FALSE(c.step(*this, &error));
        EXPECT_NE(error.find("cannot remove"), std::string::npos) << error;
        EXPECT_EQ(LiveSet(), kOld);
        SetImmutable(stuck, false);
        fs::remove_all(store.previous());
        fs::remove_all(store.staging());
    }
}

TEST_F(ContentStoreTest, ScriptsThatStartedKeepTheUpdate) {
    StageNew();
    Commit();
    ASSERT_TRUE(store.BeginTrial());
    store.EndTrial();
    EXPECT_FALSE(fs::exists(store.previous()));
    Recover();
    EXPECT_EQ(LiveSet(), kNew);
    // Committed but its start never began (killed right after the commit): still the new set.
    for (auto& [n, d] : kOld) WriteFile(Live(n), d);
    fs::remove(Live("c.pakka3d"));
    StageNew();
    Commit();
    Recover();
    EXPECT_EQ(LiveSet(), kNew);
    EXPECT_TRUE(fs::exists(store.previous() + "/.record"));
}

TEST_F(ContentStoreTest, InterruptedRollbackGoesOnAtTheNextLaunch) {
    StageNew();
    Commit();
    WriteFile(store.previous() + "/.rollback", "rollback\nc.pakka3d\n");
    // Killed after b came back, before the list and version did.
    fs::rename(store.previous() + "/b.pakka3d", Live("b.pakka3d"));
    Recover();
    EXPECT_EQ(LiveSet(), kOld);
    EXPECT_FALSE(fs::exists(store.previous()));
}

TEST_F(ContentStoreTest, LeftoversOfInterruptedAttemptsAreRemoved) {
    WriteFile(Live("b.pakka3d.tmp.123.4"), "half");
    WriteFile(dir.path / "init.txt.tmp.9.9", "");
    WriteFile(Live() + ".zip", std::string(1000, 'z'));  // archive copy of a first run
    WriteFile(store.unpack() + "/Android/x.pakka3d", "half-extracted");
    WriteFile(store.previous() + "/b.pakka3d", "backup without a record");
    Recover();
    EXPECT_EQ(LiveSet(), kOld);
    EXPECT_FALSE(fs::exists(dir.path / "init.txt.tmp.9.9"));
    EXPECT_FALSE(fs::exists(Live() + ".zip"));
    EXPECT_FALSE(fs::exists(store.unpack()));
    EXPECT_FALSE(fs::exists(store.previous()));
}

TEST_F(ContentStoreTest, UnpackedFirstRunReplacesTheFilesItHoldsAndKeepsTheOthers) {
    // Left by earlier runs: a cached download, a file of an update, and obstacles: a file where
    // the archive has a folder, a folder where it has a file.
    WriteFile(Live("cache/img.png"), "cached");
    WriteFile(Live("sub"), "a file named like a folder");
    WriteFile(Live("c.pakka3d/inner"), "a folder named like a file");
    auto unpackFresh = [&] {
        WriteFile(store.unpack() + "/Android/a.pakka3d", "fresh");
        WriteFile(store.unpack() + "/Android/sub/x.pakka3d", "x");
        WriteFile(store.unpack() + "/Android/c.pakka3d", "C0");
        WriteFile(store.unpack() + "/Android/fileList.txt", "packaged list");
        WriteFile(store.unpack() + "/Android/version.txt", "10000");
        fs::create_directories(store.unpack() + "/Android/empty");
    };
    const Set expected = {{"a.pakka3d", "fresh"},  {"b.pakka3d", "B1"},
                          {"c.pakka3d", "C0"},     {"cache/img.png", "cached"},
                          {"sub/x.pakka3d", "x"},  {"fileList.txt", "packaged list"},
                          {"version.txt", "10000"}};
    unpackFresh();
    std::string error;
    ASSERT_TRUE(store.PublishUnpacked(&error)) << error;
    EXPECT_EQ(LiveSet(), expected);
    EXPECT_TRUE(fs::is_directory(Live("empty")));
    EXPECT_FALSE(fs::exists(store.unpack()));
    EXPECT_FALSE(fs::exists(store.unpack() + ".old"));

    // Interrupted half-way (no marker yet): the next launch clears up and extracts again,
    // with the same result.
    unpackFresh();
    WriteFile(store.unpack() + "/Android/a.pakka3d", "fresh again");
    fs::rename(store.unpack() + "/Android/a.pakka3d", Live("a.pakka3d"));
    ASSERT_TRUE(store.ClearForFirstRun(&error)) << error;
    EXPECT_FALSE(fs::exists(store.unpack()));
    unpackFresh();
    ASSERT_TRUE(store.PublishUnpacked(&error)) << error;
    EXPECT_EQ(LiveSet(), expected);

    // No folder yet: it is moved in whole.
    fs::remove_all(Live());
    unpackFresh();
    ASSERT_TRUE(store.PublishUnpacked(&error)) << error;
    EXPECT_EQ(LiveSet(), (Set{{"a.pakka3d", "fresh"},
                              {"c.pakka3d", "C0"},
                              {"sub/x.pakka3d", "x"},
                              {"fileList.txt", "packaged list"},
                              {"version.txt", "10000"}}));
}

TEST_F(ContentStoreTest, AcceptedVersionOnlyRises) {
    EXPECT_FALSE(store.AcceptedVersion());
    std::string error;
    ASSERT_TRUE(store.RecordAcceptedVersion(10003, &error)) << error;
    ASSERT_TRUE(store.RecordAcceptedVersion(10002, &error)) << error;
    EXPECT_EQ(store.AcceptedVersion(), 10003);
    ASSERT_TRUE(store.RecordAcceptedVersion(10004, &error)) << error;
    EXPECT_EQ(store.AcceptedVersion(), 10004);
    // A first run again (the marker gone) forgets nothing of it.
    ASSERT_TRUE(store.ClearForFirstRun(&error)) << error;
    EXPECT_EQ(store.AcceptedVersion(), 10004);
}

}  // namespace

namespace {

// A launch killed while a good start removed the backup: whatever part of it is left is never
// taken for a set to roll back to.
TEST_F(ContentStoreTest, HalfRemovedBackupOfAGoodStartIsNotRolledBackTo) {
    StageNew();
    Commit();
    ASSERT_TRUE(store.BeginTrial());
    // The end of the trial got as far as its marker and the record; b's backup is still there.
    fs::remove(store.previous() + "/.trial");
    fs::remove(store.previous() + "/.record");
    ContentStore::Recovery r = Recover();
    EXPECT_FALSE(r.rolledBack);
    EXPECT_EQ(LiveSet(), kNew);
    EXPECT_FALSE(fs::exists(store.previous()));
    // A trial marker beside a backup without its record: the same.
    StageNew();
    for (auto& [n, d] : kOld) WriteFile(Live(n), d);
    fs::remove(Live("c.pakka3d"));
    Commit();
    fs::remove(store.previous() + "/.record");
    WriteFile(store.previous() + "/.trial", "trial");
    r = Recover();
    EXPECT_FALSE(r.rolledBack);
    EXPECT_EQ(LiveSet(), kNew);
}

// A rename that fails after the decision: the launch is told not to start, and nothing of the
// backup is thrown away.
TEST_F(ContentStoreTest, CommitThatCannotFinishIsNotStartedOn) {
    StageNew();
    // b's live file cannot be renamed (displaced into the backup).
    const std::string stuck = Live("b.pakka3d");
    if (!SetImmutable(stuck, true)) GTEST_SKIP() << "cannot make files immutable here";
    struct Restore {
        std::string file;
        ~Restore() { SetImmutable(file, false); }
    } restore{stuck};
    std::string error;
    EXPECT_FALSE(store.Commit({"b.pakka3d", "c.pakka3d"}, &oldList, "new list", "10002", &error));
    EXPECT_FALSE(error.empty());
    ContentStore::Recovery r = Recover();
    EXPECT_TRUE(r.unfinished);
    EXPECT_TRUE(fs::exists(store.staging() + "/.commit"));
    EXPECT_EQ(ReadFile(store.previous() + "/fileList.txt"), "old list");
    // Once the fault is gone the next launch finishes the update.
    ASSERT_TRUE(SetImmutable(stuck, false));
    r = Recover();
    EXPECT_FALSE(r.unfinished);
    EXPECT_TRUE(r.rolledForward);
    EXPECT_EQ(LiveSet(), kNew);
}

// A name whose live counterpart, or one of whose folders, is of the other kind is refused
// before the decision; one met after it (a commit decided by an older build) is moved into
// the backup, so neither the commit nor its rollback is stuck on it.
TEST_F(ContentStoreTest, FileAndFolderSwapsNeverStickACommit) {
    struct Case {
        const char* label;
        std::string name;      // staged and published
        std::string obstacle;  // a live file that stands in its way
    } cases[] = {
        {"file becomes a folder", "s/e.pakka3d", "s"},
        {"folder becomes a file", "c.pakka3d", "c.pakka3d/inside"},
        {"deeper file becomes a folder", "t/u/e.pakka3d", "t/u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(Live());
        fs::remove_all(store.staging());
        fs::remove_all(store.previous());
        for (auto& [n, d] : kOld) WriteFile(Live(n), d);
        WriteFile(Live(c.obstacle), "in the way");
        Set before = LiveSet();
        ASSERT_TRUE(store.BeginStaging("10002", {{c.name, 1, "m"}}, false, nullptr));
        WriteFile(store.staging() + "/" + c.name, "new");

        std::string error;
        EXPECT_FALSE(store.Commit({c.name}, &oldList, "new list", "10002", &error));
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(store.staging() + "/.commit"));
        EXPECT_EQ(LiveSet(), before);
        EXPECT_FALSE(Recover(true).unfinished);
        EXPECT_EQ(LiveSet(), before);

        // The same decided while nothing was in the way; the obstacle comes afterwards and the
        // decided renames are blocked until the next launch.
        fs::remove_all(Live(c.obstacle.substr(0, c.obstacle.find('/'))));
        const std::string blocked = store.staging() + "/" + c.name;
        if (!SetImmutable(blocked, true)) GTEST_SKIP() << "cannot make files immutable here";
        {
            struct Restore {
                std::string file;
                ~Restore() { SetImmutable(file, false); }
            } restore{blocked};
            EXPECT_FALSE(store.Commit({c.name}, &oldList, "new list", "10002", &error));
            ASSERT_TRUE(fs::exists(store.staging() + "/.commit"));
            ASSERT_TRUE(SetImmutable(blocked, false));
        }
        // (The failed rename left the name's empty folders behind.)
        fs::remove_all(Live(c.name.substr(0, c.name.find('/'))));
        WriteFile(Live(c.obstacle), "in the way");
        ASSERT_EQ(ReadFile(Live(c.obstacle)), "in the way");
        ContentStore::Recovery r = Recover();
        EXPECT_FALSE(r.unfinished);
        ASSERT_TRUE(r.rolledForward);
        Set after = before;
        after.erase(c.obstacle);
        after[c.name] = "new";
        after["fileList.txt"] = "new list";
        after["version.txt"] = "10002";
        EXPECT_EQ(LiveSet(), after);

        // Rolled back: the old set with the obstacle put back where it was.
        ASSERT_TRUE(store.BeginTrial());
        ASSERT_TRUE(store.FailTrial("test"));
        r = Recover();
        EXPECT_TRUE(r.rolledBack);
        EXPECT_EQ(LiveSet(), before);
        EXPECT_FALSE(fs::exists(store.previous()));
    }
}

}  // namespace
