-- One cell of the list (LuaLoopScrollItem on the cell template). Its BoxCollider takes the
-- pointer, and a drag that starts on it moves the list's scroll view (its UIDragScrollView
-- names that one), so the list drags wherever it is touched; a tap that does not drag is a click.
local ListPanel = require "ui/ListPanel"
local ItemCell = {}
ItemCell.__index = ItemCell

function ItemCell:Awake()
    self.label = UIHelper.GetLabel(self.bridge.transform, "label")
    UIEventListener.Get(self.bridge.gameObject).onClick = function()
        print("first-game: tapped item " .. self.index)
        ListPanel.current:Replay()
    end
end

-- Called whenever the cell shows an item: the data index (from 0) and the list's cell type.
function ItemCell:SetDataIndex(index, cellType)
    self.index = index
    self.label.text = "Item " .. (index + 1)
end

return ItemCell
