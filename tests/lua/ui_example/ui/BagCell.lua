-- The behaviour of one cell of the bag list (LuaLoopScrollItem on the cell template).
local BagPanel = require "ui/BagPanel"
local BagCell = {}
BagCell.__index = BagCell

function BagCell:Awake()
    self.label = UIHelper.GetLabel(self.bridge.transform, "label")
end

-- Called on every show, with the data index (from 0) and the list's cell type.
function BagCell:SetDataIndex(index, cellType)
    self.index = index
    self.label.text = BagPanel.items[index + 1]
end

return BagCell
