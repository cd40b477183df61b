/*
 * Draws text by rendering it into a bitmap at screen pixel size and showing that bitmap as one
 * rectangle. Fill calls Rasterise, which cuts overlong text, splits it into coloured and styled
 * runs and renders them, but only when the remembered inputs differ. Measure takes the same route
 * without drawing, and the setters use it through ApplyOverflow to fit the box to the text. Label
 * sizes are in UI units and the text renderer works in pixels, so values are multiplied by ppu on
 * the way in and divided by it on the way out.
 */
#include "engine/ui/UILabel.h"

#include <algorithm>
#include <cmath>

#include "engine/asset/Font.h"
#include "engine/core/Log.h"
#include "engine/ui/UIRoot.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Ui};
}  // namespace

namespace engine {

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseHexColor(std::string_view s, Color& out) {
    if (s.size() != 6 && s.size() != 8) return false;
    // Alpha starts at 255 for the six-digit form: "ff8000" gives 255, 128, 0 and full opacity. The
    // length check leaves only even sizes, so s[i + 1] stays in range.
    int v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = Hex(s[i]), lo = Hex(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        v[i / 2] = hi * 16 + lo;
    }
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return true;
}

// The style bit a code switches on ("b") or off ("/b"); sub and sup are accepted and drawn
// at the normal size. -1: not a style code.
int StyleCode(std::string_view s, bool& closing) {
    closing = !s.empty() && s[0] == '/';
    if (closing) s.remove_prefix(1);
    if (s == "b") return kTextBold;
    if (s == "i") return kTextItalic;
    if (s == "u") return kTextUnderline;
    if (s == "s") return kTextStrike;
    // Zero is a recognised code without a style bit: the caller removes it from the text and the
    // style stays as it is.
    if (s == "sub" || s == "sup") return 0;
    return -1;
}

}  // namespace

// Colours nest on a stack and "[-]" returns to the previous one, while styles are plain bits that
// do not nest: one "[/b]" ends bold however often it was opened.
std::vector<TextRun> UILabel::ParseColorCodes(std::string_view text, Color base, bool encoding) {
    std::vector<TextRun> runs;
    std::vector<Color> stack{base};
    uint8_t style = 0;
    std::string cur;
    auto flush = [&] {
        if (cur.empty()) return;
        // Codes that cancel out leave no split: "a[b][/b]b" becomes the single run "ab".
        if (!runs.empty() && runs.back().color == stack.back() && runs.back().style == style)
            runs.back().text += cur;
        else runs.push_back({cur, stack.back(), style});
        cur.clear();
    };
    for (size_t i = 0; i < text.size();) {
        if (encoding && text[i] == '[') {
            size_t close = text.find(']', i + 1);
            // Nine is the distance between the brackets around eight hex digits, the longest code
            // accepted.
            if (close != std::string_view::npos && close - i <= 9) {
                std::string_view code = text.substr(i + 1, close - i - 1);
                Color c;
                if (code == "-") {
                    // The text so far must be flushed before the stack or style changes, since
                    // flush reads both. The base colour is never popped, so a surplus "[-]"
                    // changes nothing.
                    flush();
                    if (stack.size() > 1) stack.pop_back();
                    i = close + 1;
                    continue;
                }
                if (ParseHexColor(code, c)) {
                    flush();
                    c.a *= base.a;
                    stack.push_back(c);
                    i = close + 1;
                    continue;
                }
                bool closing = false;
                if (int bit = StyleCode(code, closing); bit >= 0) {
                    flush();
                    style = closing ? style & ~bit : style | bit;
                    i = close + 1;
                    continue;
                }
            }
        }
        // An unrecognised bracket is kept as text and the scan moves on by one byte, so "[[b]x"
        // gives a plain "[" followed by a bold x.
        cur += text[i++];
    }
    flush();
    return runs;
}

std::string UILabel::StripSymbols(std::string_view text) {
    std::string out;
    for (auto& r : ParseColorCodes(text, Color::white())) out += r.text;
    return out;
}

UILabel::UILabel() = default;
UILabel::~UILabel() = default;

void UILabel::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    ApplyOverflow();
}

void UILabel::setFontSize(int s) {
    s = std::clamp(s, 0, 256);
    if (s == fontSize_) return;
    fontSize_ = s;
    ApplyOverflow();
}

void UILabel::setOverflowMethod(Overflow o) {
    overflowMethod = o;
    ApplyOverflow();
}

// Fits the box right away instead of waiting for the next Rasterise. ResizeFreely measures
// unwrapped and sets both sides; ResizeHeight wraps at the current width and sets only the height.
// Empty text, or text that measures to nothing, leaves the old size.
void UILabel::ApplyOverflow() {
    if (overflowMethod != Overflow::ResizeFreely && overflowMethod != Overflow::ResizeHeight)
        return;
    if (text_.empty()) return;
    Vector2 s = Measure(overflowMethod != Overflow::ResizeFreely);
    if (s.x <= 0 || s.y <= 0) return;
    if (overflowMethod == Overflow::ResizeFreely) width_ = static_cast<int>(std::ceil(s.x));
    height_ = static_cast<int>(std::ceil(s.y));
}

TextLayoutOptions UILabel::Options(float ppu, bool wrap) const {
    TextLayoutOptions opt;
    opt.pixelSize = std::max(1, static_cast<int>(std::lround(fontSize_ * ppu)));
    // Zero stands for no wrapping, so a real width is held at 1 pixel or more.
    opt.maxWidth = wrap ? std::max(1, static_cast<int>(std::lround(width_ * ppu))) : 0;
    opt.spacingY = static_cast<int>(std::lround(spacingY * ppu));
    opt.align = textAlign();
    opt.effect = effectStyle == Effect::Shadow    ? TextEffect::Shadow
                 : effectStyle == Effect::Outline ? TextEffect::Outline
                                                  : TextEffect::None;
    opt.effectColor = effectColor;
    opt.effectDistance = std::max(1, static_cast<int>(std::lround(effectDistance * ppu)));
    return opt;
}

// The result is a view into text_ and holds only until the text changes. The limit is applied
// before parsing, so the characters of colour and style codes count towards it.
std::string_view UILabel::DrawnText() {
    std::string_view all(text_);
    if (all.size() <= maxChars_) return all;  // bytes >= characters
    size_t i = 0, n = 0;
    while (i < all.size() && n < maxChars_) NextCodePoint(all, i), ++n;
    // Reached when the bytes exceed the limit but the characters do not: three characters of three
    // bytes each under a limit of 4 are returned whole, without a warning.
    if (i >= all.size()) return all;
    if (!warnedLong_) {
        warnedLong_ = true;
        kLog.Warningf(
            "UILabel on %s: text of %zu bytes drawn up to its first %zu characters "
            "(content.label_max_chars)",
            ObjectPath().c_str(), all.size(), maxChars_);
    }
    return all.substr(0, i);
}

FontSource UILabel::fontSource() const {
    return trueTypeFont ? trueTypeFont->source() : FontSource{};
}

TextAlign UILabel::textAlign() const {
    switch (alignment) {
        case Alignment::Left:
            return TextAlign::Left;
        case Alignment::Center:
            return TextAlign::Center;
        case Alignment::Right:
            return TextAlign::Right;
        case Alignment::Automatic:
            break;
    }
    // Pivot values run row by row with three columns: 5 is column 2, so right aligned, and Fill
    // reads its row as 5 / 3 = 1.
    int col = static_cast<int>(pivot_) % 3;
    return col == 0 ? TextAlign::Left : col == 1 ? TextAlign::Center : TextAlign::Right;
}

void UILabel::Rasterise(float ppu) {
    bool wraps = overflowMethod != Overflow::ResizeFreely;
    TextLayoutOptions opt = Options(ppu, wraps);
    int px = opt.pixelSize, wrap = opt.maxWidth;
    // Alpha is left out of the bitmap and applied to the quad in Fill, so fading a label does not
    // render its text again.
    Color rgb{color.r, color.g, color.b, 1};
    const void* font = trueTypeFont.get();
    int align = static_cast<int>(textAlign());
    int effect = static_cast<int>(effectStyle);
    if (madeText_ == text_ && madePixelSize_ == px && madeWrap_ == wrap && madeColor_ == rgb &&
        madeFont_ == font && madeAlign_ == align && madeEncoding_ == supportEncoding &&
        madeEffect_ == effect && madeEffectColor_ == effectColor &&
        madeEffectDistance_ == opt.effectDistance && !bitmap_.pixels.empty())
        return;
    madeText_ = text_, madePixelSize_ = px, madeWrap_ = wrap, madeColor_ = rgb, madeFont_ = font;
    madeAlign_ = align, madeEncoding_ = supportEncoding, madeScale_ = ppu;
    madeEffect_ = effect, madeEffectColor_ = effectColor, madeEffectDistance_ = opt.effectDistance;
    // Taken beforehand because the assignment below replaces the whole bitmap, version included;
    // counting on from the old number marks the pixels as new.
    uint32_t version = bitmap_.version + 1;
    bool cut = false;
    bitmap_ = TextRenderer::Get().Render(
        fontSource(), ParseColorCodes(DrawnText(), rgb, supportEncoding), opt, &cut);
    bitmap_.version = version;
    if (cut && !warnedCut_) {
        warnedCut_ = true;
        const TextLimits& lim = TextRenderer::Get().limits();
        kLog.Warningf(
            "UILabel on %s: text block cut to %dx%d pixels, the most one label draws "
            "(content.text_max_pixels %ld, at most %d a side)",
            ObjectPath().c_str(), bitmap_.width, bitmap_.height, lim.maxPixels, lim.maxSide);
    }
    if (bitmap_.pixels.empty()) return;
    // Free-sizing labels take the printed size.
    if (overflowMethod == Overflow::ResizeFreely) {
        width_ = static_cast<int>(std::ceil(bitmap_.width / ppu));
        height_ = static_cast<int>(std::ceil(bitmap_.height / ppu));
    } else if (overflowMethod == Overflow::ResizeHeight) {
        height_ = static_cast<int>(std::ceil(bitmap_.height / ppu));
    }
}

Vector2 UILabel::printedSize() { return Measure(overflowMethod != Overflow::ResizeFreely); }

Vector2 UILabel::Measure(bool wrap) {
    // The zero size returned here makes ApplyOverflow and MakePixelPerfect keep the current
    // dimensions.
    if (trueTypeFont.get() && !trueTypeFont) return {};
    float ppu = UIRoot::PixelsPerUnit(Screen::height);
    TextLayoutOptions opt = Options(ppu, wrap);
    Vector2 s = TextRenderer::Get().Measure(
        fontSource(), ParseColorCodes(DrawnText(), color, supportEncoding), opt);
    return {s.x / ppu, s.y / ppu};
}

void UILabel::MakePixelPerfect() {
    // The natural size of the text: lines as written, not wrapped to the current width.
    Vector2 s = Measure(false);
    if (s.x > 0 && s.y > 0)
        SetDimensions(static_cast<int>(std::ceil(s.x)), static_cast<int>(std::ceil(s.y)));
    UIWidget::MakePixelPerfect();
}

bool UILabel::Fill(std::vector<UIQuad>& out, ImageView& image, float ppu) {
    // A font that was set and has gone (unloaded with its bundle) draws nothing.
    if (text_.empty() || fontSize_ <= 0 || (trueTypeFont.get() && !trueTypeFont)) return false;
    // ppu is a divisor from here on, so it must be positive.
    if (ppu <= 0) ppu = 1;
    Rasterise(ppu);
    if (bitmap_.pixels.empty()) return false;
    if (!bitmap_.key) bitmap_.key = Bitmap::NewKey();
    image = bitmap_.view();
    float w = bitmap_.width / ppu, h = bitmap_.height / ppu;
    float u1 = 1, vBottom = 1;
    if (overflowMethod == Overflow::ShrinkContent && (w > width_ + 0.5f || h > height_ + 0.5f)) {
        // One factor for both sides keeps the proportions: 200 x 50 in a box of 100 x 40 takes
        // min(0.5, 0.8) and becomes 100 x 25.
        float k = std::min(width_ / w, height_ / h);
        w *= k, h *= k;
    } else if (overflowMethod == Overflow::ClampContent) {
        // Cut what does not fit the box.
        if (w > width_) u1 = width_ / w, w = static_cast<float>(width_);
        // The fraction must be taken before h is overwritten. Text 80 high in a box of 40 gives
        // 0.5: half the bitmap's height is shown, with the glyphs at their full size.
        if (h > height_) vBottom = height_ / h, h = static_cast<float>(height_);
    }
    float l = left(), b = bottom();
    int idx = static_cast<int>(pivot_);
    // Horizontal: the text block sits at the side of its alignment; vertical: at the pivot's row.
    TextAlign a = textAlign();
    float x0 = a == TextAlign::Left     ? l
               : a == TextAlign::Center ? l + (width_ - w) * 0.5f
                                        : l + width_ - w;
    int row = idx / 3;
    // y1 is the top edge. For a box of height 40 at b = 0 and text 20 high, the rows give 40, 30
    // and 20.
    float y1 = row == 0 ? b + height_ : row == 1 ? b + (height_ + h) * 0.5f : b + h;
    // An outline reaches past the glyphs on every side: the bitmap starts that much earlier.
    if (effectStyle == Effect::Outline) {
        // Repeats the rounding of effectDistance in Options, with its minimum of one pixel, so the
        // shift equals the outline that was rendered.
        float m = std::max(1.0f, std::round(effectDistance * ppu)) / ppu;
        x0 -= m, y1 += m;
    }
    // Whole pixels keep glyphs sharp.
    x0 = std::round(x0 * ppu) / ppu;
    y1 = std::round(y1 * ppu) / ppu;
    // White, because the text colours are already in the bitmap; only the label's alpha is still
    // to be applied.
    Color c{1, 1, 1, color.a};
    AddRect(out, x0, y1 - h, x0 + w, y1, 0, 0, u1, vBottom, c);
    return true;
}

}  // namespace engine
