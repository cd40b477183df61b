/*
 * Tests bundle archives from both ends, what the writers produce and what the loader returns or
 * refuses, and the manifest that orders bundles by dependency. The archive tests write into the
 * fixture's folder, then open the result through AssetBundle or libzip, or compare its bytes with
 * those of a second archive. Failure tests pair an input with a piece of the expected message, so
 * a change of wording in the loader shows up here. The manifest and name tests work on strings
 * alone and need no folder. One test lowers the file size limit of the whole process for a single
 * write and must restore it.
 */
#include <zip.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include "AssetFixture.h"
#include "engine/asset/AssetBundle.h"
#include "engine/asset/AssetBundleManifest.h"
#include "engine/asset/Font.h"
#include "engine/asset/TextAsset.h"
#include "engine/asset/Texture2D.h"
#include "engine/audio/AudioClip.h"

using namespace engine;
using namespace assettest;

namespace {

class BundleTest : public AssetTest {
protected:
    // The order matters to the tests: Find returns positions in this list, and the first asset is
    // the one mainAsset is compared with. The font's sixteen bytes are no real font file; only the
    // size 28 given beside them is read back.
    std::string Sample() {
        return Bundle(
            "sample.pakka3d",
            {{"assets/lua/startup.lua.bytes", AssetKind::Text, Bytes("print('hi')")},
             {"assets/textures/card.png", AssetKind::Texture, Png(4, 3, dir)},
             {"assets/audio/click.wav", AssetKind::Audio, Wav(50)},
             {"assets/fonts/title.ttf", AssetKind::Font, Bytes("0123456789abcdef"), {}, 28},
             {"assets/effect/hit.json", AssetKind::Text, Bytes("{\"a\":1}")}});
    }
};

TEST_F(BundleTest, NamesInOrderAndLookupByFullOrFileNameIgnoringCase) {
    auto ab = AssetBundle::LoadFromFile(Sample());
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->GetAllAssetNames(),
              (std::vector<std::string>{"assets/lua/startup.lua.bytes", "assets/textures/card.png",
                                        "assets/audio/click.wav", "assets/fonts/title.ttf",
                                        "assets/effect/hit.json"}));
    // A query matches the full name or the bare file name. A partial path or a name without its
    // extension finds nothing: "card.png" gives 1, but "textures/card.png" and "card" give -1.
    struct Case {
        const char* query;
        int index;
    } cases[] = {
        {"assets/lua/startup.lua.bytes", 0},
        {"StartUp.lua.bytes", 0},
        {"ASSETS/Textures/Card.PNG", 1},
        {"card.png", 1},
        {"hit.json", 4},
        {"card", -1},
        {"textures/card.png", -1},
        {"", -1},
    };
    for (auto& c : cases) EXPECT_EQ(ab->Find(c.query), c.index) << c.query;
}

TEST_F(BundleTest, EachKindLoadsAndTheSameObjectComesBack) {
    auto ab = AssetBundle::LoadFromFile(Sample());
    ASSERT_TRUE(ab);
    auto text = ab->LoadAsset<TextAsset>("startup.lua.bytes");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "print('hi')");
    auto tex = ab->LoadAsset<Texture2D>("card.png");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 4);
    EXPECT_EQ(tex->height(), 3);
    // From the formula in Png: 2 * 16 = 32, 1 * 16 = 16, the constant 200 and 255 - 2 = 253. Row 1
    // is the middle of three, so this value is the same whether rows count from the top or the
    // bottom.
    EXPECT_EQ(tex->GetPixel(2, 1), (Color32{32, 16, 200, 253}));
    // A second load under another spelling must give the object already loaded, not an equal copy.
    EXPECT_EQ(ab->LoadAsset<Texture2D>("Card.png").get(), tex.get());
    auto clip = ab->LoadAsset<AudioClip>("click.wav");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples(), 50);
    EXPECT_EQ(clip->frequency(), 8000);
    auto font = ab->LoadAsset<Font>("title.ttf");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->fontSize(), 28);
    // The main asset is the first one listed, here the start-up script, and comes back as the
    // object loaded above.
    EXPECT_EQ(ab->mainAsset().get(), text.get());
    // Every kind loads only as what it is: a picture is no text asset (its bytes are there
    // through LoadText).
    EXPECT_FALSE(ab->LoadAsset<TextAsset>("card.png"));
    EXPECT_TRUE(Logged("is a texture, not a text"));
    EXPECT_TRUE(ab->LoadText("card.png"));
    EXPECT_FALSE(ab->LoadAsset<Texture2D>("hit.json"));
    EXPECT_TRUE(Logged("is a text, not a texture"));
    EXPECT_FALSE(ab->LoadAsset<TextAsset>("missing.txt"));
}

TEST_F(BundleTest, FromMemoryMatchesFromFile) {
    auto bytes = ReadAll(Sample());
    auto ab = AssetBundle::LoadFromMemory(bytes, "mem");
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->GetAllAssetNames().size(), 5u);
    EXPECT_EQ(*ab->LoadText("hit.json"), "{\"a\":1}");
}

TEST_F(BundleTest, StoredEntriesWrittenByAnotherToolLoad) {
    // An archive made with libzip directly: stored entries, index not first.
    std::string path = (dir / "other.zip").string();
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z);
    // Both strings must live until zip_close: zip_source_buffer keeps only a pointer to the bytes,
    // and libzip reads them when the archive is closed.
    std::string lua = "return 1", index = R"({"assets":[{"name":"a/b.lua.bytes","type":"text"}]})";
    auto add = [&](const char* name, const std::string& s) {
        auto idx = zip_file_add(z, name, zip_source_buffer(z, s.data(), s.size(), 0), 0);
        zip_set_file_compression(z, idx, ZIP_CM_STORE, 0);
    };
    add("a/b.lua.bytes", lua);
    add("__bundle.json", index);
    ASSERT_EQ(zip_close(z), 0);
    auto ab = AssetBundle::LoadFromFile(path);
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->LoadAsset<TextAsset>("B.lua.bytes")->text(), "return 1");
}

TEST_F(BundleTest, BadBundlesFailWithTheFileAndTheReason) {
    auto good = ReadAll(Sample());
    // A zip keeps its central directory at the end, so the first half alone cannot be opened as an
    // archive.
    auto truncated = std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2);
    auto noIndex = [&] {
        std::string p = (dir / "noindex").string();
        // The values of a ZipItem here are the name, the bytes, a source file on disk (none) and
        // whether to compress.
        EXPECT_TRUE(WriteZip(p, {{"x.txt", Bytes("x"), {}, true}}));
        return ReadAll(p);
    }();
    auto badIndex = [&] {
        std::string p = (dir / "badindex").string();
        // Valid JSON with the right key, but a number where the array belongs.
        EXPECT_TRUE(WriteZip(p, {{"__bundle.json", Bytes("{\"assets\": 3}"), {}, true}}));
        return ReadAll(p);
    }();
    auto missingEntry = [&] {
        std::string p = (dir / "missing").string();
        EXPECT_TRUE(WriteZip(p, {{"__bundle.json",
                                  Bytes(R"({"assets":[{"name":"gone.txt","type":"text"}]})"),
                                  {},
                                  true}}));
        return ReadAll(p);
    }();
    auto unsafe = [&] {
        std::string p = (dir / "unsafe").string();
        // The archive has no such entry either, yet the expected reason is the name, not the
        // missing entry.
        EXPECT_TRUE(WriteZip(p, {{"__bundle.json",
                                  Bytes(R"({"assets":[{"name":"../etc/passwd","type":"text"}]})"),
                                  {},
                                  true}}));
        return ReadAll(p);
    }();
    auto absolute = [&] {
        std::string p = (dir / "absolute").string();
        EXPECT_TRUE(WriteZip(p, {{"__bundle.json",
                                  Bytes(R"({"assets":[{"name":"/etc/passwd","type":"text"}]})"),
                                  {},
                                  true}}));
        return ReadAll(p);
    }();
    auto badType = [&] {
        std::string p = (dir / "badtype").string();
        // The entry itself is present, so the type is the only thing wrong.
        EXPECT_TRUE(WriteZip(
            p, {{"__bundle.json", Bytes(R"({"assets":[{"name":"a","type":"mesh"}]})"), {}, true},
                {"a", Bytes("x"), {}, true}}));
        return ReadAll(p);
    }();
    // A file of zero bytes is reported like an archive without an index, while garbage is reported
    // as no archive at all.
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "no __bundle.json"},
        {"garbage", Bytes("definitely not a zip file at all"), "not a readable bundle archive"},
        {"truncated", truncated, "not a readable bundle archive"},
        {"no index", noIndex, "no __bundle.json"},
        {"bad index", badIndex, "no \"assets\" array"},
        {"missing entry", missingEntry, "names gone.txt, which the archive does not hold"},
        {"dot-dot", unsafe, "unsafe asset name"},
        {"absolute", absolute, "unsafe asset name"},
        {"unknown type", badType, "unknown type \"mesh\""},
    };
    for (auto& c : cases) {
        std::string path = (dir / (std::string(c.label) + ".pakka3d")).string();
        WriteAll(path, c.bytes);
        // Declared inside the loop so that no case can pass on the message of the one before it.
        std::string error;
        EXPECT_FALSE(AssetBundle::LoadFromFile(path, &error)) << c.label;
        EXPECT_NE(error.find(path), std::string::npos) << c.label << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(AssetBundle::LoadFromFile((dir / "nothing-here").string(), &error));
    EXPECT_NE(error.find("no such bundle file"), std::string::npos);
}

TEST_F(BundleTest, DamagedEntryDataFailsOnLoadNotOnOpen) {
    std::string path =
        Bundle("damaged", {{"a.txt", AssetKind::Text, std::vector<uint8_t>(4000, 'a')}});
    auto bytes = ReadAll(path);
    // Flip bytes inside the deflated data of a.txt: the second local header's data (the index
    // comes first).
    std::string sig = "PK\x03\x04";
    // Starts 4 bytes in to step over the signature of the index's own header at offset 0; the next
    // match is the header of a.txt.
    auto at = std::search(bytes.begin() + 4, bytes.end(), sig.begin(), sig.end());
    ASSERT_NE(at, bytes.end());
    size_t header = static_cast<size_t>(at - bytes.begin());
    // The name follows the 30 fixed bytes of a local header. Finding it there proves that the
    // match is a real header and not chance bytes in compressed data.
    ASSERT_EQ(std::string(bytes.begin() + header + 30, bytes.begin() + header + 35), "a.txt");
    // Bytes 26 to 29 hold the lengths of the name and the extra field, low byte first; the data
    // starts after both. The last 2 go a little way into the deflate stream: with a 5-byte name
    // and no extra field, pos is header + 37.
    size_t pos = header + 30 + (bytes[header + 26] | bytes[header + 27] << 8) +
                 (bytes[header + 28] | bytes[header + 29] << 8) + 2;
    for (size_t i = 0; i < 4; ++i) bytes[pos + i] ^= 0x5a;
    auto ab = AssetBundle::LoadFromMemory(bytes, "damaged");
    // Opening reads the directory and the index, which are untouched, so the damage may only show
    // when the entry itself is read.
    ASSERT_TRUE(ab);
    EXPECT_FALSE(ab->LoadAsset<TextAsset>("a.txt"));
    EXPECT_TRUE(Logged("damaged: a.txt"));
}

TEST_F(BundleTest, UnloadFalseKeepsAssetsUnloadTrueDestroysThem) {
    for (bool all : {false, true}) {
        auto ab = AssetBundle::LoadFromFile(Sample());
        ASSERT_TRUE(ab);
        auto tex = ab->LoadAsset<Texture2D>("card.png");
        auto text = ab->LoadAsset<TextAsset>("startup.lua.bytes");
        // The list covers the whole process, so the test compares it with its earlier size instead
        // of expecting an exact number.
        size_t before = AssetBundle::GetAllLoadedAssetBundles().size();
        ab->Unload(all);
        EXPECT_TRUE(ab->isUnloaded());
        EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), before - 1);
        // The test still holds both references. After Unload(true) they must test false, because
        // the objects behind them are destroyed.
        EXPECT_EQ(static_cast<bool>(tex), !all);
        EXPECT_EQ(static_cast<bool>(text), !all);
        // Loading by name stops in both cases, even where the objects already loaded live on.
        EXPECT_FALSE(ab->LoadAsset<TextAsset>("startup.lua.bytes"));
        if (!all) {
            EXPECT_EQ(tex->width(), 4);
        }
    }
}

TEST_F(BundleTest, WriterIsDeterministic) {
    std::vector<BundleAsset> assets = {{"b.txt", AssetKind::Text, Bytes("bee")},
                                       {"a.png", AssetKind::Texture, Png(2, 2, dir)}};
    // The two files differ in name only, so equal bytes show that the output path does not get
    // into the archive.
    auto a = ReadAll(Bundle("one", assets));
    auto b = ReadAll(Bundle("two", assets));
    EXPECT_EQ(a, b);
    // One more byte must change the result, which shows that the comparison above can fail.
    assets[0].data = Bytes("bee!");
    EXPECT_NE(ReadAll(Bundle("three", assets)), a);
}

// The archive writer buffers its output and patches each entry's header after the data: entries
// larger than its buffer, and headers patched after the buffer went out, must come out exact.
TEST_F(BundleTest, LargeArchivesMatchInMemoryAndOnDiskAndReadBack) {
    // 5 MiB of noise, which deflate can hardly shrink, so both the stored and the compressed entry
    // stay large.
    std::vector<uint8_t> noise(5u << 20), text;
    uint32_t x = 12345;
    // A generator with a fixed start value, so every run tests the same bytes. The unsigned
    // product wraps at 32 bits by design, and the shift drops the low bits, which repeat soonest.
    auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 16; };
    for (auto& b : noise) b = static_cast<uint8_t>(next() >> 8);
    // Text of random words: deflated ahead of libzip on another thread, and compressible
    // enough that any other compression level than libzip's would give other bytes.
    static const char* kWords[] = {"card", "deck", "hand", "play", "turn", "draw", "gold",
                                   "win",  "lose", "bet",  "suit", "ace",  "king", "table"};
    // Stops at the first word that reaches 1.5 MiB (3 << 19 = 1,572,864 bytes), so the text may
    // run over by a few bytes.
    while (text.size() < (3u << 19)) {
        const char* w = kWords[next() % std::size(kWords)];
        text.insert(text.end(), w, w + std::strlen(w));
        text.push_back(next() % 9 == 0 ? '\n' : ' ');
    }
    std::string side = (dir / "side.bin").string();
    {
        // The inner scope closes the file, so all 3 MiB are on disk before the writer opens it.
        std::ofstream f(side, std::ios::binary);
        f.write(reinterpret_cast<const char*>(noise.data()), 3u << 20);
    }
    std::vector<uint8_t> sideBytes(noise.begin(), noise.begin() + (3u << 20));
    // Small entries stand before, between and after the large ones: a wrong size or offset in a
    // large entry would upset those behind it. Stored and compressed entries come both from memory
    // and from a file, and the folder entry has no data.
    std::vector<ZipItem> items = {{"small.txt", Bytes("hello"), {}, true},
                                  {"dir/", {}, {}, false},
                                  {"noise.bin", noise, {}, false},
                                  {"noise.z", noise, {}, true},
                                  {"text.txt", text, {}, true},
                                  {"after.txt", Bytes("tail"), {}, false},
                                  {"side.bin", {}, side, false},
                                  {"side.txt", {}, side, true},
                                  {"last.txt", Bytes("end"), {}, true}};
    std::string path = (dir / "large.zip").string(), error;
    ASSERT_TRUE(WriteZip(path, items, &error)) << error;
    std::vector<uint8_t> inMemory;
    ASSERT_TRUE(ZipToMemory(items, inMemory, &error)) << error;
    EXPECT_EQ(ReadAll(path), inMemory);
    // Flags a file whose name merely starts with "large.zip", as a partial file beside the target
    // would; side.bin passes because it lacks that prefix.
    for (auto& e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.path().filename() == "large.zip" ||
                    e.path().filename().string().rfind("large.zip", 0) != 0)
            << "left behind: " << e.path();

    int err = 0;
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory, so a header
    // that was patched wrongly fails here and not only in a stricter reader.
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    ASSERT_TRUE(z) << err;
    ASSERT_EQ(zip_get_num_entries(z, 0), static_cast<zip_int64_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        const ZipItem& item = items[i];
        EXPECT_STREQ(zip_get_name(z, i, 0), item.name.c_str());
        // An item with a source file has empty data of its own, so its content is compared with
        // the copy kept from before the file was written.
        const std::vector<uint8_t>& want = item.sourceFile.empty() ? item.data : sideBytes;
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(z, i, 0, &st), 0);
        ASSERT_EQ(st.size, want.size()) << item.name;
        std::vector<uint8_t> got(want.size());
        zip_file_t* f = zip_fopen_index(z, i, 0);
        ASSERT_TRUE(f) << item.name;
        EXPECT_EQ(zip_fread(f, got.data(), got.size()), static_cast<zip_int64_t>(got.size()));
        zip_fclose(f);
        EXPECT_TRUE(got == want) << item.name;
    }
    zip_close(z);
}

// An entry compressed ahead by the caller, piece by piece, must give the archive the bytes libzip
// gives it when it deflates the whole entry itself, whatever the pieces.
TEST_F(BundleTest, EntryCompressedAheadInPiecesMatchesLibzip) {
    std::vector<uint8_t> text;
    uint32_t x = 777;
    auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 16; };
    static const char* kWords[] = {"card", "deck", "hand", "play", "turn", "gold", "king"};
    while (text.size() < (300u << 10)) {
        const char* w = kWords[next() % std::size(kWords)];
        text.insert(text.end(), w, w + std::strlen(w));
        text.push_back(next() % 7 == 0 ? '\n' : ' ');
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        size_t piece;  // 0: in one go
    };
    // The text is a little over 300 KiB: pieces of 1000 bytes make about 308 calls of Add, pieces
    // of 70001 make five.
    const Case cases[] = {
        {"whole", text, 0},         {"single bytes", Bytes("x\ty\r\n"), 1},
        {"odd pieces", text, 1000}, {"pieces over the output buffer", text, 70001},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        ZipDeflater d;
        // A piece of 0 means all the data in one call. The lower bound of 1 keeps the step above
        // zero; for the empty case the loop does not run at all, and Finish alone has to produce a
        // valid stream.
        size_t step = c.piece ? c.piece : std::max<size_t>(1, c.data.size());
        for (size_t at = 0; at < c.data.size(); at += step)
            ASSERT_TRUE(d.Add(c.data.data() + at, std::min(step, c.data.size() - at))) << c.what;
        ASSERT_TRUE(d.Finish()) << c.what;
        // The size counts the bytes put in, not the compressed ones.
        EXPECT_EQ(d.size(), c.data.size()) << c.what;
        std::vector<uint8_t> ours, libzips;
        std::string error;
        // The item carries no data or file of its own, only pointers to the original bytes and to
        // the deflater, so c.data and d must outlive every archive written from it.
        ZipItem ahead{"list.txt", {}, {}, true, c.data.data(), c.data.size(), &d};
        // With a.txt in front, the prepared entry does not start at offset 0; the check below
        // writes it alone and to disk.
        ASSERT_TRUE(ZipToMemory({{"a.txt", Bytes("a"), {}, true}, ahead}, ours, &error)) << error;
        ASSERT_TRUE(ZipToMemory({{"a.txt", Bytes("a"), {}, true}, {"list.txt", c.data, {}, true}},
                                libzips, &error))
            << error;
        EXPECT_TRUE(ours == libzips) << c.what;
        std::string path = (dir / "ahead.zip").string();
        // Uses the same deflater a second time, so writing an archive must not use up its result.
        // The next call also reuses libzips, so ZipToMemory has to replace the old content and not
        // append to it.
        ASSERT_TRUE(WriteZip(path, {ahead}, &error)) << error;
        ASSERT_TRUE(ZipToMemory({{"list.txt", c.data, {}, true}}, libzips, &error)) << error;
        EXPECT_TRUE(ReadAll(path) == libzips) << c.what;
    }
}

// Entries whose bytes are only there when the archive reaches them (ZipItem::await) give the
// bytes the same entries give when they are all there from the start; an entry that never comes
// fails the archive and leaves no file.
TEST_F(BundleTest, AwaitedEntriesMatchEntriesGivenUpFront) {
    std::vector<uint8_t> text;
    for (int i = 0; text.size() < (200u << 10); ++i) {
        // Mixes the numbers so that neighbouring lines differ: i = 1 gives 919 and i = 2 gives
        // 838. Fewer than 11,000 lines are needed, so the product stays far below the int limit.
        std::string line = "line " + std::to_string(i * 7919 % 1000) + " of the deck\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    std::string side = (dir / "side.txt").string();
    {
        std::ofstream f(side, std::ios::binary);
        f.write(reinterpret_cast<const char*>(text.data()),
                static_cast<std::streamsize>(text.size()));
    }
    ZipDeflater deflated;
    ASSERT_TRUE(deflated.Add(text.data(), text.size()) && deflated.Finish());
    // One entry for each way to supply bytes: stored and compressed, from memory, from a file and
    // already deflated.
    std::vector<ZipItem> upFront = {
        {"dir/", {}, {}, false},
        {"stored.bin", text, {}, false},
        {"deflated.txt", text, {}, true},
        {"file.bin", {}, side, false},
        {"file.txt", {}, side, true},
        {"ahead.txt", {}, {}, true, text.data(), text.size(), &deflated},
        {"tiny.txt", Bytes("x"), {}, true}};
    std::vector<ZipItem> awaited;
    int asked = 0;
    for (const ZipItem& it : upFront) {
        // A folder has no bytes to wait for, so it goes in unchanged; this is why the count
        // checked below is one less than the number of entries.
        if (it.name.back() == '/') {
            awaited.push_back(it);
            continue;
        }
        // Only the name and the compression choice are known in advance; the callback supplies the
        // rest.
        ZipItem later{it.name, {}, {}, it.compress};
        // Captures a reference to the element of upFront, so that vector must neither grow nor go
        // away while awaited is in use.
        later.await = [&it, &asked](ZipItem& ready) {
            ++asked;
            ready.data = it.data;
            ready.sourceFile = it.sourceFile;
            ready.viewData = it.viewData;
            ready.viewSize = it.viewSize;
            ready.deflated = it.deflated;
            return true;
        };
        awaited.push_back(std::move(later));
    }
    std::string want = (dir / "up-front.zip").string(), got = (dir / "awaited.zip").string();
    std::string error;
    ASSERT_TRUE(WriteZip(want, upFront, &error)) << error;
    ASSERT_TRUE(WriteZip(got, awaited, &error)) << error;
    // Seven entries less the folder make 6 calls, one for each. This has to be checked before the
    // archive is built again in memory, which asks the callbacks once more.
    EXPECT_EQ(asked, static_cast<int>(upFront.size()) - 1);
    EXPECT_TRUE(ReadAll(got) == ReadAll(want));
    std::vector<uint8_t> inMemory;
    ASSERT_TRUE(ZipToMemory(awaited, inMemory, &error)) << error;
    EXPECT_TRUE(inMemory == ReadAll(want));

    // Index 3 is file.bin, so the failure comes after the folder and two entries with data have
    // already been handled.
    awaited[3].await = [](ZipItem&) { return false; };
    std::string failed = (dir / "failed.zip").string();
    EXPECT_FALSE(WriteZip(failed, awaited, &error));
    EXPECT_NE(error.find("failed.zip"), std::string::npos) << error;
    // Stricter than the check for the large archive: not even the final name may exist, since
    // there was no earlier file to keep.
    for (auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("failed.zip", 0), std::string::npos)
            << "left behind: " << e.path();
}

TEST(SafeAssetName, RejectsEscapes) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {{"a/b.txt", true}, {"a..b", true},  {"..", false}, {"a/../b", false},
                 {"/abs", false},   {"a\\b", false}, {"", false},   {"C:/x", false},
                 {"a/..", false},   {"...", true}};
    for (auto& c : cases) EXPECT_EQ(IsSafeAssetName(c.name), c.safe) << c.name;
}

// ---- manifest

TEST(Manifest, AllBundlesInOrderAndAllDependenciesInBuildOrder) {
    // The second bundle has no "deps" key, which counts as having no dependencies.
    auto m = AssetBundleManifest::FromJson(R"({"bundles":[
        {"name":"common.pakka3d","deps":[]},
        {"name":"fonts_main.pakka3d"},
        {"name":"atlas_ui.pakka3d","deps":["common.pakka3d"]},
        {"name":"prefabs_panel.pakka3d","deps":["atlas_ui.pakka3d","fonts_main.pakka3d"]},
        {"name":"prefabs_big.pakka3d","deps":["prefabs_panel.pakka3d","common.pakka3d"]}]})",
                                           "Android");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetAllAssetBundles(),
              (std::vector<std::string>{"common.pakka3d", "fonts_main.pakka3d", "atlas_ui.pakka3d",
                                        "prefabs_panel.pakka3d", "prefabs_big.pakka3d"}));
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        V all;
    } cases[] = {
        {"common.pakka3d", {}},
        {"atlas_ui.pakka3d", {"common.pakka3d"}},
        {"prefabs_panel.pakka3d", {"common.pakka3d", "fonts_main.pakka3d", "atlas_ui.pakka3d"}},
        {"prefabs_big.pakka3d",
         {"common.pakka3d", "fonts_main.pakka3d", "atlas_ui.pakka3d", "prefabs_panel.pakka3d"}},
        {"unknown.pakka3d", {}},
    };
    for (auto& c : cases) EXPECT_EQ(m->GetAllDependencies(c.name), c.all) << c.name;
    // Writes the manifest out and parses it again, which must keep the dependencies and their
    // order.
    auto again = AssetBundleManifest::FromJson(m->ToJson(), "copy");
    EXPECT_EQ(again->GetAllDependencies("prefabs_big.pakka3d"),
              m->GetAllDependencies("prefabs_big.pakka3d"));
}

TEST(Manifest, BadManifestsNameTheProblem) {
    struct Case {
        const char* json;
        const char* reason;
    } cases[] = {
        {"[]", "not a JSON object"},
        {R"({"bundles":[{"name":"a","deps":["b"]},{"name":"b","deps":["a"]}]})",
         "dependency cycle"},
        {R"({"bundles":[{"name":"a","deps":["a"]}]})", "dependency cycle"},
        {R"({"bundles":[{"name":"a","deps":["zz"]}]})", "unknown bundle \"zz\""},
        {R"({"bundles":[{"name":"a"},{"name":"a"}]})", "listed twice"},
        {R"({"bundles":[{"name":"../a"}]})", "unsafe bundle name"},
    };
    for (auto& c : cases) {
        try {
            AssetBundleManifest::FromJson(c.json, "Android");
            // Reached only when the bad manifest was accepted; the test fails here because nothing
            // was thrown.
            ADD_FAILURE() << c.json;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            // The message has to begin with the name passed to FromJson, which tells the reader
            // which manifest is at fault.
            EXPECT_EQ(std::string(e.what()).rfind("Android: ", 0), 0u) << e.what();
        }
    }
}

// Chains of any length are walked without recursing: a cycle through 200,000 bundles is named
// like a short one, and a chain deeper than the nesting limit is refused before anything
// loads along it.
TEST(Manifest, LongChainsAreCheckedWithoutRecursing) {
    // b0 -> b1 -> ... -> b(n-1), listed deepest first (build order); `closing` adds b(n-1) -> b0.
    auto chain = [](int n, bool closing) {
        std::string json = "{\"bundles\":[";
        // For n = 3 this lists b2, b1, b0. Each bundle depends on the next higher number, and the
        // last one has no dependency unless closing links it back to b0.
        for (int i = n - 1; i >= 0; --i) {
            json += "{\"name\":\"b" + std::to_string(i) + "\",\"deps\":[";
            if (i + 1 < n) json += "\"b" + std::to_string(i + 1) + "\"";
            else if (closing) json += "\"b0\"";
            json += "]}";
            if (i > 0) json += ",";
        }
        return json + "]}";
    };
    struct Case {
        const char* label;
        std::string json;
        const char* reason;  // empty: accepted
    } cases[] = {
        {"cycle through 200,000 bundles", chain(200000, true), "dependency cycle"},
        {"chain of 1,001 dependencies", chain(1002, false),
         "dependencies of b0 nested deeper than 1000 levels"},
        {"chain of 1,000 dependencies", chain(1001, false), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            auto m = AssetBundleManifest::FromJson(c.json, "Android");
            // Getting here means that nothing was thrown, which is right only for the case with an
            // empty reason; the handler below checks the opposite.
            EXPECT_STREQ(c.reason, "");
            EXPECT_EQ(m->GetAllDependencies("b0").size(), 1000u);
        } catch (const AssetError& e) {
            EXPECT_STRNE(c.reason, "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

}  // namespace

namespace {

TEST_F(BundleTest, LoadsFromInsideAnApplicationPackage) {
    auto bundle = ReadAll(Sample());
    std::string apk = (dir / "app.apk").string();
    // The bundle goes in uncompressed, as an archive inside an archive. The part of the path after
    // "!/" names the entry within the package.
    ASSERT_TRUE(
        WriteZip(apk, {{"assets/", {}, {}, false}, {"assets/Android/sample", bundle, {}, false}}));
    auto ab = AssetBundle::LoadFromFile("jar:file://" + apk + "!/assets/Android/sample");
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->LoadAsset<TextAsset>("startup.lua.bytes")->text(), "print('hi')");
    std::string error;
    // A package that exists but lacks the entry gives the same reason as a plain path without a
    // file.
    EXPECT_FALSE(AssetBundle::LoadFromFile("jar:file://" + apk + "!/assets/Android/none", &error));
    EXPECT_NE(error.find("no such bundle file"), std::string::npos) << error;
}

}  // namespace

// A file size limit fails writes as a full disk does (EFBIG instead of ENOSPC): the writer must
// report the failure with the system's reason, keep the earlier archive under the final name and
// leave no partial file behind, whether the failure comes while entries are written or when the
// last buffered bytes go out on completion.
TEST_F(BundleTest, WriteFailuresAreReportedAndLeaveThePreviousArchive) {
    std::vector<uint8_t> noise(6u << 20);
    uint32_t x = 99;
    for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    // Both cases share a limit of 1 MiB, so the size of the entry decides where the write fails.
    // That depends on how much the writer buffers: after a change to its buffer, check that 2 MiB
    // still fails only on completion.
    struct Case {
        const char* what;
        size_t entryBytes;
        rlim_t limit;
    } cases[] = {{"failing while entries are written", 6u << 20, 1u << 20},
                 {"failing when completed", 2u << 20, 1u << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = (dir / "full.zip").string(), error;
        // Written before the limit is lowered; this is the archive that must survive the failed
        // write.
        ASSERT_TRUE(WriteZip(path, {{"old.txt", Bytes("old"), {}, false}}, &error)) << error;
        std::vector<uint8_t> before = ReadAll(path);
        std::vector<ZipItem> items = {
            {"noise.bin",
             std::vector<uint8_t>(noise.begin(), noise.begin() + c.entryBytes),
             {},
             false},
            {"last.txt", Bytes("end"), {}, true}};
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit low = old;
        // Lowers only the soft limit. The hard limit stays as it was, so the process may raise the
        // soft one again afterwards.
        low.rlim_cur = c.limit;
        // By default SIGXFSZ ends the process; with the signal ignored, the write returns EFBIG
        // and the writer can report it.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
        bool ok = WriteZip(path, items, &error);
        // Both settings apply to the whole process, so they are restored before any check can
        // leave the test. The limit goes first: with the signal active again and the limit still
        // low, a large write would end the process.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
        EXPECT_EQ(ReadAll(path), before);
        for (auto& e : fs::directory_iterator(dir))
            EXPECT_TRUE(e.path().filename() == "full.zip" ||
                        e.path().filename().string().rfind("full.zip", 0) != 0)
                << "left behind: " << e.path();
    }
}
