// The flame graph: the sampled stacks merged into a tree (one node per call path), callers at
// the bottom, each node as wide as its samples, children left to right by name.

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "tools/shell-prof/TraceReport.h"

namespace shellprof {

namespace {

constexpr double kWidth = 1200;
constexpr double kRow = 17;
constexpr double kTop = 40;     // room for the title
constexpr double kBottom = 24;  // room for the note under the graph
// An estimate of one character's advance at font-size 12; no font is measured, so Fit's cuts are
// approximate.
constexpr double kCharWidth = 7;
constexpr double kMinWidth = 0.3;  // narrower nodes are left out (their weight still counts)

// Weight includes every sample that passes through the node, not just those ending in it, so the
// children's weights add up to at most their parent's. The map keeps children in name order, which
// becomes their left-to-right order in the drawing.
struct Node {
    double weight = 0;
    std::map<std::string, std::unique_ptr<Node>> children;
};

// Levels below the node: 0 for a leaf. Called on the undrawn root, it gives the number of rows.
int Depth(const Node& n) {
    int d = 0;
    for (auto& [name, c] : n.children) d = std::max(d, 1 + Depth(*c));
    return d;
}

// Bytes of 0x80 and up pass through unchanged, so UTF-8 names survive.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // Control characters have no place in XML 1.0 text.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
        }
    }
    return out;
}

// Warm colours for script functions, varied by name so that neighbours differ; cool ones for
// the VM's own states.
std::string Colour(const std::string& name) {
    // FNV-1a over the bytes, relying on unsigned wraparound. The colour depends on the name alone,
    // so a function looks the same wherever it appears and in every run.
    unsigned h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    char rgb[32];
    if (IsVmState(name))
        std::snprintf(rgb, sizeof rgb, "rgb(%u,%u,%u)", 90 + h % 40, 140 + h % 50, 200 + h % 50);
    else
        std::snprintf(rgb, sizeof rgb, "rgb(%u,%u,%u)", 205 + h % 50, 80 + (h >> 8) % 130,
                      (h >> 16) % 60);
    return rgb;
}

// Cuts a label to what fits in `width` pixels (UTF-8 kept whole); empty when nothing fits.
std::string Fit(const std::string& name, double width) {
    // Leaves 3 pixels each side: width 50 gives 44 / 7, so 6 characters. Emit passes at least
    // kMinWidth, which keeps the quotient above -1, and it truncates to 0 before the unsigned
    // cast.
    size_t chars = static_cast<size_t>((width - 6) / kCharWidth);
    if (chars < 3) return {};
    size_t count = 0, cut = 0;
    // Counts characters by skipping UTF-8 continuation bytes; cut is the byte offset where the
    // last two places begin, kept for the dots. With room for 6, "UpdateAll" becomes "Upda..".
    for (size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) {
            if (count == chars - 2) cut = i;
            ++count;
        }
    if (count <= chars) return name;
    return name.substr(0, cut) + "..";
}

void Emit(std::string& svg, const std::string& name, const Node& n, double x, int level,
          double perWeight, double totalWeight, double sampleMs, int depth) {
    double w = n.weight * perWeight;
    // No descendant can be wider than this node, so the whole subtree can go. The caller still
    // moves x past it, leaving a gap of its true width.
    if (w < kMinWidth) return;
    // Level 0 takes the lowest row: with depth 3 it sits at y = 40 + 2 * 17 = 74, and level 2 at
    // 40.
    double y = kTop + (depth - 1 - level) * kRow;
    char buf[160];
    svg += "<g><title>" + Escape(name);
    std::snprintf(buf, sizeof buf, " (%.0f samples, %.3f ms, %.2f%%)", n.weight,
                  n.weight * sampleMs, 100 * n.weight / totalWeight);
    svg += buf;
    svg += "</title>";
    std::snprintf(buf, sizeof buf,
                  "<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\" rx=\"2\" fill=\"", x,
                  y, w, kRow - 1);
    svg += buf + Colour(name) + "\"/>";
    // Cut first, escape second: the other way round, an entity such as &amp; would count as five
    // characters and could be split.
    if (std::string label = Fit(name, w); !label.empty()) {
        std::snprintf(buf, sizeof buf, "<text x=\"%.2f\" y=\"%.1f\">", x + 3, y + kRow - 5);
        svg += buf + Escape(label) + "</text>";
    }
    svg += "</g>\n";
    // Children are packed from the parent's left edge; any width left bare on the right belongs to
    // samples that ended in this node.
    double cx = x;
    for (auto& [childName, child] : n.children) {
        Emit(svg, childName, *child, cx, level + 1, perWeight, totalWeight, sampleMs, depth);
        cx += child->weight * perWeight;
    }
}

}  // namespace

std::string FlameGraphSvg(const Trace& trace) {
    Node root;
    for (size_t i = 0; i < trace.stacks.size(); ++i) {
        double w = trace.weights[i];
        // Skipped before the root is credited, so the title's totals and the percentages cover
        // only samples in the tree.
        if (w <= 0 || trace.stacks[i].empty()) continue;
        root.weight += w;
        Node* n = &root;
        // Stacks run root first, so shared beginnings share nodes: A>B with weight 2 and A>C with
        // weight 1 give A 3, B 2, C 1. A recursive call gets a node of its own at each level.
        for (const std::string& name : trace.stacks[i]) {
            auto& child = n->children[name];
            if (!child) child = std::make_unique<Node>();
            child->weight += w;
            n = child.get();
        }
    }
    int depth = std::max(1, Depth(root));
    double height = kTop + depth * kRow + kBottom;
    double sampleMs = trace.sampleMs > 0 ? trace.sampleMs : 1;
    char buf[512];
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\" font-family=\"monospace\" font-size=\"12\">\n",
                  kWidth, height, kWidth, height);
    svg += buf;
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#f8f8f0\"/>\n";
    std::snprintf(buf, sizeof buf,
                  "<text x=\"%.0f\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">Script "
                  "stacks: %.0f samples, %.3f ms</text>\n",
                  kWidth / 2, root.weight, root.weight * sampleMs);
    svg += buf;
    if (root.weight > 0) {
        // Ten pixels of margin on each side leave 1180 for the graph; with 590 samples, each is 2
        // pixels wide.
        double perWeight = (kWidth - 20) / root.weight;
        double x = 10;
        for (auto& [name, child] : root.children) {
            Emit(svg, name, *child, x, 0, perWeight, root.weight, sampleMs, depth);
            x += child->weight * perWeight;
        }
    }
    std::snprintf(buf, sizeof buf,
                  "<text x=\"10\" y=\"%.0f\" fill=\"#555\">callers below their callees; width: "
                  "samples; hover a frame for its figures</text>\n",
                  height - 8);
    svg += buf;
    svg += "</svg>\n";
    return svg;
}

bool WriteFlameGraph(const Trace& trace, const std::string& path, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string svg = FlameGraphSvg(trace);
    if (out) out.write(svg.data(), static_cast<std::streamsize>(svg.size()));
    // Closing flushes what is still buffered, so a write that fails only at that point is caught
    // by the check below. A failed open leaves the stream failed as well.
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace shellprof
