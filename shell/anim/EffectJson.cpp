/*
 * Turns effect and card-action JSON into action objects, with strict checks that report the file,
 * action, member and frame of an error. Tree copies the text, parses it in place and keeps the
 * values as a flat vector in document order. ReadAll sorts the root's members by key, refuses
 * duplicates and passes each one to ReadAction, which reads the frames by position. Both public
 * readers share this path and differ by Layout. The nodes only point into the tree's buffer, so
 * whatever outlives the tree is copied into strings.
 */
#include "shell/anim/EffectJson.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/anim/EffectData.h"

namespace effectjson {

namespace {

enum class Type : uint8_t { Null, False, True, Number, String, Object, Array };

// One value of the flat tree, in document order. A container's members follow it; `end` is the
// index just past its subtree.
struct Node {
    // Points into the tree's buffer; null for the root and for array elements, which have no key.
    const char* key = nullptr;
    // Set for strings and numbers only; the other types are told apart by `type` alone.
    const char* text = nullptr;
    uint32_t keyLen = 0;
    uint32_t textLen = 0;
    uint32_t end = 0;
    // Direct members or elements of a container, as the parser counted them; 0 for a leaf.
    uint32_t count = 0;
    Type type = Type::Null;
    std::string_view Key() const { return {key, keyLen}; }
    std::string_view Text() const { return {text, textLen}; }
};

// Receives the parser's events and appends one node per value. Returning false from an event stops
// the parse, which is how the depth limit takes effect.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    explicit TreeBuilder(std::vector<Node>& nodes) : nodes_(nodes) {}
    bool tooDeep = false;

    bool Null() { return Leaf(Type::Null, nullptr, 0); }
    bool Bool(bool b) { return Leaf(b ? Type::True : Type::False, nullptr, 0); }
    // Called in place of the typed number events because the reader runs with
    // kParseNumbersAsStringsFlag, so the digits stay exactly as written.
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return Leaf(Type::Number, s, n); }
    bool String(const char* s, rapidjson::SizeType n, bool) { return Leaf(Type::String, s, n); }
    bool Key(const char* s, rapidjson::SizeType n, bool) {
        // Held until the value's own event arrives; Push then moves it into the node.
        key_ = s;
        keyLen_ = n;
        return true;
    }
    bool StartObject() { return Open(Type::Object); }
    bool EndObject(rapidjson::SizeType n) { return Close(n); }
    bool StartArray() { return Open(Type::Array); }
    bool EndArray(rapidjson::SizeType n) { return Close(n); }

private:
    Node& Push(Type t) {
        Node& n = nodes_.emplace_back();
        n.type = t;
        n.key = key_;
        n.keyLen = keyLen_;
        // Cleared so that the elements of an array do not inherit the array's key.
        key_ = nullptr;
        keyLen_ = 0;
        return n;
    }
    bool Leaf(Type t, const char* s, rapidjson::SizeType len) {
        Node& n = Push(t);
        n.text = s;
        n.textLen = len;
        n.end = static_cast<uint32_t>(nodes_.size());
        return true;
    }
    bool Open(Type t) {
        // With a limit of 64, the 64th nested container still opens and the 65th stops the parse.
        // `tooDeep` lets Tree tell this stop from a syntax error.
        if (open_.size() >= static_cast<size_t>(kMaxDepth)) {
            tooDeep = true;
            return false;
        }
        Push(t);
        // An index, not a pointer, since the vector may move its nodes as it grows.
        open_.push_back(static_cast<uint32_t>(nodes_.size() - 1));
        return true;
    }
    bool Close(rapidjson::SizeType n) {
        Node& node = nodes_[open_.back()];
        open_.pop_back();
        node.count = n;
        // Everything appended since the matching Open belongs to this container. For
        // {"a":{"b":1},"c":2} the nodes are root 0, a 1, b 2 and c 3; closing a sets its end to 3,
        // closing the root sets 4.
        node.end = static_cast<uint32_t>(nodes_.size());
        return true;
    }

    std::vector<Node>& nodes_;
    std::vector<uint32_t> open_;
    const char* key_ = nullptr;
    rapidjson::SizeType keyLen_ = 0;
};

// Where an error happened, for its message: the member's position in its action (frames are
// found by position, their numbers need not follow it) and, once read, its "frame" value.
struct Where {
    const char* kind;
    std::string_view name;
    std::string_view key;
    int member = -1;
    std::string frame;  // the "frame" value as written ("" before it is known)
};

// Adds only the parts that are known, for example: effect "x": action "arm_1", member 3 (frame 7):
// "rotation" is missing.
[[noreturn]] void Fail(const Where& w, const std::string& what) {
    std::string msg = std::string(w.kind) + " \"" + std::string(w.name) + "\"";
    if (!w.key.empty() || w.member >= 0) msg += ": action \"" + std::string(w.key) + "\"";
    if (w.member >= 0) {
        msg += ", member " + std::to_string(w.member);
        if (!w.frame.empty()) msg += " (frame " + w.frame + ")";
    }
    throw EffectDataError(msg + ": " + what);
}

std::string_view Trim(std::string_view s) {
    auto ws = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

// Accepts surrounding blanks and one leading plus, which from_chars itself refuses. The whole text
// must be used up, so "12", " +12 " pass while "12.0", "12x" and values outside int fail. On
// false, `out` may already have been written.
bool ParseInt(std::string_view s, int& out) {
    s = Trim(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || s[0] == '+') return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseFloat(std::string_view s, float& out) {
    s = Trim(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    // Digits or a point must follow the sign: no "inf" or "nan" words.
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    if (i >= s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    // Fails on trailing characters and on values a float cannot hold; a lone "." passes the check
    // above but fails here.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// ^[+-]?([0-9]*\.?[0-9]+|[0-9]+\.?[0-9]*)([eE][+-]?[0-9]+)?$, or the empty text.
bool PassesNumberTest(std::string_view s) {
    // Lets an empty "scaleY" through to FloatOf, which then reports it as an error instead of it
    // being skipped.
    if (s.empty()) return true;
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++intDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fracDigits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    if (intDigits + fracDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

// Owns the text and the nodes pointing into it. A copied Tree would have nodes that still point
// into the first one's buffer, so it is passed by reference.
class Tree {
public:
    Tree(const Where& w, std::string_view text) : where_(w) {
        // In-place parsing writes decoded strings over the source, so it needs a writable,
        // null-terminated copy; the caller's text stays unchanged.
        buffer_.assign(text.data(), text.size());
        // A starting guess of one node per 12 bytes, so 1200 bytes reserve 116 nodes; the vector
        // still grows when there are more.
        nodes_.reserve(text.size() / 12 + 16);
        TreeBuilder builder(nodes_);
        rapidjson::Reader reader;
        rapidjson::InsituStringStream in(buffer_.data());
        constexpr unsigned kFlags =
            rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
        rapidjson::ParseResult ok = reader.Parse<kFlags>(in, builder);
        // Tested before `ok`, because a stop by the builder also makes the parse result an error
        // and would be reported as bad JSON.
        if (builder.tooDeep)
            Fail(where_, "nested deeper than " + std::to_string(kMaxDepth) + " levels");
        if (!ok) {
            Fail(where_, std::string("not JSON: ") + rapidjson::GetParseError_En(ok.Code()) +
                             " at offset " + std::to_string(ok.Offset()));
        }
        if (nodes_.empty() || nodes_[0].type != Type::Object)
            Fail(where_, "the root is not a JSON object");
    }

    const Node& operator[](uint32_t i) const { return nodes_[i]; }
    // Members of the container at `i`, by index.
    template <typename F>
    void ForEachMember(uint32_t i, F&& f) const {
        // Jumps from one member to the next by `end`, skipping whatever is nested inside. In a
        // tree where member 1 ends at 3, the walk goes from 1 straight to 3.
        for (uint32_t c = i + 1; c < nodes_[i].end; c = nodes_[c].end) f(c);
    }
    // The last member named `key` (later duplicates replace earlier ones), or UINT32_MAX.
    uint32_t Member(uint32_t obj, std::string_view key) const {
        uint32_t hit = UINT32_MAX;
        ForEachMember(obj, [&](uint32_t c) {
            if (nodes_[c].Key() == key) hit = c;
        });
        return hit;
    }

private:
    Where where_;
    std::string buffer_;
    std::vector<Node> nodes_;
};

// Same value that Tree::Member returns for an absent key, so its result can be compared with this
// directly.
constexpr uint32_t kNone = UINT32_MAX;

// The value's text as the number readers see it: strings and numbers as written.
bool TextOf(const Node& n, std::string_view& out) {
    if (n.type == Type::String || n.type == Type::Number) {
        out = n.Text();
        return true;
    }
    return false;
}

// Takes 5 and "5" alike, but not 5.0. An absent member and a badly written one get different
// messages.
int IntAt(const Tree& t, uint32_t m, std::string_view key, const Where& w) {
    if (m == kNone) Fail(w, "\"" + std::string(key) + "\" is missing");
    std::string_view s;
    int v = 0;
    if (!TextOf(t[m], s) || !ParseInt(s, v))
        Fail(w, "\"" + std::string(key) + "\" is not an integer");
    return v;
}

// `m` must be a real index; callers test for kNone first or go through FloatAt.
float FloatOf(const Tree& t, uint32_t m, std::string_view key, const Where& w) {
    std::string_view s;
    float v = 0;
    if (!TextOf(t[m], s) || !ParseFloat(s, v))
        Fail(w, "\"" + std::string(key) + "\" is not a number");
    return v;
}

int IntMember(const Tree& t, uint32_t obj, std::string_view key, const Where& w) {
    return IntAt(t, t.Member(obj, key), key, w);
}

float FloatAt(const Tree& t, uint32_t m, std::string_view key, const Where& w) {
    if (m == kNone) Fail(w, "\"" + std::string(key) + "\" is missing");
    return FloatOf(t, m, key, w);
}

std::string StringOf(const Tree& t, uint32_t m, std::string_view key, const Where& w) {
    const Node& n = t[m];
    // A null value becomes the empty string, and a number is taken as its text. `m` must not be
    // kNone.
    if (n.type == Type::Null) return {};
    std::string_view s;
    if (!TextOf(n, s)) Fail(w, "\"" + std::string(key) + "\" is not a string");
    return std::string(s);
}

// Judges by spelling, not value: 1 is an integer here, while 1.0, 1e0 and the string "1" are not.
bool IsJsonInteger(const Node& n) {
    if (n.type != Type::Number) return false;
    return n.Text().find_first_of(".eE") == std::string_view::npos;
}

bool IsOne(const Node& n) {
    long long v = 0;
    std::string_view s = n.Text();
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number too large for long long gives an error code and so simply counts as not one.
    return r.ec == std::errc() && v == 1;
}

engine::Vector2 PositionAt(const Tree& t, uint32_t m, const Where& w) {
    if (m == kNone) Fail(w, "\"position\" is missing");
    std::string_view s;
    if (!TextOf(t[m], s)) Fail(w, "\"position\" is not a string \"x,y\"");
    size_t comma = s.find(',');
    if (comma == std::string_view::npos) Fail(w, "\"position\" has no comma");
    std::string_view xs = s.substr(0, comma), ys = s.substr(comma + 1);
    // Anything from a second comma on is ignored: "12,-3.5,7" gives x 12 and y -3.5. Without a
    // second comma find returns npos and the whole rest is kept.
    ys = ys.substr(0, ys.find(','));
    engine::Vector2 p;
    if (!ParseFloat(xs, p.x) || !ParseFloat(ys, p.y)) Fail(w, "\"position\" is not two numbers");
    return p;
}

// The members a frame reader looks at, found in one pass (a later duplicate replaces an earlier
// one).
struct FrameMembers {
    uint32_t frame = kNone, isEmpty = kNone, bitmapName = kNone, isKeyFrame = kNone, alpha = kNone,
             rotation = kNone, scaleX = kNone, scaleY = kNone, position = kNone, flipX = kNone;
    FrameMembers(const Tree& t, uint32_t obj) {
        t.ForEachMember(obj, [&](uint32_t c) {
            std::string_view k = t[c].Key();
            uint32_t* slot = nullptr;
            // Choosing by length first leaves at most three names to compare for each key; keys
            // that match none are passed over.
            switch (k.size()) {
                case 5:
                    slot = k == "frame"   ? &frame
                           : k == "alpha" ? &alpha
                           : k == "flipX" ? &flipX
                                          : nullptr;
                    break;
                case 6:
                    slot = k == "scaleX" ? &scaleX : k == "scaleY" ? &scaleY : nullptr;
                    break;
                case 7:
                    slot = k == "isEmpty" ? &isEmpty : nullptr;
                    break;
                case 8:
                    slot = k == "rotation" ? &rotation : k == "position" ? &position : nullptr;
                    break;
                case 10:
                    slot = k == "bitmapName"   ? &bitmapName
                           : k == "isKeyFrame" ? &isKeyFrame
                                               : nullptr;
                    break;
                default:
                    break;
            }
            if (slot) *slot = c;
        });
    }
};

// A "frame" value for a message: numbers as written, strings quoted and cut short.
std::string FrameText(const Node& n) {
    if (n.type == Type::Number) return std::string(n.Text());
    if (n.type == Type::String) {
        std::string_view s = n.Text();
        // Shows at most the first 24 bytes, so a huge string cannot flood the error message.
        return "\"" + std::string(s.substr(0, 24)) + (s.size() > 24 ? "...\"" : "\"");
    }
    if (n.type == Type::Null) return "null";
    if (n.type == Type::True) return "true";
    if (n.type == Type::False) return "false";
    return n.type == Type::Object ? "{...}" : "[...]";
}

// Card is the stricter layout about required members and null alpha, and takes "isKeyFrame" by
// presence; Effect falls back to defaults and also reads "isEmpty" and "flipX".
enum class Layout { Effect, Card };

// Steps 4 and 5 of the load for one action object.
ActionPtr ReadAction(const Tree& t, uint32_t obj, Where w, Layout layout) {
    const Node& node = t[obj];
    if (node.type != Type::Object) Fail(w, "the action is not a JSON object");
    auto action = std::make_shared<AnimationAction>();
    bool card = layout == Layout::Card;
    uint32_t tf = t.Member(obj, "totalFrame");
    if (tf == kNone && card) Fail(w, "\"totalFrame\" is missing");
    // Frames are the first `totalFrame` members of the object, so they must come before
    // "totalFrame" and "actionName". With members "0", "1", "totalFrame": 2 and "actionName", the
    // count is 4 and the first two are read. Without "totalFrame" every member has to be a frame.
    action->totalFrame =
        tf == kNone ? static_cast<int>(node.count) : IntMember(t, obj, "totalFrame", w);
    uint32_t an = t.Member(obj, "actionName");
    if (an == kNone && card) Fail(w, "\"actionName\" is missing");
    action->actionName = an == kNone ? std::string(w.key) : StringOf(t, an, "actionName", w);
    // The number after the last underscore becomes the index: "arm_left_3" gives 3. A name without
    // an underscore leaves the index as it was constructed; "arm_" or "arm_left" is an error.
    if (size_t us = action->actionName.rfind('_'); us != std::string::npos) {
        if (!ParseInt(std::string_view(action->actionName).substr(us + 1), action->actionIndex))
            Fail(w, "action name \"" + action->actionName +
                        "\" does not end in an integer after \"_\"");
    }
    // Keeps the frame loop inside this action; past its last member it would run into the next
    // action's nodes.
    if (action->totalFrame > static_cast<int>(node.count))
        Fail(w, "\"totalFrame\" " + std::to_string(action->totalFrame) + " exceeds its " +
                    std::to_string(node.count) + " members");
    auto dict = std::make_shared<FrameDict>();
    // A negative total must not be cast to size_t. It reserves nothing, and the loop below then
    // reads no frames.
    dict->Reserve(action->totalFrame > 0 ? static_cast<size_t>(action->totalFrame) : 0);
    uint32_t m = obj + 1;
    for (int i = 0; i < action->totalFrame; ++i, m = t[m].end) {
        w.member = i;
        w.frame.clear();
        if (t[m].type != Type::Object) Fail(w, "the frame is not a JSON object");
        auto f = std::make_shared<AnimationFrameData>();
        const FrameMembers fm(t, m);
        // Recorded before the number is parsed, so that a bad "frame" value appears in its own
        // error message.
        if (fm.frame != kNone) w.frame = FrameText(t[fm.frame]);
        f->frame = IntAt(t, fm.frame, "frame", w);
        uint32_t bitmap = fm.bitmapName;
        uint32_t key = fm.isKeyFrame;
        if (card) {
            f->isEmpty = bitmap == kNone;
            // Presence alone counts in this layout: even "isKeyFrame": 0 or false marks a key
            // frame.
            f->isKeyFrame = key != kNone;
        } else {
            bool emptyFlag = false;
            if (uint32_t e = fm.isEmpty; e != kNone) {
                if (t[e].type != Type::True && t[e].type != Type::False)
                    Fail(w, "\"isEmpty\" is not a boolean");
                emptyFlag = t[e].type == Type::True;
            }
            // Only a missing "bitmapName" makes the frame empty; a null one leaves it non-empty
            // with an empty name.
            f->isEmpty = emptyFlag || bitmap == kNone;
            if (key != kNone) {
                // 1 marks a key frame and other integers such as 0 or 2 do not, while true, "1" or
                // 1.0 is an error.
                if (!IsJsonInteger(t[key])) Fail(w, "\"isKeyFrame\" is not an integer");
                f->isKeyFrame = IsOne(t[key]);
            }
        }
        // An empty frame needs only its number; its rotation, scale and position are neither
        // required nor checked.
        if (!f->isEmpty) {
            if (uint32_t a = fm.alpha; a != kNone) {
                // In the effect layout a null alpha is treated like an absent one, so `hasAlpha`
                // is not set; in the card layout it is an error.
                if (t[a].type != Type::Null || card) {
                    if (t[a].type == Type::Null) Fail(w, "\"alpha\" is null");
                    f->alpha = FloatOf(t, a, "alpha", w);
                    f->hasAlpha = true;
                }
            }
            f->bitmapName = StringOf(t, bitmap, "bitmapName", w);
            f->rotation = FloatAt(t, fm.rotation, "rotation", w);
            f->scaleX = FloatAt(t, fm.scaleX, "scaleX", w);
            uint32_t sy = fm.scaleY;
            if (sy == kNone) Fail(w, "\"scaleY\" is missing");
            std::string_view syText;
            // In the effect layout a text that is not a number, such as "abc", is skipped and the
            // frame keeps its default scaleY. Null, booleans and containers have no text and still
            // reach FloatOf, which fails.
            if (card || !TextOf(t[sy], syText) || PassesNumberTest(syText))
                f->scaleY = FloatOf(t, sy, "scaleY", w);
            f->position = PositionAt(t, fm.position, w);
            if (!card) {
                if (uint32_t fx = fm.flipX; fx != kNone && t[fx].type != Type::Null) {
                    std::string_view s;
                    if (!TextOf(t[fx], s) || !ParseInt(s, f->flipX))
                        Fail(w, "\"flipX\" is not an integer");
                }
            }
        }
        // Copied first because `f` is moved into the dictionary and can no longer be read for the
        // message.
        int number = f->frame;
        if (!dict->Add(number, std::move(f)))
            Fail(w, "frame number " + std::to_string(number) + " appears twice");
    }
    action->frameDict = std::move(dict);
    return action;
}

// Checks all keys before reading any action, so a duplicate key leaves `out` untouched, while an
// error inside an action leaves the earlier ones in it.
void ReadAll(const char* kind, std::string_view name, std::string_view text, ActionList& out,
             Layout layout) {
    Where w{kind, name, {}, -1};
    Tree tree(w, text);
    std::vector<std::pair<std::string_view, uint32_t>> keys;
    keys.reserve(tree[0].count);
    tree.ForEachMember(0, [&](uint32_t c) { keys.emplace_back(tree[c].Key(), c); });
    // Order is by bytes, not by number, so "arm_10" comes before "arm_2". Sorting also puts equal
    // keys side by side, which the next loop relies on.
    std::sort(keys.begin(), keys.end());
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].first == keys[i - 1].first)
            Fail(Where{kind, name, keys[i].first, -1}, "the action key appears twice");
    for (auto& [key, idx] : keys)
        out.push_back(ReadAction(tree, idx, Where{kind, name, key, -1}, layout));
}

}  // namespace

int ReadEffect(std::string_view name, std::string_view text, ActionList& out) {
    // `out` may already hold actions; the total counts only those appended from here on.
    size_t first = out.size();
    ReadAll("effect", name, text, out, Layout::Effect);
    int keys = 0;
    for (size_t i = first; i < out.size(); ++i) keys += out[i]->GetKeyFrameCount();
    return keys;
}

// Returns no total, unlike ReadEffect; a caller that needs key frames counts them from the
// actions.
void ReadCardActions(std::string_view name, std::string_view text, ActionList& out) {
    ReadAll("card action", name, text, out, Layout::Card);
}

}  // namespace effectjson
