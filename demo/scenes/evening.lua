-- Evening: the hilltop at sunset with Mira, the lanterns rising, and the end.

scene.bg("bg/dusk")
think("By evening the sky over the hill burns orange and violet.")

mira:move(2)
mira:look(0)
mira:expr("angry")
mira:show()
mira("There you are! I've been waiting up here for ages.")

mira:look(1)
mira:expr("neutral")
if flags.hasflag("carried_lantern") then
    think("At the top I unfold the lantern and light its little candle.")
else
    think("At the top, a child runs past me holding the lantern I left.")
end

mira:expr("happy")
talkspeed(2)
mira("§cFFE08AFFThree, two, one§r§p... §wrelease!§w")
talkspeed(1)
mira:hide()

scene.cg("cg/lanterns")
yield()
think("Lanterns drift up into the dark like slow golden stars,\nand the lake holds a second sky of them.")
if flags.hasflag("carried_lantern") then
    think("Somewhere among them is ours, getting smaller and smaller.")
else
    think("Somewhere among them is the one I found this morning.")
end
flags.unset("carried_lantern")
scene.popcg()

mira:expr("sad")
mira:show()
mira("It's over so soon... I always wish it lasted longer.")
mira:expr("happy")
mira("Same time next year?")
mira:hide()

think("When the last light fades, the hill is quiet and full of stars.")
scene.bg(nil)
think("§r§s~§s  Thank you for playing  §s~§s")
exit()
