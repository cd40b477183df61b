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

struct TextRun {
    std::string text;  // UTF-8
    Color color = Color::white();
};

enum class TextAlign { Left, Center, Right };

struct TextLayoutOptions {
    int pixelSize = 20;
    int maxWidth = 0;       // wrap lines longer than this (0: never)
    int spacingY = 0;       // extra pixels between lines
    TextAlign align = TextAlign::Left;
};

class TextRenderer {
public:
    static TextRenderer& Get();
    ~TextRenderer();

    // Composes the runs into one bitmap, lines aligned inside the widest one. An empty bitmap
    // when the font cannot be opened (logged once per font).
    Bitmap Render(const FontSource& font, const std::vector<TextRun>& runs,
                  const TextLayoutOptions& opt);
    // Pixel size of what Render would produce.
    Vector2 Measure(const FontSource& font, const std::vector<TextRun>& runs,
                    const TextLayoutOptions& opt);

    size_t cachedGlyphs() const;
    long glyphRasterisations() const { return rasterised_; }
    // Drops every face and glyph (fonts reloaded, tests).
    void Clear();

private:
    TextRenderer();
    struct Glyph {
        int advance = 0;
        int w = 0, h = 0;
        std::vector<uint8_t> alpha;  // w * h coverage
    };
    struct Face {
        TTF_Font* font = nullptr;
        int lineSkip = 0;
        int height = 0;
        std::unordered_map<char32_t, Glyph> glyphs;
    };
    struct Placed {
        const Glyph* glyph;
        int x;
        Color color;
    };
    struct Line {
        std::vector<Placed> glyphs;
        int width = 0;
    };
    Face* FaceFor(const FontSource& font, int pixelSize);
    const Glyph& GlyphFor(Face& face, char32_t c);
    std::vector<Line> Layout(Face& face, const std::vector<TextRun>& runs, const TextLayoutOptions& opt);

    std::map<std::pair<uint64_t, int>, Face> faces_;
    std::map<uint64_t, std::vector<uint8_t>> fontBytes_;
    std::map<uint64_t, bool> failed_;
    long rasterised_ = 0;
};

// Decodes one UTF-8 code point at `i` and advances it; invalid bytes give U+FFFD.
char32_t NextCodePoint(std::string_view s, size_t& i);

}  // namespace engine
