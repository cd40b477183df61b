#pragma once
// Offscreen target rendered on the CPU: bilinear-sampled quads, straight-alpha "over"
// blending, scissor clipping. Deterministic, so screenshots can be compared with expected PNGs.
//
// Draw() only records a quad; the recorded quads are rasterised at Flush() (and EndFrame()),
// in bands of rows spread over worker threads. Each pixel is still painted by one thread, by
// every quad in submission order, so the output is the same bytes whatever the thread count.
// Axis-aligned quads (nearly every UI quad) take a path that computes the sampling positions
// once per column and once per row instead of once per pixel, and whose rows are painted by the
// span paths of SoftwareSpans.h. Quads that are not parallelograms (radial fills, degenerate
// corners) are drawn as the two triangles 0-1-2 and 0-2-3. The frame is cleared band by band,
// by the thread that paints the band, and each thread paints the same run of bands every frame
// as long as it is not late (its rows stay in its core's cache); the runs are cut at about equal
// work, as estimated from the quads each band reaches.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/render/SoftwareSpans.h"

namespace engine {

class SoftwareRenderer : public Renderer {
public:
    // threads: 0 picks one per core (at most 8); 1 rasterises on the calling thread.
    SoftwareRenderer(int w, int h, int threads = 0);
    ~SoftwareRenderer() override;
    RenderBackend backend() const override { return RenderBackend::Offscreen; }
    void BeginFrame(Color clear) override;
    void Draw(const Quad& q) override;
    void Flush() override;
    void EndFrame() override;
    bool ReadPixels(Bitmap& out) override;
    // The last finished frame (tests read single pixels).
    const Bitmap& frame() const { return finished_; }
    int threads() const { return threads_; }
    // Off: every quad takes the per-pixel path (the two paths must agree byte for byte).
    bool alignedPath = true;
    // The width of the span kernels (SoftwareSpans.h): the fastest this CPU runs by default; every
    // path paints the same bytes.
    spans::Path spanPath = spans::AvailablePaths().back();

    // A recorded quad with everything the rasteriser needs, worked out once at Draw(). The
    // workers read each job a band reaches: two cache lines, with what the axis-aligned path
    // needs; the other paths read the whole quad as well.
    struct alignas(64) Job {
        int x0, x1, y0, y1;  // pixel bounds after clipping, half-open
        float isx, isy, itx, ity;
        Vector2 p0, uv0, duvS, duvT;  // corner 0 and the texture coordinates along both edges
        spans::F4 tint;               // the colour, premultiplied, colour lanes 0..255
        const uint8_t* pixels;        // the image's; null: a solid quad
        int width, height;
        // Soft clip: alpha fades over (softX, softY) pixels inside `soft`; 0: a hard edge.
        IntRect soft;
        float softX, softY;
        bool axisAligned;
        bool triangles;
        uint32_t quad;  // index into quads_
    };

private:
    void RasteriseBand(int band, int y0, int y1);
    void ClearRows(int y0, int y1);
    template <bool Opaque>
    void RasteriseJobs(int band, int y0, int y1);
    void TakeBands(int self);
    void RunBands();
    void WorkerLoop(int self);

    Bitmap target_;
    Bitmap finished_;
    std::vector<Job> jobs_;
    std::vector<Quad> quads_;
    bool opaque_ = false;  // every pixel of target_ is opaque
    std::vector<uint32_t> clearRow_;
    bool clearPending_ = false;               // target_ is still to be filled with clearRow_
    std::vector<std::vector<int>> bandJobs_;  // indices into jobs_ of the quads each band reaches
    std::vector<uint64_t> bandCost_;          // each band's work, roughly, in pixels

    // Thread i paints bands from runs_[i] first: workers_[i] is thread i + 1, the caller thread 0.
    // The threads_ - 1 workers start with the first frame that has quads to rasterise.
    int threads_ = 1;
    std::vector<std::thread> workers_;
    // A frame's hand-off, on a cache line of its own (the workers read their neighbours' fields
    // all frame long): the caller bumps `generation` and wakes the workers; each worker takes
    // one off `pending` when it has no band left, and the last one wakes the caller.
    struct alignas(64) HandOff {
        std::atomic<uint32_t> generation{0};
        std::atomic<int> pending{0};
        std::atomic<bool> stopping{false};
    };
    HandOff handOff_;
    // The bands of thread i (0: the caller) still to be painted, [low 32 bits, high 32 bits),
    // each run on its own cache line. Take() claims the first or the last of them.
    struct alignas(64) BandRun {
        std::atomic<uint64_t> span{0};
        bool Take(bool front, int& band);
    };
    std::unique_ptr<BandRun[]> runs_;
};

}  // namespace engine
