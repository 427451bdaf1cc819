-- Lanterns over the Hill: the demo game of orvandel.
--
-- The player runs this script first and calls bootstrap(), which defines the
-- story's one character and starts the first scene. The story has two
-- scenes, "scenes/morning" and "scenes/evening"; its art, music and sounds
-- come from tools/demo_assets and its puppet, Mira ("chars/mira"), from
-- tools/demo_puppet (scripts/demo-assets rebuilds them all).
--
-- Playing it from start to end by keys alone
-- ------------------------------------------
-- Space on a line that is still typing shows it whole; Space on a finished
-- line goes on. So each line takes two Spaces when the first comes while it
-- types, one when it has finished. Down moves the choice's highlight to the
-- second answer (it works while the question still types).
--
-- The steps, in order (22 lines, one choice, one wait):
--   morning  1-4   four lines (the room, the bell, the meadow)
--            5-8   Mira appears in the centre and speaks twice, a thought,
--                  Mira again
--            9     the choice: Down selects "Carry it up the hill"
--            10-12 Mira (10 depends on the answer), Mira from the left, a
--                  line after she has gone; then the scene changes
--   evening  13-16 a line, Mira on the right, a line (15 depends on the
--                  answer), Mira (16 types at speed 2)
--            17    a wait on line 16 while the CG fades in (yield): it is
--                  already finished, so exactly one Space
--            18-23 two lines, Mira twice, two lines; Space on 23 exits
--
-- Sent right after each other (each press held for at least one frame, the
-- first press of each pair while the line still types), the exact sequence
-- is:
--   Space Space  x8                (lines 1-8)
--   Down Space Space               (the choice, answer 2)
--   Space Space  x3                (lines 10-12)
--   Space Space  x4                (lines 13-16)
--   Space                          (the wait)
--   Space Space  x6                (lines 18-23; the last Space exits)
-- = 45 Spaces and 1 Down. Waiting for every line to finish typing instead
-- (at most 400 updates per line), it is one Space per step:
--   Space x8, Down, Space, Space x3, Space x4, Space, Space x6
-- = 23 Spaces and 1 Down. Either way the game then closes with status 0.

function bootstrap()
    set_title("Lanterns over the Hill")
    -- A global, so that every scene can use her.
    mira = define("Mira", "chars/mira")
    start_scene("morning")
end
