// Damaged and hostile content: every reader fails the one file or entry, with a line naming
// it, and neither overflows the stack nor allocates what a header merely claims.
#include <zip.h>

#include <cstring>
#include <functional>

#include "AssetFixture.h"
#include "engine/asset/AssetBundle.h"
#include "engine/asset/AssetBundleManifest.h"
#include "engine/asset/AssetSource.h"
#include "engine/asset/Atlas.h"
#include "engine/asset/Prefab.h"
#include "engine/asset/TextAsset.h"
#include "engine/asset/Texture2D.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Json.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/io/Gzip.h"
#include "engine/io/ZipReader.h"

using namespace engine;
using namespace assettest;

namespace {

std::string Nested(size_t levels, std::string_view inner = "") {
    return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// Rewrites the uncompressed size that the local and the central header of `entry` declare.
void DeclareSize(std::vector<uint8_t>& zip, const std::string& entry, uint32_t size) {
    auto u16 = [&](size_t at) { return static_cast<size_t>(zip[at] | (zip[at + 1] << 8)); };
    auto put32 = [&](size_t at) {
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<uint8_t>(size >> (8 * i));
    };
    int patched = 0;
    for (size_t p = 0; p + 46 <= zip.size(); ++p) {
        if (zip[p] != 'P' || zip[p + 1] != 'K') continue;
        if (zip[p + 2] == 3 && zip[p + 3] == 4 && u16(p + 26) == entry.size() &&
            std::memcmp(&zip[p + 30], entry.data(), entry.size()) == 0) {
            put32(p + 22);
            ++patched;
        } else if (zip[p + 2] == 1 && zip[p + 3] == 2 && u16(p + 28) == entry.size() &&
                   std::memcmp(&zip[p + 46], entry.data(), entry.size()) == 0) {
            put32(p + 24);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2) << entry;
}

class HostileContent : public AssetTest {
protected:
    void TearDown() override {
        io::SetMaxEntryBytes(io::kDefaultMaxEntryBytes);
        json::SetMaxDepth(json::kDefaultMaxDepth);
        AssetTest::TearDown();
    }
    std::vector<uint8_t> Zip(const std::vector<ZipItem>& items) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(ZipToMemory(items, out, &error)) << error;
        return out;
    }
};

// 200,000 open brackets overflowed the stack of the recursive parser.
TEST_F(HostileContent, DeepJsonFailsEveryReaderWithoutRecursing) {
    const std::string deep = Nested(200000);
    const std::string tooDeep = "nested deeper than 1000 levels";
    auto index = Zip({{"__bundle.json", Bytes("{\"assets\":" + deep + "}")}});
    std::string error;
    EXPECT_FALSE(AssetBundle::LoadFromMemory(index, "deep.pakka3d", &error));
    EXPECT_NE(error.find("deep.pakka3d: __bundle.json"), std::string::npos) << error;
    EXPECT_NE(error.find(tooDeep), std::string::npos) << error;

    struct Case {
        const char* reader;
        std::function<void(const std::string&)> read;
    } cases[] = {
        {"manifest", [](const std::string& j) { AssetBundleManifest::FromJson(j, "Android"); }},
        {"template", [](const std::string& j) { Prefab::FromJson("prefabs/deep.prefab", j); }},
        {"atlas", [](const std::string& j) { Atlas::FromJson("deep atlas", j, nullptr); }},
    };
    for (auto& c : cases) {
        for (std::string json : {"{\"bundles\":" + deep + "}", deep, "{\"a\":" + deep + "}"}) {
            try {
                c.read(json);
                ADD_FAILURE() << c.reader << " accepted it";
            } catch (const AssetError& e) {
                EXPECT_NE(std::string(e.what()).find(tooDeep), std::string::npos)
                    << c.reader << ": " << e.what();
            }
        }
    }
    EXPECT_TRUE(Atlas::TextureNameOf("{\"texture\":\"t\",\"x\":" + deep + "}").empty());

    auto prefs = dir / "playerprefs.json";
    WriteAll(prefs, Bytes("{\"k\":" + deep + "}"));
    PlayerPrefs::Open(prefs.string());
    EXPECT_TRUE(Logged("is not a valid preference file"));
}

TEST_F(HostileContent, TheDepthLimitIsExactAndASetting) {
    rapidjson::Document d;
    std::string error;
    EXPECT_TRUE(json::Parse(d, Nested(1000, "1"), &error)) << error;
    EXPECT_TRUE(d.IsArray());
    EXPECT_FALSE(json::Parse(d, Nested(1001, "1"), &error));
    EXPECT_TRUE(d.IsNull());
    EXPECT_EQ(error, "offset 1000: nested deeper than 1000 levels");
    json::SetMaxDepth(3);
    EXPECT_TRUE(json::Parse(d, R"({"a":[{"b":1}]})"));
    EXPECT_FALSE(json::Parse(d, R"({"a":[{"b":[]}]})", &error));
    EXPECT_NE(error.find("nested deeper than 3 levels"), std::string::npos);
    // Plain syntax errors keep their offset and reason; trailing text is an error.
    EXPECT_FALSE(json::Parse(d, R"({"a":1} x)", &error));
    EXPECT_NE(error.find("offset 8"), std::string::npos) << error;
    EXPECT_FALSE(json::Parse(d, "", &error));
    // A template nested within the limit still meets the template's own object limit.
    json::SetMaxDepth(json::kDefaultMaxDepth);
    std::string objects;
    for (int i = 0; i < 300; ++i) objects += R"({"name":"n","children":[)";
    objects += "{}";
    for (int i = 0; i < 300; ++i) objects += "]}";
    try {
        Prefab::FromJson("prefabs/tall.prefab", objects);
        ADD_FAILURE() << "300 nested objects accepted";
    } catch (const AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("objects nested too deeply"), std::string::npos)
            << e.what();
    }
}

// A 434-byte bundle whose headers claim 2 GiB allocated 2 GB before failing.
TEST_F(HostileContent, ADeclaredSizeOverTheLimitFailsThatEntryBeforeAllocating) {
    auto bytes =
        Zip({{"__bundle.json", Bytes(R"({"assets":[{"name":"big.txt"},{"name":"ok.txt"}]})")},
             {"big.txt", Bytes("tiny")},
             {"ok.txt", Bytes("fine")}});
    DeclareSize(bytes, "big.txt", 0x80000000u);
    auto ab = AssetBundle::LoadFromMemory(bytes, "claims.pakka3d");
    ASSERT_TRUE(ab);
    EXPECT_FALSE(ab->LoadAsset<TextAsset>("big.txt"));
    EXPECT_FALSE(ab->LoadBytes("big.txt"));
    EXPECT_TRUE(Logged(
        "claims.pakka3d: big.txt: declares 2147483648 bytes, over the limit of 268435456 bytes"));
    ASSERT_TRUE(ab->LoadAsset<TextAsset>("ok.txt")) << "only that entry fails";
    EXPECT_EQ(ab->LoadAsset<TextAsset>("ok.txt")->text(), "fine");

    // The same claim inside an application package (a jar URL read).
    auto apk = dir / "app.apk";
    auto apkBytes = Zip({{"assets/Android/big", Bytes("tiny")}});
    DeclareSize(apkBytes, "assets/Android/big", 0xF0000000u);
    WriteAll(apk, apkBytes);
    std::string error;
    EXPECT_FALSE(
        AssetBundle::LoadFromFile("jar:file://" + apk.string() + "!/assets/Android/big", &error));
    EXPECT_NE(error.find("assets/Android/big: declares 4026531840 bytes, over the limit"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find(apk.string()), std::string::npos) << error;
}

TEST_F(HostileContent, InflatedBytesAreCountedAgainstTheLimit) {
    io::SetMaxEntryBytes(1 << 20);
    std::vector<uint8_t> zeros(3 << 20, 0);  // deflates to a few KiB
    // Declared honestly: refused before reading, in a bundle and in the streaming reader.
    auto honest =
        Zip({{"__bundle.json", Bytes(R"({"assets":[{"name":"z.txt"}]})")}, {"z.txt", zeros}});
    auto ab = AssetBundle::LoadFromMemory(honest, "bomb.pakka3d");
    ASSERT_TRUE(ab);
    EXPECT_FALSE(ab->LoadAsset<TextAsset>("z.txt"));
    EXPECT_TRUE(
        Logged("bomb.pakka3d: z.txt: declares 3145728 bytes, over the limit of 1048576 bytes"));

    // Declared small: a bundle reads no more than declared; the streaming reader stops at the
    // limit.
    auto lying =
        Zip({{"__bundle.json", Bytes(R"({"assets":[{"name":"z.txt"}]})")}, {"z.txt", zeros}});
    DeclareSize(lying, "z.txt", 1000);
    ab = AssetBundle::LoadFromMemory(lying, "liar.pakka3d");
    ASSERT_TRUE(ab);
    EXPECT_FALSE(ab->LoadAsset<TextAsset>("z.txt"));
    EXPECT_TRUE(Logged("liar.pakka3d: z.txt: damaged entry"));

    for (bool declaredSmall : {false, true}) {
        auto path = dir / "stream.zip";
        WriteAll(path, declaredSmall ? lying : honest);
        io::ZipReader zip;
        ASSERT_TRUE(zip.Open(path.string()));
        io::ZipReader::Entry e;
        ASSERT_TRUE(zip.Seek(1, e)) << "an entry too large is still listed";
        EXPECT_EQ(e.name, "z.txt");
        std::vector<char> buf(64 << 10);
        uint64_t total = 0;
        int64_t n;
        while ((n = zip.Read(buf.data(), buf.size())) > 0) total += static_cast<uint64_t>(n);
        EXPECT_EQ(n, -1) << declaredSmall;
        EXPECT_LE(total, (1u << 20) + buf.size());
        EXPECT_NE(zip.error().find(path.string() + ": z.txt: "), std::string::npos) << zip.error();
        EXPECT_NE(zip.error().find("over the limit of 1048576 bytes per archive entry"),
                  std::string::npos)
            << zip.error();
    }

    // A GZIP stream (fight reports from the game server) is bounded the same way.
    auto gz = io::GzipCompress(zeros);
    EXPECT_THROW(io::GzipDecompress(gz), io::GzipError);
    io::SetMaxEntryBytes(io::kDefaultMaxEntryBytes);
    EXPECT_EQ(io::GzipDecompress(gz).size(), zeros.size());
}

// An image header is as much the content's word as an archive header (stb itself stops at 1 GiB).
TEST_F(HostileContent, AnImageDecodingPastTheLimitIsRefusedBeforeDecoding) {
    auto png = Png(4, 3, dir);
    // IHDR width and height (big-endian) right after the signature and the chunk header.
    auto huge = png;
    for (int i = 0; i < 4; ++i)
        huge[16 + i] = huge[20 + i] = static_cast<uint8_t>(i == 2 ? 0x2E : i == 3 ? 0xE0 : 0);
    std::string error;
    EXPECT_FALSE(Texture2D::Decode("huge.png", huge, &error));
    EXPECT_TRUE(Logged("huge.png: a 12000x12000 image decodes to more than the limit"));
    EXPECT_TRUE(Texture2D::Decode("small.png", png, &error));
}

// OGG Vorbis goes through libvorbisfile: a damaged stream fails its asset (the decoder used
// before crashed on small mutations of a header page, kept in tests/fuzz/regressions/audio),
// and decoded samples count against the entry limit.
TEST_F(HostileContent, OggStreamsDecodeOrFailCleanlyWithinTheLimit) {
    auto tone = ReadAll(fs::path(SHELL_SOURCE_DIR) / "tests/fuzz/corpus/audio/tone.ogg");
    ASSERT_GT(tone.size(), 100u);
    auto clip =
        RefCast<AudioClip>(detail::DecodeAsset("tone.ogg", AssetKind::Audio, tone, 0, nullptr));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->frequency(), 8000);
    EXPECT_NEAR(clip->samples(), 800, 64);
    for (size_t cut : {size_t{4}, size_t{40}, tone.size() / 3, tone.size() / 2}) {
        std::vector<uint8_t> part(tone.begin(), tone.begin() + static_cast<long>(cut));
        try {
            detail::DecodeAsset("cut.ogg", AssetKind::Audio, part, 0, nullptr);
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find("cut.ogg: "), std::string::npos) << e.what();
        }
    }
    auto crash = ReadAll(fs::path(SHELL_SOURCE_DIR) /
                         "tests/fuzz/regressions/audio/header_page_mutation.ogg");
    EXPECT_THROW(detail::DecodeAsset("crash.ogg", AssetKind::Audio, crash, 0, nullptr), AssetError);
    io::SetMaxEntryBytes(1024);
    try {
        detail::DecodeAsset("tone.ogg", AssetKind::Audio, tone, 0, nullptr);
        ADD_FAILURE() << "3 KiB of samples decoded under a 1 KiB limit";
    } catch (const AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("decodes to more than the limit of 1024 bytes"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
