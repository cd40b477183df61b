/*
 * Checks how pictures become textures and how textures are reached. Images are built in memory or
 * written to the test directory, then decoded directly or loaded into an existing texture, and
 * compared with stb's output or with a slow reference formula. Later tests go up a layer: an atlas
 * parsed from JSON over a texture, an atlas that finds its texture inside a bundle, and assets
 * loaded by path under a data directory. Chunk splitting and chunk building work as a pair, so one
 * PNG can be taken apart and reassembled in other layouts. The last test sets static application
 * and resource state, which it clears before it ends.
 */
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <memory>

#include "AssetFixture.h"
#include "engine/asset/AssetBundle.h"
#include "engine/asset/Atlas.h"
#include "engine/asset/Font.h"
#include "engine/asset/Prefab.h"
#include "engine/asset/Resources.h"
#include "engine/asset/TextAsset.h"
#include "engine/asset/Texture2D.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Application.h"

using namespace engine;
using namespace assettest;

namespace {

// Encodes a flat grey image, every channel 128, at quality 90. A flat image keeps JPEG loss small
// enough for a test to compare a pixel within a narrow tolerance.
std::vector<uint8_t> Jpeg(int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 128);
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* ctx, void* data, int size) {
            // stb may hand over the output in several pieces, so each call appends. The lambda
            // captures nothing because stb takes a plain function pointer; the vector travels
            // through the context argument instead.
            auto* o = static_cast<std::vector<uint8_t>*>(ctx);
            o->insert(o->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, w, h, 3, rgb.data(), 90);
    return out;
}

using TextureTest = AssetTest;

TEST_F(TextureTest, DecodesPngAndJpegAndRejectsOtherBytes) {
    auto png = Texture2D::Decode("p", Png(5, 7, dir));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width(), 5);
    EXPECT_EQ(png->height(), 7);
    // Four bytes per pixel: 5 * 7 * 4 = 140.
    EXPECT_EQ(png->pixels().size(), 5u * 7 * 4);
    EXPECT_EQ(png->GetPixel(0, 6), (Color32{0, 96, 200, 255}));
    auto jpg = Texture2D::Decode("j", Jpeg(9, 4));
    ASSERT_TRUE(jpg);
    EXPECT_EQ(jpg->width(), 9);
    // JPEG is lossy, so the grey may come back slightly off 128. The format has no alpha, which
    // therefore has to read as fully opaque.
    EXPECT_NEAR(jpg->GetPixel(4, 2).r, 128, 3);
    EXPECT_EQ(jpg->GetPixel(4, 2).a, 255);
    // stb can read BMP itself, so the signature has to be turned away before stb gets to decide.
    // Empty input must give the same message as junk.
    std::string bmp = "BM" + std::string(60, '\0');
    for (auto bytes : {Bytes("not an image"), Bytes(bmp), std::vector<uint8_t>{}}) {
        std::string error;
        EXPECT_FALSE(Texture2D::Decode("x", bytes, &error));
        EXPECT_EQ(error, "not a PNG or JPEG image");
    }
}

// The PNG's chunks, each as its whole bytes (length, type, data, CRC), after the signature.
std::vector<std::vector<uint8_t>> Chunks(const std::vector<uint8_t>& png) {
    std::vector<std::vector<uint8_t>> out;
    // Starts past the 8-byte signature. Twelve bytes is the smallest chunk, one without data: 4 of
    // length, 4 of type, 4 of CRC.
    for (size_t at = 8; at + 12 <= png.size();) {
        // The length is big-endian and counts the data alone. IHDR has 13 bytes of data, so it
        // takes 12 + 13 = 25 bytes and the next chunk starts at 33.
        size_t len = (size_t{png[at]} << 24) | (size_t{png[at + 1]} << 16) |
                     (size_t{png[at + 2]} << 8) | png[at + 3];
        out.emplace_back(png.begin() + static_cast<ptrdiff_t>(at),
                         png.begin() + static_cast<ptrdiff_t>(at + 12 + len));
        at += 12 + len;
    }
    return out;
}

// The inverse of splitting: big-endian length, four type letters, the data, then four zero bytes
// in the CRC's place. Five bytes of data give the length bytes 0, 0, 0, 5 and a chunk of 17 bytes.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data) {
    // Sized once: GCC 12 misreads growing a 4-byte vector by inserts as an overflow.
    std::vector<uint8_t> c;
    c.reserve(12 + data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        c.push_back(static_cast<uint8_t>(data.size() >> shift));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    c.insert(c.end(), 4, 0);  // CRCs are not checked on the way in
    return c;
}

// Decoded pixels are stb's on the file as it is, whatever the layout of its image data:
// one chunk or many, a chunk between them, data past several stored blocks; damaged data and
// data that never ends are refused.
TEST_F(TextureTest, PngImageDataInAnyLayoutDecodesToTheSamePixels) {
    constexpr int w = 300, h = 217;  // 260 KB of rows: several blocks of 64 KiB
    engine::Bitmap bmp(w, h);
    // Scatters the byte values by a multiplicative hash of the index, so that a shifted, repeated
    // or lost run of bytes changes the picture. A flat image would hide it.
    for (size_t i = 0; i < bmp.pixels.size(); ++i)
        bmp.pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    ASSERT_TRUE(WritePng((dir / "big.png").string(), bmp));
    std::vector<uint8_t> whole = ReadAll(dir / "big.png");
    auto chunks = Chunks(whole);
    // The builder below copies chunk 0 as the header, so it has to be IHDR.
    ASSERT_EQ(std::string(chunks[0].begin() + 4, chunks[0].begin() + 8), "IHDR");
    std::vector<uint8_t> data;  // every IDAT's data, in order
    // Each chunk loses its 8 bytes of length and type and its 4 bytes of CRC. The remainders join
    // into one zlib stream, which may be cut again at arbitrary offsets.
    for (auto& c : chunks)
        if (std::string(c.begin() + 4, c.begin() + 8) == "IDAT")
            data.insert(data.end(), c.begin() + 8, c.end() - 4);
    // Reassembles the file with the image data split at the given end offsets, which must ascend.
    // Cuts of 100, 70000, 70001 and 140000 give chunks of 100, 69900, 1 and 69999 bytes, then the
    // rest. Only the signature and IHDR are copied from the written file; the other chunks are
    // made anew.
    auto build = [&](std::vector<size_t> cuts, bool textBetween, bool damage, bool cutShort) {
        std::vector<uint8_t> png(whole.begin(), whole.begin() + 8);
        png.insert(png.end(), chunks[0].begin(), chunks[0].end());
        std::vector<uint8_t> d = data;
        // Flips four bits of the middle byte, leaving the chunk structure intact, so the fault
        // lies in the compressed data alone.
        if (damage) d[d.size() / 2] ^= 0x55;
        // Drops the second half of the stream while IEND still follows. This has to precede adding
        // the final cut, which is the size of what is left.
        if (cutShort) d.resize(d.size() / 2);
        cuts.push_back(d.size());
        size_t from = 0;
        for (size_t k = 0; k < cuts.size(); ++k) {
            // Clamps a cut beyond the data to its end, so a short stream yields an empty chunk
            // instead of a range past the vector.
            size_t to = std::min(cuts[k], d.size());
            auto part = Chunk("IDAT", std::vector<uint8_t>(d.begin() + static_cast<ptrdiff_t>(from),
                                                           d.begin() + static_cast<ptrdiff_t>(to)));
            png.insert(png.end(), part.begin(), part.end());
            // The text goes after the first part only, which separates two IDAT chunks when there
            // is at least one cut.
            if (textBetween && k == 0) {
                auto text =
                    Chunk("tEXt", Bytes(std::string("Comment") + '\0' + "between the image data"));
                png.insert(png.end(), text.begin(), text.end());
            }
            from = to;
        }
        auto end = Chunk("IEND", {});
        png.insert(png.end(), end.begin(), end.end());
        return png;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
        bool decodes;
    } cases[] = {
        {"as written", whole, true},
        {"one chunk of a few bytes first", build({1}, false, false, false), true},
        {"many chunks", build({100, 70000, 70001, 140000}, false, false, false), true},
        {"a chunk between the image data", build({5000}, true, false, false), true},
        {"damaged image data", build({5000}, false, true, false), false},
        {"image data that never ends", build({5000}, false, false, true), false},
    };
    int sw = 0, sh = 0, sn = 0;
    // Asking stb for 4 channels gives the same byte layout as an RGBA32 texture. One reference
    // serves all the cases that decode, since they carry the same image data.
    std::unique_ptr<stbi_uc, void (*)(void*)> expected(
        stbi_load_from_memory(whole.data(), static_cast<int>(whole.size()), &sw, &sh, &sn, 4),
        stbi_image_free);
    ASSERT_TRUE(expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // RGBA32 is requested so that no precision is lost and the bytes can be compared exactly.
        auto tex = Texture2D::Decode("big", c.png, nullptr, TextureFormat::RGBA32);
        ASSERT_EQ(static_cast<bool>(tex), c.decodes);
        // A case that is meant to be refused has no pixels to compare.
        if (!tex) continue;
        ASSERT_EQ(tex->width(), w);
        ASSERT_EQ(tex->height(), h);
        // The reference is a bare pointer without a length, and as many bytes are read from it as
        // the texture holds. The size checks above therefore come first.
        EXPECT_TRUE(std::equal(tex->pixels().begin(), tex->pixels().end(), expected.get()));
    }
}

TEST_F(TextureTest, LoadImageTakesTheImageSizeAndTheFormatsPrecision) {
    // One pixel per case: the value 0x87 (135) and alpha 0x87 after each format.
    std::vector<uint8_t> px = {135, 135, 135, 135};
    engine::Bitmap bmp(1, 1);
    std::copy(px.begin(), px.end(), bmp.pixels.begin());
    ASSERT_TRUE(WritePng((dir / "one.png").string(), bmp));
    auto file = ReadAll(dir / "one.png");
    struct Case {
        TextureFormat format;
        // For 565, 135 becomes 16 of 31 in five bits, which expands to 132, and 33 of 63 in six
        // bits, which expands to 134.
        Color32 expect;
    } cases[] = {
        {TextureFormat::RGBA32, {135, 135, 135, 135}},
        {TextureFormat::RGBA4444, {136, 136, 136, 136}},  // 4 bits: 8/15 -> 136
        {TextureFormat::RGB565, {132, 134, 132, 255}},    // 5/6/5 bits, opaque
        {TextureFormat::RGB24, {135, 135, 135, 255}},
    };
    for (auto& c : cases) {
        // Starts at 512x512 so that taking the image's 1x1 size is visible, while the format given
        // here must survive the load.
        Texture2D tex(512, 512, c.format, false);
        EXPECT_EQ(tex.width(), 512);
        uint32_t v = tex.version();
        ASSERT_TRUE(tex.LoadImage(file));
        EXPECT_EQ(tex.width(), 1);
        EXPECT_EQ(tex.format(), c.format);
        // The version must rise with new content, so that a holder of the old number can tell the
        // pixels changed.
        EXPECT_GT(tex.version(), v);
        EXPECT_EQ(tex.GetPixel(0, 0), c.expect) << TextureFormatName(c.format);
    }
    // A failed load must leave the existing texture as it was.
    Texture2D keep(2, 2);
    EXPECT_FALSE(keep.LoadImage(Bytes("junk")));
    EXPECT_EQ(keep.width(), 2);
}

// The conversion as first written, two divisions per channel; every look-up must match it.
uint8_t ReferenceQuantise(int v, int bits) {
    // With 5 bits the top level is 31. A width of 0 would make it 0 and divide by zero below, so
    // callers handle dropped channels themselves.
    int max = (1 << bits) - 1;
    // Adding half the divisor rounds to the nearest level: for 135 in 4 bits, (135 * 15 + 127) /
    // 255 = 8, and the next line expands that to (8 * 255 + 7) / 15 = 136.
    int q = (v * max + 127) / 255;
    return static_cast<uint8_t>((q * 255 + max / 2) / max);
}

TEST_F(TextureTest, LoadImageMatchesTheFormatFormulaForEveryChannelValue) {
    // 256 pixels; each channel runs through all 256 values in its own order, so a table used
    // for the wrong channel or a value read from the wrong channel shows.
    engine::Bitmap bmp(256, 1);
    // Multiplying by an odd number modulo 256 is a permutation, so channels 2 and 3 also take each
    // value exactly once.
    auto source = [](int i, int c) -> int {
        switch (c) {
            case 0:
                return i;
            case 1:
                return 255 - i;
            case 2:
                return (i * 37 + 11) & 255;
            default:
                return (i * 101 + 50) & 255;
        }
    };
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c) bmp.at(i, 0)[c] = static_cast<uint8_t>(source(i, c));
    ASSERT_TRUE(WritePng((dir / "ramp.png").string(), bmp));
    auto file = ReadAll(dir / "ramp.png");

    // Bits kept per channel: 8 keeps the value, 0 forces it to 255.
    struct Case {
        TextureFormat format;
        int bits[4];
    } cases[] = {
        {TextureFormat::RGBA32, {8, 8, 8, 8}},   {TextureFormat::ARGB32, {8, 8, 8, 8}},
        {TextureFormat::RGB565, {5, 6, 5, 0}},   {TextureFormat::RGBA4444, {4, 4, 4, 4}},
        {TextureFormat::ARGB4444, {4, 4, 4, 4}}, {TextureFormat::RGB24, {8, 8, 8, 0}},
        {TextureFormat::Alpha8, {0, 0, 0, 8}},
    };
    for (auto& c : cases) {
        // Same-size and resized targets take different buffer paths.
        for (int start : {256, 3}) {
            // 256 gives a 256x1 texture, the image's own size; 3 gives 3x3, which loading has to
            // resize.
            Texture2D tex(start, start == 256 ? 1 : start, c.format, false);
            ASSERT_TRUE(tex.LoadImage(file));
            ASSERT_EQ(tex.width(), 256);
            // Storage stays at four bytes per pixel whatever the format; the format only limits
            // the values kept.
            ASSERT_EQ(tex.pixels().size(), 256u * 4);
            int wrong = 0;
            for (int i = 0; i < 256; ++i)
                for (int ch = 0; ch < 4; ++ch) {
                    int v = source(i, ch), bits = c.bits[ch];
                    int expect = bits == 0 ? 255 : bits == 8 ? v : ReferenceQuantise(v, bits);
                    int got = tex.pixels()[static_cast<size_t>(i) * 4 + ch];
                    // The counter moves only on a mismatch, and only the first five are printed. A
                    // broken table could otherwise report up to 1024 lines per texture.
                    if (got != expect && ++wrong <= 5)
                        ADD_FAILURE() << TextureFormatName(c.format) << " channel " << ch
                                      << " value " << v << ": " << got << " != " << expect;
                }
            EXPECT_EQ(wrong, 0) << TextureFormatName(c.format) << " from a " << start
                                << "-wide texture";
        }
    }
}

TEST_F(TextureTest, AtlasSpritesBordersAndErrors) {
    Ref<Texture> tex(new Texture2D(64, 32));
    // The second sprite ends exactly at the texture's edge, 32 + 32 = 64 and 16 + 16 = 32, which
    // must be accepted. Borders are listed left, bottom, right, top.
    auto atlas = Atlas::FromJson("ui", R"({"texture":"ui.png","sprites":[
        {"name":"btn","x":0,"y":0,"w":32,"h":16,"border":[4,3,2,1]},
        {"name":"icon","x":32,"y":16,"w":32,"h":16}]})",
                                 tex);
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->GetListOfSprites(), (std::vector<std::string>{"btn", "icon"}));
    const AtlasSprite* btn = atlas->GetSprite("btn");
    ASSERT_NE(btn, nullptr);
    EXPECT_EQ(btn->borderLeft, 4);
    EXPECT_EQ(btn->borderBottom, 3);
    EXPECT_EQ(btn->borderRight, 2);
    EXPECT_EQ(btn->borderTop, 1);
    EXPECT_TRUE(btn->hasBorder());
    EXPECT_FALSE(atlas->GetSprite("icon")->hasBorder());
    // Sprite names are matched by case.
    EXPECT_EQ(atlas->GetSprite("Btn"), nullptr);
    EXPECT_EQ(atlas->texture().get(), tex.get());
    // The texture's name can be read before the atlas is built, even from JSON without sprites.
    EXPECT_EQ(Atlas::TextureNameOf(R"({"texture":"ui.png"})"), "ui.png");

    // Each entry breaks one rule. The first sprite reaches 40 + 32 = 72 in a texture 64 wide; the
    // second has side borders of 5 + 4 = 9 on a width of 8.
    struct Case {
        const char* json;
        const char* reason;
    } cases[] = {
        {R"({"sprites":[{"name":"a","x":40,"y":0,"w":32,"h":8}]})", "leaves the 64x32 texture"},
        {R"({"sprites":[{"name":"a","w":8,"h":8,"border":[5,0,4,0]}]})", "border wider"},
        {R"({"sprites":[{"name":"a","w":8,"h":8,"border":[1,2]}]})", "not [l, b, r, t]"},
        {R"({"sprites":[{"x":1}]})", "has no name"},
        {R"({"frames":[]})", "no \"sprites\""},
    };
    for (auto& c : cases) {
        try {
            Atlas::FromJson("ui", c.json, tex);
            ADD_FAILURE() << c.json;
        } catch (const AssetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// The atlas names its texture by file name alone, and the bundle resolves it. The atlas must share
// the very object that a direct load returns, not a second copy.
TEST_F(TextureTest, AtlasInABundleFindsItsTexture) {
    std::string path = Bundle(
        "atlas",
        {{"atlas/ui.atlas", AssetKind::Atlas,
          Bytes(R"({"texture":"ui.png","sprites":[{"name":"a","w":2,"h":2}]})")},
         {"atlas/ui.png", AssetKind::Texture, Png(4, 4, dir)},
         {"atlas/bad.atlas", AssetKind::Atlas, Bytes(R"({"texture":"none.png","sprites":[]})")}});
    auto ab = AssetBundle::LoadFromFile(path);
    auto atlas = ab->LoadAsset<Atlas>("ui.atlas");
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->texture().get(), ab->LoadAsset<Texture2D>("ui.png").get());
    // A missing texture fails the whole atlas, even one without sprites. The caller gets an empty
    // reference and the reason goes to the log.
    EXPECT_FALSE(ab->LoadAsset<Atlas>("bad.atlas"));
    EXPECT_TRUE(Logged("atlas texture \"none.png\" not found"));
}

TEST_F(TextureTest, BuiltInResourcesByPathWithoutExtension) {
    // Paths are looked up under the Resources folder of this directory. Unloading first keeps
    // assets held from an earlier directory from answering for the new one.
    Application::dataPath = dir.string();
    Resources::UnloadAll();
    WriteAll(dir / "Resources/Textures/icons/a.png", Png(3, 3, dir));
    WriteAll(dir / "Resources/Config/notice.txt", Bytes("hello"));
    WriteAll(dir / "Resources/Sounds/click.wav", Wav(10));
    WriteAll(dir / "Resources/Data/table.csv", Bytes("a,b"));
    WriteAll(dir / "Resources/Prefabs/empty.prefab", Bytes(R"({"name":"Empty"})"));

    auto tex = Resources::Load<Texture2D>("Textures/icons/a");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 3);
    // A second load returns the same object while the first is still held.
    EXPECT_EQ(Resources::Load<Texture2D>("Textures/icons/a").get(), tex.get());
    EXPECT_EQ(Resources::Load<TextAsset>("Config/notice")->text(), "hello");
    EXPECT_EQ(Resources::Load<TextAsset>("Data/table")->text(), "a,b");
    EXPECT_EQ(Resources::Load<AudioClip>("Sounds/click")->samples(), 10);
    EXPECT_EQ(Resources::Load<Prefab>("Prefabs/empty")->rootName(), "Empty");
    // Missing, with extension, escaping: nothing.
    for (const char* p : {"Textures/icons/b", "Textures/icons/a.png", "../Resources/Config/notice",
                          "/etc/hostname", "Config/../Config/notice"})
        EXPECT_FALSE(Resources::Load<TextAsset>(p)) << p;
    // Present but of another kind: an error to the caller, texts included.
    EXPECT_THROW(Resources::Load<AudioClip>("Textures/icons/a"), AssetError);
    EXPECT_THROW(Resources::Load<TextAsset>("Textures/icons/a"), AssetError);
    // Beside a picture of the same name, a text load takes the text and a texture load the
    // picture.
    WriteAll(dir / "Resources/Effects/hit.png", Png(2, 2, dir));
    // Both files answer to the path "Effects/hit", so the requested type has to decide between
    // them.
    WriteAll(dir / "Resources/Effects/hit.json", Bytes("{}"));
    EXPECT_EQ(Resources::Load<TextAsset>("Effects/hit")->text(), "{}");
    EXPECT_EQ(Resources::Load<Texture2D>("Effects/hit")->width(), 2);
    // Clears the static state, so that later tests don't see this test's directory or assets.
    Resources::UnloadAll();
    Application::dataPath.clear();
}

}  // namespace
