#pragma once
// Hot-update controller: channel file, first-run extraction of the packaged archive, version
// check, file-list diff and the download of the changed files, then the completion callback.
// Runs as a chain of step-wise tasks on the boot object.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/io/Download.h"
#include "shell/update/AssetInfo.h"
#include "shell/update/ContentStore.h"
#include "shell/update/FetchWindow.h"

// Multicast completion event: assignment makes one handler the only one, Add/Remove combine.
class UpdateEvent {
public:
    using Fn = std::function<void()>;
    UpdateEvent& operator=(Fn fn) {
        handlers_.clear();
        if (fn) handlers_.push_back({++next_, std::move(fn)});
        return *this;
    }
    int Add(Fn fn) {
        handlers_.push_back({++next_, std::move(fn)});
        return next_;
    }
    void Remove(int id) {
        std::erase_if(handlers_, [id](const Entry& e) { return e.id == id; });
    }
    void operator()() const {
        auto copy = handlers_;  // a handler may change the set
        for (auto& e : copy) e.fn();
    }
    explicit operator bool() const { return !handlers_.empty(); }

private:
    struct Entry {
        int id;
        Fn fn;
    };
    std::vector<Entry> handlers_;
    int next_ = 0;
};

class HotUpdate : public engine::Component {
public:
    const char* TypeName() const override { return "HotUpdate"; }

    static inline engine::Ref<HotUpdate> Instance;
    // Content root; empty until the first controller or WebUrl() reads "content.url".
    static inline std::string urlRoot;
    static inline std::string osDir = "Android";
    static inline bool IsSetUrl = false;

    std::vector<std::string> arrRN{"\r\n"};
    std::vector<std::string> arrN{"\t"};
    std::string filelistFile = "fileList.txt";
    std::string versionFile = "version.txt";
    std::string initFile;
    int LocalBigVersion = 1;
    std::string remoteVersion;
    std::string remoteFileList;
    AssetInfoDict dictLocal;
    AssetInfoDict dictRemote;
    std::vector<AssetInfo> listNeedUpdate;
    // KiB; 64-bit, as a list of 32-bit sizes sums past 32 bits.
    int64_t totalUpdateSize = 0;
    int64_t haveUpdateSize = 0;
    bool isError = false;
    UpdateEvent updateCallback;
    int doneCount = 0;
    int indicatorStep = 8;
    int maxAssetNum = 7500;

    void Awake() override;
    void OnDestroy() override;

    void CheckHotUpdate(std::function<void()> callback);
    static std::string WebUrl();
    // The URL typed on the progress panel; kept nowhere (the content URL follows the channel).
    static void SetWebUrl(const std::string& url);

    engine::Task GetChannel();
    // IsSetUrl: the progress panel's URL input, whose URL starts FirstLogin.
    void AskForWebUrl();
    void FirstLogin();
    engine::Task MoveZip();
    engine::Task UnzipWithPath(std::string path);
    engine::Task MoveAssetStreamassetToPersistendPath();

    engine::Task ChechVersion();
    void StartUpdate();
    engine::Task GetLocalFileList();
    engine::Task GetRemoteFileList();
    void CompareFile();
    // The remote records to fetch: missing locally or with another MD5 text, in remote order.
    static std::vector<AssetInfo> Diff(const AssetInfoDict& local, const AssetInfoDict& remote);

    engine::Task StartUpdateDiff();
    void GetNeedUpdateSize();
    // Publishes the remote list and version through the content store (ContentStore.h):
    // after a crash the next launch has both or neither.
    void CopyRemoteToLocal();
    engine::Task DownLoadAsset(std::string assetName);

    // A file list that breaks the format (fewer than three columns, a size that is not a
    // number, is negative or does not fit 32 bits) throws this, naming the record.
    struct FileListError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    static AssetInfoDict TableToDict(const std::string& tableContent);
    // A version text read as a 32-bit decimal number; nullopt when it is not one.
    static std::optional<int> ParseVersion(const std::string& text);
    // "Update progress :   1.00Mb/1.50Mb" for sizes in KiB.
    static std::string ProgressText(int64_t haveKiB, int64_t totalKiB);
    // The cache-busting stamp of the version URL: UTC ticks of 100 ns since 0001-01-01 with
    // bit 62 set.
    static long long VersionStamp();

    std::string LocalDir() const;  // persistent folder + "/" + osDir
    ContentStore Store() const;

    // Around the start of the content (bundle manifest, Lua bundles, "StartUp" and "main"):
    // an updated set whose start fails (FailScriptTrial) is rolled back at the next launch;
    // one that began `update.unfinished_starts` starts in a row without reaching
    // EndScriptTrial() (killed, crashed) is rolled back then too.
    static void BeginScriptTrial();
    static void FailScriptTrial(const std::string& why);
    static bool ScriptTrialFailed();
    static void EndScriptTrial();
    static int UnfinishedStarts();

    // Shows the storage tip and returns false when `needed` bytes do not fit.
    static bool EnoughSpace(const std::string& folder, int64_t needed);

private:
    // urlRoot from the "content.url" setting, unless something set it already.
    static void LoadUrlRoot();
    // AppConst.Version and the label name the content that runs: the remote version once it
    // is in place (`updated`), else the local one again.
    void SettleVersion(bool updated);
    // The download's steps: each record's URL and staged path; the bytes the staging folder
    // still needs; with update.resume, what is there already; the commit of what arrived.
    std::vector<FetchWindow::File> StagedFiles(const ContentStore& store) const;
    static int64_t StagingBytes(const std::vector<FetchWindow::File>& files, bool kept);
    void MarkFetched(std::vector<FetchWindow::File>& files, const ContentStore::StageRecord* kept,
                     std::vector<bool>& inLive) const;
    void Publish(ContentStore& store, const std::vector<std::string>& names);
    std::string localVersion_;
    static std::string PackagedUrl(const std::string& relative);
    engine::Download::Options DownloadOptions() const;
    void Track(const std::string& event);
    void InvokeCallback();
    void Run(engine::Task step, const char* name);
    void UnzipFailed(const std::string& path);
    static long HoldbackSeconds();
    // With update.verify_local: the local list's files whose bytes do not have its MD5.
    std::vector<std::string> DamagedLocalFiles() const;
    std::vector<std::string> damaged_;
    // With a packaged key: "" when the release statement `text` vouches for the remote list
    // and version (and sets signedVersion_), else why not.
    std::string CheckRelease(const std::string& publicPem, const std::string& text);
    std::optional<int> signedVersion_;
    bool trialBegun_ = false;
    static int64_t UnixNow();
};
