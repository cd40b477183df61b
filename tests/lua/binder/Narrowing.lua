-- Integer parameters and the numbers scripts give them, as docs/binding.md shows it.
return function()
    local msg = NetMessage.New()
    msg:WriteShort(65535)   -- WriteShort has one form: narrowed as a C cast, the short -1
    msg:WriteShort(40000)   -- -25536
    msg:WriteByte(300)      -- 44
    msg:WriteInt(2^32 - 2)  -- -2
    msg.memStream.Position = 0
    assert(msg:ReadShort() == -1 and msg:ReadShort() == -25536)
    assert(msg:ReadByte() == 44 and msg:ReadInt() == -2)

    -- Only integral numbers narrow: a fraction outside the range is refused, naming what came.
    local ok, err = pcall(msg.WriteShort, msg, 40000.5)
    assert(not ok and err:find("invalid arguments to method: NetMessage.WriteShort: " ..
                               "given (number 40000.5); accepts (int)", 1, true))

    -- Where forms must be told apart the range still chooses: send(cmd, 2^40) is the long
    -- form, and a number no form holds is refused with every form it could have taken.
    ok, err = pcall(function() Game.NetManager.Instance:send(2^40, 1) end)
    assert(not ok and err:find("invalid arguments to method: Game.NetManager.send: " ..
                               "given (number 1099511627776, number 1); accepts (int) | ", 1, true))
end
