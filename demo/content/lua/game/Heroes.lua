-- The card pictures of the atlas atlas/cards (hero_<key>), in the order the game server numbers
-- them (a card's picture is its id modulo 12).
local Heroes = {}

Heroes.pictures = {
    { key = "guan_yu", name = "关羽", title = "Guan Yu" },
    { key = "zhang_fei", name = "张飞", title = "Zhang Fei" },
    { key = "zhao_yun", name = "赵云", title = "Zhao Yun" },
    { key = "liu_bei", name = "刘备", title = "Liu Bei" },
    { key = "cao_cao", name = "曹操", title = "Cao Cao" },
    { key = "xiahou_dun", name = "夏侯惇", title = "Xiahou Dun" },
    { key = "sima_yi", name = "司马懿", title = "Sima Yi" },
    { key = "sun_quan", name = "孙权", title = "Sun Quan" },
    { key = "zhou_yu", name = "周瑜", title = "Zhou Yu" },
    { key = "lu_bu", name = "吕布", title = "Lu Bu" },
    { key = "diao_chan", name = "貂蝉", title = "Diao Chan" },
    { key = "zhuge_liang", name = "诸葛亮", title = "Zhuge Liang" },
}

function Heroes.Picture(card)
    return Heroes.pictures[card.picture + 1] or Heroes.pictures[1]
end

function Heroes.SpriteName(card)
    return "hero_" .. Heroes.Picture(card).key
end

function Heroes.Stars(card)
    return string.rep("★", card.stars) .. string.rep("☆", 5 - card.stars)
end

return Heroes
