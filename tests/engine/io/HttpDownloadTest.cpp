/*
 * Runs real transfers against servers started by the tests and checks their results, files,
 * digests, limits and cancellation. Tests either let a Fetcher coroutine await its downloads while
 * RunUntilDone steps the player, or hold Download handles and wait with MainThreadWaker until
 * isDone. Each such wait has its own time bound, so a transfer that hangs fails the test and does
 * not block it. The handle matters throughout: releasing or dropping it cancels the transfer.
 * Files under root are what nginx serves, so a test writes them before it asks for them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/io/Download.h"
#include "engine/io/Md5.h"
#include "tests/engine/io/TestServers.h"

using namespace engine;
using testsupport::TempDir;

namespace {

// Awaits downloads from a task, as the hot update does.
struct Fetcher : Component {
    std::vector<std::string> urls;
    // Filled in the order of urls, one entry per finished download whether it succeeded or failed,
    // so the same index fits both lists.
    std::vector<std::shared_ptr<Download>> results;
    Download::Options options;
    bool done = false;
    long frameDone = -1;
    // Fetches one URL at a time: the next starts only after the one before has ended. A failure
    // does not stop the loop. The loop holds references into urls across each co_await, so the
    // list must be complete before the coroutine starts and stay unchanged until done is set.
    Task Run() {
        for (auto& u : urls) {
            // The local handle keeps the transfer alive while the coroutine is suspended; without
            // a holder it would be cancelled.
            auto d = Download::Get(u, options);
            co_await d;
            results.push_back(d);
        }
        done = true;
    }
};

// Gives each test its own folder, nginx instance, scene and player. Tests that only hold download
// handles leave the player idle.
class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::WriteFile(root.path / "a.txt", "alpha");
        // 64 KiB under slow/, which is served at about 1 KiB per second. It is the transfer that
        // stays running long enough to be cancelled, to hold a group's slot or to miss a deadline.
        testsupport::WriteFile(root.path / "slow" / "big.bin", std::string(64 * 1024, 's'));
        for (int i = 0; i < 50; ++i)
            testsupport::WriteFile(root.path / "many" / (std::to_string(i) + ".txt"),
                                   std::to_string(i));
        ASSERT_TRUE(nginx.running());
        // A static setting that outlives the fixture, so TearDown puts it back to -1.
        Application::targetFrameRate = 60;
    }
    // Returns the number of frames run. Reaching maxFrames also just returns, so callers assert
    // done afterwards; 600 frames are about ten seconds at 60 per second.
    long RunUntilDone(Fetcher* f, long maxFrames = 600) {
        long frames = 0;
        while (!f->done && frames < maxFrames) {
            player.RunFrame();
            ++frames;
        }
        return frames;
    }
    // Declared before nginx because members are initialised in order and nginx is given this path.
    // SetUp adds the files only after the server has been started on the folder.
    TempDir root;
    testsupport::Nginx nginx{root.str()};
    void TearDown() override { Application::targetFrameRate = -1; }
    Scene scene;
    // Real waits at 60 frames per second: completions must resume tasks between frames.
    RealClock clock;
    // Holds on to the scene and the clock, so both must be declared above it: they are built
    // earlier and destroyed later.
    Player player{scene, &clock};
};

}  // namespace

TEST_F(HttpDownloadTest, SuccessAndHttpErrorsAndRefusedConnection) {
    auto go = GameObject::Create("f");
    auto* f = go->AddComponent<Fetcher>();
    // Three outcomes in one run: a file that exists, asked for with a query string, a missing one,
    // and a port on which nothing listens.
    f->urls = {nginx.url() + "/a.txt?v=1", nginx.url() + "/missing.txt",
               "http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "/x"};
    f->options.connectTimeout = 2;
    f->StartCoroutine(f->Run());
    RunUntilDone(f);
    // results is indexed below, and only a finished run is sure to hold all three entries.
    ASSERT_TRUE(f->done);
    EXPECT_EQ(f->results[0]->error(), "");
    EXPECT_EQ(f->results[0]->text(), "alpha");
    EXPECT_EQ(f->results[0]->result(), DownloadResult::Success);
    EXPECT_EQ(f->results[0]->httpStatus(), 200);
    EXPECT_NE(f->results[1]->error().find("404"), std::string::npos) << f->results[1]->error();
    // The server may send an error page with its 404, but it must not be taken for the content of
    // the file.
    EXPECT_TRUE(f->results[1]->bytes().empty());
    EXPECT_EQ(f->results[1]->result(), DownloadResult::HttpStatus);
    EXPECT_EQ(f->results[1]->httpStatus(), 404);
    EXPECT_FALSE(f->results[1]->retryable());  // a missing file stays missing
    EXPECT_FALSE(f->results[2]->error().empty());
    EXPECT_EQ(f->results[2]->result(), DownloadResult::ConnectFailed);
    EXPECT_TRUE(f->results[2]->retryable());
}

TEST_F(HttpDownloadTest, ChainOfSmallFilesIsNotPacedByFrames) {
    auto go = GameObject::Create("f");
    auto* f = go->AddComponent<Fetcher>();
    // Awaited one after another, so waiting for a frame on each completion would cost at least 50
    // frames. The bound of 25 rules that out and still leaves room for the transfers themselves.
    for (int i = 0; i < 50; ++i)
        f->urls.push_back(nginx.url() + "/many/" + std::to_string(i) + ".txt");
    f->StartCoroutine(f->Run());
    long frames = RunUntilDone(f);
    ASSERT_TRUE(f->done);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(f->results[i]->text(), std::to_string(i));
    // Each completion resumes the task between frames, not at the next frame.
    EXPECT_LT(frames, 25);
}

TEST_F(HttpDownloadTest, StalledServerFailsTheDownload) {
    testsupport::StallingServer stall(1000, 10);
    Download::Options o;
    o.connectTimeout = 2;
    // Well below the 10 seconds the loop waits, so the failure must come from the download's own
    // timeout and not from the test giving up.
    o.stallTimeout = 0.3;
    auto d = Download::Get(stall.url() + "/file", o);
    auto start = std::chrono::steady_clock::now();
    // No player runs here, so the test thread itself waits through MainThreadWaker, in turns of 50
    // ms, and looks at isDone after each.
    while (!d->isDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(50));
    ASSERT_TRUE(d->isDone());
    EXPECT_NE(d->error().find("no data received"), std::string::npos) << d->error();
    EXPECT_EQ(d->result(), DownloadResult::Stalled);
    EXPECT_TRUE(d->retryable());
}

TEST_F(HttpDownloadTest, ProgressAndCancelWhileRunning) {
    auto d = Download::Get(nginx.url() + "/slow/big.bin");
    auto start = std::chrono::steady_clock::now();
    // Waits for the first bytes, so that Release below hits a transfer in progress and not one
    // still connecting.
    while (d->downloadedBytes() == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(20));
    EXPECT_GT(d->downloadedBytes(), 0u);
    // At about 1 KiB per second the 64 KiB file cannot be complete this soon, so progress has to
    // be below 1.
    EXPECT_LT(d->progress(), 1.0f);
    d->Release();
    // Release only asks for the stop; the download is done a little later. start is the one from
    // above, so the 10 seconds include the wait for the first bytes.
    while (!d->isDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(20));
    ASSERT_TRUE(d->isDone());
    EXPECT_FALSE(d->error().empty());
    EXPECT_EQ(d->result(), DownloadResult::Cancelled);
}

// Nobody holds the handle any more: the transfer stops instead of running to its end.
TEST_F(HttpDownloadTest, DroppingTheLastHandleCancelsTheTransfer) {
    // Watches the download without keeping it alive, which a second shared_ptr would do.
    std::weak_ptr<Download> weak;
    {
        auto d = Download::Get(nginx.url() + "/slow/big.bin");
        weak = d;
        auto start = std::chrono::steady_clock::now();
        while (d->downloadedBytes() == 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                       std::chrono::milliseconds(20));
        // Makes sure the transfer was really under way when the scope ends and the handle goes.
        ASSERT_GT(d->downloadedBytes(), 0u);
    }
    // Expired at once, so nothing inside the downloader still shares ownership of it, not even for
    // a running transfer.
    EXPECT_TRUE(weak.expired());
    // The worker is free for the next transfer at once, not after the 64 s the slow file takes.
    auto next = Download::Get(nginx.url() + "/a.txt");
    auto start = std::chrono::steady_clock::now();
    while (!next->isDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(20));
    EXPECT_EQ(next->text(), "alpha");
}

// Streamed into a file, hashed on the way, resumed with a range request.
TEST_F(HttpDownloadTest, StreamToFileWithDigestAndResume) {
    std::string body(200 * 1024, 0);
    // i * 7 alone would repeat every 256 bytes; the i / 13 term stretches that to 832. The resume
    // offset 102400 is a multiple of 256 but not of 832, so bytes taken from the wrong place would
    // differ.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 13);
    testsupport::WriteFile(root.path / "big.bin", body);
    auto wait = [](const std::shared_ptr<Download>& d) {
        auto start = std::chrono::steady_clock::now();
        while (!d->isDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                       std::chrono::milliseconds(20));
    };
    std::string target = (root.path / "out" / "big.bin").string();
    // Of 204800 bytes, resuming at 102400 fetches the other 102400. In the last case the offset is
    // 5000 but only 1000 bytes are on disk, so the transfer starts at 1000 and fetches 203800;
    // starting at 5000 would leave a hole.
    struct Case {
        const char* what;
        std::string prefix;  // already on disk
        uint64_t resumeFrom;
        uint64_t fetched;
    } cases[] = {
        {"fresh", "", 0, body.size()},
        {"resumed from the kept half", body.substr(0, 100 * 1024), 100 * 1024,
         body.size() - 100 * 1024},
        {"offset past the kept bytes: from what is there", body.substr(0, 1000), 5000,
         body.size() - 1000},
    };
    for (const Case& c : cases) {
        // Replaces the complete file left by the case before with just this case's prefix. Without
        // it a resume would start from a finished file.
        testsupport::WriteFile(target, c.prefix);
        Download::Options o;
        o.toFile = target;
        o.resumeFrom = c.resumeFrom;
        o.md5 = true;
        auto d = Download::Get(nginx.url() + "/big.bin", o);
        wait(d);
        ASSERT_TRUE(d->ok()) << c.what << ": " << d->error();
        // The body went to the file, so nothing is kept in memory.
        EXPECT_TRUE(d->bytes().empty()) << c.what;
        EXPECT_EQ(d->fetchedBytes(), c.fetched) << c.what;
        // The digest is of the whole file. When resuming it has to include the bytes already on
        // disk, though they were not fetched this time.
        EXPECT_EQ(d->md5(), engine::io::Md5Hex(body)) << c.what;
        EXPECT_EQ(testsupport::ReadFile(target), body) << c.what;
    }
    // A file that cannot be created is a local error, not a network one.
    Download::Options o;
    // a.txt is a plain file, so no folder of that name can be made to hold the target.
    o.toFile = (root.path / "a.txt" / "under-a-file").string();
    auto d = Download::Get(nginx.url() + "/big.bin", o);
    wait(d);
    EXPECT_EQ(d->result(), DownloadResult::LocalFileError) << d->error();
}

// Several streamed at once: each file is whole and has its digest whether its body was held
// and written at the end (small) or streamed once it grew too large to hold, and a target
// that cannot be created fails only its own download.
TEST_F(HttpDownloadTest, ManyStreamedAtOnceEachLandWithTheirDigest) {
    struct Case {
        std::string name;
        size_t size;
        bool creatable;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 24; ++i) {
        // 255 KiB and 256 KiB + 1 lie on either side of 256 KiB, to cover both ways of writing,
        // and 0 covers a body without bytes. The 24 files use each size four times.
        size_t sizes[] = {0, 1, 10 * 1024, 255 * 1024, 256 * 1024 + 1, 700 * 1024};
        // Number 7 is the one made to fail; 7 % 6 picks the size of 1 byte, so its body is a small
        // one.
        cases.push_back({"f" + std::to_string(i), sizes[i % 6], i != 7});
    }
    std::vector<std::string> bodies;
    for (const Case& c : cases) {
        std::string body(c.size, 0);
        for (size_t k = 0; k < body.size(); ++k) body[k] = static_cast<char>(k * 31 + c.size);
        testsupport::WriteFile(root.path / "par" / c.name, body);
        bodies.push_back(body);
    }
    // Keeps every handle until the end, since a download without one would be cancelled.
    std::vector<std::shared_ptr<Download>> downloads;
    for (const Case& c : cases) {
        Download::Options o;
        o.md5 = true;
        // Below a plain file, the target of the one that cannot be created.
        o.toFile = c.creatable ? (root.path / "got" / c.name).string()
                               : (root.path / "a.txt" / c.name).string();
        downloads.push_back(Download::Get(nginx.url() + "/par/" + c.name, o));
    }
    auto start = std::chrono::steady_clock::now();
    // True only when each download has ended, the failing one included; the 30 seconds below are
    // for all of them together.
    auto allDone = [&] {
        for (auto& d : downloads)
            if (!d->isDone()) return false;
        return true;
    };
    while (!allDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(20));
    ASSERT_TRUE(allDone());
    for (size_t i = 0; i < cases.size(); ++i) {
        // Adds the file and its size to any failure message inside this turn of the loop.
        SCOPED_TRACE(cases[i].name + " of " + std::to_string(cases[i].size) + " bytes");
        const Download& d = *downloads[i];
        if (!cases[i].creatable) {
            EXPECT_EQ(d.result(), DownloadResult::LocalFileError) << d.error();
            // The message has to name the path, so that one failure among many can be told apart.
            EXPECT_NE(d.error().find("a.txt"), std::string::npos) << d.error();
            continue;
        }
        ASSERT_TRUE(d.ok()) << d.error();
        EXPECT_TRUE(d.bytes().empty());
        // Counts what came over the network, which for a fresh download is the whole size, and 0
        // for the empty file.
        EXPECT_EQ(d.fetchedBytes(), cases[i].size);
        EXPECT_EQ(d.md5(), engine::io::Md5Hex(bodies[i]));
        EXPECT_EQ(testsupport::ReadFile(root.path / "got" / cases[i].name), bodies[i]);
    }
}

// A group runs at most its limit at once; the next member starts when one ends, and a member
// whose handle is gone before its turn never starts.
TEST_F(HttpDownloadTest, GroupRunsAtMostItsLimitAtOnce) {
    Download::Options o;
    // Every copy of o shares this one group, so all four downloads below compete for the same two
    // slots.
    o.group = std::make_shared<DownloadGroup>(2);
    auto slow1 = Download::Get(nginx.url() + "/slow/big.bin", o);
    auto slow2 = Download::Get(nginx.url() + "/slow/big.bin?2", o);
    // Only the weak pointer is kept, so the handle dies at the end of this statement while both
    // slots are taken and the member is still waiting.
    std::weak_ptr<Download> dropped = Download::Get(nginx.url() + "/a.txt?dropped", o);
    auto quick = Download::Get(nginx.url() + "/a.txt", o);
    // Asks once more after the loop, so the result is false when the 20 seconds ran out first.
    auto waitFor = [](auto done) {
        auto start = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                       std::chrono::milliseconds(20));
        return done();
    };
    // Both slow ones are well under way (1 KiB/s): a fourth transfer of five bytes would have
    // ended long before, had it been started.
    ASSERT_TRUE(waitFor(
        [&] { return slow1->downloadedBytes() >= 1536 && slow2->downloadedBytes() >= 1536; }));
    EXPECT_FALSE(quick->isDone());
    EXPECT_TRUE(dropped.expired());
    // Cancelling a running member must free its slot. quick is the only one left waiting and can
    // start now.
    slow1->Release();
    ASSERT_TRUE(waitFor([&] { return quick->isDone(); }));
    EXPECT_EQ(quick->text(), "alpha");
    EXPECT_EQ(slow1->result(), DownloadResult::Cancelled);
    // Still running, so the slot that quick got was the one slow1 gave up.
    EXPECT_FALSE(slow2->isDone());
    slow2->Release();
    EXPECT_TRUE(waitFor([&] { return slow2->isDone(); }));
}

// A body without end, a declared length past the limit, a trickle that never stalls and a
// transfer that outlasts its deadline each fail, and quickly, with what went wrong.
TEST_F(HttpDownloadTest, LimitsOnSizeSpeedAndTimeFailTheTransfer) {
    testsupport::TempDir served;
    testsupport::WriteFile(served.path / "trickle.txt", std::string(1000, 't'));
    testsupport::WriteFile(served.path / "small.txt", "12345");
    testsupport::ContentServer server(served.str());
    ASSERT_TRUE(server.running());
    // endless sends a body that never finishes, and declared does the same but announces 10485760
    // bytes first. trickle.txt comes with a pause of 0.2 s between pieces.
    server.SetRules(R"({"endless": {"mode": "endless"},
                        "declared": {"mode": "endless", "declare": 10485760},
                        "trickle.txt": {"mode": "trickle", "interval": 0.2}})");
    std::string file = (root.path / "out" / "streamed.bin").string();
    struct Case {
        const char* label;
        std::string url;
        Download::Options options;
        DownloadResult result;
        std::string error;  // part of error()
        bool retryable;
        uint64_t maxOnDisk;  // with toFile: the file never grows past this
    };
    // Gives every case the same base and lets it change only what it tests. The stall timeout of 5
    // s is far longer than the trickle's pauses, so it cannot end that transfer before the speed
    // limit does.
    auto with = [](auto set) {
        Download::Options o;
        o.connectTimeout = 2;
        o.stallTimeout = 5;
        set(o);
        return o;
    };
    std::vector<Case> cases = {
        {"endless body in memory", server.url() + "/endless?v=1",
         with([](Download::Options& o) { o.maxBytes = 65536; }), DownloadResult::TooLarge,
         "more than the limit of 65536 bytes", false, 0},
        {"endless body streamed to a file", server.url() + "/endless",
         with([&](Download::Options& o) {
             // 7 * 1024 is the 7168 in the expected message, and also the size the file on disk
             // may not pass.
             o.maxBytes = 7 * 1024;
             o.toFile = file;
         }),
         DownloadResult::TooLarge, "more than the limit of 7168 bytes", false, 7 * 1024},
        {"declared length past the limit", server.url() + "/declared",
         with([](Download::Options& o) { o.maxBytes = 65536; }), DownloadResult::TooLarge,
         "declares 10485760 bytes, over the limit of 65536 bytes", false, 0},
        {"a body of exactly the limit", server.url() + "/small.txt",
         with([](Download::Options& o) { o.maxBytes = 5; }), DownloadResult::Success, "", false, 0},
        {"a local file past the limit", "file://" + (served.path / "small.txt").string(),
         with([](Download::Options& o) { o.maxBytes = 4; }), DownloadResult::TooLarge,
         "more than the limit of 4 bytes", false, 0},
        {"a byte every 0.2 s", server.url() + "/trickle.txt", with([](Download::Options& o) {
             // One byte every 0.2 s is about 5 bytes per second, far below 100, yet data keeps
             // arriving, so the download never counts as stalled.
             o.lowSpeedLimit = 100;
             o.lowSpeedTime = 0.5;
         }),
         DownloadResult::TooSlow, "slower than 100 bytes/s over 0.5 s", true, 0},
        {"past the deadline", nginx.url() + "/slow/big.bin", with([](Download::Options& o) {
             // No transfer is slower than 0, so the slow file can only be ended by the deadline.
             o.lowSpeedLimit = 0;
             // The file needs about 64 seconds, so it is still running when half a second has
             // passed.
             o.deadline = 0.5;
         }),
         DownloadResult::TimedOut, "not done within 0.5 s", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto d = Download::Get(c.url, c.options);
        auto start = std::chrono::steady_clock::now();
        while (!d->isDone() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            MainThreadWaker::WaitUntil(std::chrono::steady_clock::now() +
                                       std::chrono::milliseconds(20));
        ASSERT_TRUE(d->isDone());
        EXPECT_EQ(d->result(), c.result) << d->error();
        EXPECT_NE(d->error().find(c.error), std::string::npos) << d->error();
        // A failed download must not hand out the part it had received, even when that was held in
        // memory. Whether it may be tried again depends on the cause: too slow or too late can
        // pass, too large stays so.
        if (c.result != DownloadResult::Success) {
            EXPECT_EQ(d->retryable(), c.retryable);
            EXPECT_TRUE(d->bytes().empty());
        } else {
            // Five bytes with a limit of five succeed, so the limit itself is still allowed and
            // only the byte after it fails.
            EXPECT_EQ(d->text(), "12345");
        }
        if (c.maxOnDisk > 0) {
            // This form of file_size throws when the file is missing, so the check also needs the
            // partial file to be there after the failure.
            EXPECT_LE(std::filesystem::file_size(file), c.maxOnDisk);
        }
    }
}
