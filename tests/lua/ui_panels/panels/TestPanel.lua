local TestPanel = {}
TestPanel.__index = TestPanel

function TestPanel:Awake()
    self.title = self.bridge.LuaBridgeValues:Get("title")
end
function TestPanel:Start()
    if self.title then self.title.text = "Bag of " .. (self.params.count or 0) end
end
function TestPanel:Sum(args) return args[1] + args[2] end
function TestPanel:SetDataIndex(index, page) self.index = index * 100 + page end
function TestPanel:Explode() error("the panel exploded") end
function TestPanel:Log() return table.concat(self.log, ",") end

return TestPanel
