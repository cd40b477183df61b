// The update's download window driven by hand: the test decides when and how each transfer
// ends, and the window must keep its order, its size, its retries and its resumes.

#include "shell/update/FetchWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "tests/engine/io/TestFiles.h"

namespace fs = std::filesystem;
using engine::DownloadResult;

namespace {

// A transfer that ends when the test says so.
class FakeDownload : public engine::Download {
public:
    FakeDownload(std::string url, engine::Download::Options options)
        : Download(std::move(url)), options(std::move(options)) {}
    void Finish(DownloadResult result, std::string md5 = "", long status = 0) {
        result_ = result;
        md5_ = std::move(md5);
        httpStatus_ = status;
        if (result != DownloadResult::Success) error_ = "failed: " + url_;
        Complete();
        if (options.signal) options.signal->Fire();
    }
    engine::Download::Options options;
};

struct Host : engine::Component {};

std::string Md5Of(size_t i) { return "md5-" + std::to_string(i); }

class FetchWindowTest : public ::testing::Test {
public:
    void SetUp() override {
        quiet = engine::Log::SetCapture([](engine::LogLevel, std::string_view) {});
        go = engine::GameObject::Create("host");
        host = go->AddComponent<Host>();
    }
    void TearDown() override { engine::Log::SetCapture(quiet); }

    std::vector<FetchWindow::File> Files(size_t n) {
        std::vector<FetchWindow::File> files(n);
        for (size_t i = 0; i < n; ++i) {
            files[i].info = {"f" + std::to_string(i) + ".pakka3d", 4, Md5Of(i)};
            files[i].url = "http://content/f" + std::to_string(i);
            files[i].staged = (dir.path / files[i].info.name).string();
        }
        return files;
    }
    FetchWindow::Options Options(int parallel, int retries = 0, bool resume = false) {
        FetchWindow::Options o;
        o.parallel = parallel;
        o.retries = retries;
        o.resume = resume;
        o.backoff = [this](int failed) {
            backoffs.push_back(failed);
            return 0.0;
        };
        o.get = [this](const std::string& url, const engine::Download::Options& options) {
            size_t inFlight = std::count_if(requests.begin(), requests.end(),
                                            [](auto& d) { return !d->isDone(); });
            mostInFlight = std::max(mostInFlight, inFlight + 1);
            requests.push_back(std::make_shared<FakeDownload>(url, options));
            return requests.back();
        };
        return o;
    }
    // Awaits every file in order, as the controller does.
    void Drive(FetchWindow& window) {
        host->StartCoroutine([](FetchWindow& w, std::vector<std::string>& out) -> engine::Task {
            for (size_t i = 0; i < w.size(); ++i) {
                std::string error;
                co_await w.Await(i, error);
                out.push_back(error);
            }
        }(window, outcomes));
    }
    // The latest request for `url`.
    FakeDownload& Request(const std::string& url) {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if ((*it)->url() == url) return **it;
        ADD_FAILURE() << "no request for " << url;
        return *requests.front();
    }
    size_t RequestsFor(const std::string& url) const {
        return std::count_if(requests.begin(), requests.end(),
                             [&](auto& d) { return d->url() == url; });
    }
    void Frame() { player.RunFrame(); }

    engine::Scene scene;
    engine::FixedClock clock{1.0 / 60};
    engine::Player player{scene, &clock};
    engine::Ref<engine::GameObject> go;
    Host* host = nullptr;
    testsupport::TempDir dir;
    std::vector<std::shared_ptr<FakeDownload>> requests;
    std::vector<std::string> outcomes;
    std::vector<int> backoffs;
    size_t mostInFlight = 0;
    engine::Log::Sink quiet;
};

// Whatever order the transfers end in, outcomes come in list order and no more than the
// window's size are ever in flight; a finish frees its slot at once.
TEST_F(FetchWindowTest, OutcomesInListOrderWithinTheWindow) {
    struct Case {
        int parallel;
        bool lastFirst;  // transfers end newest first, else oldest first
    };
    const Case cases[] = {{1, false}, {3, false}, {3, true}, {4, true}, {16, true}};
    const size_t kFiles = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE("parallel " + std::to_string(c.parallel) +
                     (c.lastFirst ? ", newest first" : ", oldest first"));
        requests.clear();
        outcomes.clear();
        mostInFlight = 0;
        FetchWindow window(Files(kFiles), Options(c.parallel));
        Drive(window);
        const size_t window0 = std::min<size_t>(c.parallel, kFiles);
        EXPECT_EQ(requests.size(), window0);
        for (int guard = 0; outcomes.size() < kFiles && guard < 100; ++guard) {
            // End one transfer still running, then let the task see it.
            auto running = requests;
            std::erase_if(running, [](auto& d) { return d->isDone(); });
            ASSERT_FALSE(running.empty());
            FakeDownload& d = c.lastFirst ? *running.back() : *running.front();
            size_t i = std::stoul(d.url().substr(d.url().rfind('f') + 1));
            d.Finish(DownloadResult::Success, Md5Of(i));
            Frame();
            // Every outcome so far is of an earlier file than any still running.
            for (auto& r : requests)
                if (!r->isDone()) {
                    size_t j = std::stoul(r->url().substr(r->url().rfind('f') + 1));
                    EXPECT_GE(j, outcomes.size());
                }
        }
        EXPECT_EQ(outcomes, std::vector<std::string>(kFiles, ""));
        EXPECT_EQ(requests.size(), kFiles);
        for (size_t i = 0; i < kFiles; ++i)
            EXPECT_EQ(requests[i]->url(), "http://content/f" + std::to_string(i));
        EXPECT_EQ(mostInFlight, window0);
        EXPECT_EQ(window.mostInFlight(), window0);
    }
}

// A failure worth another attempt is tried again up to `retries` times; a final one is not.
TEST_F(FetchWindowTest, RetriesOnlyWhatIsWorthIt) {
    struct Case {
        const char* label;
        std::vector<DownloadResult> results;  // one per attempt
        long status;                          // HTTP status of the failures
        int retries;
        size_t attempts;
        const char* error;  // part of the outcome; "" for success
    };
    const Case cases[] = {
        {"refused, then served",
         {DownloadResult::ConnectFailed, DownloadResult::Success},
         0,
         2,
         2,
         ""},
        {"refused every time",
         {DownloadResult::ConnectFailed, DownloadResult::TimedOut, DownloadResult::Stalled},
         0,
         2,
         3,
         "failed: http://content/f0"},
        {"server error, then served",
         {DownloadResult::HttpStatus, DownloadResult::Success},
         503,
         1,
         2,
         ""},
        {"not found is final", {DownloadResult::HttpStatus}, 404, 5, 1, "failed: http"},
        {"too large is final", {DownloadResult::TooLarge}, 0, 5, 1, "larger than its listed 4 KiB"},
        {"no retries", {DownloadResult::ConnectFailed}, 0, 0, 1, "failed: http"},
        {"wrong bytes are final", {DownloadResult::Success}, 0, 5, 1, "MD5 mismatch for f0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        requests.clear();
        outcomes.clear();
        backoffs.clear();
        FetchWindow window(Files(1), Options(1, c.retries));
        Drive(window);
        for (size_t a = 0; a < c.results.size(); ++a) {
            ASSERT_EQ(requests.size(), a + 1);
            bool last = a + 1 == c.results.size();
            // The last success of a case with an error is one with the wrong bytes.
            std::string md5 = last && *c.error ? "other" : Md5Of(0);
            requests.back()->Finish(c.results[a], md5, c.status);
            Frame();
            Frame();
        }
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(requests.size(), c.attempts);
        EXPECT_EQ(window.attempts(0), static_cast<int>(c.attempts));
        if (*c.error) EXPECT_NE(outcomes[0].find(c.error), std::string::npos) << outcomes[0];
        else EXPECT_EQ(outcomes[0], "");
        // One pause before each further attempt, told how many attempts failed.
        std::vector<int> expected;
        for (size_t a = 1; a < c.attempts; ++a) expected.push_back(static_cast<int>(a));
        EXPECT_EQ(backoffs, expected);
    }
}

TEST_F(FetchWindowTest, PausesGrowAndLevelOff) {
    const double expected[] = {0.5, 1, 2, 4, 8, 8, 8};
    for (int failed = 1; failed <= 7; ++failed)
        EXPECT_EQ(FetchWindow::DefaultBackoff(failed), expected[failed - 1]) << failed;
}

// A staged prefix is continued with a range request; when the whole is not the listed file,
// the file is fetched once more from its start. Bytes of a failed transfer stay for a resume
// only when resuming is on, and bytes that are not the file never stay.
TEST_F(FetchWindowTest, ResumesAStagedPrefixAndKeepsOnlyWhatMayBeContinued) {
    auto files = Files(1);
    testsupport::WriteFile(files[0].staged, "12345");
    files[0].resumed = true;
    {
        FetchWindow window(files, Options(1, 0, true));
        Drive(window);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]->options.resumeFrom, 5u);
        EXPECT_EQ(requests[0]->options.toFile, files[0].staged);
        EXPECT_EQ(requests[0]->options.maxBytes, 5u * 1024);
        EXPECT_TRUE(requests[0]->options.md5);
        requests[0]->Finish(DownloadResult::Success, "not the file");
        Frame();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1]->options.resumeFrom, 0u);
        requests[1]->Finish(DownloadResult::Success, Md5Of(0));
        Frame();
        EXPECT_EQ(outcomes, std::vector<std::string>{""});
    }
    struct Case {
        const char* label;
        bool resume;
        DownloadResult result;
        const char* md5;
        bool kept;
    };
    const Case cases[] = {
        {"broken off, resuming", true, DownloadResult::NetworkError, "", true},
        {"broken off, not resuming", false, DownloadResult::NetworkError, "", false},
        {"wrong bytes, resuming", true, DownloadResult::Success, "other", false},
        {"too large, resuming", true, DownloadResult::TooLarge, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        requests.clear();
        outcomes.clear();
        testsupport::WriteFile(files[0].staged, "partial");
        files[0].resumed = false;
        FetchWindow window(files, Options(1, 0, c.resume));
        Drive(window);
        ASSERT_EQ(requests.size(), 1u);
        requests[0]->Finish(c.result, c.md5);
        Frame();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_FALSE(outcomes[0].empty());
        EXPECT_EQ(fs::exists(files[0].staged), c.kept);
    }
}

// Files already there are not fetched and do not hold up the window; a refused name fails in
// its turn without a request.
TEST_F(FetchWindowTest, SkippedAndRefusedFilesTakeNoSlot) {
    auto files = Files(4);
    files[0].skip = true;
    files[1].staged.clear();
    FetchWindow window(files, Options(2));
    Drive(window);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]->url(), "http://content/f2");
    EXPECT_EQ(requests[1]->url(), "http://content/f3");
    EXPECT_EQ(outcomes, (std::vector<std::string>{"", "file name leaves the folder: f1.pakka3d"}));
    Request("http://content/f3").Finish(DownloadResult::Success, Md5Of(3));
    Request("http://content/f2").Finish(DownloadResult::Success, Md5Of(2));
    Frame();
    EXPECT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(RequestsFor("http://content/f0"), 0u);
}

}  // namespace
