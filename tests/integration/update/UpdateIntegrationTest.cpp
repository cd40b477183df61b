// Start-up against a real content server: nginx on loopback serving the content tree.

#include <gtest/gtest.h>

#include "engine/io/Signature.h"
#include "tests/shell/update/UpdateFixture.h"

using testsupport::ReadFile;

namespace {

// Runs the start-up code inside the test process against nginx, checking the files on disk, the
// log, the panel and the tip after each launch. A test prepares the server folder with Serve and
// the client side with LocalState or PackArchive, then calls Relaunch, which drops the objects of
// the last launch and starts a new one. Files under persistent and values given to Settings are
// not touched by Relaunch, so they carry over between launches in one test. Tests that loop over
// cases therefore clear the folders themselves.
class UpdateIntegrationTest : public UpdateFixture {
protected:
    void SetUp() override {
        // The base goes first, so that nothing it sets can overwrite the server address and
        // timeouts chosen below.
        UpdateFixture::SetUp();
        fs::create_directories(ServerDir());
        nginx = std::make_unique<testsupport::Nginx>(content.str());
        ASSERT_TRUE(nginx->running());
        HotUpdate::urlRoot = nginx->url();
        // Long enough that a busy machine never trips it on a healthy transfer.
        Settings::Set("download.stall_timeout", "2");
        Settings::Set("download.connect_timeout", "2");
        waitMs = 2;
    }
    void TearDown() override {
        // Stopped first, so nothing is being served while the base fixture is torn down.
        nginx.reset();
        UpdateFixture::TearDown();
    }
    // A new launch: the previous boot object, panel and tip go away.
    void Relaunch() {
        // Destroyed at once rather than later, so that a tip or panel found after Launch belongs
        // to the new launch. The counter and logs are cleared for the same reason: callbacks == 1
        // then means that this launch started the content.
        if (UITip* t = UITip::Ins()) engine::DestroyImmediate(t->gameObject());
        if (UIProgressPanel::Ins()) engine::DestroyImmediate(panel().gameObject());
        if (boot) engine::DestroyImmediate(boot.get());
        callbacks = 0;
        events.clear();
        log.Clear();
        Launch(3000);
    }
    // Lays out a first-run archive: the files, then version and list, all under Android/. The
    // channel file holds no address here; the server is given by HotUpdate::urlRoot in SetUp.
    void PackArchive(const std::string& version, const std::vector<ContentFile>& files) {
        std::vector<std::pair<std::string, std::string>> entries = {{"Android/", ""}};
        for (auto& f : files) entries.push_back({"Android/" + f.name, f.data});
        entries.push_back({"Android/version.txt", version});
        entries.push_back({"Android/fileList.txt", ListText(files)});
        testsupport::MakeZip(packaged.path / "Android.zip", entries);
        testsupport::WriteFile(packaged.path / "agent.txt", "QX");
    }
    // A pointer because the server is started only once SetUp has created the folder it serves,
    // and is stopped in TearDown.
    std::unique_ptr<testsupport::Nginx> nginx;
};

}  // namespace

TEST_F(UpdateIntegrationTest, FirstRunThenNoChangeThenUpdate) {
    std::vector<ContentFile> v1 = {{"lua_main.pakka3d", "print(1)"},
                                   {"ui.pakka3d", std::string(5000, 'u')}};
    PackArchive("10001", v1);
    Serve("10001", v1);

    Relaunch();  // first run: extraction
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(ReadFile(persistent.path / "init.txt"), "init");
    EXPECT_EQ(ReadFile(LocalDir() + "/lua_main.pakka3d"), "print(1)");
    EXPECT_TRUE(Logged("is first play :True"));

    Relaunch();  // nothing changed
    ASSERT_EQ(callbacks, 1);
    EXPECT_TRUE(Logged("is first play :False"));
    // With equal versions the launch must not get as far as comparing file lists.
    EXPECT_FALSE(Logged("get local file list complete"));
    EXPECT_EQ(panel().lblVersion->text(), "version: 1.0.1");

    // ui.pakka3d is taken over unchanged, so two of the three files need fetching. new.pakka3d
    // holds a single byte; the 1024 given beside it is what brings the progress text to 1.00Mb.
    std::vector<ContentFile> v2 = {
        {"lua_main.pakka3d", "print(2)"}, v1[1], {"new.pakka3d", "n", 1024}};
    Serve("10002", v2);
    Relaunch();  // an update of two files
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(ReadFile(LocalDir() + "/lua_main.pakka3d"), "print(2)");
    EXPECT_EQ(ReadFile(LocalDir() + "/new.pakka3d"), "n");
    EXPECT_EQ(ReadFile(LocalDir() + "/fileList.txt"), ReadFile(ServerDir() + "/fileList.txt"));
    EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10002");
    EXPECT_EQ(panel().lblInfo->text(), "Update progress :   1.00Mb/1.00Mb");
    EXPECT_EQ(panel().lblVersion->text(), "version: 1.0.2");
    EXPECT_EQ(hot->listNeedUpdate.size(), 2u);
}

TEST_F(UpdateIntegrationTest, LaunchOutcomesAgainstTheServer) {
    enum Outcome { Starts, UpdateTip, BigVersionTip };
    // prepare runs after a good 10002 has been served over a local 10001, so each case spoils one
    // thing or serves something else instead. logged is a text the launch must leave in the log,
    // which shows that it ended for the expected reason and not another.
    struct Case {
        const char* label;
        std::function<void(UpdateIntegrationTest&)> prepare;
        Outcome outcome;
        const char* logged;
    } cases[] = {
        {"version file missing",
         [](UpdateIntegrationTest& t) { fs::remove(t.ServerDir() + "/version.txt"); }, Starts,
         "remoteversion :0 local version : 10001"},
        {"file list missing",
         [](UpdateIntegrationTest& t) { fs::remove(t.ServerDir() + "/fileList.txt"); }, Starts,
         "get remote file list error"},
        {"file 404", [](UpdateIntegrationTest& t) { fs::remove(t.ServerDir() + "/b.pakka3d"); },
         UpdateTip, "404"},
        {"bytes do not match MD5",
         [](UpdateIntegrationTest& t) {
             // Written after Serve has made the list, so the listed MD5 is still that of "B2".
             testsupport::WriteFile(t.ServerDir() + "/b.pakka3d", "tampered");
         },
         UpdateTip, "MD5 mismatch for b.pakka3d"},
        {"server stalls mid-file",
         [](UpdateIntegrationTest& t) {
             // Nothing else sets this 4096-byte file apart, so the stall has to come from how the
             // test server treats its name.
             t.Serve("10002", {{"a.pakka3d", "A2"}, {"stall.pakka3d", std::string(4096, 's')}});
         },
         UpdateTip, "no data received"},
        {"name with ..",
         [](UpdateIntegrationTest& t) {
             // The harmless file beside it must still reach the staging folder, as the checks for
             // UpdateTip below expect.
             t.Serve("10002", {{"a.pakka3d", "A2"}, {"../outside.pakka3d", "x"}});
         },
         UpdateTip, "file name leaves the folder: ../outside.pakka3d"},
        {"big version above the application's",
         [](UpdateIntegrationTest& t) { t.Serve("20001", {}); }, BigVersionTip,
         "remoteversion :20001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Local files and server are rebuilt for each case, before prepare changes them; a case
        // must not inherit the server folder another one damaged.
        fs::remove_all(persistent.path / "Android");
        LocalState("10001", {{"a.pakka3d", "A1"}, {"b.pakka3d", "B1"}});
        Serve("10002", {{"a.pakka3d", "A2"}, {"b.pakka3d", "B2"}});
        c.prepare(*this);
        Relaunch();
        EXPECT_TRUE(Logged(c.logged));
        switch (c.outcome) {
            // Without a usable version or list there is no update to fail, so the local content
            // starts and no tip is shown.
            case Starts:
                EXPECT_EQ(callbacks, 1);
                EXPECT_EQ(UITip::Ins(), nullptr);
                EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A1");
                break;
            case UpdateTip:
                EXPECT_EQ(callbacks, 0);
                // ASSERT rather than EXPECT, because the next check dereferences the tip.
                ASSERT_NE(UITip::Ins(), nullptr);
                EXPECT_EQ(UITip::Ins()->label()->text(),
                          "Update exception, please exit the game and reenter");
                // The good file arrived, but a failed update changes nothing live.
                EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A1");
                EXPECT_EQ(ReadFile(LocalDir() + ".staging/a.pakka3d"), "A2");
                break;
            case BigVersionTip:
                EXPECT_EQ(callbacks, 0);
                ASSERT_NE(UITip::Ins(), nullptr);
                EXPECT_EQ(UITip::Ins()->label()->text(),
                          "A new version is available, please install it");
                break;
        }
        EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10001");  // never replaced on a failure
        EXPECT_NE(ReadFile(LocalDir() + "/b.pakka3d"), "tampered");
        // This is where "../outside.pakka3d" would land if it were joined to the local folder.
        EXPECT_FALSE(fs::exists(persistent.path / "outside.pakka3d"));
    }
}

TEST_F(UpdateIntegrationTest, ZipSlipArchiveEntryIsNotWritten) {
    // The first ".." cancels Android and the second climbs out of the persistent folder, so the
    // entry would end up in its parent, where the test looks for escaped.txt. A valid entry comes
    // before it, so the archive as a whole has to be refused, not merely found empty.
    testsupport::MakeZip(packaged.path / "Android.zip",
                         {{"Android/a.pakka3d", "A"}, {"Android/../../escaped.txt", "evil"}});
    Serve("10001", {});
    Relaunch();
    ASSERT_NE(UITip::Ins(), nullptr);
    EXPECT_EQ(UITip::Ins()->label()->text(), "Unzip abnormal, please exit reenter");
    EXPECT_EQ(callbacks, 0);
    // init.txt appears after a successful first run, so its absence shows that this one was not
    // recorded as done.
    EXPECT_FALSE(fs::exists(persistent.path / "init.txt"));
    EXPECT_FALSE(fs::exists(persistent.path.parent_path() / "escaped.txt"));
    EXPECT_TRUE(fs::exists(packaged.path / "Android.zip"));
}

// Content over https from nginx with a certificate the test made: trusted through the
// download.ca_bundle setting, refused without it (then the local content starts, as with any
// unreachable version file).
TEST_F(UpdateIntegrationTest, HttpsContentWithTheConfiguredCaBundle) {
    // Declared before the server that uses it, so it is destroyed after it.
    testsupport::TestCertificate cert;
    ASSERT_TRUE(cert.ok());
    testsupport::Nginx tls(content.str(), &cert);
    ASSERT_TRUE(tls.running());
    // The plain server of the fixture keeps running on the same folder; only the address decides
    // which of the two the launch talks to.
    HotUpdate::urlRoot = tls.url();
    Serve("10002", {{"a.pakka3d", "A2"}});
    LocalState("10001", {{"a.pakka3d", "A1"}});

    Relaunch();
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(Logged("remoteversion :0 local version : 10001"));
    EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A1");

    // Server and local files are as before, so this setting alone accounts for the update now
    // going through.
    Settings::Set("download.ca_bundle", cert.cert());
    Relaunch();
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(Logged("remoteversion :10002 local version : 10001"));
    EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A2");
    EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10002");
}

// update.parallel: the same outcome as one file at a time, failures still reported.
TEST_F(UpdateIntegrationTest, ParallelDownloadsGiveTheSameResult) {
    std::vector<ContentFile> v2;
    // Sizes run from 3000 to 6900 bytes. The fill letter repeats after 26 files, but the size does
    // not: f0 is 3000 times 'a' and f26 is 5600 times 'a'. Content swapped between two parallel
    // downloads would therefore show.
    for (int i = 0; i < 40; ++i)
        v2.push_back(
            {"f" + std::to_string(i) + ".pakka3d", std::string(3000 + i * 100, 'a' + i % 26)});
    for (const char* parallel : {"1", "8"}) {
        SCOPED_TRACE(parallel);
        Settings::Set("update.parallel", parallel);
        // Removes everything local, the staging folder included, so the second setting cannot
        // profit from files the first one fetched. The empty local list then makes all 40 files
        // due.
        fs::remove_all(persistent.path);
        Serve("10002", v2);
        LocalState("10001", {});
        Relaunch();
        ASSERT_EQ(callbacks, 1);
        for (auto& f : v2) EXPECT_EQ(ReadFile(LocalDir() + "/" + f.name), f.data) << f.name;
        EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10002");
        // The final text must show the full total as done, whatever order the files finished in.
        EXPECT_EQ(panel().lblInfo->text(),
                  HotUpdate::ProgressText(hot->totalUpdateSize, hot->totalUpdateSize));
        // One file missing on the server: the update fails as a whole, nothing published.
        fs::remove_all(persistent.path);
        Serve("10003", v2);
        // Removed after Serve, so the list still names it. The other 39 files can be fetched, yet
        // f0 must not appear in the live folder.
        fs::remove(ServerDir() + "/f7.pakka3d");
        LocalState("10001", {});
        Relaunch();
        EXPECT_EQ(callbacks, 0);
        EXPECT_TRUE(Logged("404"));
        EXPECT_FALSE(fs::exists(LocalDir() + "/f0.pakka3d"));
        EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10001");
    }
}

// update.retries: a stalled transfer is tried again with back-off; a 404 is final.
TEST_F(UpdateIntegrationTest, RetriesOnlyWhatAnotherAttemptCanMend) {
    // Two retries allow three attempts in all. The shorter stall timeout replaces the 2 seconds
    // from SetUp, since the stalling case has to run into it three times.
    Settings::Set("update.retries", "2");
    Settings::Set("download.stall_timeout", "0.3");
    struct Case {
        const char* label;
        std::vector<ContentFile> files;
        bool remove;  // the file is missing (404)
        // Counts the first try too. A retry is logged as a failed download, so 3 attempts leave 2
        // such lines and a single attempt leaves none.
        int attempts;
    } cases[] = {
        {"404", {{"gone.pakka3d", "x"}}, true, 1},
        {"stalls", {{"stall.pakka3d", std::string(2000, 's')}}, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(persistent.path);
        Serve("10002", c.files);
        if (c.remove) fs::remove(ServerDir() + "/" + c.files[0].name);
        LocalState("10001", {});
        Relaunch();
        EXPECT_EQ(callbacks, 0);
        int retried = 0;
        for (auto& l : log.Texts())
            retried += l.find("download of " + c.files[0].name + " failed") != std::string::npos;
        EXPECT_EQ(retried, c.attempts - 1) << ::testing::PrintToString(log.Texts());
        // With one attempt there is no numbered retry to look for, so the second half lets that
        // case pass.
        EXPECT_TRUE(Logged("attempt " + std::to_string(c.attempts)) || c.attempts == 1);
    }
}

// update.resume: what an interrupted attempt staged is kept when the record matches.
TEST_F(UpdateIntegrationTest, ResumeContinuesStagedFilesOfTheSameVersionAndMd5) {
    Settings::Set("update.resume", "true");
    std::string big(300 * 1024, 0);
    // The bytes repeat only every 1792 positions, and the resume offset is no multiple of that:
    // byte 153600 is 182 where byte 0 is 0. Appending the file from its start instead of from the
    // offset would change the result.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 7);
    std::vector<ContentFile> v2 = {
        {"big.pakka3d", big}, {"done.pakka3d", "complete"}, {"a.pakka3d", "A2"}};
    std::string md5 = engine::io::Md5Hex(big);
    struct Case {
        const char* label;
        // Resuming depends on this value matching the MD5 in the current list.
        std::string recordMd5;  // what the earlier attempt was fetching
        // Each case leaves 150 KiB, half of the file, which is byte 153600 in the log. In the last
        // case only the length is right: the download resumes, the whole file then fails its MD5,
        // and it must be fetched again within the same launch.
        std::string partial;    // what it left of big.pakka3d
        const char* logged;
        bool resumed;
    } cases[] = {
        {"same version and MD5: continued", md5, big.substr(0, 150 * 1024),
         "resuming big.pakka3d from byte 153600", true},
        {"another MD5 then: fetched whole", "0123", big.substr(0, 150 * 1024), "", false},
        {"kept bytes are wrong: fetched again", md5, std::string(150 * 1024, 'x'),
         "resuming big.pakka3d", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(persistent.path);
        Serve("10002", v2);
        LocalState("10001", {{"a.pakka3d", "A1"}});
        std::string stage = LocalDir() + ".staging";
        // The record holds the version on its first line, then one line per file with name and MD5
        // separated by a tab. a.pakka3d is left out, so it is fetched in the ordinary way.
        testsupport::WriteFile(stage + "/.stage", "10002\nbig.pakka3d\t" + c.recordMd5 +
                                                      "\ndone.pakka3d\t" +
                                                      engine::io::Md5Hex("complete") + "\n");
        testsupport::WriteFile(stage + "/big.pakka3d", c.partial);
        testsupport::WriteFile(stage + "/done.pakka3d", "complete");
        Relaunch();
        ASSERT_EQ(callbacks, 1) << ::testing::PrintToString(log.Texts());
        if (*c.logged) {
            EXPECT_TRUE(Logged(c.logged));
        }
        // Checked both ways: the case with another MD5 must not resume at all.
        EXPECT_EQ(Logged("resuming"), c.resumed);
        // Expected in every case, because the record is judged file by file: a mismatch for
        // big.pakka3d does not discard the finished file beside it.
        EXPECT_TRUE(Logged("done.pakka3d is already staged"));
        EXPECT_EQ(ReadFile(LocalDir() + "/big.pakka3d"), big);
        EXPECT_EQ(ReadFile(LocalDir() + "/done.pakka3d"), "complete");
        EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10002");
    }
}

// Signed content served by nginx, then replayed by someone who controls the server: a genuine
// old list under a higher version file, under 19999 (the highest the big version allows, which
// would freeze the client), and under its own version after the local version file was lost.
// All are refused with the installed content kept, and the real next release still arrives.
TEST_F(UpdateIntegrationTest, ReplayedSignedReleasesAreRefused) {
    engine::io::KeyPair keys;
    ASSERT_TRUE(engine::io::Ed25519Generate(keys));
    testsupport::WriteFile(packaged.path / "update.pub", keys.publicPem);
    struct Release {
        std::string version, list, statement, sig;
        std::vector<ContentFile> files;
    };
    auto make = [&](const std::string& version, const std::vector<ContentFile>& files) {
        Release r{version, ListText(files), "", "", files};
        EXPECT_TRUE(engine::io::WriteReleaseStatement(
            keys.privatePem, {"Android", version, engine::io::Sha256Hex(r.list)}, r.statement));
        EXPECT_TRUE(engine::io::Ed25519Sign(keys.privatePem, r.list, r.sig));
        return r;
    };
    // What a server hands out: `r`'s list, files and signatures, under `versionFile`.
    auto serve = [&](const Release& r, const std::string& versionFile) {
        fs::remove_all(ServerDir());
        Serve(versionFile, r.files);
        testsupport::WriteFile(ServerDir() + "/release.txt", r.statement);
        testsupport::WriteFile(ServerDir() + "/fileList.txt.sig", r.sig);
    };
    const std::vector<ContentFile> v1 = {{"lua_main.pakka3d", "main 1"}};
    PackArchive("10001", v1);
    Release r2 = make("10002", {{"lua_main.pakka3d", "main 2"}});
    Release r3 = make("10003", {{"lua_main.pakka3d", "main 3"}, {"b.pakka3d", "b 3"}});
    Release r4 = make("10004", {{"lua_main.pakka3d", "main 4"}, {"b.pakka3d", "b 3"}});

    serve(r2, "10002");
    Relaunch();  // first run, then the update to 10002
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(ReadFile(LocalDir() + "/lua_main.pakka3d"), "main 2");
    serve(r3, "10003");
    Relaunch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10003");
    EXPECT_EQ(ReadFile(persistent.path / "Android.accepted"), "10003");

    struct Attack {
        const char* label;
        const Release& replayed;
        std::string versionFile;
        bool loseLocalVersion;
        const char* refusal;
    } attacks[] = {
        {"10002 as 10004", r2, "10004", false,
         "the release statement is for version 10002, the version file says 10004"},
        {"10003 as 19999", r3, "19999", false,
         "the release statement is for version 10003, the version file says 19999"},
        {"10002 as itself, local version lost", r2, "10002", true,
         "version 10002 is older than version 10003, which was accepted before"},
    };
    for (const Attack& a : attacks) {
        SCOPED_TRACE(a.label);
        if (a.loseLocalVersion) fs::remove(LocalDir() + "/version.txt");
        serve(a.replayed, a.versionFile);
        Relaunch();
        EXPECT_EQ(callbacks, 0);
        EXPECT_TRUE(Logged(std::string("refused, ") + a.refusal))
            << ::testing::PrintToString(log.Texts());
        ASSERT_NE(UITip::Ins(), nullptr);
        EXPECT_EQ(UITip::Ins()->label()->text(),
                  "Update exception, please exit the game and reenter");
        EXPECT_EQ(ReadFile(LocalDir() + "/lua_main.pakka3d"), "main 3");
        EXPECT_EQ(ReadFile(LocalDir() + "/fileList.txt"), r3.list);
        EXPECT_EQ(ReadFile(persistent.path / "Android.accepted"), "10003");
    }
    // The attacker gone, the real next release is fetched.
    serve(r4, "10004");
    Relaunch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(ReadFile(LocalDir() + "/lua_main.pakka3d"), "main 4");
    EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10004");
    EXPECT_EQ(ReadFile(persistent.path / "Android.accepted"), "10004");
}

namespace {

// The same launches against a server that misbehaves on the paths its rules name.
class MisbehavingServerTest : public UpdateIntegrationTest {
protected:
    void SetUp() override {
        UpdateIntegrationTest::SetUp();
        server = std::make_unique<testsupport::ContentServer>(content.str());
        ASSERT_TRUE(server->running());
        HotUpdate::urlRoot = server->url();
        // Small enough that a trickle fails at once, far below what any healthy transfer
        // here does.
        Settings::Set("download.low_speed_limit", "100");
        Settings::Set("download.low_speed_time", "0.5");
    }
    void TearDown() override {
        server.reset();
        UpdateIntegrationTest::TearDown();
    }
    std::unique_ptr<testsupport::ContentServer> server;
};

}  // namespace

// An endless or trickling body ends as any other failed download of its kind: the version file
// or the list -> the local content starts; a listed file -> the update tip. Before, an endless
// body grew in memory (or on disk) without end and a trickle held the launch for ever.
TEST_F(MisbehavingServerTest, EndlessAndTricklingBodiesFailLikeAnyFailedDownload) {
    enum Outcome { Starts, UpdateTip };
    struct Case {
        const char* label;
        std::string rules;
        std::string version = "10002";  // the served version text
        Outcome outcome;
        const char* logged;
    } cases[] = {
        {"endless version file", R"({"version.txt": {"mode": "endless"}})", "10002", Starts,
         "more than the limit of 4096 bytes"},
        // Blanks around the number are allowed; the trickle never stalls (a byte every 0.5 s).
        {"trickling version file", R"({"version.txt": {"mode": "trickle", "interval": 0.5}})",
         "10002" + std::string(100, ' '), Starts, "slower than 100 bytes/s over 0.5 s"},
        {"endless list", R"({"fileList.txt": {"mode": "endless"}})", "10002", Starts,
         "more than the limit of 8388608 bytes"},
        {"endless listed file", R"({"b.pakka3d": {"mode": "endless"}})", "10002", UpdateTip,
         "b.pakka3d is larger than its listed 6 KiB"},
        {"listed file declaring more",
         R"({"b.pakka3d": {"mode": "endless", "declare": 1000000000}})", "10002", UpdateTip,
         "declares 1000000000 bytes, over the limit of 7168 bytes"},
        {"trickling listed file", R"({"b.pakka3d": {"mode": "trickle", "interval": 0.5}})", "10002",
         UpdateTip, "slower than 100 bytes/s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(persistent.path);
        LocalState("10001", {{"a.pakka3d", "A1"}, {"b.pakka3d", "B1"}});
        Serve("10002", {{"a.pakka3d", "A2"}, {"b.pakka3d", std::string(6 * 1024 - 100, 'b')}});
        testsupport::WriteFile(ServerDir() + "/version.txt", c.version);
        server->SetRules(c.rules);
        Relaunch();
        server->SetRules("{}");
        EXPECT_TRUE(Logged(c.logged)) << ::testing::PrintToString(log.Texts());
        if (c.outcome == Starts) {
            EXPECT_EQ(callbacks, 1);
            EXPECT_EQ(UITip::Ins(), nullptr);
        } else {
            EXPECT_EQ(callbacks, 0);
            ASSERT_NE(UITip::Ins(), nullptr);
            EXPECT_EQ(UITip::Ins()->label()->text(),
                      "Update exception, please exit the game and reenter");
            // What came of the file is not kept, and it never grew past its listed size.
            EXPECT_FALSE(fs::exists(LocalDir() + ".staging/b.pakka3d"));
        }
        EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A1");
        EXPECT_EQ(ReadFile(LocalDir() + "/b.pakka3d"), "B1");
        EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10001");
        EXPECT_EQ(AppConst::Version, "10001");
    }
}

// However the list fails, the local content starts and the scripts are told its version, not
// the one the server announced; the reason is logged as a warning (a list that arrived but
// cannot be read, as an error).
TEST_F(MisbehavingServerTest, AFailedListLeavesTheLocalVersionNamed) {
    Settings::Set("download.stall_timeout", "0.3");
    struct Case {
        const char* label;
        std::string rules;
        const char* list;  // the served list; nullptr: none (404)
        engine::LogLevel level;
        const char* logged;
    } cases[] = {
        {"missing", "{}", nullptr, engine::LogLevel::Warning, "404"},
        {"server error", R"({"fileList.txt": {"mode": "status", "status": 500}})", "",
         engine::LogLevel::Warning, "500"},
        {"silent after its headers", R"({"fileList.txt": {"mode": "silent"}})", "",
         engine::LogLevel::Warning, "no data received for 0.3 s"},
        {"trickle", R"({"fileList.txt": {"mode": "trickle", "interval": 0.1}})", "",
         engine::LogLevel::Warning, "slower than"},
        {"endless", R"({"fileList.txt": {"mode": "endless"}})", "", engine::LogLevel::Warning,
         "more than the limit"},
        {"too few columns", "{}", "a.pakka3d\t1\r\n", engine::LogLevel::Error,
         "fewer than 3 columns"},
        {"LF-only line ends", "{}", "a.pakka3d\t1\tm\nb.pakka3d\t1\tm\n", engine::LogLevel::Error,
         "line end that is not CR LF"},
        {"negative size", "{}", "a.pakka3d\t-1\tm\r\n", engine::LogLevel::Error, "negative size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(persistent.path);
        LocalState("10001", {{"a.pakka3d", "A1"}});
        Serve("10002", {{"a.pakka3d", "A2"}});
        if (!c.list) fs::remove(ServerDir() + "/fileList.txt");
        else if (*c.list) testsupport::WriteFile(ServerDir() + "/fileList.txt", c.list);
        server->SetRules(c.rules);
        Relaunch();
        server->SetRules("{}");
        ASSERT_EQ(callbacks, 1);
        EXPECT_TRUE(log.Logged(c.level, "get remote file list error"))
            << ::testing::PrintToString(log.Texts());
        EXPECT_TRUE(log.Logged(c.level, c.logged)) << ::testing::PrintToString(log.Texts());
        EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A1");
        EXPECT_EQ(AppConst::Version, "10001");
        EXPECT_EQ(panel().lblVersion->text(), "version: 1.0.1");
    }
    // A good list: the new version once its files are in place.
    Serve("10002", {{"a.pakka3d", "A2"}});
    Relaunch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A2");
    EXPECT_EQ(AppConst::Version, "10002");
    EXPECT_EQ(panel().lblVersion->text(), "version: 1.0.2");
}
