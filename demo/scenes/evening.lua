-- Evening: the hilltop at sunset, the lanterns rising, and the end.

scene.bg("bg/dusk")
think("By evening the sky over the hill burns orange and violet.")
if flags.hasflag("carried_lantern") then
    think("At the top I unfold the lantern and light its little candle.")
else
    think("At the top, a child runs past me holding the lantern I left.")
end

talkspeed(2)
think("§cFFE08AFFThree, two, one§r§p... §wrelease!§w Up it goes, and a hundred more.")
talkspeed(1)

scene.cg("cg/lanterns")
yield()
think("Lanterns drift up into the dark like slow golden stars,\nand the lake holds a second sky of them.")
if flags.hasflag("carried_lantern") then
    think("Somewhere among them is mine, getting smaller and smaller.")
else
    think("Somewhere among them is the one I found this morning.")
end
flags.unset("carried_lantern")
scene.popcg()

think("When the last light fades, the hill is quiet and full of stars.")
scene.bg(nil)
think("§r§s~§s  Thank you for playing  §s~§s")
exit()
