#include "shell/ui/UILuaScroller.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/asset/Instantiate.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/ui/UITools.h"
#include "shell/env/Logger.h"
#include "shell/ui/LuaLoopScrollItem.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Ui};

// Whether `name` is "Cell_" followed by the decimal digits of k (k >= 0), read in place: every
// shown cell is checked on every show, and most keep their name. The digits are read as a
// number (no leading zero but in "Cell_0"); a negative k is left to the caller's full compare.
bool NamedFor(std::string_view name, int k) {
    const size_t n = name.size();
    if (k < 0 || n < 6 || n > 15) return false;
    const char* p = name.data();
    if (p[0] != 'C' || p[1] != 'e' || p[2] != 'l' || p[3] != 'l' || p[4] != '_') return false;
    if (p[5] == '0' && n > 6) return false;
    uint64_t v = 0;
    for (size_t i = 5; i < n; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - unsigned{'0'};
        if (d > 9) return false;
        v = v * 10 + d;
    }
    return v == static_cast<uint64_t>(k);
}
}  // namespace

using engine::GameObject;
using engine::Ref;
using engine::Transform;
using engine::Vector3;

// Named so that the scroller can tell its own handler on the panel from anyone else's.
struct UILuaScroller::ClipMoveHandler {
    Ref<UILuaScroller> scroller;
    void operator()(engine::UIPanel* panel) const {
        // The reference tests false once the scroller is destroyed, so a late clip move is
        // ignored.
        if (scroller) scroller->OnClipMove(panel);
    }
};

void UILuaScroller::Awake() {
    Logger::Log(" UILuaScroller.Awake  " + gameObject()->name());
    FindWidgets();
}

void UILuaScroller::OnDestroy() {
    // The panel's handler holds this scroller: let go of it so neither keeps the other alive.
    if (_scrollPanel) {
        // target() gives null when the function holds another type. Together with the pointer
        // comparison this leaves alone a handler installed by other code or by another scroller on
        // the same panel.
        auto* h = _scrollPanel->onClipMove.target<ClipMoveHandler>();
        if (h && h->scroller.get() == this) _scrollPanel->onClipMove = nullptr;
    }
}

// View and panel are replaced together, so they belong to the same object; a null view clears
// both.
void UILuaScroller::setScrollView(engine::UIScrollView* view) {
    _scrollView = Ref<engine::UIScrollView>(view);
    _scrollPanel =
        Ref<engine::UIPanel>(view ? view->gameObject()->GetComponent<engine::UIPanel>() : nullptr);
}

void UILuaScroller::FindWidgets() {
    if (containerBox) return;
    if (!_scrollView) {
        engine::UIScrollView* view = gameObject()->GetComponent<engine::UIScrollView>();
        if (!view) view = gameObject()->GetComponentInChildren<engine::UIScrollView>();
        if (!view) {
            kLog.Error("滚动列表找不到UIScrolView");
            return;
        }
        setScrollView(view);
    }
    GameObject* viewGo = _scrollView->gameObject();
    _scrollPanel = Ref<engine::UIPanel>(viewGo->GetComponent<engine::UIPanel>());
    engine::UIWidget* box = viewGo->GetComponentInChildren<engine::UIWidget>();
    if (!box) {
        Ref<GameObject> go = GameObject::Create("containerBox");
        go->transform()->SetParent(viewGo->transform(), false);
        go->setLayer(viewGo->layer());
        box = go->AddComponent<engine::UIWidget>();
    }
    containerBox = Ref<engine::UIWidget>(box);
    box->setDepth(1);
    box->SetDimensions(640, 100);
    box->setPivot(engine::UIWidget::Pivot::Top);
}

int UILuaScroller::Stride() const {
    // A stride of zero or less would put every cell at one place and divide by zero; the sum is
    // taken wide, since both numbers come from templates and scripts.
    int64_t stride = static_cast<int64_t>(_cellHeight) + _cellGap;
    return static_cast<int>(std::clamp<int64_t>(stride, 1, std::numeric_limits<int>::max()));
}

float UILuaScroller::ViewHeight() const {
    return _scrollPanel ? _scrollPanel->GetViewSize().y : 0.0f;
}

int UILuaScroller::ContainerHeight() const {
    // Length x stride passes 2^31 at about 19.5 million cells of 110 units: worked out in 64
    // bits, then held to the tallest widget the toolkit has (an int of units).
    double content =
        static_cast<double>(static_cast<int64_t>(_cellDataListLen) * Stride() - _cellGap);
    double height = std::max(content, static_cast<double>(ViewHeight()));
    if (!(height > 0)) return 0;  // NaN too
    return static_cast<int>(std::min(height, static_cast<double>(kMaxContainerHeight)));
}

int UILuaScroller::BeginAt(float y, int stride) {
    float q = y / static_cast<float>(stride);
    // Floor by hand rather than through the maths library.
    q = std::clamp(q, -1.0e9f, 1.0e9f);
    int b = static_cast<int>(q);
    return static_cast<float>(b) > q ? b - 1 : b;
}

int UILuaScroller::BeginFromClip() const {
    return BeginAt(_scrollPanel ? -_scrollPanel->clipOffset().y : 0.0f, Stride());
}

void UILuaScroller::Reset(int dataListLen, GameObject* cell, int type) {
    if (!_scrollPanel) {
        kLog.Error("1  _scrollPanel == null  {}", gameObject()->name());
        FindWidgets();
    }
    cellType = type;
    _cellDataListLen = dataListLen;
    _baseCellGo = Ref<GameObject>(cell);
    hadDejustClipRange = false;
    currentCellBeginIndex = -1111;
    if (!_baseCellGo) throw std::invalid_argument("UILuaScroller.Reset needs a cell template");
    if (auto* w = _baseCellGo->GetComponent<engine::UIWidget>()) _cellHeight = w->height();
    if (!_scrollPanel) {
        kLog.Error("2  _scrollPanel == null  {}", gameObject()->name());
        return;
    }
    _scrollPanel->onClipMove.Set(ClipMoveHandler{Ref<UILuaScroller>(this)}, &QuietMove, this);

    Transform* t = _baseCellGo->transform();
    t->SetParent(transform(), true);
    t->setLocalScale({1, 1, 1});
    t->setLocalPosition({0, 1000, 0});
    _baseCellGo->SetActive(false);
    SetupPage();
}

void UILuaScroller::SetupPage() {
    if (hadDejustClipRange || !_scrollPanel || !containerBox) return;
    float view = ViewHeight();
    containerBox->setHeight(ContainerHeight());
    // A view taller than any list needs still makes a page of at most every cell.
    double page = std::ceil(static_cast<double>(view) / Stride());
    int n = static_cast<int>(std::clamp(page, 0.0, static_cast<double>(kMaxPageCells))) + 1;
    containerBox->transform()->setLocalPosition({0, view * 0.5f, 0});
    n = std::min(n, _cellDataListLen);
    cellShowNumInPage = n;
    for (int i = 0; i < n; ++i)
        if (!currentCellDict.count(i)) currentCellDict.emplace(i, NewCell());
    hadDejustClipRange = true;
    Show(BeginFromClip(), true);
}

void UILuaScroller::OnClipMove(engine::UIPanel* panel) {
    if (!hadDejustClipRange) {
        _scrollPanel = Ref<engine::UIPanel>(panel);
        SetupPage();
    }
    hadDejustClipRange = true;
    if (StaysOnPage()) return;
    const int stride = Stride();
    int b = BeginFromClip();
    // The offsets that give b: the quotient's rounding and the floor never decrease as the
    // offset grows, so every float between two offsets that give b gives b too. The ends are
    // b strides and the float below b + 1 strides, stepped inward where the rounding asks for
    // it; a band that does not close (offsets far beyond float precision) is left empty.
    constexpr float kInf = std::numeric_limits<float>::infinity();
    float lo = static_cast<float>(static_cast<double>(b) * stride);
    float hi = std::nextafter(static_cast<float>(static_cast<double>(b + 1) * stride), -kInf);
    int atLo = BeginAt(lo, stride), atHi = BeginAt(hi, stride);
    for (int i = 0; i < 4 && atLo < b; ++i) atLo = BeginAt(lo = std::nextafter(lo, kInf), stride);
    for (int i = 0; i < 4 && atHi > b; ++i) atHi = BeginAt(hi = std::nextafter(hi, -kInf), stride);
    if (atLo == b && atHi == b && lo <= hi) {
        bandLo_ = lo;
        bandHi_ = hi;
    } else {
        bandLo_ = 1;
        bandHi_ = 0;
    }
    bandBegin_ = b;
    bandStride_ = stride;
    if (b == currentCellBeginIndex && _cellDataListLen > 0) return;
    Show(b, false);
}

bool UILuaScroller::StaysOnPage() const {
    // Decided before any call (Show itself clears an empty list on every move).
    if (!hadDejustClipRange || !_scrollPanel || _cellDataListLen <= 0) return false;
    if (Stride() != bandStride_ || bandBegin_ != currentCellBeginIndex) return false;
    float y = -_scrollPanel->clipOffset().y;
    return y >= bandLo_ && y <= bandHi_;
}

bool UILuaScroller::QuietMove(const void* owner) {
    // What the handler returns at once for: a destroyed scroller, or a move on the page shown.
    auto* self = static_cast<const UILuaScroller*>(owner);
    return self->destroyed() || self->StaysOnPage();
}

// The forced Show clamps the old first index to the new length: if 50 items shrink to 5 while 20
// is first, 4 becomes first. A length of zero or less clears the list.
void UILuaScroller::resetCurrent(int len) {
    _cellDataListLen = len;
    if (!_scrollPanel || !containerBox) return;
    containerBox->setHeight(ContainerHeight());
    Show(currentCellBeginIndex, true);
}

void UILuaScroller::Show(int b, bool reset) {
    if (_cellDataListLen <= 0) {
        ClearShow();
        return;
    }
    if (b == currentCellBeginIndex && !reset) return;
    if (!containerBox) return;
    b = std::min(std::max(0, b), _cellDataListLen - 1);
    currentCellBeginIndex = b;
    const int n = cellShowNumInPage;
    const uint64_t serial = ++showSerial_;

    // Keep the band b - 1 .. b + N + 1; everything else goes back to the pool, in ascending
    // order: the indexes below the band, then those from `cut` on. The keys inside the band
    // are not visited.
    auto drop = [&](std::map<int, Cell>::iterator it) {
        if (it->second) {
            it->second->SetActive(false);
            unActivePool.push_back(it->second);
        }
        // The map node is kept for the index that enters the band: a scroll by one cell then
        // allocates nothing.
        spareNodes_.push_back(currentCellDict.extract(it));
        spareNodes_.back().mapped() = Cell();
    };
    while (!currentCellDict.empty() && currentCellDict.begin()->first < b - 1)
        drop(currentCellDict.begin());
    const int cut = static_cast<int>(
        std::min(static_cast<int64_t>(b) + 2 + n, static_cast<int64_t>(_cellDataListLen)));
    for (auto it = currentCellDict.lower_bound(cut); it != currentCellDict.end();
         it = currentCellDict.lower_bound(cut))
        drop(it);

    // The shown indexes ascend, and so do the map's keys: one walk instead of a search per
    // index. Only a show or a clear changes the map, and either ends this loop.
    auto at = currentCellDict.lower_bound(b);
    LuaBridge::CallBatch rebind("SetDataIndex");
    for (int k = b; k <= b + n && k < _cellDataListLen; ++k) {
        // A local handle: the script's SetDataIndex may change the list under the loop.
        Cell cell;
        while (at != currentCellDict.end() && at->first < k) ++at;
        if (at != currentCellDict.end() && at->first == k && at->second) {
            FindItem(at->second);
            cell = at->second;
            ++at;
            if (cell.item) cell.item->SetIndexIn(rebind, k, cellType);
        } else {
            while (!cell && !unActivePool.empty()) {
                cell = unActivePool.front();
                unActivePool.pop_front();
            }
            if (cell) cell->SetActive(true);
            else cell = NewCell();
            Rebind(cell, k, rebind);
            // Rebinding ran a script: the walk's place is re-found (the map is small).
            if (showSerial_ != serial) return;
            if (auto found = currentCellDict.find(k); found != currentCellDict.end()) {
                found->second = cell;
                at = std::next(found);
            } else if (!spareNodes_.empty()) {
                auto node = std::move(spareNodes_.back());
                spareNodes_.pop_back();
                node.key() = k;
                node.mapped() = cell;
                at = std::next(currentCellDict.insert(std::move(node)).position);
            } else {
                at = std::next(currentCellDict.emplace(k, cell).first);
            }
        }
        // A script that changed the list while rebinding has shown it again already.
        if (showSerial_ != serial) return;
        if (!cell) continue;  // a script destroyed it while rebinding
        if (!cell->activeSelf()) cell->SetActive(true);
        Place(cell.get(), k);
    }
}

void UILuaScroller::Place(GameObject* cell, int k) {
    // "Cell_" + k, renamed only when it differs: most shown cells keep their index.
    if (!NamedFor(cell->name(), k)) {
        char name[24] = "Cell_";
        char* end = std::to_chars(name + 5, name + sizeof(name), k).ptr;
        std::string_view want(name, static_cast<size_t>(end - name));
        if (cell->name() != want) cell->setName(std::string(want));
    }
    float y = static_cast<float>(-(_cellHeight / 2) - static_cast<int64_t>(k) * Stride());
    // A cell that keeps its index keeps its place: its subtree's world transforms stay valid.
    Transform* t = cell->transform();
    if (!(t->localPosition() == Vector3{0, y, 0})) t->setLocalPosition({0, y, 0});
}

void UILuaScroller::FindItemOf(Cell& cell) {
    cell.item = Ref<LuaLoopScrollItem>(cell->GetComponent<LuaLoopScrollItem>());
}

void UILuaScroller::Rebind(Cell& cell, int index, LuaBridge::CallBatch& batch) {
    FindItem(cell);
    if (cell && cell.item) cell.item->SetIndexIn(batch, index, cellType);
}

// Needs containerBox, which both callers check first. The copy comes from an inactive template and
// is therefore activated here.
UILuaScroller::Cell UILuaScroller::NewCell() {
    if (!_baseCellGo)
        throw std::runtime_error("UILuaScroller " + gameObject()->name() + " has no cell template");
    std::string error;
    Ref<GameObject> cell = engine::Instantiate(*_baseCellGo, nullptr, &error);
    if (!cell) throw std::runtime_error("UILuaScroller cannot copy its cell template: " + error);
    Transform* t = cell->transform();
    t->SetParent(containerBox->transform(), true);
    t->setLocalScale({1, 1, 1});
    t->setLocalPosition({0, 0, 0});
    cell->SetActive(true);
    return Cell(std::move(cell));
}

void UILuaScroller::ClearShow() {
    if (containerBox) {
        // Works on a copy of the child list, since destroying children changes the original.
        // Pooled cells are still children of the container, so this reaches them as well.
        std::vector<Transform*> children = containerBox->transform()->children();
        for (Transform* c : children) engine::UITools::Destroy(c->gameObject());
    }
    currentCellDict.clear();
    unActivePool.clear();
    spareNodes_.clear();
    // Tells a Show that is still running further up the call stack to stop.
    ++showSerial_;
    hadDejustClipRange = false;
    currentCellBeginIndex = -11;
}

void UILuaScroller::resetScrollPositon() {
    if (_scrollView) _scrollView->ResetPosition();
}

void UILuaScroller::setPosition(int index) {
    if (!_scrollPanel) return;
    float off = static_cast<float>(Stride()) * index;
    // Clip offset and panel move by the same amount in opposite directions, so the window stays in
    // place while the content shifts: index 3 with a stride of 180 gives a clip y of -540 and
    // raises the panel by 540. The offset is absolute but the panel's move is relative.
    _scrollPanel->setClipOffset({0, -off});
    Transform* pt = _scrollPanel->transform();
    Vector3 p = pt->localPosition();
    pt->setLocalPosition({0, p.y + off, 0});
    // Called directly so that the new page is bound before this returns.
    OnClipMove(_scrollPanel.get());
}
