-- The player's hands in a battle: the stick walks the mount around in a slow circle and a skill
-- goes off every two seconds, the slots taken in turn; the cast is a smart cast (no aiming drag).
local UI = Morvane.UI.UIInterface

local Battle = {}

local CAST_EVERY = 2.0   -- seconds of game time between casts
local TURN_SPEED = 0.8   -- radians of stick angle per second

local running = false
local angle = 0
local untilCast = 0
local nextSlot = 0
local slots = 2          -- how many slots the script uses in turn: the hero skill and the little one

function Battle.Start(nSlots)
    running = true
    angle = 0
    untilCast = CAST_EVERY
    nextSlot = 0
    slots = nSlots or 2
end

function Battle.Stop()
    if running then UI.JoystickOnMoveEnd() end
    running = false
end

function Battle.IsRunning() return running end

function Battle.Update(dt)
    if not running then return end
    angle = angle + TURN_SPEED * dt
    UI.JoystickOnMove(math.cos(angle), math.sin(angle))
    untilCast = untilCast - dt
    if untilCast <= 0 then
        untilCast = untilCast + CAST_EVERY
        UI.JoystickOnCastSkill(nextSlot, true)
        nextSlot = (nextSlot + 1) % slots
    end
end

return Battle
