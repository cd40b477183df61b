#pragma once
// Text through SDL2_ttf with a glyph cache. A face is a font source (TTF bytes, or the default
// font that covers Chinese) opened at one pixel size; each glyph is rasterised once per face
// and composed into label bitmaps from then on.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Image.h"

typedef struct _TTF_Font TTF_Font;

namespace engine {

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Which font to draw with: key 0 is the default font; any other key names TTF bytes that the
// caller passes the first time (engine::Font assets pass their instance id and data).
struct FontSource {
    uint64_t key = 0;
    std::span<const uint8_t> bytes;
};

// Style bits of a run. Bold and italic draw with the face's styled glyphs; underline and
// strike-through are lines under (through) the run's glyphs.
enum TextStyle : uint8_t {
    kTextBold = 1,
    kTextItalic = 2,
    kTextUnderline = 4,
    kTextStrike = 8,
};

struct TextRun {
    std::string text;  // UTF-8
    Color color = Color::white();
    uint8_t style = 0;  // TextStyle bits
    bool operator==(const TextRun&) const = default;
};

// Drawn behind the glyphs: a copy moved by `distance` (shadow) or copies all around (outline).
enum class TextEffect { None, Shadow, Outline };

enum class TextAlign { Left, Center, Right };

struct TextLayoutOptions {
    int pixelSize = 20;
    int maxWidth = 0;  // wrap lines longer than this (0: never)
    int spacingY = 0;  // extra pixels between lines
    TextAlign align = TextAlign::Left;
    TextEffect effect = TextEffect::None;
    Color effectColor = Color::black();
    int effectDistance = 1;  // pixels; the bitmap grows by as much on the sides it reaches
};

// Bounds on one bitmap, since content chooses the text and its size: at most `maxPixels` in
// area and `maxSide` pixels across or down, effect margins included. A block larger than that
// is cut at its right and bottom edges (lines and glyphs past them are not drawn).
struct TextLimits {
    long maxPixels = 16777216;  // 4096 x 4096
    int maxSide = 16384;
    static constexpr long kMinPixels = 65536;
};

class TextRenderer {
public:
    static TextRenderer& Get();
    ~TextRenderer();

    // Composes the runs into one bitmap, lines aligned inside the widest one. An empty bitmap
    // when the font cannot be opened (logged once per font). `cut` (optional) tells whether the
    // block was larger than the limits and lost its right or bottom part.
    Bitmap Render(const FontSource& font, const std::vector<TextRun>& runs,
                  const TextLayoutOptions& opt, bool* cut = nullptr);
    // Pixel size of what Render would produce (within the limits).
    Vector2 Measure(const FontSource& font, const std::vector<TextRun>& runs,
                    const TextLayoutOptions& opt);

    // maxPixels is raised to kMinPixels and maxSide to 256 when smaller. Static: setting them
    // at start-up opens no font library.
    static void SetLimits(TextLimits limits);
    static const TextLimits& limits() { return limits_; }
    // Glyphs kept across renders (metrics and coverage), in bytes; past this the cache is
    // dropped before the next render or measure (a text of many distinct glyphs at a large size
    // would otherwise keep them all).
    static constexpr size_t kGlyphCacheBytes = 64u << 20;
    // A tab is drawn as this many spaces.
    static constexpr int kTabSpaces = 4;

    size_t cachedGlyphs() const;
    long glyphRasterisations() const { return rasterised_; }
    // Drops every face and glyph (fonts reloaded, tests).
    void Clear();
    // Clear() on the renderer when it was made; makes none (tests: opens no font library).
    static void ClearIfMade();

private:
    TextRenderer();
    // Metrics at once (layout needs only the advance); the coverage when the glyph is first
    // drawn, so that measuring or cutting a long text rasterises nothing it does not show.
    struct Glyph {
        char32_t code = 0;
        int advance = 0;
        bool rasterised = false;
        int w = 0, h = 0;
        std::vector<uint8_t> alpha;  // w * h coverage
    };
    struct Face {
        TTF_Font* font = nullptr;
        int lineSkip = 0;
        int height = 0;
        int ascent = 0;
        std::unordered_map<char32_t, Glyph> glyphs;
    };
    struct Placed {
        Glyph* glyph;
        Face* face;
        int x;
        Color color;
        uint8_t style;
    };
    struct Line {
        std::vector<Placed> glyphs;
        int width = 0;
    };
    // style: the bold and italic bits (each combination is a face of its own).
    Face* FaceFor(const FontSource& font, int pixelSize, uint8_t style = 0);
    Glyph& GlyphFor(Face& face, char32_t c);
    void Rasterise(Face& face, Glyph& g);
    // Drops every glyph when the coverage kept has grown past kGlyphCacheBytes.
    void TrimGlyphs();
    std::vector<Line> Layout(const FontSource& font, Face& face, const std::vector<TextRun>& runs,
                             const TextLayoutOptions& opt);

    std::map<std::tuple<uint64_t, int, uint8_t>, Face> faces_;
    std::map<uint64_t, std::vector<uint8_t>> fontBytes_;
    std::map<uint64_t, bool> failed_;
    long rasterised_ = 0;
    size_t glyphBytes_ = 0;
    static inline TextLimits limits_;
};

// Decodes one UTF-8 code point at `i` and advances it; invalid bytes give U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& i);

}  // namespace engine
