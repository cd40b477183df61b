-- The checks of one Lua test and its closing line, which the test runner matches: "TEST
-- PASSED: NAME", or "TEST FAILED: NAME: N failed checks" followed by each, one a line.
--
--   local test = require("TestCheck").new("limits")
--   local check = test.check
--   check(x == 1, "x is 1")
--   test.report()
local TestCheck = {}

function TestCheck.new(name)
    local t = { name = name, failures = {}, checks = 0 }
    -- Records `what` when `cond` is false; returns `cond`.
    function t.check(cond, what)
        t.checks = t.checks + 1
        if not cond then t.failures[#t.failures + 1] = tostring(what) end
        return cond
    end
    -- A failure that no condition stands for (a time-out, an error caught).
    function t.fail(what)
        t.checks = t.checks + 1
        t.failures[#t.failures + 1] = tostring(what)
    end
    function t.ok() return #t.failures == 0 end
    -- Prints the closing line; true when every check held. A test that checked nothing
    -- fails: it proved nothing.
    function t.report()
        if t.checks == 0 then t.fail("no check ran") end
        if #t.failures == 0 then
            print("TEST PASSED: " .. t.name .. " (" .. t.checks .. " checks)")
            return true
        end
        print("TEST FAILED: " .. t.name .. ": " .. #t.failures .. " of " .. t.checks ..
            " checks failed:\n  " .. table.concat(t.failures, "\n  "))
        return false
    end
    return t
end

return TestCheck
