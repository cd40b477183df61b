#pragma once
// Draws text with a TrueType font (the default font covers Chinese). Inline codes: "[rrggbb]"
// or "[rrggbbaa]" switch the colour until "[-]" returns to the previous one; "[b]" bold, "[i]"
// italic, "[u]" underlined and "[s]" struck through until their closing forms ("[/b]"...);
// "[sub]" and "[sup]" are accepted and drawn at the normal size. Anything else in brackets,
// including a malformed colour, is shown as written. An effect (shadow or outline) draws behind
// the glyphs. Labels that resize (freely, or in height) take the printed size as soon as their
// text, font size or overflow changes. The text is rasterised at screen resolution and
// re-rasterised only when what it is made from changes.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object/Object.h"
#include "engine/render/Image.h"
#include "engine/render/Text.h"
#include "engine/ui/UIWidget.h"

namespace engine {

class Font;

class UILabel : public UIWidget {
public:
    const char* TypeName() const override { return "UILabel"; }
    enum class Overflow { ShrinkContent, ClampContent, ResizeFreely, ResizeHeight };
    enum class Alignment { Automatic, Left, Center, Right };
    enum class Effect { None, Shadow, Outline };
    UILabel();
    ~UILabel() override;

    const std::string& text() const { return text_; }
    void setText(std::string t);
    int fontSize() const { return fontSize_; }
    void setFontSize(int s);
    // Null: the default font.
    Ref<Font> trueTypeFont;
    Overflow overflowMethod = Overflow::ShrinkContent;
    Alignment alignment = Alignment::Automatic;
    bool supportEncoding = true;
    int spacingY = 0;
    Effect effectStyle = Effect::None;
    Color effectColor = Color::black();
    float effectDistance = 1;  // UI units
    void setOverflowMethod(Overflow o);

    // Size the text takes in UI units (after wrapping to the width unless it resizes freely).
    Vector2 printedSize();
    // Resizes the widget to the text as written (lines unwrapped).
    void MakePixelPerfect() override;
    bool Fill(std::vector<UIQuad>& out, ImageView& image, float pixelsPerUnit) override;

    // Splits `text` at its colour codes; runs without a code take `base`. Codes keep the base
    // alpha times their own.
    static std::vector<TextRun> ParseColorCodes(std::string_view text, Color base,
                                                bool encoding = true);
    // `text` without its codes (as printed).
    static std::string StripSymbols(std::string_view text);

    // Characters (code points, codes included) of its text that a label draws: content chooses
    // the text, and the bitmap of the whole block is made at once. The rest is left out, and the
    // label says so once (as it does when the block is cut to TextRenderer's limits).
    static void SetMaxChars(size_t n) { maxChars_ = std::max<size_t>(n, 1); }
    static size_t maxChars() { return maxChars_; }
    static constexpr size_t kDefaultMaxChars = 20000;

private:
    // Resizing overflows: the widget takes the printed size now.
    void ApplyOverflow();
    TextLayoutOptions Options(float pixelsPerUnit, bool wrap) const;
    void Rasterise(float pixelsPerUnit);
    Vector2 Measure(bool wrap);
    FontSource fontSource() const;
    // text_ up to maxChars() characters.
    std::string_view DrawnText();
    static inline size_t maxChars_ = kDefaultMaxChars;
    bool warnedLong_ = false;
    bool warnedCut_ = false;
    TextAlign textAlign() const;
    std::string text_;
    int fontSize_ = 16;
    Bitmap bitmap_;
    // What bitmap_ was made from.
    std::string madeText_;
    int madePixelSize_ = -1;
    int madeWrap_ = -1;
    Color madeColor_{-1, -1, -1, -1};
    const void* madeFont_ = nullptr;
    int madeAlign_ = -1;
    bool madeEncoding_ = true;
    int madeEffect_ = -1;
    Color madeEffectColor_{-1, -1, -1, -1};
    int madeEffectDistance_ = -1;
    float madeScale_ = 1;
};

}  // namespace engine
