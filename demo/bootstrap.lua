-- Lanterns over the Hill: the demo game of orvandel.
--
-- The player runs this script first and calls bootstrap(), which starts the
-- first scene. The story has two scenes, "scenes/morning" and
-- "scenes/evening"; its art, music and sounds come from tools/demo_assets
-- (scripts/demo-assets rebuilds them).
--
-- Playing it from start to end by keys alone
-- ------------------------------------------
-- Space on a line that is still typing shows it whole; Space on a finished
-- line goes on. So each line takes two Spaces when the first comes while it
-- types, one when it has finished. Down moves the choice's highlight to the
-- second answer (it works while the question still types).
--
-- The steps, in order (16 lines, one choice, one wait):
--   morning  1-5   five lines
--            6     the choice: Down selects "Carry it up the hill"
--            7-8   two lines (7 depends on the answer); then the scene changes
--   evening  9-11  three lines (10 depends on the answer; 11 types at speed 2)
--            12    a wait on line 11 while the CG fades in (yield): it is
--                  already finished, so exactly one Space
--            13-16 four lines (14 depends on the answer); Space on 16 exits
--
-- Sent right after each other (each press held for at least one frame, the
-- first press of each pair while the line still types), the exact sequence
-- is:
--   Space Space  x5                (lines 1-5)
--   Down Space Space               (the choice, answer 2)
--   Space Space  x2                (lines 7-8)
--   Space Space  x3                (lines 9-11)
--   Space                          (the wait)
--   Space Space  x4                (lines 13-16; the last Space exits)
-- = 31 Spaces and 1 Down. Waiting for every line to finish typing instead
-- (at most 400 updates per line, at least 120), it is one Space per step:
--   Space x5, Down, Space, Space x2, Space x3, Space, Space x4
-- = 16 Spaces and 1 Down. Either way the game then closes with status 0.

function bootstrap()
    set_title("Lanterns over the Hill")
    -- Characters of the story are defined here, before the first scene, as
    -- globals so that every scene can use them:
    --   mira = define("Mira", "characters/mira")
    start_scene("morning")
end
