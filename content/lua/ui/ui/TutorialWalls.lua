-- The tutorial's last lesson, the walls: the camera shows the wall east of the marked point, the
-- player rolls a summon into it (a wall stops the ball), walks into it at a slant (it slides
-- along and the wall wobbles), then on the first mount again strikes a dummy that stands against
-- the wall with its anger held one short of full, fills it, and dashes into the dummy: the dash
-- breaks the wall, and the player walks through the gap. Every effect comes from the tutorial
-- simulation; the script only moves the stick, presses buttons and sets the guide's locks.
local Aim = require "ui.Aim"
local UI = Morvane.UI.UIInterface
local Log = Morvane.UI.LuaManager.Log

local Walls = {}

local HERO, HERO_SKIN, MOUNT, MOUNT_SKIN = 100101, 0, 200101, 0
local CAMP_OWN, CAMP_ENEMY = 2, 3
local DUMMY_TYPE = 4001
local SLOT_HERO, SLOT_LITTLE, SLOT_BIG = 0, 1, 2
local ROLL = 82001101
local STRIKE, SWEEP, DASH = 81004101, 82003101, 82003301
-- The turret of the steps before still stands and shoots with the kit's second damage: the dash's
-- is kept at the turret's 200, so its shots hit as hard as before.
local STRIKE_DAMAGE, SWEEP_DAMAGE, DASH_DAMAGE, STRIKE_CD = 400, 300, 200, 2000
local IDENTITY = { x = 0, y = 0, z = 0, w = 1 }

-- The demo map's wall east of the marked point fills x 9..10, z 0..3 (cells 21, 8..10).
local WALL_VIEW = { x = 9.5, y = 0, z = 1.5 }
local STAND = { x = 7.5, z = 1.5 }          -- west of the wall, facing it
local DUMMY_AT = { x = 8.4, z = 1.5 }       -- against the wall: the dash's circle (2 units) takes the wall
local DUMMY_LIFE = 20000                  -- outlives the turret's last shots and the dash
local BEYOND_X = 9.5                        -- past the wall's middle: the player went through the gap
local LOOK_TIME = 0.8                       -- seconds the camera takes to the wall
local STEP_WAIT = 20                        -- seconds a step may take

local step = nil
local stepTime = 0
local localId, dummyId = 0, 0
local heard = {}
local pressed = false
local untilPress = 0
local PRESS_EVERY = 0.6                     -- seconds between two presses of a skill button
local onEnd = nil

local function V(p) return { x = p.x, y = 0, z = p.z } end

local function Enter(strStep)
    step = strStep
    stepTime = 0
    pressed = false
    untilPress = 0.3
    Log("tutorial: " .. strStep)
end

local function Finish(bOk, strWhy)
    Aim.Drop()
    UI.JoystickOnMoveEnd()
    step = nil
    if onEnd then onEnd(bOk, strWhy) end
end

local function TowardWall()
    local me = UI.GetPlayerPosByID(localId)
    return { dx = WALL_VIEW.x - me.x, dz = 0 }
end

-- The player stands at the marked point on the second mount (the roll in its kit).
function Walls.Begin(nLocalId, fnEnd)
    localId = nLocalId
    onEnd = fnEnd
    heard = {}
    UI.NewbieGuideLockMove(true)
    UI.NewbieGuideCameraMoveToPos(UI.GetPlayerPosByID(localId), WALL_VIEW, LOOK_TIME)
    Enter("look at the wall")
end

function Walls.IsRunning() return step ~= nil end

-- The lesson plays on players of its own: the one it ends with.
function Walls.LocalId() return localId end

function Walls.OnCastDone(nSkillID)
    if step == nil then return end
    heard[nSkillID] = true
end

-- Back on the first mount beside the wall, with a dummy leaning on it.
local function BeginBreak()
    Aim.Drop()
    UI.JoystickOnMoveEnd()
    UI.NewbieGuideLockAttack(true)
    UI.NewbieGuideRemoveActor(localId)
    localId = UI.NewbieGuideCreatePlayer(CAMP_OWN, "Rookie", V(STAND), IDENTITY, MOUNT, MOUNT_SKIN, HERO, HERO_SKIN,
                                         1000, 1000, 1, true)
    UI.NewbieGuideInitLocalPlayer(STRIKE, SWEEP, DASH, STRIKE_DAMAGE, SWEEP_DAMAGE, DASH_DAMAGE, STRIKE_CD)
    dummyId = UI.NewbieGuideCreateMonster(CAMP_ENEMY, V(DUMMY_AT), IDENTITY, DUMMY_TYPE, 0, 0, DUMMY_LIFE, DUMMY_LIFE, 1)
    -- The strike fills no more than one short of the anger: the dash waits for the guide.
    UI.NewbieGuideLockMorvaneAngerAttack(true)
    UI.NewbieGuideLockAttack(false)
    UI.NewbieGuideTargetAnimatorTrigger(localId, "Attack01", "Skill01")
    heard = {}
    Enter("strike the dummy at the wall")
end

local function TowardDummy()
    local me, foe = UI.GetPlayerPosByID(localId), UI.GetPlayerPosByID(dummyId)
    if foe == nil then return nil end
    return { dx = foe.x - me.x, dz = foe.z - me.z }
end

-- Every PRESS_EVERY seconds until the skill goes off: the first press held aimed at the dummy,
-- the others quick taps.
local function Press(nSlot, nSkill, dt)
    untilPress = untilPress - dt
    if Aim.Busy() or untilPress > 0 then return end
    untilPress = PRESS_EVERY
    if not pressed then
        pressed = true
        if Aim.Begin(nSlot, nSkill, TowardDummy, false, false) then return end
    end
    UI.JoystickOnCastSkill(nSlot, true)
end

function Walls.Update(dt)
    if step == nil then return end
    stepTime = stepTime + dt
    if stepTime > STEP_WAIT then
        Finish(false, "the tutorial did not get past \"" .. step .. "\"")
        return
    end
    if Aim.Busy() then Aim.Update(dt) end
    if step == "look at the wall" then
        if stepTime >= LOOK_TIME + 0.2 then Enter("roll into the wall") end
    elseif step == "roll into the wall" then
        -- Held aimed at the wall first: the indicator shows where the wall stops the ball.
        if not pressed then
            pressed = true
            if not Aim.Begin(SLOT_LITTLE, ROLL, TowardWall, false, false) then UI.JoystickOnCastSkill(SLOT_LITTLE, true) end
        elseif heard[ROLL] and stepTime >= 1.2 then
            UI.NewbieGuideLockMove(false)
            Enter("walk into the wall")
        end
    elseif step == "walk into the wall" then
        -- At a slant, up and to the right: the player slides along the wall's face.
        UI.JoystickOnMove(0.7071, -0.7071)
        if stepTime >= 1.2 then BeginBreak() end
    elseif step == "strike the dummy at the wall" then
        if heard[STRIKE] and stepTime >= 1.0 then
            local state = UI.GetGamePlayerStateByID(localId)
            if state ~= nil then
                Log("tutorial: anger held at " .. tostring(state:GetAttribute(6)) .. " of " .. tostring(state.BigSkillAngryMax))
            end
            UI.NewbieGuideLockMorvaneAngerAttack(false)
            UI.NewbieGuideMorvaneAngerFull()
            Enter("dash through the wall")
        elseif not heard[STRIKE] then
            -- A fresh mount's strike starts on its cooldown: pressed until it goes off.
            Press(SLOT_HERO, STRIKE, dt)
        end
    elseif step == "dash through the wall" then
        if heard[DASH] and stepTime >= 2.0 then
            Enter("walk through the gap")
        elseif not heard[DASH] then
            Press(SLOT_BIG, DASH, dt)
        end
    elseif step == "walk through the gap" then
        UI.JoystickOnMove(1, 0)
        local me = UI.GetPlayerPosByID(localId)
        if me.x > BEYOND_X then
            UI.JoystickOnMoveEnd()
            Log(string.format("tutorial: through the opened wall at x %.1f", me.x))
            UI.NewbieGuideRemoveActor(dummyId)
            Finish(true, "the walls are done")
        end
    end
end

return Walls
