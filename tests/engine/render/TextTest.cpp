#include <gtest/gtest.h>

#include <string>

#include "engine/render/Text.h"

using namespace engine;

TEST(Utf8, DecodesCodePointsAndReplacesBrokenBytes) {
    // A byte that fits no sequence yields one U+FFFD, and decoding goes on with the very next
    // byte. E4 B8 therefore gives two: E4 lacks its second continuation byte, and B8 is then read
    // as a stray one.
    struct Case {
        std::string in;
        std::u32string want;
    } cases[] = {
        {"Ab", U"Ab"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE4\xB8\xAD\xE6\x96\x87", U"\u4E2D\u6587"},  // 中文
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xE4\xB8", U"\uFFFD\uFFFD"},  // cut short
        {"\x80z", U"\uFFFDz"},          // stray continuation byte
        {"\xE4zz", U"\uFFFDzz"},        // lead byte without continuation
    };
    for (const Case& c : cases) {
        std::u32string got;
        // NextCodePoint moves i forward itself. It has to advance by at least one byte even on
        // broken input, or this loop would not end.
        for (size_t i = 0; i < c.in.size();) got += NextCodePoint(c.in, i);
        EXPECT_EQ(got, c.want) << c.in;
    }
}

class TextRendererTest : public ::testing::Test {
protected:
    TextRenderer& t = TextRenderer::Get();
    static int Lit(const Bitmap& b) {
        int n = 0;
        // Starts at byte 3, the alpha, and counts pixels more than half covered.
        for (size_t i = 3; i < b.pixels.size(); i += 4) n += b.pixels[i] > 128;
        return n;
    }
};

TEST_F(TextRendererTest, DefaultFontDrawsChineseAndCachesGlyphs) {
    TextLayoutOptions opt;
    opt.pixelSize = 24;
    Bitmap b = t.Render({}, {{"中文标签", Color::white()}}, opt);
    ASSERT_FALSE(b.pixels.empty());
    // Four characters at 24 px take about 96 pixels; 80 leaves room for narrower glyphs.
    EXPECT_GT(b.width, 4 * 20);
    EXPECT_GE(b.height, 24);
    EXPECT_GT(Lit(b), 100);
    long before = t.glyphRasterisations();
    // The same four characters in another order: nothing new to rasterise, and their advances add
    // up to the same width.
    Bitmap again = t.Render({}, {{"标签中文", Color::white()}}, opt);
    EXPECT_EQ(t.glyphRasterisations(), before) << "same glyphs, same size: all from the cache";
    EXPECT_EQ(again.width, b.width);
    opt.pixelSize = 30;
    // One character, hence exactly one more rasterisation. This needs 中 at 30 px not to have been
    // drawn earlier in the process.
    t.Render({}, {{"中", Color::white()}}, opt);
    EXPECT_EQ(t.glyphRasterisations(), before + 1) << "a new size is a new face";
}

TEST_F(TextRendererTest, RunsKeepTheirColours) {
    TextLayoutOptions opt;
    opt.pixelSize = 20;
    // Both runs have the same letters, so the colour should change at half the width.
    Bitmap b = t.Render({}, {{"II", Color::red()}, {"II", Color::green()}}, opt);
    ASSERT_FALSE(b.pixels.empty());
    int red = 0, green = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* p = b.at(x, y);
            // Skips faint edges. The other pixels count only with the pure run colour in their
            // bytes, so coverage has to be held in alpha alone.
            if (p[3] < 128) continue;
            if (x < b.width / 2) red += p[0] == 255 && p[1] == 0;
            else green += p[1] == 255 && p[0] == 0;
        }
    EXPECT_GT(red, 5);
    EXPECT_GT(green, 5);
}

TEST_F(TextRendererTest, WrapsAtTheWidthAndOnNewlines) {
    TextLayoutOptions opt;
    opt.pixelSize = 20;
    Vector2 one = t.Measure({}, {{"hello world again", Color::white()}}, opt);
    // Half the width of the single line forces at least two lines, hence more than 1.5 times the
    // height.
    opt.maxWidth = static_cast<int>(one.x / 2);
    Vector2 wrapped = t.Measure({}, {{"hello world again", Color::white()}}, opt);
    EXPECT_LE(wrapped.x, opt.maxWidth);
    EXPECT_GT(wrapped.y, one.y * 1.5f);
    opt.maxWidth = 0;
    Vector2 lines = t.Measure({}, {{"a\nb\nc", Color::white()}}, opt);
    Vector2 line = t.Measure({}, {{"a", Color::white()}}, opt);
    EXPECT_GT(lines.y, line.y * 2.5f);
    // CJK text has no spaces: it wraps between characters.
    opt.maxWidth = 50;
    // At about 20 px each, two characters fit into 50, so eight need about four lines; the check
    // asks for more than two.
    Vector2 cjk = t.Measure({}, {{"一二三四五六七八", Color::white()}}, opt);
    EXPECT_LE(cjk.x, 50);
    EXPECT_GT(cjk.y, line.y * 2);
}

TEST_F(TextRendererTest, UnreadableFontDrawsNothing) {
    // Four bytes that are no font. They are static, so they stay valid after the test, when the
    // shared renderer is still there. A font that fails to load must not fall back to the default
    // one, which an empty FontSource selects.
    static const uint8_t junk[] = {1, 2, 3, 4};
    FontSource bad{0x7777, junk};
    TextLayoutOptions opt;
    EXPECT_TRUE(t.Render(bad, {{"x", Color::white()}}, opt).pixels.empty());
    EXPECT_EQ(t.Measure(bad, {{"x", Color::white()}}, opt).x, 0);
}

TEST_F(TextRendererTest, StylesAndEffectsChangeWhatIsDrawn) {
    TextLayoutOptions opt;
    opt.pixelSize = 24;
    // Takes the options by value, so each call works on its own copy; the style belongs to the
    // run, not to the options.
    auto render = [&](uint8_t style, TextLayoutOptions o) {
        return t.Render(FontSource{}, {{"Hello", Color::white(), style}}, o);
    };
    Bitmap plain = render(0, opt);
    ASSERT_FALSE(plain.pixels.empty());
    // Bold strokes cover more; italic leans (other pixels); both keep the line height.
    Bitmap bold = render(kTextBold, opt);
    EXPECT_GT(Lit(bold), Lit(plain) * 11 / 10);
    EXPECT_EQ(bold.height, plain.height);
    Bitmap italic = render(kTextItalic, opt);
    EXPECT_NE(italic.pixels, plain.pixels);
    // Underline: a solid row below the glyphs' bottom, as wide as the run.
    auto solidRows = [](const Bitmap& b) {
        int rows = 0;
        for (int y = 0; y < b.height; ++y) {
            int lit = 0;
            for (int x = 0; x < b.width; ++x) lit += b.at(x, y)[3] == 255;
            // A row counts when at least nine tenths of it is fully opaque. Plain Hello has no
            // such row, so a solid row in the styled bitmaps comes from the added line.
            rows += lit >= b.width * 9 / 10;
        }
        return rows;
    };
    EXPECT_EQ(solidRows(plain), 0);
    EXPECT_GT(solidRows(render(kTextUnderline, opt)), 0);
    EXPECT_GT(solidRows(render(kTextStrike, opt)), 0);
    // A shadow grows the bitmap by its distance and paints its colour where no glyph is.
    TextLayoutOptions shadow = opt;
    shadow.effect = TextEffect::Shadow;
    shadow.effectColor = Color{1, 0, 0, 1};
    shadow.effectDistance = 2;
    Bitmap sh = render(0, shadow);
    // The shadow is shifted one way, so a distance of 2 adds 2 to the width and the height; the
    // outline further down spreads both ways and adds 4 to the width.
    EXPECT_EQ(sh.width, plain.width + 2);
    EXPECT_EQ(sh.height, plain.height + 2);
    EXPECT_EQ(t.Measure(FontSource{}, {{"Hello", Color::white()}}, shadow),
              Vector2(sh.width, sh.height));
    // Pure opaque red can only be shadow: the glyphs are white, and where they blend over it green
    // rises above 0.
    int red = 0;
    for (size_t i = 0; i < sh.pixels.size(); i += 4)
        red += sh.pixels[i] == 255 && sh.pixels[i + 1] == 0 && sh.pixels[i + 3] == 255;
    EXPECT_GT(red, 20);
    // Copies colour and distance from the shadow, so only the kind of effect differs.
    TextLayoutOptions outline = shadow;
    outline.effect = TextEffect::Outline;
    Bitmap ol = render(0, outline);
    EXPECT_EQ(ol.width, plain.width + 4);
    EXPECT_GT(Lit(ol), Lit(sh)) << "an outline surrounds every glyph";
}

// Content chooses the text and its size, and a block is one bitmap: a block over the limits is
// cut at its right and bottom edges (what lies there is not drawn, nor rasterised), Measure
// agrees with Render, and a block within the limits is left whole.
TEST_F(TextRendererTest, BlocksOverTheLimitsAreCut) {
    struct Restore {
        TextLimits saved = TextRenderer::limits();
        ~Restore() { TextRenderer::SetLimits(saved); }
    } restore;
    TextLimits lim;
    lim.maxPixels = 200000;
    lim.maxSide = 1000;
    TextRenderer::SetLimits(lim);
    std::string cjk;  // 3000 distinct glyphs, none drawn before at this size
    for (char32_t c = 0x4E00; c < 0x4E00 + 3000; ++c) {
        cjk += static_cast<char>(0xE0 | (c >> 12));
        cjk += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        cjk += static_cast<char>(0x80 | (c & 0x3F));
    }
    struct Case {
        const char* what;
        std::string text;
        int maxWidth;
        TextEffect effect;
        bool cut;
    } cases[] = {
        {"one long line", std::string(5000, 'W'), 0, TextEffect::None, true},
        {"many wrapped lines", std::string(20000, 'x'), 900, TextEffect::None, true},
        {"lines and an outline", "top" + std::string(3000, '\n') + "end", 0, TextEffect::Outline,
         true},
        {"distinct glyphs", cjk, 600, TextEffect::Shadow, true},
        {"a short text", "fits", 0, TextEffect::Outline, false},
    };
    for (const Case& c : cases) {
        TextLayoutOptions opt;
        opt.pixelSize = 41;  // a size no other test uses: its glyphs are new
        opt.maxWidth = c.maxWidth;
        opt.effect = c.effect;
        opt.effectDistance = 3;
        long before = t.glyphRasterisations();
        Vector2 size = t.Measure({}, {{c.text, Color::white()}}, opt);
        EXPECT_EQ(t.glyphRasterisations(), before) << c.what << ": measuring draws no glyph";
        bool cut = !c.cut;
        Bitmap b = t.Render({}, {{c.text, Color::white()}}, opt, &cut);
        ASSERT_FALSE(b.pixels.empty()) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
        EXPECT_LE(b.width, lim.maxSide) << c.what;
        EXPECT_LE(b.height, lim.maxSide) << c.what;
        EXPECT_LE(static_cast<long>(b.width) * b.height, lim.maxPixels) << c.what;
        EXPECT_EQ(size, Vector2(b.width, b.height)) << c.what;
        EXPECT_GT(Lit(b), 0) << c.what << ": what fits is drawn";
        // Only glyphs that show are rasterised: about one per 41 x 41 pixels of the block.
        EXPECT_LT(t.glyphRasterisations() - before, lim.maxPixels / (20 * 41)) << c.what;
    }
}

// Fonts have no glyph for a tab: it is drawn as four spaces, not as a box.
TEST_F(TextRendererTest, TabsAreDrawnAsSpaces) {
    TextLayoutOptions opt;
    opt.pixelSize = 22;
    Bitmap tab = t.Render({}, {{"a\tb", Color::white()}}, opt);
    Bitmap spaces = t.Render({}, {{"a    b", Color::white()}}, opt);
    ASSERT_EQ(tab.width, spaces.width);
    ASSERT_EQ(tab.height, spaces.height);
    EXPECT_EQ(tab.pixels, spaces.pixels);
    EXPECT_EQ(t.Measure({}, {{"\t\tx", Color::white()}}, opt),
              t.Measure({}, {{"        x", Color::white()}}, opt));
}

// Glyphs are kept between renders up to a budget: texts of ever new glyphs at a large size drop
// the cache rather than keep every glyph drawn.
TEST_F(TextRendererTest, TheGlyphCacheStaysWithinItsBudget) {
    t.Clear();  // only this test's glyphs
    TextLayoutOptions opt;
    opt.pixelSize = 400;
    opt.maxWidth = 3600;
    size_t most = 0;
    long before = t.glyphRasterisations();
    for (int chunk = 0; chunk < 12; ++chunk) {
        std::string text;
        for (char32_t c = 0x5000 + chunk * 64; c < static_cast<char32_t>(0x5000 + (chunk + 1) * 64);
             ++c) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
        ASSERT_FALSE(t.Render({}, {{text, Color::white()}}, opt).pixels.empty());
        most = std::max(most, t.cachedGlyphs());
    }
    long drawn = t.glyphRasterisations() - before;
    EXPECT_GT(drawn, 600) << "every chunk's glyphs were drawn";
    // 400 x 400 coverage each: the 64 MB budget holds about 420 of them.
    EXPECT_LT(most, 500u);
    EXPECT_LT(static_cast<long>(most), drawn);
}
