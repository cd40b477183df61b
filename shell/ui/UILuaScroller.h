#pragma once
// A long vertical list in a scroll view with about one screenful of cells alive. The scripts give
// a cell template and the number of data items; as the view scrolls, cells that leave the band
// around the visible page are deactivated into a pool and reused for the indexes that enter it.
// A cell learns its index through its LuaLoopScrollItem ("SetDataIndex" in Lua); every shown
// cell is rebound on every show, so the scripts may change the data under a cell at any time.
//
// Layout: stride = cell height + gap; the cell of index i sits in the container at
// (0, -(height / 2) - i * stride, 0); the container's pivot is its top edge, placed at the top of
// the view. A page of N cells shows the indexes b .. b + N, where b follows the clip offset.

#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UIPanel.h"
#include "engine/ui/UIScrollView.h"
#include "engine/ui/UIWidget.h"

class LuaLoopScrollItem;
namespace LuaBridge {
class CallBatch;
}

class UILuaScroller : public engine::Component {
public:
    // A cell object and its bridge, found once: cells are rebound on every show.
    struct Cell : engine::Ref<engine::GameObject> {
        Cell() = default;
        explicit Cell(engine::Ref<engine::GameObject> go)
            : engine::Ref<engine::GameObject>(std::move(go)) {}
        engine::Ref<LuaLoopScrollItem> item;
    };

    const char* TypeName() const override { return "UILuaScroller"; }

    std::deque<Cell> unActivePool;
    std::map<int, Cell> currentCellDict;
    engine::Ref<engine::UIWidget> containerBox;
    int cellShowNumInPage = 1;
    int currentCellBeginIndex = -999999;
    bool hadDejustClipRange = false;
    int cellType = 0;

    // Starts a list of `dataListLen` items made from `cell` (required; an error after the fields
    // are set). Cells of an earlier list are reused.
    void Reset(int dataListLen, engine::GameObject* cell, int type);
    // The data length changed in place: the same page size, every shown cell rebound.
    void resetCurrent(int len);
    // Destroys every cell, shown and pooled; the parked template stays.
    void ClearShow();
    void resetScrollPositon();
    // Scrolls so that `index` is at the top; assumes the view is at its start position.
    void setPosition(int index);

    engine::GameObject* BaseCellGo() const { return _baseCellGo.get(); }
    void setBaseCellGo(engine::GameObject* go) {
        _baseCellGo = engine::Ref<engine::GameObject>(go);
    }
    int CellHeight() const { return _cellHeight; }
    void setCellHeight(int v) { _cellHeight = v; }
    int CellGap() const { return _cellGap; }
    void setCellGap(int v) { _cellGap = v; }
    int DataListLen() const { return _cellDataListLen; }
    void setDataListLen(int v) { _cellDataListLen = v; }
    engine::UIPanel* ScrollPanel() const { return _scrollPanel.get(); }
    engine::UIScrollView* ScrollView() const { return _scrollView.get(); }
    int currentCellIndex() const { return currentCellBeginIndex; }

    // Template fields and tests: the scroll view the scroller works on.
    void setScrollView(engine::UIScrollView* view);

    // The container is a widget, whose height is an int of units: a longer list is clamped to
    // it. A page (cells alive at once) holds at most kMaxPageCells + 1, however tall the view.
    static constexpr int kMaxContainerHeight = std::numeric_limits<int>::max();
    static constexpr int kMaxPageCells = 4096;

    void Awake() override;
    void OnDestroy() override;

private:
    struct ClipMoveHandler;
    void FindWidgets();
    void SetupPage();
    void OnClipMove(engine::UIPanel* panel);
    // Most moves stay on the page shown: they change nothing, known without the division.
    bool StaysOnPage() const;
    // The panel's quiet check for this scroller's handler (`owner` is the scroller).
    static bool QuietMove(const void* owner);
    void Show(int begin, bool reset);
    void Rebind(Cell& cell, int index, LuaBridge::CallBatch& batch);
    static void FindItem(Cell& cell) {
        // Only a found bridge is remembered: a script may add one to a cell later.
        if (cell && !cell.item) FindItemOf(cell);
    }
    static void FindItemOf(Cell& cell);
    void Place(engine::GameObject* cell, int index);
    Cell NewCell();
    int Stride() const;
    float ViewHeight() const;
    int ContainerHeight() const;
    int BeginFromClip() const;
    // The begin index of the clip offset `y` (as -y) with that stride.
    static int BeginAt(float y, int stride);

    engine::Ref<engine::UIScrollView> _scrollView;
    engine::Ref<engine::UIPanel> _scrollPanel;
    int _cellGap = 0;
    int _cellDataListLen = 0;
    int _cellHeight = 170;
    engine::Ref<engine::GameObject> _baseCellGo;
    uint64_t showSerial_ = 0;  // counts shows and clears, so a show can tell it was overtaken
    // The clip offsets (as -y, both ends included) that give the last begin index worked out,
    // and the stride it was worked out with: a move within them changes no begin index, known
    // without the division.
    float bandLo_ = 1, bandHi_ = 0;
    int bandBegin_ = 0, bandStride_ = 0;
    std::vector<std::map<int, Cell>::node_type> spareNodes_;  // emptied nodes of currentCellDict
};
