local Shop = {}

function Shop.Price(n)
    local base = 10
    return base * n
end

return Shop
