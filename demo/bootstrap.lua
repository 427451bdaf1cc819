-- The demo game's entry: the player runs this script first and calls bootstrap().
function bootstrap()
end
