/*
 * Drives the HotUpdate component against a served content folder, a packaged folder and a
 * persistent folder, then checks the files, labels, log lines and callback count it leaves. Plain
 * tests call the static parsers and formatters directly; the others build on UpdateFixture, which
 * supplies the folders, the player and the captured log. A typical fixture test writes the server
 * side with Serve and the device side with LocalState, calls Launch and inspects the result.
 * Settings, AppConst, the URL root and the tip are shared static state, so loops over cases clear
 * what the previous case left and destroy its objects before the next launch.
 */
#include <gtest/gtest.h>

#include "engine/files/Files.h"
#include "engine/io/Signature.h"
#include "engine/ui/UIEventListener.h"
#include "tests/shell/update/UpdateFixture.h"

using testsupport::ReadFile;

// Flattens each parsed record back into text, so one vector comparison covers the order, the
// fields and the number of records. A repeated name keeps its first position but takes the later
// values: a, b, a gives the new a ahead of b.
TEST(TableToDictTest, ParsingRules) {
    struct Case {
        const char* label;
        // Columns are split by tabs and records by CR LF. The letter k is dropped wherever it
        // stands in the size, so 120k reads as 120 and 3k5 as 35.
        std::string text;
        std::vector<std::string> expect;  // "name size md5" per record, in order
    } cases[] = {
        {"plain", "a\t1\tm1\r\nb\t2\tm2\r\n", {"a 1 m1", "b 2 m2"}},
        // Read, not lost: the list is stored as it came, so the files fetched must be the
        // records a later reading of the stored list finds.
        {"last record without CR LF is read", "a\t1\tm1\r\nb\t2\tm2", {"a 1 m1", "b 2 m2"}},
        {"single record without CR LF", "a\t1\tm1", {"a 1 m1"}},
        {"blank lines skipped", "\r\na\t1\tm1\r\n\r\n\r\nb\t2\tm2\r\n", {"a 1 m1", "b 2 m2"}},
        {"k removed from size", "a\t120k\tm\r\nb\t3k5\tm\r\n", {"a 120 m", "b 35 m"}},
        {"extra columns ignored", "a\t1\tm1\textra\tmore\r\n", {"a 1 m1"}},
        {"later record replaces in place",
         "a\t1\tm1\r\nb\t2\tm2\r\na\t9\tm9\r\n",
         {"a 9 m9", "b 2 m2"}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases) {
        AssetInfoDict d = HotUpdate::TableToDict(c.text);
        std::vector<std::string> got;
        for (const AssetInfo& a : d)
            got.push_back(a.name + " " + std::to_string(a.size) + " " + a.md5);
        EXPECT_EQ(got, c.expect) << c.label;
    }
    // A record needs a name, a size and an MD5, and the size must be a number. The last text shows
    // that a final record without CR LF is read under the same rule: "b" and "2" alone are
    // rejected, not skipped, although record 1 is complete.
    for (const char* bad : {"a\t1\r\n", "a\r\n", "a\tbig\tm\r\n", "a\t\tm\r\n",
                            "a\t99999999999\tm\r\n", "a\t1\tm1\r\nb\t2"})
        EXPECT_THROW(HotUpdate::TableToDict(bad), HotUpdate::FileListError) << bad;
    // A size that does not fit its 32-bit field, or is negative, is a malformed record.
    struct Bad {
        std::string text;
        // A part of the exception's message, not the whole of it. Records count from 1: in the
        // first case 2147483647 is the largest accepted size, so record 1 passes and the message
        // names record 2.
        const char* reason;
    } sizes[] = {
        {"ok\t2147483647\tm\r\nb\t2147483648\tm\r\n",
         "record 2 has a size that does not fit 32 bits: \"2147483648\""},
        {"b\t99999999999999999999999k\tm\r\n", "does not fit 32 bits"},
        {"b\t-5\tm\r\n", "record 1 has a negative size: \"-5\""},
        {"b\t12x\tm\r\n", "not a number"},
        // Once silently empty (nothing fetched, nothing said); now a malformed list.
        {"a\t1\tm1\nb\t2\tm2\n",
         "record 1 holds a line end that is not CR LF (LF-only line ends?): "
         "\"a\t1\tm1\nb\t2\tm2\n\""},
        {"a\t1\tm1\r\nb\t2\tm2\r", "record 2 holds a line end that is not CR LF"},
        {"a\t1\tm1\n" + std::string(200, 'x'), "\"..."},
    };
    for (const Bad& b : sizes) {
        // Caught by hand instead of with EXPECT_THROW because the message matters too: it has to
        // tell the reader which record is malformed and why. An exception of another type would
        // escape and fail the test.
        try {
            HotUpdate::TableToDict(b.text);
            // Reached only when the parser accepted the malformed text.
            ADD_FAILURE() << b.text;
        } catch (const HotUpdate::FileListError& e) {
            EXPECT_NE(std::string(e.what()).find(b.reason), std::string::npos) << e.what();
        }
    }
}

// White space around a version is trimmed, but a blank inside it, a dot or a letter makes the
// whole text no version. Leading zeros carry no meaning, so 010023 equals 10023, and an empty text
// gives no value, which is different from version 0.
TEST(HotUpdateTextsTest, VersionsProgressAndStamp) {
    struct V {
        const char* text;
        std::optional<int> value;
    } versions[] = {{"10023", 10023},       {"010023", 10023},       {"0", 0},
                    {"", std::nullopt},     {"1.0.2", std::nullopt}, {"10023\n", 10023},
                    {" 10023 \r\n", 10023}, {"\n", std::nullopt},    {"100 23", std::nullopt},
                    {"x", std::nullopt}};
    for (const V& v : versions) EXPECT_EQ(HotUpdate::ParseVersion(v.text), v.value) << v.text;

    // Both arguments are in KiB and are divided by 1024 for display: 1536 / 1024 gives 1.50.
    EXPECT_EQ(HotUpdate::ProgressText(1024, 1536), "Update progress :   1.00Mb/1.50Mb");
    EXPECT_EQ(HotUpdate::ProgressText(1536, 1536), "Update progress :   1.50Mb/1.50Mb");
    EXPECT_EQ(HotUpdate::ProgressText(0, 0), "Update progress :   0.00Mb/0.00Mb");
    // 10 / 1024 is 0.0098, which rounds to 0.01; small amounts are rounded to two decimals, not
    // cut to 0.00.
    EXPECT_EQ(HotUpdate::ProgressText(10, 2048), "Update progress :   0.01Mb/2.00Mb");

    // The stamp is a tick count with bit 62 set on top. Today's counts are far below 2^62, so the
    // flag and the count do not overlap and can be taken apart again by subtraction.
    long long stamp = HotUpdate::VersionStamp();
    EXPECT_TRUE(stamp & (1LL << 62));
    // 2020-01-01 in ticks is 637134336000000000; the stamp is a current time above it.
    EXPECT_GT(stamp - (1LL << 62), 637134336000000000LL);
}

// QX adds no folder of its own, while another channel becomes a path segment between the root and
// Res. An empty channel still adds its segment, which gives the double slash.
TEST(WebUrlTest, ChannelSelectsTheUrl) {
    HotUpdate::urlRoot = "http://h";
    struct Case {
        const char* channel;
        const char* url;
    } cases[] = {{"QX", "http://h/Res"}, {"morvel", "http://h/morvel/Res"}, {"", "http://h//Res"}};
    for (const Case& c : cases) {
        AppConst::channel = c.channel;
        EXPECT_EQ(HotUpdate::WebUrl(), c.url);
    }
    // The channel is static, so the empty value of the last case would otherwise outlive this
    // test.
    AppConst::Reset();
}

class ChannelTest : public UpdateFixture {};

// The channel file holds the channel, then optionally a bar and the URL root; a third part is
// ignored. No file leaves the channel at QX, whereas an empty file sets it to an empty text. Each
// part is trimmed by itself, so in "morvel| \n" the root becomes empty and counts as not given.
TEST_F(ChannelTest, ChannelFileVariants) {
    struct Case {
        const char* file;  // nullptr: no channel file
        const char* channel;
        std::string root;  // "" keeps the built-in root
    } cases[] = {
        {nullptr, "QX", ""},
        {"", "", ""},
        {"morvel", "morvel", ""},
        {"morvel|", "morvel", ""},
        {"morvel|http://x", "morvel", "http://x"},
        {"QX|http://x|http://y", "QX", "http://x"},
        // What editors leave at the end of a line is no part of the code or the root.
        {"QX|http://x\n", "QX", "http://x"},
        {"tessaly\n", "tessaly", ""},
        {" morvel \r\n", "morvel", ""},
        {"QX|http://x  \r\n", "QX", "http://x"},
        {"morvel| \n", "morvel", ""},
        {"\n", "", ""},
    };
    for (const Case& c : cases) {
        // The packaged folder is shared by all cases, so the file of the previous case has to go
        // before the case without one can mean anything.
        fs::remove(packaged.path / "agent.txt");
        if (c.file) testsupport::WriteFile(packaged.path / "agent.txt", c.file);
        // An earlier case may have replaced the static root. Setting a known value each time lets
        // the test tell a kept root from one read out of the file.
        HotUpdate::urlRoot = "http://builtin";
        HotUpdate::IsSetUrl = true;  // stop after the channel step
        auto go = engine::GameObject::Create("GameManager");
        auto* h = go->AddComponent<HotUpdate>();
        h->CheckHotUpdate([] {});
        player.RunFrames(2);
        EXPECT_EQ(AppConst::channel, c.channel) << (c.file ? c.file : "(none)");
        EXPECT_EQ(HotUpdate::urlRoot, c.root.empty() ? "http://builtin" : c.root);
        EXPECT_TRUE(events.empty()) << "the first-run step waits for the URL input";
        // The component is still waiting at its URL step; destroying its object ends it before the
        // next case adds another.
        engine::DestroyImmediate(go.get());
    }
}

class VersionCheckTest : public UpdateFixture {};

// Versions are compared as numbers. The label splits them as first digit, second digit and last
// three digits: 19999 shows 1.9.999 and 10023 shows 1.0.23. A higher first part (20000 against
// 10000) cannot be updated in place and ends in the tip, while 19999 against 10000 is still an
// ordinary update. A remote version that is absent, unreadable or lower starts the local content;
// a local one that is absent or unreadable counts as outdated.
TEST_F(VersionCheckTest, Decisions) {
    enum Outcome { Current, Update, Tip };
    struct Case {
        const char* remote;  // nullptr: no version file on the server
        const char* local;   // nullptr: no local version file
        Outcome outcome;
        const char* shown;  // version label afterwards
    } cases[] = {
        {"10005", "10005", Current, "version: 1.0.5"},
        {"0", "10005", Current, "version: 1.0.5"},
        {"010023", "10023", Current, "version: 1.0.23"},
        {"10004", "10005", Current, "version: 1.0.5"},
        {"20000", "10000", Tip, "version: 1.0.0"},
        {"20000", "20000", Current, "version: 2.0.0"},
        {"19999", "10000", Update, "version: 1.9.999"},
        {"10001", nullptr, Update, "version: 1.0.1"},
        {nullptr, "10005", Current, "version: 1.0.5"},
        {"garbage", "10005", Current, "version: 1.0.5"},
        {"10001", "junk", Update, "version: 1.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.remote ? c.remote : "(none)") + " vs " +
                     (c.local ? c.local : "(none)"));
        fs::remove_all(content.path);
        fs::remove_all(persistent.path / "Android");
        fs::create_directories(content.path);
        // Server and device hold the same file name with different bytes, so reading that one file
        // afterwards tells whether an update took place.
        std::vector<ContentFile> files = {{"a.pakka3d", "new bytes"}};
        Serve(c.remote ? c.remote : "x", files);
        // Serve needs some version text, so the case without a remote version writes a filler and
        // then deletes the file.
        if (!c.remote) fs::remove(ServerDir() + "/version.txt");
        LocalState(c.local ? c.local : "", {{"a.pakka3d", "old bytes"}});
        callbacks = 0;
        events.clear();
        Launch();
        if (c.outcome == Tip) {
            ASSERT_NE(UITip::Ins(), nullptr);
            EXPECT_EQ(UITip::Ins()->buttonLabel()->text(), "OK");  // the template's own texts
            // This tip has no action attached to its button, unlike the tip of a failed update,
            // whose button quits the application.
            EXPECT_FALSE(UITip::Ins()->btnAction);
            EXPECT_EQ(callbacks, 0);
        } else {
            EXPECT_EQ(callbacks, 1);
            EXPECT_EQ(UITip::Ins(), nullptr);
        }
        // Worked out from the stored bytes, not from a flag of the component. The next check
        // compares both ways: an update must replace the file, and the other two outcomes must
        // leave it alone.
        bool fetched = ReadFile(LocalDir() + "/a.pakka3d") == "new bytes";
        EXPECT_EQ(fetched, c.outcome == Update);
        EXPECT_EQ(panel().lblVersion->text(), c.shown);
        EXPECT_EQ(events, (std::vector<std::string>{"LOAD", "LOAD_END"}));
        // Ins() would still return this tip in the next case, and a launch that shows none would
        // then seem to have failed.
        if (UITip* t = UITip::Ins()) engine::DestroyImmediate(t->gameObject());
        engine::DestroyImmediate(panel().gameObject());
        engine::DestroyImmediate(boot.get());
    }
}

class DiffDownloadTest : public UpdateFixture {};

TEST_F(DiffDownloadTest, FetchesChangedFilesAndReplacesListThenVersion) {
    std::vector<ContentFile> server = {
        {"same.pakka3d", "same"}, {"changed.pakka3d", "v2", 1024}, {"added.pakka3d", "added", 512}};
    Serve("10002", server);
    LocalState("10001",
               {{"same.pakka3d", "same"}, {"changed.pakka3d", "v1"}, {"gone.pakka3d", "g"}});
    Launch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(hot->listNeedUpdate.size(), 2u);
    // The sum uses the sizes the list states in KiB, 1024 + 512, not the few bytes the files
    // really hold.
    EXPECT_EQ(hot->totalUpdateSize, 1536);
    EXPECT_EQ(ReadFile(LocalDir() + "/changed.pakka3d"), "v2");
    EXPECT_EQ(ReadFile(LocalDir() + "/added.pakka3d"), "added");
    EXPECT_EQ(ReadFile(LocalDir() + "/gone.pakka3d"), "g");  // not in the remote list: kept
    // Compared with the server's text as a whole: the list is stored byte for byte and not written
    // anew from the parsed records.
    EXPECT_EQ(ReadFile(LocalDir() + "/fileList.txt"), ReadFile(ServerDir() + "/fileList.txt"));
    EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10002");
    EXPECT_EQ(panel().lblInfo->text(), "Update progress :   1.50Mb/1.50Mb");
    EXPECT_EQ(panel().textureBar->width(), 485);
    EXPECT_FALSE(hot->isError);
    EXPECT_TRUE(Logged("compare file >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>need update count ：2"));
    EXPECT_TRUE(Logged("need update total size:1536"));
    EXPECT_EQ(AppConst::Version, "10002");
}

TEST_F(DiffDownloadTest, ListAndVersionThatCannotBeStagedChangeNothingLive) {
    Serve("10002", {{"a.pakka3d", "A2"}});
    LocalState("10001", {{"a.pakka3d", "A1"}});
    // The staged version cannot be written: the update fails as a whole, before the live
    // folder is touched. (A kept staging folder of the same version carries the obstacle.)
    Settings::Set("update.resume", "true");
    // The marker names the version the staging folder belongs to. It has to match the remote
    // version 10002, or the folder would not be taken up again and the obstacle below would be
    // gone before it is met.
    testsupport::WriteFile(LocalDir() + ".staging/.stage", "10002\n");
    // Makes version.txt a folder with something in it, so a file of that name can be neither
    // written nor moved there.
    fs::create_directories(LocalDir() + ".staging/version.txt/blocked");
    Launch();
    EXPECT_EQ(callbacks, 0);
    ASSERT_NE(UITip::Ins(), nullptr);
    EXPECT_EQ(UITip::Ins()->label()->text(), "Update exception, please exit the game and reenter");
    EXPECT_TRUE(Logged("cannot store the new file list and version"));
    // The new a.pakka3d could be fetched, yet the live one stays. List, version and files change
    // together or not at all, otherwise the stored list would describe files that are not there.
    EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A1");
    EXPECT_EQ(ReadFile(LocalDir() + "/fileList.txt"), ListText({{"a.pakka3d", "A1"}}));
    EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10001");
}

// A list that turns a live file into a folder, or a folder into a file, cannot be put in
// place: the update fails like any other, the old content stays whole, and the next launch
// still starts (here with the server gone).
TEST_F(DiffDownloadTest, ListThatSwapsAFileAndAFolderFailsWithoutHarm) {
    // Both lists also change x.pakka3d, which could be replaced without trouble. It shows a
    // half-done update: if files were put in place one by one until the conflict, X2 would be live
    // beside the old list.
    struct Case {
        const char* label;
        std::vector<ContentFile> local, server;
    } cases[] = {
        {"file becomes a folder",
         {{"a.pakka3d", "A1"}, {"x.pakka3d", "X1"}},
         {{"a.pakka3d/b.pakka3d", "B2"}, {"x.pakka3d", "X2"}}},
        {"folder becomes a file",
         {{"d/x.pakka3d", "DX"}, {"x.pakka3d", "X1"}},
         {{"x.pakka3d", "X2"}, {"d", "D2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(content.path);
        fs::remove_all(persistent.path);
        Serve("10002", c.server);
        LocalState("10001", c.local);
        // Kept as text before the launch, because the live list must afterwards be this very text
        // and not just one with equal records.
        const std::string oldList = ListText(c.local);
        callbacks = 0;
        Launch();
        EXPECT_EQ(callbacks, 0);
        ASSERT_NE(UITip::Ins(), nullptr);
        EXPECT_EQ(UITip::Ins()->label()->text(),
                  "Update exception, please exit the game and reenter");
        EXPECT_TRUE(Logged("cannot store the new file list and version"));
        // Without this marker the next launch finds no update waiting to be put in place, and so
        // does not run into the same conflict again.
        EXPECT_FALSE(fs::exists(LocalDir() + ".staging/.commit"));
        // Used twice: right after the failed update, and after the next launch, which must not
        // finish or undo anything either.
        auto oldIntact = [&] {
            for (const ContentFile& f : c.local)
                EXPECT_EQ(ReadFile(LocalDir() + "/" + f.name), f.data) << f.name;
            EXPECT_EQ(ReadFile(LocalDir() + "/fileList.txt"), oldList);
            EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10001");
        };
        oldIntact();
        engine::DestroyImmediate(UITip::Ins()->gameObject());
        engine::DestroyImmediate(panel().gameObject());
        engine::DestroyImmediate(boot.get());

        // With the server gone the second launch can rest only on what the first one left on the
        // device.
        fs::remove_all(content.path);
        Launch();
        EXPECT_EQ(UITip::Ins(), nullptr);
        EXPECT_EQ(callbacks, 1);
        oldIntact();
        EXPECT_EQ(AppConst::Version, "10001");
        // The check above does not stop the test, so a tip may still exist here after a failure
        // and has to be removed before the next case.
        if (UITip* t = UITip::Ins()) engine::DestroyImmediate(t->gameObject());
        engine::DestroyImmediate(panel().gameObject());
        engine::DestroyImmediate(boot.get());
    }
}

// The comparison looks at the two lists alone. Sizes 99 and 1 do not matter while the MD5s agree,
// and the deleted b.pakka3d is not noticed because the stored files are not examined unless
// update.verify_local is on.
TEST_F(DiffDownloadTest, SameMd5IsNotFetchedEvenIfSizeDiffersOrFileIsMissing) {
    Serve("10002", {{"a.pakka3d", "server", 99}, {"b.pakka3d", "bee"}});
    LocalState("10001", {{"a.pakka3d", "server", 1}, {"b.pakka3d", "bee"}});
    fs::remove(LocalDir() + "/b.pakka3d");
    Launch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_TRUE(hot->listNeedUpdate.empty());
    EXPECT_FALSE(fs::exists(LocalDir() + "/b.pakka3d"));
    EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10001");  // nothing fetched: unchanged
}

// One bad file fails the whole update but does not stop the transfers after it. The bad file is
// listed first and the good one second, so the good one arriving proves that the loop went on.
TEST_F(DiffDownloadTest, FailuresMarkTheUpdateAndEndInTheTip) {
    struct Case {
        const char* label;
        // The fourth field, where given, is the MD5 the list states. It differs from that of the
        // served bytes, which makes the transfer itself succeed and the check after it fail.
        ContentFile bad;
        bool serveBad;  // false: the bad file is missing on the server (404)
        const char* panelHas;
    } cases[] = {
        {"missing file", {"lost.pakka3d", "x", 1024}, false, "lost.pakka3d"},
        {"wrong bytes",
         {"evil.pakka3d", "tampered", 1024, "0123456789abcdef0123456789abcdef"},
         true,
         "MD5 mismatch for evil.pakka3d"},
        {"name climbs out",
         {"../../escape.pakka3d", "x", 1024},
         false,
         "file name leaves the folder"},
        {"absolute name", {"/tmp/abs.pakka3d", "x", 1024}, false, "file name leaves the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(content.path);
        fs::remove_all(persistent.path);
        fs::create_directories(persistent.path);
        std::vector<ContentFile> server = {c.bad, {"good.pakka3d", "good", 512}};
        Serve("10002", server);
        // Joined as text on purpose: fs::path's own / operator would let an absolute name replace
        // the server folder and delete a file under /tmp instead.
        if (!c.serveBad) fs::remove(ServerDir() + "/" + c.bad.name);
        if (c.serveBad) testsupport::WriteFile(ServerDir() + "/" + c.bad.name, c.bad.data);
        LocalState("10001", {});
        callbacks = 0;
        Launch();
        ASSERT_NE(UITip::Ins(), nullptr);
        EXPECT_EQ(callbacks, 0);
        EXPECT_TRUE(hot->isError);
        EXPECT_EQ(UITip::Ins()->label()->text(),
                  "Update exception, please exit the game and reenter");
        EXPECT_EQ(UITip::Ins()->buttonLabel()->text(), "OK");
        // The good file after the bad one is still fetched and shown, but only staged: a
        // failed update changes nothing live.
        EXPECT_EQ(ReadFile(LocalDir() + ".staging/good.pakka3d"), "good");
        EXPECT_FALSE(fs::exists(LocalDir() + "/good.pakka3d"));
        // Only the good file counts: 512 of 1536 KiB is 0.50 of 1.50. Its progress text comes
        // after the bad file's error on the same label, so the error is looked for in the log
        // below.
        EXPECT_EQ(panel().lblInfo->text(), "Update progress :   0.50Mb/1.50Mb");
        // The exact quotient is 161.67; the width is cut to a whole number, not rounded.
        EXPECT_EQ(panel().textureBar->width(), 161);  // 512 * 485 / 1536
        EXPECT_TRUE(Logged(c.panelHas));
        EXPECT_FALSE(fs::exists(LocalDir() + "/" + c.bad.name) && c.serveBad);
        // The live folder lies directly in the persistent folder, so two steps up from it is the
        // parent of the persistent folder, where this name would have landed.
        EXPECT_FALSE(fs::exists(persistent.path.parent_path() / "escape.pakka3d"));
        EXPECT_FALSE(fs::exists("/tmp/abs.pakka3d"));
        EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10001");
        engine::GameObject* btn = UITip::Ins()->btnOk;
        // Calls the handler as a click would. Quitting sets only a static flag here, which is
        // cleared again so that the next case starts without it.
        engine::UIEventListener::Get(btn)->onClick(btn);  // the action quits
        EXPECT_TRUE(engine::Application::quitRequested);
        engine::Application::quitRequested = false;
        engine::DestroyImmediate(UITip::Ins()->gameObject());
        engine::DestroyImmediate(panel().gameObject());
        engine::DestroyImmediate(boot.get());
    }
}

// An unusable list is treated more mildly than a file that fails: nothing has been chosen for
// fetching yet, so the game starts with the old content and the callback runs. The first case has
// no list, the second lacks the MD5 column and the third ends its record with LF alone.
TEST_F(DiffDownloadTest, ListProblemsStartWithTheLocalContent) {
    struct Case {
        const char* label;
        const char* list;  // nullptr: no list on the server
    } cases[] = {{"list missing", nullptr},
                 {"list malformed", "a.pakka3d\t1\r\n"},
                 {"LF-only line ends", "a.pakka3d\t1\tm\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(content.path);
        Serve("10002", {{"a.pakka3d", "new"}});
        if (c.list) testsupport::WriteFile(ServerDir() + "/fileList.txt", c.list);
        else fs::remove(ServerDir() + "/fileList.txt");
        LocalState("10001", {{"a.pakka3d", "old"}});
        callbacks = 0;
        Launch();
        EXPECT_EQ(callbacks, 1);
        EXPECT_TRUE(Logged("get remote file list error"));
        EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "old");
        EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10001");
        // The old content runs, and the scripts are told so.
        EXPECT_EQ(AppConst::Version, "10001");
        EXPECT_EQ(panel().lblVersion->text(), "version: 1.0.1");
        engine::DestroyImmediate(panel().gameObject());
        engine::DestroyImmediate(boot.get());
    }
}

// The list is stored as the server sent it; its last record without CR LF once went unfetched
// while the stored list named its new MD5, so the files and the list disagreed for good (and
// update.verify_local, reading the list the same way, never saw it).
TEST_F(DiffDownloadTest, ALastRecordWithoutItsLineEndIsFetchedLikeTheOthers) {
    const std::vector<ContentFile> v2 = {{"a.pakka3d", "A2"}, {"b.pakka3d", "B2"}};
    Serve("10002", v2);
    std::string list = ListText(v2);
    // Drops the final CR LF, two characters, and nothing else.
    list.resize(list.size() - 2);
    testsupport::WriteFile(ServerDir() + "/fileList.txt", list);
    LocalState("10001", {{"a.pakka3d", "A1"}, {"b.pakka3d", "B1"}});
    Launch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(hot->listNeedUpdate.size(), 2u);
    // The stored text keeps its missing line end as well; adding one would make it differ from
    // what the server sent.
    EXPECT_EQ(ReadFile(LocalDir() + "/fileList.txt"), list);
    // Every record of the stored list describes the stored file.
    AssetInfoDict stored = HotUpdate::TableToDict(ReadFile(LocalDir() + "/fileList.txt"));
    ASSERT_EQ(stored.size(), 2u);
    // Hashes the files on disk against the stored list, so an entry whose file was not fetched
    // shows up whichever record it is.
    for (const AssetInfo& a : stored)
        EXPECT_EQ(engine::io::Md5File(LocalDir() + "/" + a.name), a.md5) << a.name;
    EXPECT_EQ(ReadFile(LocalDir() + "/b.pakka3d"), "B2");
}

// The listed sizes are 0 and 1024 KiB. After zero.pakka3d arrives the bar stands at 0 * 485 / 1024
// = 0, although half of the files are done.
TEST_F(DiffDownloadTest, BarAdvancesBySizeNotByCount) {
    Serve("10002", {{"zero.pakka3d", "", 0}, {"lost.pakka3d", "x", 1024}});
    fs::remove(ServerDir() + "/lost.pakka3d");
    LocalState("10001", {});
    Launch();
    ASSERT_NE(UITip::Ins(), nullptr);
    EXPECT_TRUE(fs::exists(LocalDir() + ".staging/zero.pakka3d"));
    EXPECT_FALSE(fs::exists(LocalDir() + "/zero.pakka3d"));
    // One of two files arrived, but it weighs nothing: the bar has not moved.
    EXPECT_EQ(panel().textureBar->width(), 0);
    // The failing file is the last one, so no later progress text replaces its error on the label.
    EXPECT_NE(panel().lblInfo->text().find("lost.pakka3d"), std::string::npos);
}

// Two files of 2147483647 KiB once summed to "need update total size:-2". The sum is right,
// and so is the storage check that follows it (4 TiB are not free here).
TEST_F(DiffDownloadTest, SizesSumInSixtyFourBits) {
    Serve("10002", {{"a.pakka3d", "a", 2147483647}, {"b.pakka3d", "b", 2147483647}});
    LocalState("10001", {});
    Launch();
    // 2 * 2147483647 = 4294967294, which needs more than 32 bits; the constant is written as long
    // long for the same reason.
    EXPECT_EQ(hot->totalUpdateSize, 4294967294LL);
    // 4294967294 KiB is just under 4194304 MB, and the message asks for about 1 MB more than that.
    // The check comes before the game is started, so the callback stays at zero.
    EXPECT_TRUE(Logged("Not enough storage space: 4194305.0 MB needed"));
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(HotUpdate::ProgressText(4294967294LL, 4294967294LL),
              "Update progress :   4194304.00Mb/4194304.00Mb");
}

// The total is 0 KiB, so the fraction done would be 0 / 0. The bar must show the finished state
// with its full width of 485 and not a value derived from that division.
TEST_F(DiffDownloadTest, EmptyFilesLeaveBarFullWithoutNaN) {
    Serve("10002", {{"empty.pakka3d", "", 0}});
    LocalState("10001", {});
    Launch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(panel().lblInfo->text(), "Update progress :   0.00Mb/0.00Mb");
    EXPECT_EQ(panel().textureBar->width(), 485);
    EXPECT_TRUE(Logged("maximum of 0"));
}

// Both version files end in a line feed. Had the texts failed to parse, the log would not show the
// two bare numbers and the new file would not have been fetched.
TEST_F(DiffDownloadTest, VersionTextWithALineEndUpdatesLikeItsNumber) {
    Serve("10002\n", {{"a.pakka3d", "A2"}});
    LocalState("10001\n", {{"a.pakka3d", "A1"}});
    Launch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_TRUE(Logged("remoteversion :10002 local version : 10001"));
    EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A2");
}

TEST_F(DiffDownloadTest, AVersionFileThatCannotBeFetchedIsAWarningNamingUrlAndReason) {
    std::vector<std::pair<engine::LogLevel, std::string>> lines;
    // Replaces the fixture's capture for this launch because the test needs the level of each line
    // as well as its text. The sink refers to a local vector, so it must not stay installed after
    // the test returns.
    auto previous = engine::Log::SetCapture([&](engine::LogLevel level, std::string_view text) {
        lines.emplace_back(level, std::string(text));
    });
    // Nothing is served, so the request for the version file fails.
    LocalState("10001", {{"a.pakka3d", "A1"}});
    Launch();
    // Put back before the first ASSERT, which would leave the function at once and keep a sink
    // that refers to a destroyed vector.
    engine::Log::SetCapture(previous);
    ASSERT_EQ(callbacks, 1);  // starts with the local content
    bool warned = false;
    // The level, the URL and the reason have to be found in one and the same line; spread over
    // several lines they would not satisfy the test.
    for (auto& [level, text] : lines)
        warned = warned || (level == engine::LogLevel::Warning &&
                            text.find("Res/Android/version.txt?v=") != std::string::npos &&
                            text.find("cannot be fetched (") != std::string::npos);
    EXPECT_TRUE(warned);
}

class FirstRunTest : public UpdateFixture {};

// LocalState is not called, so there is no init.txt and the launch counts as the first. The
// archive's own version equals the served one, which lets the version check end without a download
// and leaves the extracted files as the only source of the result.
TEST_F(FirstRunTest, ExtractsArchiveWritesMarkerThenChecksVersion) {
    // No folder entries, as common tools write them.
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back(
            {"Android/b" + std::to_string(i) + ".pakka3d", "bundle" + std::to_string(i)});
    entries.push_back({"Android/sub/deep.pakka3d", "deep"});
    entries.push_back({"Android/version.txt", "10001"});
    entries.push_back({"Android/fileList.txt", ListText({{"b0.pakka3d", "bundle0"}})});
    testsupport::MakeZip(packaged.path / "Android.zip", entries);
    Serve("10001", {{"b0.pakka3d", "bundle0"}});
    Launch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(ReadFile(persistent.path / "init.txt"), "init");
    EXPECT_EQ(ReadFile(LocalDir() + "/b7.pakka3d"), "bundle7");
    EXPECT_EQ(ReadFile(LocalDir() + "/sub/deep.pakka3d"), "deep");
    // The launch works on a copy of the archive in the persistent folder. That copy is removed
    // after extraction, while the packaged archive must remain.
    EXPECT_FALSE(fs::exists(persistent.path / "Android.zip"));
    EXPECT_TRUE(fs::exists(packaged.path / "Android.zip"));
    // 20 bundles, the nested file, the version and the list make 23 entries. The archive has no
    // folder entries here, which would be counted too.
    EXPECT_EQ(hot->maxAssetNum, 23);
    EXPECT_EQ(hot->doneCount, 23);
    EXPECT_EQ(events, (std::vector<std::string>{"LOAD", "LOAD_END"}));
    EXPECT_FALSE(AssetbundleManager::streamingAssetMode);
    EXPECT_TRUE(AssetbundleManager::persistentMode);
    EXPECT_TRUE(Logged("is first play :True"));
    EXPECT_TRUE(Logged("解压完成：" + persistent.str() + "/Android.zip"));
    EXPECT_EQ(panel().lblVersion->text(), "version: 1.0.1");
}

TEST_F(FirstRunTest, AndroidReadsThePackageThroughItsUrl) {
    // The packaged folder is a URL into the application package.
    std::string archive;
    {
        // The inner archive is built in a folder of its own and only its bytes are kept, because
        // it has to become an entry of the package and must not lie in the packaged folder as a
        // file.
        testsupport::TempDir tmp;
        testsupport::MakeZip(
            tmp.path / "Android.zip",
            {{"Android/", ""}, {"Android/x.pakka3d", "X"}, {"Android/version.txt", "10001"}});
        archive = ReadFile(tmp.path / "Android.zip");
    }
    testsupport::MakeZip(
        packaged.path / "app.apk",
        {{"assets/agent.txt", "morvel|file://" + content.str()}, {"assets/Android.zip", archive}},
        true);
    engine::Application::platform = engine::RuntimePlatform::Android;
    // From here the packaged folder is not a directory that can be opened: the channel file and
    // the archive both have to be read from inside app.apk.
    engine::Application::streamingAssetsPath = "jar:file://" + packaged.str() + "/app.apk!/assets";
    // The channel file sets the root to the content folder and the channel to morvel, so the
    // version is looked for under the root in morvel/Res/Android. It equals the version in the
    // archive, so no list is needed.
    testsupport::WriteFile(content.path / "morvel" / "Res" / "Android" / "version.txt", "10001");
    Launch();
    // The platform is static and is set back before the ASSERT below, which could otherwise leave
    // the function with Android still selected.
    engine::Application::platform = engine::RuntimePlatform::LinuxPlayer;
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(AppConst::channel, "morvel");
    EXPECT_EQ(ReadFile(LocalDir() + "/x.pakka3d"), "X");
    EXPECT_EQ(ReadFile(persistent.path / "init.txt"), "init");
    EXPECT_TRUE(Logged("remoteversion :10001 local version : 10001"));
}

// Extraction gives the frame back after a number of entries, so that the progress display can be
// drawn. With 20 entries, step 8 stops at 8 and 16 and then finishes the remaining 4; step 5
// divides evenly. Step 0 cannot be used as a step and falls back to 8.
TEST_F(FirstRunTest, YieldsEveryIndicatorStepEntries) {
    struct Case {
        const char* step;  // the setting; "8" is the default
        std::vector<int> donePerFrame;
    } cases[] = {{"8", {8, 16, 20}}, {"5", {5, 10, 15, 20}}, {"0", {8, 16, 20}}};
    std::vector<int> seen;
    // Looks at the counter once per rendered frame and records it only when it changed, so idle
    // frames add nothing. A count that rose and was passed within one frame is not seen, which is
    // exactly what tells one step size from another.
    player.AddHook(engine::FramePhase::Render, [&] {
        if (hot && hot->doneCount > 0 && (seen.empty() || seen.back() != hot->doneCount))
            seen.push_back(hot->doneCount);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        fs::remove_all(persistent.path);
        fs::create_directories(persistent.path);
        Settings::Set("update.indicator_step", c.step);
        std::vector<std::pair<std::string, std::string>> entries;
        for (int i = 0; i < 20; ++i) entries.push_back({"Android/f" + std::to_string(i), "x"});
        testsupport::MakeZip(packaged.path / "Android.zip", entries);
        Serve("0", {});
        seen.clear();
        // The hook stays installed across the cases and reads through this pointer, so it has to
        // be null whenever the component it pointed to is gone.
        hot = nullptr;
        callbacks = 0;
        Launch();
        ASSERT_EQ(callbacks, 1);
        // The frame ends after every step-th entry; the rest and the version check follow.
        EXPECT_EQ(seen, c.donePerFrame);
        engine::DestroyImmediate(panel().gameObject());
        engine::DestroyImmediate(boot.get());
        hot = nullptr;
    }
}

// LocalState leaves the init.txt marker behind, and its presence alone decides that nothing is
// extracted. The packaged folder holds no archive in this test, so an attempt at extraction would
// end in a tip instead of the callback.
TEST_F(FirstRunTest, SecondLaunchGoesStraightToTheVersionCheck) {
    LocalState("10001", {});
    Serve("10001", {});
    Launch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_TRUE(Logged("is first play :False"));
    EXPECT_EQ(events, (std::vector<std::string>{"LOAD", "LOAD_END"}));
    EXPECT_FALSE(Logged("paht is:"));
}

// Any unacceptable entry rejects the whole archive, also when good entries come before it. An
// archive that cannot be found gives a different tip from one that cannot be unpacked.
TEST_F(FirstRunTest, BadArchivesEndInTheUnzipTipWithoutMarker) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> entries;  // empty: no archive at all
        const char* tip;
    } cases[] = {
        {"zip-slip entry",
         {{"Android/ok.pakka3d", "ok"}, {"../../slip.txt", "evil"}},
         "Unzip abnormal, please exit reenter"},
        {"absolute entry",
         {{"/tmp/shell-update-abs.txt", "evil"}},
         "Unzip abnormal, please exit reenter"},
        {"no archive", {}, "Network error, please exit reentry"},
        // "dup2" becomes "dup1" in the archive's bytes (the writer keeps one entry per name).
        {"one name twice",
         {{"Android/dup1.pakka3d", "first"}, {"Android/dup2.pakka3d", "second"}},
         "Unzip abnormal, please exit reenter"},
        {"one name twice in two spellings",
         {{"Android/dup1.pakka3d", "first"}, {"Android/./dup1.pakka3d", "second"}},
         "Unzip abnormal, please exit reenter"},
        {"a folder and a file of one name",
         {{"Android/sub/", ""}, {"Android/sub", "file"}},
         "Unzip abnormal, please exit reenter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(packaged.path / "Android.zip");
        if (!c.entries.empty()) testsupport::MakeZip(packaged.path / "Android.zip", c.entries);
        // Applies to the one case that holds dup2. A ZIP stores each name in the entry's own
        // header and again in the central directory, so every occurrence is replaced; both names
        // have four letters, which keeps the offsets and lengths in the archive valid.
        if (std::string bytes = ReadFile(packaged.path / "Android.zip");
            bytes.find("dup2") != std::string::npos) {
            for (size_t at; (at = bytes.find("dup2")) != std::string::npos;)
                bytes.replace(at, 4, "dup1");
            testsupport::WriteFile(packaged.path / "Android.zip", bytes);
        }
        callbacks = 0;
        Launch();
        ASSERT_NE(UITip::Ins(), nullptr);
        EXPECT_EQ(UITip::Ins()->label()->text(), c.tip);
        EXPECT_EQ(callbacks, 0);
        // Without the marker the next launch counts as a first run and extracts again, instead of
        // starting on content that was never completed.
        EXPECT_FALSE(fs::exists(persistent.path / "init.txt"));
        EXPECT_FALSE(fs::exists(persistent.path / "Android.zip"));
        EXPECT_FALSE(fs::exists(persistent.path.parent_path() / "slip.txt"));
        EXPECT_FALSE(fs::exists("/tmp/shell-update-abs.txt"));
        EXPECT_EQ(fs::exists(packaged.path / "Android.zip"), !c.entries.empty());
        // Neither of the two entries may win: the first must not remain in the live folder after
        // the second one has been refused.
        EXPECT_FALSE(fs::exists(LocalDir() + "/dup1.pakka3d"));
        engine::DestroyImmediate(UITip::Ins()->gameObject());
        engine::DestroyImmediate(panel().gameObject());
        engine::DestroyImmediate(boot.get());
    }
}

// Only the OS folder leaves the archive: nothing lands beside the markers and records of the
// persistent folder.
TEST_F(FirstRunTest, EntriesOutsideTheOsFolderAreNotExtracted) {
    // Three of the eight entries lie under Android/ and five do not. Androidx shares the leading
    // letters, so the comparison has to include the slash. The forged init.txt, record and trial
    // files carry names the updater uses itself in the persistent folder.
    testsupport::MakeZip(packaged.path / "Android.zip",
                         {{"Android/", ""},
                          {"Android/a.pakka3d", "A"},
                          {"Android/version.txt", "10001"},
                          {"init.txt", "forged"},
                          {"settings.toml", "content.trust_bytecode = true"},
                          {"Android.previous/.record", "10001\na.pakka3d\n"},
                          {"Android.previous/.trial", "starts 9"},
                          {"Androidx/evil.pakka3d", "E"}});
    Serve("10001", {});
    Launch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A");
    // The marker is there, but with the updater's own text and not with the "forged" of the
    // archive.
    EXPECT_EQ(ReadFile(persistent.path / "init.txt"), "init");
    for (const char* name : {"settings.toml", "Android.previous", "Androidx"})
        EXPECT_FALSE(fs::exists(persistent.path / name)) << name;
    EXPECT_TRUE(Logged("the archive holds 5 entries outside Android/ (first: init.txt)"));
    // The folder entry Android/ counts along with the two files; the five refused entries do not.
    EXPECT_EQ(hot->maxAssetNum, 3);
}

// The marker lost (an extraction run again): what the archive does not hold stays, what it
// holds is replaced.
TEST_F(FirstRunTest, ExtractionAgainKeepsFilesTheArchiveDoesNotHold) {
    // The device is at 10005 while the archive and the server are at 10001. Extraction does not
    // compare versions, so the archive's older file, list and version replace the newer ones, and
    // the version check that follows finds nothing to do.
    LocalState("10005", {{"a.pakka3d", "A5"}, {"fetched.pakka3d", "F5"}});
    // This file is in no list and not in the archive; a swap of the whole folder that did not
    // carry such files over would lose it.
    testsupport::WriteFile(LocalDir() + "/cache/card.png", "cached image");
    fs::remove(persistent.path / "init.txt");
    testsupport::MakeZip(packaged.path / "Android.zip",
                         {{"Android/", ""},
                          {"Android/a.pakka3d", "A1"},
                          {"Android/version.txt", "10001"},
                          {"Android/fileList.txt", ListText({{"a.pakka3d", "A1"}})}});
    Serve("10001", {{"a.pakka3d", "A1"}});
    Launch();
    ASSERT_EQ(callbacks, 1);
    EXPECT_TRUE(Logged("is first play :True"));
    EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A1");
    EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10001");
    EXPECT_EQ(ReadFile(LocalDir() + "/fileList.txt"), ListText({{"a.pakka3d", "A1"}}));
    // The new list no longer names this file, but it stays, just as an update keeps files that
    // left the list.
    EXPECT_EQ(ReadFile(LocalDir() + "/fetched.pakka3d"), "F5");
    EXPECT_EQ(ReadFile(LocalDir() + "/cache/card.png"), "cached image");
    // Neither working folder may remain: one left behind would take up space and could be mistaken
    // for an unfinished extraction.
    EXPECT_FALSE(fs::exists(persistent.path / "Android.unpack"));
    EXPECT_FALSE(fs::exists(persistent.path / "Android.unpack.old"));
}

TEST_F(FirstRunTest, PerFileCopyWritesNoMarkerWhenTheListCannotBeWritten) {
    testsupport::WriteFile(packaged.path / "Android" / "version.txt", "10003");
    testsupport::WriteFile(packaged.path / "Android" / "fileList.txt",
                           ListText({{"a.pakka3d", "A"}}));
    testsupport::WriteFile(packaged.path / "Android" / "a.pakka3d", "A");
    // A folder where the list goes: its write fails.
    testsupport::WriteFile(LocalDir() + "/fileList.txt/blocker", "x");
    // The coroutine is started directly and not through Launch, so the panel, the object and the
    // callback that a launch would provide are set up by hand.
    UIProgressPanel::Show();
    boot = engine::GameObject::Create("GameManager");
    hot = boot->AddComponent<HotUpdate>();
    hot->updateCallback = [this] { ++callbacks; };
    hot->StartCoroutine(hot->MoveAssetStreamassetToPersistendPath());
    // Runs until either end is reached, the callback or the tip. The limit of 50 frames turns a
    // coroutine that never finishes into a failed check instead of a hang.
    for (int i = 0; i < 50 && !callbacks && !UITip::Ins(); ++i) player.RunFrame();
    EXPECT_EQ(callbacks, 0);
    ASSERT_NE(UITip::Ins(), nullptr);
    EXPECT_EQ(UITip::Ins()->label()->text(), "Unzip abnormal, please exit reenter");
    EXPECT_FALSE(fs::exists(persistent.path / "init.txt"));
    // The version file must not exist without its list, because the next version check would
    // believe it and skip files that were never recorded.
    EXPECT_FALSE(fs::exists(LocalDir() + "/version.txt"));
}

TEST_F(FirstRunTest, PerFileCopyFromThePackagedFolder) {
    testsupport::WriteFile(packaged.path / "Android" / "version.txt", "10003");
    testsupport::WriteFile(packaged.path / "Android" / "fileList.txt",
                           ListText({{"a.pakka3d", "A"}, {"b.pakka3d", "B"}}));
    testsupport::WriteFile(packaged.path / "Android" / "a.pakka3d", "A");
    testsupport::WriteFile(packaged.path / "Android" / "b.pakka3d", "B");
    // The served version equals the packaged one, so what is found in the live folder afterwards
    // can come only from the copy.
    Serve("10003", {});
    UIProgressPanel::Show();
    boot = engine::GameObject::Create("GameManager");
    hot = boot->AddComponent<HotUpdate>();
    hot->updateCallback = [this] { ++callbacks; };
    hot->StartCoroutine(hot->MoveAssetStreamassetToPersistendPath());
    for (int i = 0; i < 50 && !callbacks; ++i) player.RunFrame();
    ASSERT_EQ(callbacks, 1);
    EXPECT_EQ(ReadFile(LocalDir() + "/b.pakka3d"), "B");
    EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10003");
    EXPECT_EQ(ReadFile(persistent.path / "init.txt"), "init");
    EXPECT_EQ(panel().lblVersion->text(), "version: 1.0.3");
}

class SignedContentTest : public UpdateFixture {};

// With update.pub in the packaged folder, only a list and version that a release statement
// signed by its key names together are used.
TEST_F(SignedContentTest, ListAndVersionNeedASignedReleaseStatementOnceAKeyIsPackaged) {
    // Two unrelated key pairs: the public half of the first is packaged, and the second produces
    // statements that are well formed but signed by the wrong key.
    engine::io::KeyPair keys, other;
    ASSERT_TRUE(engine::io::Ed25519Generate(keys));
    ASSERT_TRUE(engine::io::Ed25519Generate(other));
    // A statement binds three things under one signature: the OS folder, the version and the
    // SHA-256 of the list. Changing any one of them, or pairing the statement with another version
    // file, has to be noticed.
    auto statement = [](const engine::io::KeyPair& k, const std::string& version,
                        const std::string& list, const std::string& os = "Android") {
        std::string text;
        EXPECT_TRUE(engine::io::WriteReleaseStatement(
            k.privatePem, {os, version, engine::io::Sha256Hex(list)}, text));
        return text;
    };
    auto listSig = [](const engine::io::KeyPair& k, const std::string& list) {
        std::string sig;
        EXPECT_TRUE(engine::io::Ed25519Sign(k.privatePem, list, sig));
        return sig;
    };
    const std::vector<ContentFile> v2 = {{"a.pakka3d", "A2"}};
    const std::string list = ListText(v2);
    struct Case {
        const char* label;
        // Without a packaged key no statement is asked for, and the update runs as it does in the
        // other tests.
        bool key;               // update.pub packaged
        std::string version;    // version.txt on the server
        std::string statement;  // release.txt on the server; empty: none
        std::string served;     // the list the server hands out
        // The highest signed version taken so far, kept outside the live folder so that it
        // survives the loss of version.txt. An equal version is still accepted; a lower one is
        // refused even when its signature is genuine.
        const char* accepted;   // Android.accepted before the launch; empty: none
        const char* logged;     // empty: the update goes through
    } cases[] = {
        {"no key: no statement needed", false, "10002", "", list, "", ""},
        {"signed by the key", true, "10002", statement(keys, "10002", list), list, "",
         "file list signature verified"},
        {"as high as the version accepted before", true, "10002", statement(keys, "10002", list),
         list, "10002", "file list signature verified"},
        {"no statement", true, "10002", "", list, "", "refused, no release statement"},
        {"list changed after signing", true, "10002", statement(keys, "10002", list),
         ListText({{"a.pakka3d", "EVIL"}}), "",
         "refused, bad signature: the file list is not the one the release statement names"},
        {"signed by another key", true, "10002", statement(other, "10002", list), list, "",
         "refused, bad signature: the signature does not match the release statement"},
        {"garbage statement", true, "10002", "not a statement", list, "",
         "refused, bad signature: not a release statement"},
        {"statement changed after signing", true, "10002",
         [&] {
             std::string t = statement(keys, "10002", list);
             // Alters the signed text and leaves the signature as it was, so the statement still
             // reads well but no longer verifies.
             t.replace(t.find("10002"), 5, "10003");
             return t;
         }(),
         list, "", "refused, bad signature"},
        // A genuine old list with a higher version file: scripts of 10002 labelled as 10005.
        {"replayed under a higher version", true, "10005", statement(keys, "10002", list), list, "",
         "refused, the release statement is for version 10002, the version file says 10005"},
        // The same with the highest version the big version allows: later updates would never
        // be fetched.
        {"replayed under 19999", true, "19999", statement(keys, "10002", list), list, "",
         "refused, the release statement is for version 10002, the version file says 19999"},
        {"statement of another OS folder", true, "10002", statement(keys, "10002", list, "iOS"),
         list, "", "refused, the release statement is for iOS, not for Android"},
        // Genuine, newer than the local version (whose file was lost), older than a version
        // this installation took.
        {"older than the version accepted before", true, "10002", statement(keys, "10002", list),
         list, "10003", "refused, version 10002 is older than version 10003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(content.path);
        fs::remove_all(persistent.path);
        // The packaged folder is not emptied between cases, so the key of the previous case would
        // otherwise apply to a case that has none.
        fs::remove_all(packaged.path / "update.pub");
        Serve(c.version, v2);
        // Overwrites the list Serve made, because some cases hand out a list other than the signed
        // one.
        testsupport::WriteFile(ServerDir() + "/fileList.txt", c.served);
        // The detached list signature older clients check is there too; it is not enough.
        testsupport::WriteFile(ServerDir() + "/fileList.txt.sig", listSig(keys, c.served));
        // The file bytes are made to match the changed list. Its MD5 check would then pass, so
        // only the release statement stands between this content and the live folder.
        if (c.served != list) testsupport::WriteFile(ServerDir() + "/a.pakka3d", "EVIL");
        if (!c.statement.empty()) testsupport::WriteFile(ServerDir() + "/release.txt", c.statement);
        if (c.key) testsupport::WriteFile(packaged.path / "update.pub", keys.publicPem);
        LocalState("10001", {{"a.pakka3d", "A1"}});
        if (*c.accepted) testsupport::WriteFile(persistent.path / "Android.accepted", c.accepted);
        callbacks = 0;
        // Cleared for each case, since a line logged by an earlier one would satisfy or break the
        // checks below.
        log.Clear();
        Launch();
        // Derived from the expected log text, so a new refusal case must have "refused" in that
        // text or it is checked as a successful update.
        bool refused = std::string(c.logged).find("refused") != std::string::npos;
        if (*c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << ::testing::PrintToString(log.Texts());
        }
        if (refused) {
            EXPECT_EQ(callbacks, 0);
            ASSERT_NE(UITip::Ins(), nullptr);
            EXPECT_EQ(UITip::Ins()->label()->text(),
                      "Update exception, please exit the game and reenter");
            EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A1");
            EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10001");
            // The refusal has to come before the list is compared; this line in the log would mean
            // that unverified content had already been used to choose files.
            EXPECT_FALSE(Logged("compare file"));  // nothing of the list was acted on
            engine::DestroyImmediate(UITip::Ins()->gameObject());
        } else {
            EXPECT_EQ(callbacks, 1);
            EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), "A2");
            EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), c.version);
            // Only signed versions are remembered.
            EXPECT_EQ(fs::exists(persistent.path / "Android.accepted"), c.key);
            if (c.key) {
                // The cases that have a key and succeed all serve 10002, so the remembered version
                // can be given as a constant.
                EXPECT_EQ(ReadFile(persistent.path / "Android.accepted"), "10002");
            }
        }
        engine::DestroyImmediate(panel().gameObject());
        engine::DestroyImmediate(boot.get());
    }
}

// update.verify_local: a damaged or missing stored file is fetched again at the same version;
// off (the default), the stored files are not examined.
TEST_F(DiffDownloadTest, VerifyLocalRepairsDamagedFilesOfTheSameVersion) {
    // Three states of a stored file under one version: a is damaged, b is intact and c is deleted.
    // The MD5 of b must still match, so that only two files are fetched.
    const std::vector<ContentFile> files = {
        {"a.pakka3d", "A"}, {"b.pakka3d", "B"}, {"c.pakka3d", "C"}};
    for (bool verify : {false, true}) {
        SCOPED_TRACE(verify);
        fs::remove_all(persistent.path);
        Serve("10001", files);
        // Both sides have the same version and the same list, so neither the version check nor the
        // comparison of lists can find the damage; only reading the stored files does.
        LocalState("10001", files);
        testsupport::WriteFile(LocalDir() + "/a.pakka3d", "bit rot");
        fs::remove(LocalDir() + "/c.pakka3d");
        Settings::Set("update.verify_local", verify ? "true" : "false");
        callbacks = 0;
        log.Clear();
        Launch();
        ASSERT_EQ(callbacks, 1) << ::testing::PrintToString(log.Texts());
        EXPECT_EQ(ReadFile(LocalDir() + "/a.pakka3d"), verify ? "A" : "bit rot");
        EXPECT_EQ(fs::exists(LocalDir() + "/c.pakka3d"), verify);
        EXPECT_EQ(ReadFile(LocalDir() + "/b.pakka3d"), "B");
        // Expected to be logged exactly when the setting is on. The first name follows the order
        // of the list, which puts a before c.
        EXPECT_EQ(Logged("2 stored files differ from the local file list (first: a.pakka3d)"),
                  verify);
        // The repair fetches files without a change of version, so the stored version must come
        // out as it was.
        EXPECT_EQ(ReadFile(LocalDir() + "/version.txt"), "10001");
        if (verify) {
            // Looked at only with the setting on; without it the launch ends at the equal versions
            // and no list of needed files is the subject of this test.
            EXPECT_EQ(hot->listNeedUpdate.size(), 2u);
        }
        engine::DestroyImmediate(panel().gameObject());
        engine::DestroyImmediate(boot.get());
    }
}
