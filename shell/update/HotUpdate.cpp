#include "shell/update/HotUpdate.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "engine/files/Files.h"
#include "engine/io/FileUrl.h"
#include "engine/io/Md5.h"
#include "engine/io/Signature.h"
#include "engine/io/ZipReader.h"
#include "engine/native/Activity.h"
#include "engine/task/Task.h"
#include "shell/assets/AssetbundleManager.h"
#include "shell/env/AppConst.h"
#include "shell/env/ContentLimits.h"
#include "shell/env/Settings.h"
#include "shell/platform/TrackEvent.h"
#include "shell/update/ContentStore.h"
#include "shell/update/FetchWindow.h"
#include "shell/update/UIProgressPanel.h"
#include "shell/update/UITip.h"
#include "shell/update/ZipHelper.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Update};
}  // namespace

using engine::Log;
namespace io = engine::io;

namespace {

const char* kUnzipText = "Decompressing resources without consuming traffic  ";
const char* kCopyText = "Decompressing resources without consuming traffic";
// Public key (PEM) in the packaged folder that switches on signed file lists.
const char* kPublicKeyFile = "update.pub";

void Quit() { engine::Application::Quit(); }

// May be null when no panel exists, so callers test the result before using it.
UIProgressPanel* Panel() { return UIProgressPanel::Ins(); }

void PanelText(const std::string& text) {
    if (UIProgressPanel* p = Panel()) p->SetProgress(text);
}

void PanelVersion(const std::string& version) {
    if (UIProgressPanel* p = Panel()) p->SetVersion(version);
}

std::string PersistentDir() { return engine::Application::persistentDataPath; }

bool IsAndroid() { return engine::Application::platform == engine::RuntimePlatform::Android; }

// Gives back at least one piece, even for empty text, so callers may read element 0 unchecked.
// Neighbouring separators yield an empty piece: "a||b" becomes "a", "", "b". The separator must
// not be empty, or the search would match at the same place for ever.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

// White space around a text that editors and `echo` leave (a line end, a blank).
std::string Trim(const std::string& text) {
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
}

// A limit in bytes from the settings; one that is not positive keeps the default.
uint64_t ByteLimit(const char* key) {
    long v = Settings::GetInt(key);
    if (v > 0) return static_cast<uint64_t>(v);
    const Settings::Key* k = Settings::Find(key);
    return k ? std::stoull(k->defaultValue) : 0;
}

// Accepts a number only when it fills the whole text and fits an int: "12x", "" and "3000000000"
// are refused.
bool ParseInt32(std::string_view s, int& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // from_chars takes a leading minus but no plus, so the plus is stepped over by hand.
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e;
}

// What the archive's entries take once written; 0 for an archive that cannot be read (its
// extraction fails and says so).
int64_t UncompressedBytes(io::ZipReader& reader) {
    std::vector<io::ZipReader::Entry> entries;
    if (!reader.List(entries)) return 0;
    uint64_t sum = 0;
    for (const auto& e : entries) sum += e.size;
    return static_cast<int64_t>(std::min<uint64_t>(sum, std::numeric_limits<int64_t>::max() / 2));
}

}  // namespace

void HotUpdate::Awake() {
    Instance = this;
    LoadUrlRoot();
    long step = Settings::GetInt("update.indicator_step");
    indicatorStep = step > 0 ? static_cast<int>(step) : 8;
    initFile = PersistentDir() + "/init.txt";
    kLog.Info("local big version : {}", LocalBigVersion);
}

void HotUpdate::OnDestroy() {
    // A newer instance may already have taken the place of this one; it must stay registered.
    if (Instance.get() == this) Instance = nullptr;
}

void HotUpdate::CheckHotUpdate(std::function<void()> callback) {
    // Stored before the chain starts, because the last step reads it from the member rather than
    // getting it passed along.
    updateCallback = std::move(callback);
    Run(GetChannel(), "GetChannel");
}

void HotUpdate::LoadUrlRoot() {
    if (!urlRoot.empty()) return;
    urlRoot = Settings::GetString("content.url");
    // The setting is written as a folder ("http://host/"); the URL rules add the "/".
    while (urlRoot.size() > 1 && urlRoot.back() == '/') urlRoot.pop_back();
}

std::string HotUpdate::WebUrl() {
    // Debug mode has no controller, and the scripts still ask for the content URL.
    LoadUrlRoot();
    if (AppConst::channel == "QX") return urlRoot + "/Res";
    return urlRoot + "/" + AppConst::channel + "/Res";
}

void HotUpdate::SetWebUrl(const std::string&) {}

std::string HotUpdate::LocalDir() const { return PersistentDir() + "/" + osDir; }

// On Android the packaged path is used as it stands; elsewhere it is a plain folder path and has
// to be turned into a file URL before Download can take it.
std::string HotUpdate::PackagedUrl(const std::string& relative) {
    const std::string& packaged = engine::Application::streamingAssetsPath;
    if (IsAndroid()) return packaged + "/" + relative;
    return io::FileUrl(packaged + "/" + relative);
}

engine::Download::Options HotUpdate::DownloadOptions() const { return DownloadLimits(); }

void HotUpdate::Track(const std::string& event) {
    try {
        // SDKCommon::TrackEvent's own call; shell_platform sits above the script host, which
        // sits above this library, so the controller goes to the activity directly.
        engine::native::Activity::call("TrackEvent", {event, "", "", "", ""});
    } catch (const std::exception& e) {
        // Tracking must never hold up the start-up.
        kLog.Warning("TrackEvent {} failed: {}", event, e.what());
    }
}

namespace {
// An unexpected failure inside a step still tells the player, instead of leaving the panel
// standing without a word.
engine::Task Guarded(engine::Task step, std::string name) {
    try {
        co_await std::move(step);
    } catch (const std::exception& e) {
        kLog.Error("{} failed: {}", name, e.what());
        UITip::Show("Update exception, please exit the game and reenter", "OK", Quit);
    }
}
}  // namespace

// Starts the step as a coroutine of its own and does not wait for it. The calling step carries on
// after this call, which is why most steps make it their last action.
void HotUpdate::Run(engine::Task step, const char* name) {
    StartCoroutine(Guarded(std::move(step), name), name);
}

void HotUpdate::InvokeCallback() {
    // Calling an empty std::function throws, so a launch without a callback is let through here.
    // The callback is kept, and a second call would run it again.
    if (updateCallback) updateCallback();
}

// ---- channel and first run ----

engine::Task HotUpdate::GetChannel() {
    auto www = engine::Download::Get(PackagedUrl("agent.txt"));
    co_await www;
    if (!www->error().empty()) {
        AppConst::channel = "QX";
    } else {
        std::string text = www->text();
        kLog.Info("channel :{}", text);
        // Trimmed like the version file: the line end an editor adds would otherwise end up in
        // the channel code or the URL, and no update would ever arrive.
        std::vector<std::string> parts = Split(text, "|");
        AppConst::channel = Trim(parts[0]);
        if (parts.size() > 1 && !Trim(parts[1]).empty()) urlRoot = Trim(parts[1]);
    }
    if (IsSetUrl) AskForWebUrl();
    else FirstLogin();
}

void HotUpdate::AskForWebUrl() {
    // The content URL is typed on the progress panel; its button starts the first-run step.
    UIProgressPanel* p = Panel();
    if (!p) {
        kLog.Warning("no progress panel to type the content URL in");
        return;
    }
    p->onConfirmURL = [](const std::string& url) {
        SetWebUrl(url);
        if (Instance) Instance->FirstLogin();
    };
    p->IsShowURL(true, WebUrl());
}

void HotUpdate::FirstLogin() {
    AssetbundleManager::streamingAssetMode = false;
    AssetbundleManager::persistentMode = true;
    bool marker = io::FileExists(initFile);
    ContentStore store = Store();
    // Before anything reads the content: an interrupted update is finished or undone, an
    // update whose scripts failed to start is rolled back, leftovers go.
    if (marker) {
        if (store.Recover(Settings::GetBool("update.resume"), UnixNow(), UnfinishedStarts())
                .unfinished) {
            UITip::Show("Update exception, please exit the game and reenter", "OK", Quit);
            return;
        }
    } else if (std::string error; !store.ClearForFirstRun(&error)) {
        // Left, an old update's backup or staged commit would be applied over the extraction.
        kLog.Error("cannot clear the content folder for the first run: {}", error);
        UITip::Show("Unzip abnormal, please exit reenter", "OK", Quit);
        return;
    }
    kLog.Info("is first play :{}", (marker ? "False" : "True"));
    Track(TrackEvent::LOAD);
    if (marker) {
        Run(ChechVersion(), "ChechVersion");
    } else {
        PanelText("First time in, prepare to extract the resource");
        Run(MoveZip(), "MoveZip");
    }
}

engine::Task HotUpdate::MoveZip() {
    std::string source = PackagedUrl(osDir + ".zip");
    std::string target = PersistentDir() + "/" + osDir + ".zip";
    if (!IsAndroid()) {
        // A plain file: linked, or copied by the kernel, rather than read whole into memory.
        std::string error;
        std::error_code sizeError;
        std::string path = engine::Application::streamingAssetsPath + "/" + osDir + ".zip";
        if (!io::FileExists(path)) {
            kLog.Info("www.error: Cannot open file: {}", path);
            UITip::Show("Network error, please exit reentry", "OK", Quit);
            co_return;
        }
        io::ZipReader reader;
        int64_t archive = static_cast<int64_t>(std::filesystem::file_size(path, sizeError));
        int64_t unpacked = reader.Open(path) ? UncompressedBytes(reader) : 0;
        if (!EnoughSpace(PersistentDir(), archive + unpacked)) co_return;
        if (!io::LinkOrCopyAtomic(path, target, &error)) {
            kLog.Error("zip copy failed: {}", error);
            UnzipFailed(target);
            co_return;
        }
        kLog.Info("zip progress complete ");
        Run(UnzipWithPath(target), "UnzipWithPath");
        co_return;
    }
    auto www = engine::Download::Get(source, DownloadOptions());
    co_await www;
    if (!www->error().empty()) {
        kLog.Info("www.error: {}", www->error());
        UITip::Show("Network error, please exit reentry", "OK", Quit);
        co_return;
    }
    {
        // The copy and what it extracts to must both fit before a byte is written.
        io::ZipReader reader;
        int64_t archive = static_cast<int64_t>(www->bytes().size());
        int64_t unpacked = reader.OpenView(www->bytes().data(), www->bytes().size())
                               ? UncompressedBytes(reader)
                               : 0;
        if (!EnoughSpace(PersistentDir(), archive + unpacked)) co_return;
    }
    std::string error;
    if (!io::WriteFileAtomic(target, www->bytes(), &error)) {
        kLog.Error("zip copy failed: {}", error);
        UnzipFailed(target);
        co_return;
    }
    kLog.Info("zip progress complete ");
    Run(UnzipWithPath(target), "UnzipWithPath");
}

void HotUpdate::UnzipFailed(const std::string& path) {
    kLog.Info("UnZip Error");
    // Only our own copy goes; the packaged folder is read-only. One that stays goes before the
    // next copy (ClearForFirstRun).
    std::string error;
    if (!io::RemoveFile(path, &error)) kLog.Warning(error);
    UITip::Show("Unzip abnormal, please exit reenter", "OK", Quit);
}

engine::Task HotUpdate::UnzipWithPath(std::string path) {
    kLog.Info("paht is:{}", path);
    std::string dirPath = io::ParentOf(path);
    kLog.Info("dirpath is:{}", dirPath);
    // Entries are inflated and written on worker threads; counting, progress and the frame
    // yields below still follow the stored order one entry at a time.
    // Written in place into a fresh folder that replaces the old content only once every
    // entry is out: a killed extraction leaves no partial file in the next attempt's result.
    ContentStore store = Store();
    std::string error;
    if (!io::RemoveTree(store.unpack(), &error)) {
        // What an earlier attempt left there would be published with this one.
        kLog.Error(error);
        UnzipFailed(path);
        co_return;
    }
    // File creation contends on the folders' locks: a few writers beat many.
    unsigned cores = std::thread::hardware_concurrency();
    // Only the OS folder: anything else in the archive would land beside the markers and
    // records of the persistent folder.
    ZipExtractJob job(path, store.unpack(), static_cast<int>(std::clamp(cores, 1u, 4u)), osDir);
    if (!job.Open(&error)) {
        kLog.Error(error);
        UnzipFailed(path);
        co_return;
    }
    if (job.skipped() > 0)
        kLog.Warning("the archive holds {} entries outside {}/ (first: {}); they are not extracted",
                     job.skipped(), osDir, job.firstSkipped());
    // The job's readers already hold the archive's directory: its entry count (folder entries
    // included) and the bytes the entries take once written.
    maxAssetNum = static_cast<int>(job.count());
    if (!EnoughSpace(dirPath, static_cast<int64_t>(job.uncompressedBytes()))) {
        // Left, the copy would take the room the next attempt needs.
        if (!io::RemoveFile(path, &error)) kLog.Warning(error);
        co_return;
    }
    job.Run();
    int failed = 0;
    for (int64_t i = 0; i < job.count(); ++i) {
        std::string entryError = job.Wait(i);
        if (!entryError.empty()) {
            // A bad entry fails the extraction; the others are still written so the next
            // launch has less to do.
            ++failed;
            kLog.Error("unzip entry failed: {}", entryError);
        }
        ++doneCount;
        if (doneCount % indicatorStep == 0) co_await engine::EndOfFrame{};
        if (UIProgressPanel* p = Panel()) p->SetProgress(doneCount, maxAssetNum, kUnzipText, false);
    }
    if (failed > 0 || !store.PublishUnpacked(&error)) {
        if (!error.empty()) kLog.Error(error);
        // A leftover: the next attempt starts from a fresh folder (or fails on this one).
        std::string cleanup;
        if (!io::RemoveTree(store.unpack(), &cleanup)) kLog.Warning(cleanup);
        UnzipFailed(path);
        co_return;
    }
    kLog.Info("解压完成：{}", path);
    // Without the marker the next launch extracts again: slow, but nothing is lost.
    if (!io::WriteFileAtomic(initFile, std::string_view("init"), &error)) kLog.Error(error);
    // With the marker, the next launch's recovery removes a copy that stays.
    else if (!io::RemoveFile(path, &error)) kLog.Warning(error);
    co_await engine::EndOfFrame{};
    Run(ChechVersion(), "ChechVersion");
}

engine::Task HotUpdate::MoveAssetStreamassetToPersistendPath() {
    std::string local = LocalDir();
    if (std::string error; !io::CreateDirectories(local, &error)) {
        kLog.Error("copy failed: {}", error);
        UITip::Show("Unzip abnormal, please exit reenter", "OK", Quit);
        co_return;
    }
    auto versionWww = engine::Download::Get(PackagedUrl(osDir + "/" + versionFile));
    co_await versionWww;
    std::string versionText = versionWww->text();
    bool failed = !versionWww->error().empty();
    auto listWww = engine::Download::Get(PackagedUrl(osDir + "/" + filelistFile));
    co_await listWww;
    std::string listText = listWww->text();
    failed = failed || !listWww->error().empty();
    AssetInfoDict dict;
    try {
        dict = TableToDict(listText);
    } catch (const std::exception& e) {
        kLog.Error("packaged file list: {}", e.what());
        failed = true;
    }
    int total = static_cast<int>(dict.size());
    int counter = 0;
    for (const AssetInfo& info : dict) {
        auto target = io::SafeJoin(local, info.name);
        std::string error;
        bool copied = false;
        if (!target) {
            error = "file name leaves the folder: " + info.name;
        } else if (IsAndroid()) {
            auto www = engine::Download::Get(PackagedUrl(osDir + "/" + info.name));
            co_await www;
            if (www->error().empty()) copied = io::WriteFileAtomic(*target, www->bytes(), &error);
            else error = www->error();
        } else {
            std::string source =
                engine::Application::streamingAssetsPath + "/" + osDir + "/" + info.name;
            std::vector<uint8_t> bytes;
            copied =
                io::ReadFile(source, bytes, &error) && io::WriteFileAtomic(*target, bytes, &error);
            if (counter % 8 == 0) co_await engine::NextFrame{};
        }
        if (!copied) {
            failed = true;
            kLog.Error("copy failed: {}", error);
        }
        ++counter;
        if (UIProgressPanel* p = Panel()) p->SetProgress(counter, total, kCopyText, false);
    }
    if (failed) {
        UITip::Show("Unzip abnormal, please exit reenter", "OK", Quit);
        co_return;
    }
    std::string error;
    // The marker says the copy is whole: never beside a list or version that is not there.
    if (!io::WriteFileAtomic(local + "/" + filelistFile, listText, &error) ||
        !io::WriteFileAtomic(local + "/" + versionFile, versionText, &error)) {
        kLog.Error("copy failed: {}", error);
        UITip::Show("Unzip abnormal, please exit reenter", "OK", Quit);
        co_return;
    }
    if (!io::WriteFileAtomic(initFile, std::string_view("init"), &error)) kLog.Error(error);
    Run(ChechVersion(), "ChechVersion");
}

// ---- version check and diff ----

long long HotUpdate::VersionStamp() {
    using namespace std::chrono;
    // 0001-01-01 to 1970-01-01 in 100 ns ticks.
    constexpr long long kEpochTicks = 621355968000000000LL;
    // Nanoseconds since 1970 divided by 100 are ticks of 100 ns; the constant moves their start to
    // year 1.
    long long ticks =
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100 +
        kEpochTicks;
    // Present tick counts are around 6.4e17, well below 2^62 (about 4.6e18), so setting the bit
    // loses none of them. The value changes from one check to the next, which gives the version
    // file a new URL and keeps a cache from answering with an old copy.
    return ticks | (1LL << 62);
}

// Gives nothing for empty text, for text that is not wholly a number and for a number beyond 32
// bits. "10203\r\n" gives 10203, "12 3" gives nothing.
std::optional<int> HotUpdate::ParseVersion(const std::string& text) {
    // Editors and `echo` end the file with a line end; white space around the number is no part of
    // it.
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::nullopt;
    size_t e = text.find_last_not_of(" \t\r\n");
    int v = 0;
    if (!ParseInt32(std::string_view(text).substr(b, e - b + 1), v)) return std::nullopt;
    return v;
}

engine::Task HotUpdate::ChechVersion() {
    std::string url = WebUrl() + "/" + osDir + "/version.txt?v=" + std::to_string(VersionStamp());
    engine::Download::Options options = DownloadOptions();
    options.maxBytes = ByteLimit("update.version_max_bytes");
    auto www = engine::Download::Get(url, options);
    co_await www;
    if (!www->error().empty()) {
        // Starting with the local content is right, but nobody would see why updates never arrive.
        kLog.Warning("version file {} cannot be fetched ({}): starting with the local content", url,
                     www->error());
        remoteVersion = "0";
        isError = true;
    } else {
        remoteVersion = www->text();
        if (auto v = ParseVersion(remoteVersion)) remoteVersion = std::to_string(*v);
    }
    std::string localPath = LocalDir() + "/" + versionFile;
    std::string local = io::ReadText(localPath).value_or("0");
    if (auto v = ParseVersion(local)) local = std::to_string(*v);
    localVersion_ = local;
    kLog.Info("remoteversion :{} local version : {}", remoteVersion, local);
    std::optional<int> r = ParseVersion(remoteVersion);
    if (remoteVersion != "0" && remoteVersion != local && !r) {
        kLog.Error("remote version is not a number, starting with the local content: \"{}\"",
                   remoteVersion);
    }
    if (remoteVersion != "0" && remoteVersion != local && r) {
        std::optional<int> l = ParseVersion(local);
        if (!l) {
            kLog.Error("local version is not a number, fetching the remote content: \"{}\"", local);
            l = 0;
        }
        if (*r / 10000 > LocalBigVersion) {
            UITip::Show("", "", nullptr);
        } else if (*l < *r && Store().IsHeldBack(remoteVersion, UnixNow(), HoldbackSeconds())) {
            kLog.Info(
                "remote version {} is held back after its scripts failed to start; starting the "
                "local content",
                remoteVersion);
            PanelVersion(local);
            InvokeCallback();
        } else if (*l < *r) {
            // The label shows what is coming; AppConst.Version names the content that runs
            // until the new set is in place (SettleVersion).
            if (ParseVersion(local)) PanelVersion(local);
            if (UIProgressPanel* p = Panel()) p->ShowVersion(remoteVersion);
            Run(GetLocalFileList(), "GetLocalFileList");
        } else {
            PanelVersion(local);
            InvokeCallback();
        }
    } else if (remoteVersion != "0" && remoteVersion == local &&
               !(damaged_ = DamagedLocalFiles()).empty()) {
        // update.verify_local: stored files that are not what the local list says are fetched
        // again from the server's list of this same version.
        kLog.Error(
            "{} stored files differ from the local file list (first: {}); fetching them again",
            damaged_.size(), damaged_.front());
        PanelVersion(local);
        Run(GetLocalFileList(), "GetLocalFileList");
    } else {
        if (ParseVersion(local)) PanelVersion(local);
        InvokeCallback();
    }
    Track(TrackEvent::LOAD_END);
}

// Hashes the files named in the local list, so its cost grows with the size of the content;
// without the setting it returns at once.
std::vector<std::string> HotUpdate::DamagedLocalFiles() const {
    std::vector<std::string> out;
    if (!Settings::GetBool("update.verify_local")) return out;
    AssetInfoDict list;
    try {
        list = TableToDict(io::ReadText(LocalDir() + "/" + filelistFile).value_or(""));
    } catch (const std::exception&) {
        return out;  // a broken list is the version check's to handle
    }
    for (const AssetInfo& a : list) {
        auto path = io::SafeJoin(LocalDir(), a.name);
        if (!path) continue;
        auto md5 = io::Md5File(*path);
        // A file that is missing or cannot be read has no MD5 and counts as damaged too.
        if (!md5 || !io::Md5Equal(*md5, a.md5)) out.push_back(a.name);
    }
    return out;
}

// Enters the chain behind the version check, so remoteVersion must already be set: the list, the
// signature, the file URLs and the staging record all use it.
void HotUpdate::StartUpdate() { Run(GetLocalFileList(), "GetLocalFileList"); }

engine::Task HotUpdate::GetLocalFileList() {
    std::string text = io::ReadText(LocalDir() + "/" + filelistFile).value_or("");
    try {
        dictLocal = TableToDict(text);
        if (!damaged_.empty()) {
            // Damaged files count as missing, so the comparison fetches them.
            AssetInfoDict kept;
            for (const AssetInfo& a : dictLocal)
                if (std::find(damaged_.begin(), damaged_.end(), a.name) == damaged_.end())
                    kept.Set(a);
            dictLocal = std::move(kept);
            damaged_.clear();
        }
    } catch (const std::exception& e) {
        // Fetching everything again is the safe reading of a broken local list.
        kLog.Error("local file list is malformed, every listed file is fetched: {}", e.what());
        dictLocal = AssetInfoDict();
    }
    // Nothing waits for a frame here: the remote list is asked for at once.
    kLog.Info("get local file list complete");
    Run(GetRemoteFileList(), "GetRemoteFileList");
    co_return;
}

engine::Task HotUpdate::GetRemoteFileList() {
    dictRemote = AssetInfoDict();
    engine::Download::Options options = DownloadOptions();
    options.maxBytes = ByteLimit("update.list_max_bytes");
    auto www =
        engine::Download::Get(WebUrl() + "/" + osDir + "/fileList.txt?v=" + remoteVersion, options);
    co_await www;
    if (!www->error().empty()) {
        isError = true;
        remoteFileList.clear();
        // The local content starts; the reason is what someone looking into it needs.
        kLog.Warning("get remote file list error ({})", www->error());
    } else {
        remoteFileList = www->text();
        try {
            dictRemote = TableToDict(remoteFileList);
        } catch (const std::exception& e) {
            // Treated like a list that could not be fetched: the local content stays.
            isError = true;
            remoteFileList.clear();
            dictRemote = AssetInfoDict();
            kLog.Error("get remote file list error: {}", e.what());
        }
    }
    www.reset();
    signedVersion_.reset();
    if (!remoteFileList.empty()) {
        // Signed content: with a public key in the packaged folder, the list and the version
        // must come with a release statement signed by that key that names both.
        auto key = engine::Download::Get(PackagedUrl(kPublicKeyFile));
        co_await key;
        if (key->ok()) {
            // As small as the version file; a longer body fails as soon as it passes that.
            engine::Download::Options statementOptions = DownloadOptions();
            statementOptions.maxBytes = ByteLimit("update.version_max_bytes");
            auto statement = engine::Download::Get(
                WebUrl() + "/" + osDir + "/" + io::kReleaseStatementFile + "?v=" + remoteVersion,
                statementOptions);
            co_await statement;
            std::string why = statement->ok() ? CheckRelease(key->text(), statement->text())
                                              : "no release statement: " + statement->error();
            if (!why.empty()) {
                isError = true;
                kLog.Error("file list of version {} refused, {}", remoteVersion, why);
                SettleVersion(false);
                UITip::Show("Update exception, please exit the game and reenter", "OK", Quit);
                co_return;
            }
            kLog.Info("file list signature verified (release {})", remoteVersion);
        }
    }
    CompareFile();
}

std::string HotUpdate::CheckRelease(const std::string& publicPem, const std::string& text) {
    io::ReleaseStatement release;
    std::string why;
    if (!io::ReadReleaseStatement(publicPem, text, release, &why)) return "bad signature: " + why;
    if (release.os != osDir)
        return "the release statement is for " + release.os + ", not for " + osDir;
    std::optional<int> stated = ParseVersion(release.version);
    std::optional<int> served = ParseVersion(remoteVersion);
    // The version file is not signed: only the statement says which version a list is.
    if (!stated || !served || *stated != *served)
        return "the release statement is for version " + release.version +
               ", the version file says " + remoteVersion;
    if (release.listSha256 != io::Sha256Hex(remoteFileList))
        return "bad signature: the file list is not the one the release statement names";
    if (std::optional<int> accepted = Store().AcceptedVersion(); accepted && *stated < *accepted)
        return "version " + release.version + " is older than version " +
               std::to_string(*accepted) + ", which was accepted before";
    signedVersion_ = stated;
    return "";
}

namespace {
// A record as an error line quotes it: a broken list may be one enormous record.
std::string Quoted(std::string_view rec) {
    constexpr size_t kMax = 80;
    if (rec.size() <= kMax) return "\"" + std::string(rec) + "\"";
    return "\"" + std::string(rec.substr(0, kMax)) + "\"...";
}
}  // namespace

AssetInfoDict HotUpdate::TableToDict(const std::string& tableContent) {
    AssetInfoDict dict;
    size_t records = 1;
    for (size_t at = tableContent.find("\r\n"); at != std::string::npos;
         at = tableContent.find("\r\n", at + 2))
        ++records;
    dict.reserve(records);
    size_t start = 0;
    int line = 0;
    // A last record without its CR LF is read like the others: the list is stored as it came,
    // so what is fetched and what the stored list says must be the same records.
    while (start < tableContent.size()) {
        size_t end = tableContent.find("\r\n", start);
        if (end == std::string::npos) end = tableContent.size();
        ++line;
        std::string_view rec(tableContent.data() + start, end - start);
        start = end + 2;
        if (rec.empty()) continue;
        if (rec.find('\n') != std::string_view::npos || rec.find('\r') != std::string_view::npos)
            throw FileListError(
                "record " + std::to_string(line) +
                " holds a line end that is not CR LF (LF-only line ends?): " + Quoted(rec));
        std::string_view cols[3];
        size_t n = 0, p = 0;
        while (n < 3) {
            size_t tab = rec.find('\t', p);
            cols[n++] = rec.substr(p, tab == std::string_view::npos ? rec.npos : tab - p);
            if (tab == std::string_view::npos) break;
            p = tab + 1;
        }
        if (n < 3)
            throw FileListError("record " + std::to_string(line) +
                                " has fewer than 3 columns: " + Quoted(rec));
        char sizeBuf[32];
        size_t sizeLen = 0;
        bool sizeFits = true;
        for (char c : cols[1]) {
            if (c == 'k') continue;
            if (sizeLen == sizeof sizeBuf) {
                sizeFits = false;
                break;
            }
            sizeBuf[sizeLen++] = c;
        }
        AssetInfo info;
        long long wide = 0;
        std::string_view digits(sizeBuf, sizeLen);
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        auto [endp, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), wide);
        bool number = !digits.empty() && endp == digits.data() + digits.size() &&
                      (ec == std::errc() || ec == std::errc::result_out_of_range);
        if (!sizeFits || !number)
            throw FileListError("record " + std::to_string(line) +
                                " has a size that is not a number: \"" + std::string(cols[1]) +
                                "\"");
        if (ec == std::errc::result_out_of_range ||
            !ParseInt32(std::string_view(sizeBuf, sizeLen), info.size))
            throw FileListError("record " + std::to_string(line) +
                                " has a size that does not fit 32 bits: \"" + std::string(cols[1]) +
                                "\"");
        if (info.size < 0)
            throw FileListError("record " + std::to_string(line) + " has a negative size: \"" +
                                std::string(cols[1]) + "\"");
        info.name.assign(cols[0]);
        info.md5.assign(cols[2]);
        dict.Set(std::move(info));
    }
    return dict;
}

// Walks the remote list, so the result keeps its order. Files known only to the local list are not
// reported, and the update does not delete them. The MD5 texts are compared exactly, and a size
// that differs alone does not count.
std::vector<AssetInfo> HotUpdate::Diff(const AssetInfoDict& local, const AssetInfoDict& remote) {
    std::vector<AssetInfo> out;
    for (const AssetInfo& r : remote) {
        const AssetInfo* l = local.Find(r.name);
        if (!l || l->md5 != r.md5) out.push_back(r);
    }
    return out;
}

void HotUpdate::CompareFile() {
    listNeedUpdate = Diff(dictLocal, dictRemote);
    kLog.Info("compare file >>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>need update count ：{}",
              listNeedUpdate.size());
    Run(StartUpdateDiff(), "StartUpdateDiff");
}

void HotUpdate::GetNeedUpdateSize() {
    int64_t sum = 0;
    // Listed sizes are in KiB; adding them in 64 bits keeps a large update from overflowing the
    // 32-bit values.
    for (const AssetInfo& a : listNeedUpdate) sum += a.size;
    totalUpdateSize = sum;
}

std::string HotUpdate::ProgressText(int64_t haveKiB, int64_t totalKiB) {
    auto f = [](int64_t kib) {
        // The factor is 1/1024, from KiB to MiB: 1536 is shown as "1.50Mb".
        float mb = static_cast<float>(kib) * 0.0009765625f;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(mb));
        return std::string(buf);
    };
    return "Update progress :   " + f(haveKiB) + "Mb/" + f(totalKiB) + "Mb";
}

engine::Task HotUpdate::StartUpdateDiff() {
    if (listNeedUpdate.empty()) {
        // A good list that names nothing new: the live files are that version's. A failed
        // list changed nothing.
        SettleVersion(!isError);
        InvokeCallback();
        co_return;
    }
    GetNeedUpdateSize();
    haveUpdateSize = 0;
    // The whole update as one span of the profiler's trace, its commit as another.
    struct Span {
        uint64_t id = 0;
        void End(const char* result) {
            engine::profile::AsyncEnd("update", id, result);
            id = 0;
        }
        ~Span() { End("stopped"); }
    } updateSpan;
    if (engine::profile::Active())
        updateSpan.id = engine::profile::AsyncBegin(
            "update", "update to " + remoteVersion + " (" + std::to_string(listNeedUpdate.size()) +
                          " files)");
    ContentStore store = Store();
    const bool resume = Settings::GetBool("update.resume");
    // What an earlier attempt of this same version left in the staging folder.
    std::optional<ContentStore::StageRecord> kept = resume ? store.ReadStageRecord() : std::nullopt;
    if (kept && kept->version != remoteVersion) kept.reset();
    std::vector<FetchWindow::File> files = StagedFiles(store);
    if (!EnoughSpace(PersistentDir(), StagingBytes(files, kept.has_value()))) co_return;
    std::string stageError;
    if (!store.BeginStaging(remoteVersion, listNeedUpdate, kept.has_value(), &stageError)) {
        isError = true;
        kLog.Error(stageError);
        PanelText(stageError);
    }
    // Files already in the live folder with the listed MD5: nothing to publish.
    std::vector<bool> inLive(files.size(), false);
    if (resume) MarkFetched(files, kept ? &*kept : nullptr, inLive);

    FetchWindow::Options options;
    const int parallel =
        static_cast<int>(std::clamp<long>(Settings::GetInt("update.parallel"), 1, 64));
    options.parallel = parallel;
    options.retries =
        static_cast<int>(std::clamp<long>(Settings::GetInt("update.retries"), 0, 100));
    options.resume = resume;
    options.download = DownloadOptions();
    if (parallel > 1) {
        // `parallel` transfers run; as many more are asked for ahead and wait in the download
        // worker, which starts the next one the moment one ends, without a round trip through
        // this task.
        options.download.group = std::make_shared<engine::DownloadGroup>(parallel);
        options.parallel = 2 * parallel;
    }
    FetchWindow window(std::move(files), std::move(options));
    std::vector<std::string> publish;
    for (size_t i = 0; i < window.size(); ++i) {
        std::string error;
        co_await window.Await(i, error);
        const FetchWindow::File& f = window.file(i);
        if (!error.empty()) {
            isError = true;
            kLog.Error(error);
            PanelText(error);
            continue;
        }
        if (!inLive[i]) publish.push_back(f.info.name);
        if (!f.skip) kLog.Info("update: {} downloaded ({} KiB)", f.info.name, f.info.size);
        haveUpdateSize += f.info.size;
        if (UIProgressPanel* p = Panel())
            p->SetProgress(haveUpdateSize, totalUpdateSize,
                           ProgressText(haveUpdateSize, totalUpdateSize), false);
    }
    kLog.Info("need update total size:{}", totalUpdateSize);
    if (!isError) Publish(store, publish);
    SettleVersion(!isError);
    updateSpan.End(isError ? "failed" : "done");
    if (isError) {
        UITip::Show("Update exception, please exit the game and reenter", "OK", Quit);
        co_return;
    }
    InvokeCallback();
}

std::vector<FetchWindow::File> HotUpdate::StagedFiles(const ContentStore& store) const {
    const std::string local = LocalDir();
    std::vector<FetchWindow::File> files(listNeedUpdate.size());
    for (size_t i = 0; i < listNeedUpdate.size(); ++i) {
        FetchWindow::File& f = files[i];
        f.info = listNeedUpdate[i];
        f.url = WebUrl() + "/" + osDir + "/" + f.info.name + "?v=" + remoteVersion;
        // A name that would leave either folder stays without a path: it fails in its turn.
        auto staged =
            io::SafeJoin(local, f.info.name) ? store.StagedPath(f.info.name) : std::nullopt;
        if (staged) f.staged = *staged;
    }
    return files;
}

int64_t HotUpdate::StagingBytes(const std::vector<FetchWindow::File>& files, bool kept) {
    int64_t needed = 0;
    for (const FetchWindow::File& f : files) {
        if (f.staged.empty()) continue;
        int64_t bytes = static_cast<int64_t>(f.info.size) * 1024;
        if (kept) {
            std::error_code ec;
            auto have = std::filesystem::file_size(f.staged, ec);
            if (!ec) bytes -= static_cast<int64_t>(have);
        }
        needed += std::max<int64_t>(bytes, 0);
    }
    return needed;
}

void HotUpdate::MarkFetched(std::vector<FetchWindow::File>& files,
                            const ContentStore::StageRecord* kept,
                            std::vector<bool>& inLive) const {
    // Bytes on disk that already are the listed file are not fetched again; a partial file is
    // continued only where the earlier attempt was after the same MD5.
    const std::string local = LocalDir();
    for (size_t i = 0; i < files.size(); ++i) {
        FetchWindow::File& f = files[i];
        if (f.staged.empty()) continue;
        auto liveMd5 = io::Md5File(local + "/" + f.info.name);
        if (liveMd5 && io::Md5Equal(*liveMd5, f.info.md5)) {
            f.skip = true;
            inLive[i] = true;
            kLog.Info("{} is already in place", f.info.name);
            continue;
        }
        auto stagedMd5 = io::Md5File(f.staged);
        if (stagedMd5 && io::Md5Equal(*stagedMd5, f.info.md5)) {
            f.skip = true;
            kLog.Info("{} is already staged", f.info.name);
            continue;
        }
        const AssetInfo* was = kept ? kept->files.Find(f.info.name) : nullptr;
        f.resumed = stagedMd5 && was && was->md5 == f.info.md5;
    }
}

void HotUpdate::Publish(ContentStore& store, const std::vector<std::string>& names) {
    if (signedVersion_) {
        // Before the commit: a kill between the two only makes the next launch fetch this same
        // version again.
        std::string error;
        if (!store.RecordAcceptedVersion(*signedVersion_, &error))
            kLog.Error("cannot record the accepted version {}: {}", remoteVersion, error);
    }
    std::string error;
    uint64_t span =
        engine::profile::Active() ? engine::profile::AsyncBegin("update", "update commit") : 0;
    bool committed = store.Commit(names, &dictLocal, remoteFileList, remoteVersion, &error);
    engine::profile::AsyncEnd("update", span, committed ? "committed" : "failed");
    if (!committed) {
        // Nothing live has changed, or what was decided is finished by the next launch:
        // nothing starts on it now.
        isError = true;
        kLog.Error("cannot store the new file list and version: {}", error);
    }
}

void HotUpdate::SettleVersion(bool updated) {
    const std::string& v = updated ? remoteVersion : localVersion_;
    if (ParseVersion(v)) PanelVersion(v);
}

void HotUpdate::CopyRemoteToLocal() {
    std::string error;
    if (!Store().Commit({}, nullptr, remoteFileList, remoteVersion, &error))
        kLog.Error("cannot store the new file list and version: {}", error);
}

// The object holds two paths and keeps its state on disk, so making a new one for each use is
// equivalent to sharing one.
ContentStore HotUpdate::Store() const { return ContentStore(PersistentDir(), osDir); }

// Zero or a negative setting turns the hold off: the test "now < stamp + 0" is already false in
// the second the stamp was written.
long HotUpdate::HoldbackSeconds() {
    long s = Settings::GetInt("update.holdback_seconds");
    return s > 0 ? s : 0;
}

int64_t HotUpdate::UnixNow() {
    using namespace std::chrono;
    // Wall-clock time, because the stamp is stored in a file and compared in a later launch.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool HotUpdate::EnoughSpace(const std::string& folder, int64_t needed) {
    int64_t free = io::FreeSpace(folder);
    // Room for the lists, markers and file-system overhead beside the payload.
    constexpr int64_t kMargin = 1 << 20;
    if (free < 0 || free >= needed + kMargin) return true;
    auto mb = [](int64_t b) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(b) / (1024.0 * 1024.0));
        return std::string(buf);
    };
    std::string text = "Not enough storage space: " + mb(needed + kMargin) + " MB needed, " +
                       mb(free) + " MB free. Please free some space and reenter";
    kLog.Error(text);
    UITip::Show(text, "OK", Quit);
    return false;
}

int HotUpdate::UnfinishedStarts() {
    long n = Settings::GetInt("update.unfinished_starts");
    return static_cast<int>(std::clamp<long>(n, 1, 1000));
}

void HotUpdate::BeginScriptTrial() {
    // Once per launch, however many steps of the start call it.
    if (!Instance || Instance->trialBegun_) return;  // debug mode: content not managed here
    Instance->trialBegun_ = true;
    if (Instance->Store().BeginTrial()) kLog.Info("first start of the updated content");
}

void HotUpdate::FailScriptTrial(const std::string& why) {
    if (!Instance) return;
    if (Instance->Store().FailTrial(why))
        kLog.Error(
            "the updated content failed to start ({}); the previous content is put back at the "
            "next launch",
            why);
}

bool HotUpdate::ScriptTrialFailed() { return Instance && Instance->Store().TrialFailed(); }

void HotUpdate::EndScriptTrial() {
    if (!Instance) return;
    // Drops the backup along with the mark; from here on the update can no longer be rolled back.
    Instance->Store().EndTrial();
}

engine::Task HotUpdate::DownLoadAsset(std::string assetName) {
    const AssetInfo* record = dictRemote.Find(assetName);
    if (!record) record = dictLocal.Find(assetName);
    engine::Download::Options options = DownloadOptions();
    if (record) options.maxBytes = (static_cast<uint64_t>(record->size) + 1) * 1024;
    auto www = engine::Download::Get(WebUrl() + "/" + osDir + "/" + assetName, options);
    co_await www;
    std::string error = www->error();
    if (error.empty()) {
        // The lists may have been replaced while the download ran.
        record = dictRemote.Find(assetName);
        if (!record) record = dictLocal.Find(assetName);
        auto target = io::SafeJoin(LocalDir(), assetName);
        if (!target) {
            error = "file name leaves the folder: " + assetName;
        } else if (!record) {
            error = "no file-list record to check " + assetName + " against";
        } else if (!io::Md5Equal(io::Md5Hex(www->bytes().data(), www->bytes().size()),
                                 record->md5)) {
            error = "MD5 mismatch for " + assetName;
        } else if (!io::WriteFileAtomic(*target, www->bytes(), &error) && error.empty()) {
            error = "cannot write " + *target;
        }
    }
    if (!error.empty()) kLog.Info("down load asset error :{}", error);
}
