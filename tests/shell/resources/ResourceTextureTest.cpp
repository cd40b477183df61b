/*
 * Checks how image files become textures: decoding, pixel format, caching and failure. Images are
 * encoded in memory, scrambled the way the manager expects, and written to the platform folder
 * under the persistent directory. Tests then load them by name, which goes through the texture
 * cache, or by path, which doesn't. The mask, the decode switch and the logger switch are static,
 * so they have to be set before a load and put back afterwards.
 */
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/asset/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "shell/env/GameConfig.h"
#include "shell/env/Logger.h"
#include "shell/resources/ResourceManager.h"
#include "tests/shell/resources/ResourceTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ShellState.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Scramble and SetUp must use the same value, since applying the same XOR twice is what restores
// the image.
constexpr uint8_t kMask = 0xa7;

// Red and blue vary from pixel to pixel and wrap at 256, while green stays at 200, so one pixel
// can be checked after a lossy format without knowing its position.
std::vector<uint8_t> Encode(bool jpeg, int w = 8, int h = 4) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        rgba[i * 4 + 0] = static_cast<uint8_t>(i * 9);
        rgba[i * 4 + 1] = 200;
        rgba[i * 4 + 2] = static_cast<uint8_t>(255 - i * 5);
        rgba[i * 4 + 3] = 255;
    }
    std::vector<uint8_t> out;
    // The writer may hand over its output in several pieces, so the sink appends. It captures
    // nothing because it must convert to a plain function pointer; the vector travels through ctx.
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        v->insert(v->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    if (jpeg) stbi_write_jpg_to_func(sink, &out, w, h, 4, rgba.data(), 95);
    else stbi_write_png_to_func(sink, &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

// What the scrambling tool stores: a leading byte, then the file with its first 20 bytes masked.
std::vector<uint8_t> Scramble(const std::vector<uint8_t>& image) {
    // The value of the leading byte doesn't matter, as decoding drops it.
    std::vector<uint8_t> out{0x42};
    // The 20 bytes are counted in the image, not in the output: a PNG's first byte 0x89 is stored
    // at out[1] as 0x89 ^ 0xa7 = 0x2e.
    for (size_t i = 0; i < image.size(); ++i) out.push_back(i < 20 ? image[i] ^ kMask : image[i]);
    return out;
}

class ResourceTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "Android");
        ResourceManager::SetScrambleMask(kMask);
        rm = resource_test::BootResourceManager(scene, boot);
    }
    // Runs after a failed ASSERT as well, so the logger and the mask are reset even when a test
    // stops halfway.
    void TearDown() override {
        Logger::enable = false;
        scene.Clear();
        ResourceManager::SetScrambleMask(0);
    }
    // Replaces a file that is already there, which the cache and repair tests depend on, and
    // returns the full path for loads that bypass name lookup.
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path p = root / "Android" / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    // A formatted log line starts with its level letter, so E marks an error.
    size_t Errors() const {
        size_t n = 0;
        for (auto& l : capture.Formatted()) n += l[0] == 'E';
        return n;
    }

    testsupport::ShellState state;
    fs::path root = state.persistent;
    testsupport::LogCapture capture;
    Scene scene;
    Ref<GameObject> boot;
    ResourceManager* rm = nullptr;
};

TEST_F(ResourceTextureTest, ScrambledImagesDecodeInTheFormatOfTheirExtension) {
    struct Row {
        const char* file;
        const char* ask;
        bool jpeg;
        TextureFormat format;
    };
    // An empty ask means the file is loaded by its path. The extension, not the content, picks the
    // format: HERO_03.PNG holds a PNG yet gets the format used for JPEG files.
    const Row rows[] = {
        {"hero_01.png", "hero_01", false, TextureFormat::RGBA4444},
        {"hero_02.jpg", "hero_02", true, TextureFormat::RGB565},
        {"HERO_03.PNG", "", false, TextureFormat::RGB565},  // the extension test is exact
        {"cards/c_04.png", "cards/c_04.png", false, TextureFormat::RGBA4444},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        std::string path = Put(row.file, Scramble(Encode(row.jpeg)));
        // A name is case-sensitive too ("HERO_03.PNG" would be looked for as HERO_03.PNG.jpg),
        // so the upper-case file is read by path.
        ResourceManager::TexturePtr tex =
            *row.ask ? rm->LoadTextureByImage(row.ask) : rm->LoadFile2Texture(path);
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->width(), 8);
        EXPECT_EQ(tex->height(), 4);
        EXPECT_EQ(tex->format(), row.format);
        EXPECT_FALSE(tex->mipmap());
        EXPECT_EQ(tex->anisoLevel, 1);
        EXPECT_EQ(tex->wrapMode, TextureWrapMode::Clamp);
        EXPECT_EQ(tex->filterMode, FilterMode::Bilinear);
        // With 4 bits per channel the levels are 17 apart, so 200 lands on 187 or 204. The
        // tolerance of 20 covers that and the JPEG loss.
        EXPECT_NEAR(tex->GetPixel(0, 0).g, 200, 20);
    }
    EXPECT_EQ(Errors(), 0u);
    // Four files were loaded but the one read by path isn't cached. Keys are the resolved names
    // with their extension.
    EXPECT_EQ(rm->imgTextureCache.size(), 3u);
    EXPECT_FALSE(rm->LoadTextureByImage("HERO_03.PNG"));
    EXPECT_EQ(rm->imgTextureCache.count("hero_01.png"), 1u);
}

TEST_F(ResourceTextureTest, PlainImagesWhenUnscramblingIsOff) {
    // With decoding off the stored bytes go to the image reader untouched. With it on, the same
    // plain PNG loses its first byte and has the next 20 altered.
    GameConfig::imageDecode = false;
    Put("plain.png", Encode(false));
    EXPECT_TRUE(rm->LoadTextureByImage("plain"));
    GameConfig::imageDecode = true;
    Put("plain2.png", Encode(false));
    EXPECT_FALSE(rm->LoadTextureByImage("plain2"));  // read as scrambled: no longer a PNG
}

TEST_F(ResourceTextureTest, TheCacheReadsEachFileOnce) {
    std::string file = Put("once.png", Scramble(Encode(false)));
    ResourceManager::TexturePtr a = rm->LoadTextureByImage("once");
    ASSERT_TRUE(a);
    Put("once.png", {1, 2, 3});  // a second read would fail now
    EXPECT_EQ(rm->LoadTextureByImage("once").get(), a.get());
    fs::remove(file);
    // Uses the full name because the file is gone, and a bare name picks .png by looking for the
    // file. Both spellings lead to the same cache entry.
    EXPECT_EQ(rm->LoadTextureByImage("once.png").get(), a.get());
    EXPECT_EQ(Errors(), 0u);

    rm->RemoveTextureCache("once.png");
    EXPECT_TRUE(a);                                    // forgotten, not destroyed
    EXPECT_FALSE(rm->LoadTextureByImage("once.png"));  // the file is gone now

    Put("b.png", Scramble(Encode(false)));
    Put("c.png", Scramble(Encode(false)));
    ResourceManager::TexturePtr b = rm->LoadTextureByImage("b"), c = rm->LoadTextureByImage("c");
    // With false the entries are dropped but the textures live on for whoever holds them.
    rm->ClearAllTextureCache(false);
    EXPECT_TRUE(rm->imgTextureCache.empty());
    EXPECT_TRUE(b);
    // Only b is loaded again, so the cache holds the new b and not c when it is cleared with true.
    // That destroys b even though a pointer to it is still held.
    b = rm->LoadTextureByImage("b");
    rm->ClearAllTextureCache(true);
    EXPECT_TRUE(rm->imgTextureCache.empty());
    EXPECT_FALSE(b);  // destroyed with the cache
    EXPECT_TRUE(c);   // no longer cached when the cache was destroyed
}

TEST_F(ResourceTextureTest, BadFilesGiveNullOneErrorAndNoCacheEntry) {
    std::vector<uint8_t> png = Encode(false, 64, 64);
    std::vector<uint8_t> scrambled = Scramble(png);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Covers data that breaks at different stages: half an image, readable bytes that aren't an
    // image, a cut inside the masked stretch, a leading byte with nothing behind it, and no bytes
    // at all.
    const Row rows[] = {
        {"truncated",
         std::vector<uint8_t>(scrambled.begin(), scrambled.begin() + scrambled.size() / 2)},
        {"text", Scramble(std::vector<uint8_t>(300, 'x'))},
        {"short", std::vector<uint8_t>(scrambled.begin(), scrambled.begin() + 20)},
        {"one_byte", {0x42}},
        {"empty", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        capture.Clear();
        Put(std::string(row.name) + ".png", row.bytes);
        EXPECT_FALSE(rm->LoadTextureByImage(row.name));
        // One failure gives one error line, and the failure isn't remembered, which is why the
        // repaired file loads below.
        EXPECT_EQ(Errors(), 1u);
        EXPECT_TRUE(rm->imgTextureCache.empty());
        // Mended on disk, the next request reads it again.
        Put(std::string(row.name) + ".png", scrambled);
        EXPECT_TRUE(rm->LoadTextureByImage(row.name));
        // Empties the cache again so that the next row's check for no entries holds.
        rm->ClearAllTextureCache(false);
    }
}

TEST_F(ResourceTextureTest, MissingFilesLogThroughTheSwitchableLogger) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        Logger::enable = on;
        capture.Clear();
        EXPECT_FALSE(rm->LoadTextureByImage("nowhere"));
        EXPECT_FALSE(rm->LoadFile2Texture((root / "Android/nowhere.png").string()));
        EXPECT_TRUE(rm->imgTextureCache.empty());
        ASSERT_EQ(capture.Formatted().size(), on ? 2u : 0u);
        if (on) {
            EXPECT_NE(capture.Formatted()[0].find("I [Error] "), std::string::npos);
        }
        if (on) {
            EXPECT_NE(capture.Formatted()[0].find("nowhere.jpg"), std::string::npos);
        }
    }
    // The logger is still on from the last pass of the loop, so a successful load leaves exactly
    // one line with the full path.
    Put("found.png", Scramble(Encode(false)));
    capture.Clear();
    EXPECT_TRUE(rm->LoadTextureByImage("found"));
    EXPECT_EQ(capture.Formatted(),
              (std::vector<std::string>{"I [Log] 成功加载图片：" +
                                        (root / "Android/found.png").string()}));
}

}  // namespace
