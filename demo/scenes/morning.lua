-- Morning: waking in the room, out to the meadow where Mira waits, and the
-- lantern by the path.

play_bgm("music/theme")
scene.bg("bg/room")
think("Morning light spills across the floorboards.\nToday is the §cFFD27FFFlantern festival§r.")
think("I stretch and listen§p.§p.§p the house is perfectly quiet.")

load_sfx("sfx/chime")
play_sfx("sfx/chime", false)
think("§wA bell rings down in the village§w, clear and bright\nover the rooftops.")

scene.bg("bg/meadow")
think("Outside, the hills roll away under a wide blue sky.")

-- Mira steps in at the centre of the stage.
mira:move(1)
mira:expr("happy")
mira:show()
mira("Good morning! You're up early for once.")

mira:look(0)
mira:expr("surprised")
mira("Oh! Somebody left a paper lantern by the path.")
think("Someone has left a paper lantern by the path.\n§sIt trembles in the wind.§s")
_STORE.lanternSeen = true

mira:look(1)
mira:expr("smug")
mira("I bet its owner is already halfway up the hill.")

local answer = choice("What should I do with the lantern?", { "Leave it for its owner", "Carry it up the hill" })
if answer == 2 then
    flags.set("carried_lantern")
    mira:jump(12)
    mira("Then it's coming with us. I'll carry the candles!")
else
    flags.set("left_lantern")
    mira("Fair enough. Its owner will be glad to find it.")
end

-- She steps aside to the left and loses interest in the lantern.
mira:move(0)
mira:look(2)
mira:expr("uninterested")
mira("Anyway, I have errands first. See you at sunset!")
mira:hide()

stop_sfx("sfx/chime")
unload_sfx("sfx/chime")
think("The afternoon slips by, and slowly the light turns gold.")
scene.change("evening")
