#include "engine/render/Text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace engine {

namespace {
// The default font file, mapped read-only for the life of the process (empty when it cannot be).
std::span<const uint8_t> MapDefaultFont() {
    int fd = ::open(kDefaultFontPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    void* p = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return {};
    return {static_cast<const uint8_t*>(p), static_cast<size_t>(st.st_size)};
}
}  // namespace

char32_t NextCodePoint(std::string_view s, size_t& i) {
    auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (n == 0) {
        ++i;
        return c;
    }
    if (n < 0 || i + n >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += n + 1;
    return cp;
}

TextRenderer& TextRenderer::Get() {
    static TextRenderer instance;
    return instance;
}

TextRenderer::TextRenderer() {
    if (!TTF_WasInit() && TTF_Init() != 0) Log::Errorf("text: TTF_Init failed: %s", TTF_GetError());
}

TextRenderer::~TextRenderer() { Clear(); }

void TextRenderer::Clear() {
    for (auto& [k, f] : faces_)
        if (f.font) TTF_CloseFont(f.font);
    faces_.clear();
    fontBytes_.clear();
    failed_.clear();
}

size_t TextRenderer::cachedGlyphs() const {
    size_t n = 0;
    for (auto& [k, f] : faces_) n += f.glyphs.size();
    return n;
}

TextRenderer::Face* TextRenderer::FaceFor(const FontSource& src, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 512);
    auto id = std::make_pair(src.key, pixelSize);
    if (auto it = faces_.find(id); it != faces_.end()) return it->second.font ? &it->second : nullptr;
    if (failed_.count(src.key)) return nullptr;
    TTF_Font* font = nullptr;
    if (src.key == 0) {
        // Mapped once: every size opens from memory instead of re-reading the file in small
        // seeks and reads.
        static const std::span<const uint8_t> mapped = MapDefaultFont();
        if (!mapped.empty()) {
            SDL_RWops* rw = SDL_RWFromConstMem(mapped.data(), static_cast<int>(mapped.size()));
            font = rw ? TTF_OpenFontIndexRW(rw, 1, pixelSize, 0) : nullptr;
        } else {
            font = TTF_OpenFontIndex(kDefaultFontPath, pixelSize, 0);
        }
    } else {
        auto& bytes = fontBytes_[src.key];
        if (bytes.empty()) bytes.assign(src.bytes.begin(), src.bytes.end());
        if (!bytes.empty()) {
            // The face reads from our copy for as long as it is open.
            SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
            font = rw ? TTF_OpenFontIndexRW(rw, 1, pixelSize, 0) : nullptr;
        }
    }
    if (!font) {
        Log::Errorf("text: cannot open font %s: %s",
                    src.key == 0 ? kDefaultFontPath : "(asset)", TTF_GetError());
        failed_[src.key] = true;
        return nullptr;
    }
    Face& f = faces_[id];
    f.font = font;
    f.lineSkip = TTF_FontLineSkip(font);
    f.height = TTF_FontHeight(font);
    return &f;
}

const TextRenderer::Glyph& TextRenderer::GlyphFor(Face& face, char32_t c) {
    auto it = face.glyphs.find(c);
    if (it != face.glyphs.end()) return it->second;
    Glyph g;
    int minx, maxx, miny, maxy, advance = 0;
    if (TTF_GlyphMetrics32(face.font, c, &minx, &maxx, &miny, &maxy, &advance) == 0)
        g.advance = advance;
    // The rendered surface spans the line height, so glyphs line up by their surface tops.
    if (SDL_Surface* s = TTF_RenderGlyph32_Blended(face.font, c, SDL_Color{255, 255, 255, 255})) {
        if (SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0)) {
            g.w = argb->w;
            g.h = argb->h;
            g.alpha.resize(static_cast<size_t>(g.w) * g.h);
            SDL_LockSurface(argb);
            for (int y = 0; y < g.h; ++y) {
                auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) +
                                                           y * argb->pitch);
                for (int x = 0; x < g.w; ++x) g.alpha[static_cast<size_t>(y) * g.w + x] = row[x] >> 24;
            }
            SDL_UnlockSurface(argb);
            SDL_FreeSurface(argb);
        }
        SDL_FreeSurface(s);
    }
    ++rasterised_;
    return face.glyphs.emplace(c, std::move(g)).first->second;
}

std::vector<TextRenderer::Line> TextRenderer::Layout(Face& face, const std::vector<TextRun>& runs,
                                                     const TextLayoutOptions& opt) {
    std::vector<Line> lines(1);
    int lastBreak = -1;  // index in the current line just after the last space
    for (const TextRun& run : runs) {
        size_t i = 0;
        while (i < run.text.size()) {
            char32_t c = NextCodePoint(run.text, i);
            if (c == '\r') continue;
            if (c == '\n') {
                lines.emplace_back();
                lastBreak = -1;
                continue;
            }
            const Glyph& g = GlyphFor(face, c);
            Line* line = &lines.back();
            if (opt.maxWidth > 0 && line->width + g.advance > opt.maxWidth && !line->glyphs.empty() &&
                c != ' ') {
                // Wrap: after the last space when there is one (words), else at this glyph (CJK).
                Line next;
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
                line = &lines.back();
                lastBreak = -1;
            }
            line->glyphs.push_back({&g, line->width, run.color});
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

}  // namespace

Vector2 TextRenderer::Measure(const FontSource& font, const std::vector<TextRun>& runs,
                              const TextLayoutOptions& opt) {
    Face* face = FaceFor(font, opt.pixelSize);
    if (!face) return {};
    auto lines = Layout(*face, runs, opt);
    BlockSize size = SizeOf(lines, face->height, face->lineSkip + opt.spacingY);
    return {static_cast<float>(size.w), static_cast<float>(size.h)};
}

Bitmap TextRenderer::Render(const FontSource& font, const std::vector<TextRun>& runs,
                            const TextLayoutOptions& opt) {
    Face* face = FaceFor(font, opt.pixelSize);
    if (!face) return {};
    auto lines = Layout(*face, runs, opt);
    int step = face->lineSkip + opt.spacingY;
    auto [w, h] = SizeOf(lines, face->height, step);
    if (w <= 0 || h <= 0) return {};
    Bitmap out(w, h);
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& line = lines[li];
        int x0 = opt.align == TextAlign::Left     ? 0
                 : opt.align == TextAlign::Center ? (w - line.width) / 2
                                                  : w - line.width;
        int y0 = static_cast<int>(li) * step;
        for (const Placed& p : line.glyphs) {
            const Glyph& g = *p.glyph;
            uint8_t r = static_cast<uint8_t>(std::lround(std::clamp(p.color.r, 0.f, 1.f) * 255));
            uint8_t gg = static_cast<uint8_t>(std::lround(std::clamp(p.color.g, 0.f, 1.f) * 255));
            uint8_t b = static_cast<uint8_t>(std::lround(std::clamp(p.color.b, 0.f, 1.f) * 255));
            float ca = std::clamp(p.color.a, 0.f, 1.f);
            for (int y = 0; y < g.h; ++y) {
                int ty = y0 + y;
                if (ty < 0 || ty >= h) continue;
                for (int x = 0; x < g.w; ++x) {
                    int tx = x0 + p.x + x;
                    if (tx < 0 || tx >= w) continue;
                    uint8_t a = g.alpha[static_cast<size_t>(y) * g.w + x];
                    if (!a) continue;
                    uint8_t* d = out.at(tx, ty);
                    uint8_t na = static_cast<uint8_t>(std::lround(a * ca));
                    // Overlapping glyph edges: keep the stronger coverage.
                    if (na >= d[3]) {
                        d[0] = r, d[1] = gg, d[2] = b, d[3] = na;
                    }
                }
            }
        }
    }
    out.key = Bitmap::NewKey();
    return out;
}

}  // namespace engine
