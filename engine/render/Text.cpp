/*
 * Turns styled UTF-8 runs into label bitmaps, or only measures them. Both paths share their steps:
 * the glyph cache is trimmed, the base face is looked up or opened, Layout places glyphs into
 * lines, and Cut bounds the block; only Render then goes on to rasterise and compose. Layout
 * returns raw pointers into the cached faces and glyphs, so nothing may clear the cache between
 * layout and the last use of the lines. Faces, font bytes and failures stay until Clear, while
 * glyphs may be dropped sooner to bound memory.
 */
#include "engine/render/Text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>

#include "engine/sdl/Sdl.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/Log.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Render};
}  // namespace

namespace engine {

namespace {
// The default font file, mapped read-only for the life of the process (empty when it cannot be).
std::span<const uint8_t> MapDefaultFont() {
    int fd = ::open(kDefaultFontPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    // Stays MAP_FAILED when fstat fails or the file is empty (mmap refuses a zero length), so one
    // test below covers each failure.
    void* p = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    // The mapping outlives the descriptor closed above. Nothing unmaps it, which lets open faces
    // read from it at any time.
    if (p == MAP_FAILED) return {};
    return {static_cast<const uint8_t*>(p), static_cast<size_t>(st.st_size)};
}
}  // namespace

// The caller must pass i < s.size(). Each call moves i forward by at least one byte, so a decoding
// loop ends even on malformed input.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    // Continuation bytes that follow the lead byte; -1 for a byte that cannot lead, such as a
    // stray continuation byte (10xxxxxx).
    int n = c < 0x80             ? 0
            : (c & 0xE0) == 0xC0 ? 1
            : (c & 0xF0) == 0xE0 ? 2
            : (c & 0xF8) == 0xF0 ? 3
                                 : -1;
    if (n == 0) {
        ++i;
        return c;
    }
    // i + n is the index of the last byte needed, so a sequence truncated by the end of the string
    // is caught before any read past it.
    if (n < 0 || i + n >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // Keeps the payload bits of the lead byte: 5, 4 or 3 for n = 1, 2 or 3. For C3 A9, 0xC3 & 0x1F
    // = 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t cp = c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            // Skips the lead byte alone, so the byte that broke the sequence is decoded afresh: C3
            // 41 gives U+FFFD, then 'A'.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += n + 1;
    return cp;
}

namespace {
// Lets ClearIfMade find the renderer without calling Get, which would construct it and initialise
// SDL2_ttf.
std::atomic<TextRenderer*> made{nullptr};
}

TextRenderer& TextRenderer::Get() {
    static TextRenderer instance;
    return instance;
}

void TextRenderer::ClearIfMade() {
    if (TextRenderer* t = made.load()) t->Clear();
}

TextRenderer::TextRenderer() {
    // A failure is only logged: the renderer still exists, and opening a font then fails in
    // FaceFor, giving empty results.
    if (!TTF_WasInit() && TTF_Init() != 0) kLog.Errorf("text: TTF_Init failed: %s", TTF_GetError());
    made = this;
}

TextRenderer::~TextRenderer() {
    // Reset first, so that a ClearIfMade later in static destruction finds null rather than a dead
    // object.
    made = nullptr;
    Clear();
}

// Fonts are closed before fontBytes_ is emptied, because open faces read from those buffers.
// Emptying failed_ gives fonts that could not be opened another try. The rasterisation count is a
// running total and is kept.
void TextRenderer::Clear() {
    for (auto& [k, f] : faces_)
        if (f.font) TTF_CloseFont(f.font);
    faces_.clear();
    fontBytes_.clear();
    failed_.clear();
    glyphBytes_ = 0;
}

void TextRenderer::SetLimits(TextLimits limits) {
    limits.maxPixels = std::max(limits.maxPixels, TextLimits::kMinPixels);
    // The effect margins take at most 64 pixels on each side, so even the smallest side leaves 256
    // - 128 = 128 pixels for text in Cut.
    limits.maxSide = std::max(limits.maxSide, 256);
    limits_ = limits;
}

// Runs only at the start of Measure and Render, before Layout takes pointers to glyphs; dropping
// them later would leave those pointers dangling. The fonts stay open, so only metrics and
// coverage have to be made again.
void TextRenderer::TrimGlyphs() {
    if (glyphBytes_ <= kGlyphCacheBytes) return;
    for (auto& [k, f] : faces_) f.glyphs.clear();
    glyphBytes_ = 0;
}

size_t TextRenderer::cachedGlyphs() const {
    size_t n = 0;
    for (auto& [k, f] : faces_) n += f.glyphs.size();
    return n;
}

// Returns null when the font cannot be opened. The pointer stays valid until Clear, since adding
// to a std::map does not move its other entries.
TextRenderer::Face* TextRenderer::FaceFor(const FontSource& src, int pixelSize, uint8_t style) {
    pixelSize = std::clamp(pixelSize, 1, 512);
    // Underline and strike-through are drawn by Render, so runs that differ only in those bits
    // share one face.
    style &= kTextBold | kTextItalic;
    auto id = std::make_tuple(src.key, pixelSize, style);
    if (auto it = faces_.find(id); it != faces_.end())
        return it->second.font ? &it->second : nullptr;
    // Failure is recorded per font key, not per size: after one failed open, no further size or
    // style of that font is tried until Clear. Faces already open are found above and go on
    // working.
    if (failed_.count(src.key)) return nullptr;
    TTF_Font* font = nullptr;
    if (src.key == 0) {
        // Mapped once: every size opens from memory instead of re-reading the file in small
        // seeks and reads.
        static const std::span<const uint8_t> mapped = MapDefaultFont();
        if (!mapped.empty()) {
            SDL_RWops* rw = SDL_RWFromConstMem(mapped.data(), static_cast<int>(mapped.size()));
            // The 1 hands the stream over to SDL2_ttf, so it is not closed here on either outcome.
            font = rw ? TTF_OpenFontIndexRW(rw, 1, pixelSize, 0) : nullptr;
        } else {
            font = TTF_OpenFontIndex(kDefaultFontPath, pixelSize, 0);
        }
    } else {
        // The bytes are copied on first use and later src.bytes for the same key are ignored.
        // Replacing a filled buffer would pull the data from under the faces open on it.
        auto& bytes = fontBytes_[src.key];
        if (bytes.empty()) bytes.assign(src.bytes.begin(), src.bytes.end());
        if (!bytes.empty()) {
            // The face reads from our copy for as long as it is open.
            SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
            font = rw ? TTF_OpenFontIndexRW(rw, 1, pixelSize, 0) : nullptr;
        }
    }
    if (!font) {
        kLog.Errorf("text: cannot open font %s: %s", src.key == 0 ? kDefaultFontPath : "(asset)",
                    TTF_GetError());
        failed_[src.key] = true;
        return nullptr;
    }
    if (style)
        TTF_SetFontStyle(font, ((style & kTextBold) ? TTF_STYLE_BOLD : 0) |
                                   ((style & kTextItalic) ? TTF_STYLE_ITALIC : 0));
    // The entry is made only after a successful open, so failures leave no empty face in the map.
    Face& f = faces_[id];
    f.font = font;
    f.lineSkip = TTF_FontLineSkip(font);
    f.height = TTF_FontHeight(font);
    f.ascent = TTF_FontAscent(font);
    return &f;
}

// The reference survives later insertions, as unordered_map keeps its elements in place when it
// rehashes; Layout relies on this when it stores glyph pointers.
TextRenderer::Glyph& TextRenderer::GlyphFor(Face& face, char32_t c) {
    auto it = face.glyphs.find(c);
    if (it != face.glyphs.end()) return it->second;
    Glyph g;
    g.code = c;
    int minx, maxx, miny, maxy, advance = 0;
    // When the metrics cannot be read the advance stays 0, and the glyph takes up no width.
    if (TTF_GlyphMetrics32(face.font, c, &minx, &maxx, &miny, &maxy, &advance) == 0)
        g.advance = advance;
    glyphBytes_ += sizeof(Glyph) + 2 * sizeof(void*);  // and the map's node
    return face.glyphs.emplace(c, std::move(g)).first->second;
}

void TextRenderer::Rasterise(Face& face, Glyph& g) {
    if (g.rasterised) return;
    // Set before the attempt, so a glyph that cannot be rendered keeps w = h = 0 and is not tried
    // again on each draw.
    g.rasterised = true;
    // The rendered surface spans the line height, so glyphs line up by their surface tops.
    if (SDL_Surface* s =
            TTF_RenderGlyph32_Blended(face.font, g.code, SDL_Color{255, 255, 255, 255})) {
        if (SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0)) {
            g.w = argb->w;
            g.h = argb->h;
            g.alpha.resize(static_cast<size_t>(g.w) * g.h);
            SDL_LockSurface(argb);
            for (int y = 0; y < g.h; ++y) {
                // Rows are found through pitch, which may be larger than w * 4. In ARGB8888 the
                // top byte is alpha, and with white text that alpha is the coverage.
                auto* row = reinterpret_cast<const Uint32*>(
                    static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
                for (int x = 0; x < g.w; ++x)
                    g.alpha[static_cast<size_t>(y) * g.w + x] = row[x] >> 24;
            }
            SDL_UnlockSurface(argb);
            SDL_FreeSurface(argb);
        }
        SDL_FreeSurface(s);
    }
    glyphBytes_ += g.alpha.size();
    ++rasterised_;
}

// Breaks the runs into lines and gives each glyph its x within its line; alignment and y are left
// to Render. Break state carries across runs, so a word whose styles change midway still wraps as
// one.
std::vector<TextRenderer::Line> TextRenderer::Layout(const FontSource& font, Face& base,
                                                     const std::vector<TextRun>& runs,
                                                     const TextLayoutOptions& opt) {
    // There is always at least one line, so empty text has a line of width 0 and SizeOf never
    // counts fewer than one.
    std::vector<Line> lines(1);
    int lastBreak = -1;  // index in the current line just after the last space
    for (const TextRun& run : runs) {
        Face* styled =
            run.style & (kTextBold | kTextItalic) ? FaceFor(font, opt.pixelSize, run.style) : &base;
        // If the styled face cannot be opened, the run falls back to the regular one.
        Face& face = styled ? *styled : base;
        size_t i = 0;
        int spaces = 0;  // a tab is drawn as this many spaces
        // Pending spaces keep the loop going after the text runs out, so a tab at the very end
        // still gets its full width.
        while (spaces > 0 || i < run.text.size()) {
            char32_t c = ' ';
            if (spaces > 0) {
                --spaces;
            } else {
                c = NextCodePoint(run.text, i);
                // Dropped, so CR LF makes a single line break.
                if (c == '\r') continue;
                if (c == '\n') {
                    lines.emplace_back();
                    lastBreak = -1;
                    continue;
                }
                // Fonts have no glyph for a tab (it would show as a box): four spaces.
                if (c == '\t') {
                    c = ' ';
                    spaces = kTabSpaces - 1;
                }
            }
            Glyph& g = GlyphFor(face, c);
            Line* line = &lines.back();
            // Spaces never wrap, so trailing ones may push the width past maxWidth. A line with no
            // glyphs takes even an oversized one, which avoids empty lines above it.
            if (opt.maxWidth > 0 && line->width + g.advance > opt.maxWidth &&
                !line->glyphs.empty() && c != ' ') {
                // Wrap: after the last space when there is one (words), else at this glyph (CJK).
                Line next;
                // With advances of 10 and maxWidth 100, "aaaa bbbbbb" overflows at the last b:
                // lastBreak is 5 and shift is 50, so five b's move to x 0..40 of the next line and
                // the sixth lands at 50. When the space is the line's last glyph nothing moves.
                if (lastBreak > 0 && lastBreak < static_cast<int>(line->glyphs.size())) {
                    int shift = line->glyphs[lastBreak].x;
                    for (size_t k = lastBreak; k < line->glyphs.size(); ++k) {
                        Placed p = line->glyphs[k];
                        p.x -= shift;
                        next.glyphs.push_back(p);
                    }
                    next.width = line->width - shift;
                    line->glyphs.resize(lastBreak);
                    line->width = shift;
                }
                lines.push_back(std::move(next));
                // push_back may have moved the lines, so the old pointer must not be used again.
                line = &lines.back();
                lastBreak = -1;
            }
            line->glyphs.push_back({&g, &face, line->width, run.color, run.style});
            line->width += g.advance;
            if (c == ' ') lastBreak = static_cast<int>(line->glyphs.size());
        }
    }
    return lines;
}

namespace {

struct BlockSize {
    int w, h;
};

// The widest line across; down, the first line's height plus one step per further line.
template <class Line>
BlockSize SizeOf(const std::vector<Line>& lines, int lineHeight, int step) {
    int w = 0;
    for (auto& l : lines) w = std::max(w, l.width);
    return {w, lineHeight + (static_cast<int>(lines.size()) - 1) * step};
}

// How far the effect reaches past the glyphs on each side.
struct Margins {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Margins EffectMargins(const TextLayoutOptions& opt) {
    int d = std::clamp(opt.effectDistance, 0, 64);
    switch (opt.effect) {
        case TextEffect::None:
            return {};
        case TextEffect::Shadow:
            return {0, 0, d, d};
        case TextEffect::Outline:
            return {d, d, d, d};
    }
    return {};
}

uint8_t Channel(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
}

// Straight-alpha "over" of (s, sa) onto the pixel d.
void Over(uint8_t* d, const uint8_t s[3], int sa) {
    if (sa <= 0) return;
    int da = d[3];
    // Source 200 at alpha 128 over opaque 0 gives oa = 128 + 127 = 255 and a colour of 200 * 128 /
    // 255 = 100. Dividing by oa keeps the result in straight alpha.
    int oa = sa + da * (255 - sa) / 255;
    if (oa <= 0) return;
    for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>((s[c] * sa + d[c] * da * (255 - sa) / 255) / oa);
    d[3] = static_cast<uint8_t>(oa);
}

// The block cut to the limits, margins included: first to the longest side, then, over the
// area, by rows while a whole line's height still fits, else by columns too.
BlockSize Cut(BlockSize b, int lineHeight, const Margins& m, const TextLimits& lim, bool& cut) {
    long mw = m.left + m.right, mh = m.top + m.bottom;
    BlockSize c{static_cast<int>(std::min<long>(b.w, lim.maxSide - mw)),
                static_cast<int>(std::min<long>(b.h, lim.maxSide - mh))};
    if (static_cast<long>(c.w + mw) * (c.h + mh) > lim.maxPixels) {
        // With no margins and 16777216 pixels allowed, a width of 5000 leaves 3355 rows. With
        // 65536 allowed, a 16384 x 24 line would get only 4 rows, so it keeps its 24 and is
        // narrowed to 2730 columns.
        long rows = lim.maxPixels / (c.w + mw) - mh;
        long keep = std::min<long>(c.h, std::max(1, lineHeight));
        if (rows >= keep) {
            c.h = static_cast<int>(rows);
        } else {
            c.h = static_cast<int>(keep);
            c.w = static_cast<int>(std::max<long>(1, lim.maxPixels / (keep + mh) - mw));
        }
    }
    cut = c.w < b.w || c.h < b.h;
    return c;
}

}  // namespace

// Follows the same steps as Render up to Cut, so the two agree on the size, but rasterises no
// glyph.
Vector2 TextRenderer::Measure(const FontSource& font, const std::vector<TextRun>& runs,
                              const TextLayoutOptions& opt) {
    TrimGlyphs();
    Face* face = FaceFor(font, opt.pixelSize);
    if (!face) return {};
    auto lines = Layout(font, *face, runs, opt);
    BlockSize size = SizeOf(lines, face->height, face->lineSkip + opt.spacingY);
    if (size.w <= 0 || size.h <= 0) return {};
    Margins m = EffectMargins(opt);
    bool cut = false;
    size = Cut(size, face->height, m, limits_, cut);
    return {static_cast<float>(size.w + m.left + m.right),
            static_cast<float>(size.h + m.top + m.bottom)};
}

Bitmap TextRenderer::Render(const FontSource& font, const std::vector<TextRun>& runs,
                            const TextLayoutOptions& opt, bool* cutOut) {
    // Set before the early returns, so the caller never reads a stale value.
    if (cutOut) *cutOut = false;
    TrimGlyphs();
    Face* face = FaceFor(font, opt.pixelSize);
    if (!face) return {};
    auto lines = Layout(font, *face, runs, opt);
    int step = face->lineSkip + opt.spacingY;
    Margins m = EffectMargins(opt);
    bool cut = false;
    // Plain names, not a structured binding: the lambda below captures them (clang 14).
    const auto size = Cut(SizeOf(lines, face->height, step), face->height, m, limits_, cut);
    if (cutOut) *cutOut = cut;
    const int w = size.w, h = size.h;
    if (w <= 0 || h <= 0) return {};
    // Coverage and colour of the glyphs alone, then the effect (if any) drawn under them.
    Bitmap glyphs(w, h);
    int line = std::max(1, opt.pixelSize / 14);  // underline and strike-through thickness
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& ln = lines[li];
        // In a block 300 wide, a line of 180 starts at 60 when centred and at 120 when
        // right-aligned. After a cut w can be less than the line, which makes x0 negative.
        int x0 = opt.align == TextAlign::Left     ? 0
                 : opt.align == TextAlign::Center ? (w - ln.width) / 2
                                                  : w - ln.width;
        int y0 = static_cast<int>(li) * step;
        if (y0 >= h) break;  // the lines below were cut
        for (const Placed& p : ln.glyphs) {
            if (x0 + p.x >= w) break;  // so were the glyphs to the right
            // Left of the block (a centred or right-aligned line wider than the cut): a glyph
            // reaches at most about its size past its advance.
            if (x0 + p.x + p.glyph->advance + opt.pixelSize <= 0) continue;
            // Done only after the tests above, so glyphs outside the block cost no rasterising. It
            // uses the glyph's own face, which may be the bold or italic one.
            Rasterise(*p.face, *p.glyph);
            const Glyph& g = *p.glyph;
            uint8_t r = Channel(p.color.r), gg = Channel(p.color.g), b = Channel(p.color.b);
            float ca = std::clamp(p.color.a, 0.f, 1.f);
            auto put = [&](int tx, int ty, uint8_t a) {
                // Glyphs and rules may reach past the block, so each pixel is clipped here.
                if (tx < 0 || tx >= w || ty < 0 || ty >= h || !a) return;
                uint8_t* d = glyphs.at(tx, ty);
                uint8_t na = static_cast<uint8_t>(std::lround(a * ca));
                // Overlapping glyph edges: keep the stronger coverage.
                if (na >= d[3]) d[0] = r, d[1] = gg, d[2] = b, d[3] = na;
            };
            for (int y = 0; y < g.h; ++y)
                for (int x = 0; x < g.w; ++x)
                    put(x0 + p.x + x, y0 + y, g.alpha[static_cast<size_t>(y) * g.w + x]);
            // Lines span the glyph's advance so that a styled run reads as one stroke.
            auto rule = [&](int top) {
                for (int y = top; y < top + line; ++y)
                    for (int x = 0; x < g.advance; ++x) put(x0 + p.x + x, y0 + y, 255);
            };
            // Offsets come from the base face, not the glyph's own, so the rules keep one height
            // across styled runs. With ascent 18 and thickness 1, the underline is at row 19 and
            // the strike at 18 - 5 = 13.
            if (p.style & kTextUnderline) rule(face->ascent + line);
            if (p.style & kTextStrike) rule(face->ascent - face->ascent * 3 / 10 - line / 2);
        }
    }
    if (opt.effect == TextEffect::None) {
        glyphs.key = Bitmap::NewKey();
        return glyphs;
    }
    Bitmap out(w + m.left + m.right, h + m.top + m.bottom);
    // Must be clamped as in EffectMargins, or the copies would not fit the margins added around
    // the block.
    int d = std::clamp(opt.effectDistance, 0, 64);
    std::vector<std::pair<int, int>> offsets;
    if (opt.effect == TextEffect::Shadow) offsets = {{d, d}};
    else offsets = {{-d, -d}, {0, -d}, {d, -d}, {-d, 0}, {d, 0}, {-d, d}, {0, d}, {d, d}};
    const uint8_t ec[3] = {Channel(opt.effectColor.r), Channel(opt.effectColor.g),
                           Channel(opt.effectColor.b)};
    float ea = std::clamp(opt.effectColor.a, 0.f, 1.f);
    // The effect's coverage is the strongest glyph coverage among its offsets.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int cover = 0;
            for (auto [ox, oy] : offsets) {
                // Maps the output pixel back to the glyph pixel that this offset would move onto
                // it: for a shadow at distance 2, output x 5 reads glyph x 3.
                int sx = x - m.left - ox, sy = y - m.top - oy;
                if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                    cover = std::max<int>(cover, glyphs.at(sx, sy)[3]);
            }
            uint8_t* px = out.at(x, y);
            px[0] = ec[0], px[1] = ec[1], px[2] = ec[2];
            px[3] = static_cast<uint8_t>(std::lround(cover * ea));
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = glyphs.at(x, y);
            // The glyphs go on last, shifted by the margins, so they cover the effect where both
            // are present.
            Over(out.at(x + m.left, y + m.top), s, s[3]);
        }
    out.key = Bitmap::NewKey();
    return out;
}

}  // namespace engine
