-- Morning: waking in the room, out to the meadow, and the lantern by the path.

play_bgm("music/theme")
scene.bg("bg/room")
think("Morning light spills across the floorboards.\nToday is the §cFFD27FFFlantern festival§r.")
think("I stretch and listen§p.§p.§p the house is perfectly quiet.")

load_sfx("sfx/chime")
play_sfx("sfx/chime", false)
think("§wA bell rings down in the village§w, clear and bright\nover the rooftops.")

scene.bg("bg/meadow")
think("Outside, the hills roll away under a wide blue sky.")
think("Someone has left a paper lantern by the path.\n§sIt trembles in the wind.§s")
_STORE.lanternSeen = true

local answer = choice("What should I do with the lantern?", { "Leave it for its owner", "Carry it up the hill" })
if answer == 2 then
    flags.set("carried_lantern")
    think("I tuck the lantern under my arm. It weighs almost nothing.")
else
    flags.set("left_lantern")
    think("I set the lantern back where I found it, upright in the grass.")
end

stop_sfx("sfx/chime")
unload_sfx("sfx/chime")
think("The afternoon slips by, and slowly the light turns gold.")
scene.change("evening")
