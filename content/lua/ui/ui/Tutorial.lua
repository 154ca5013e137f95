-- The tutorial battle's script: the local player walks to a marked point, learns its skills on a
-- training dummy and then beats an enemy rider; the tutorial simulation of the client carries it
-- out and reports back through two notifications (target reached, skill cast).
local UI = Morvane.UI.UIInterface
local Log = Morvane.UI.LuaManager.Log

local Tutorial = {}

local HERO, HERO_SKIN, MOUNT, MOUNT_SKIN = 100101, 0, 200101, 0
local HERO_SKILL, MOUNT_SKILL1, MOUNT_SKILL2 = 81004101, 82003101, 82003301
local DUMMY_TYPE = 4001
local CAMP_OWN, CAMP_ENEMY = 1, 2
local STEP_WAIT = 30     -- seconds of game time a step may take before the tutorial gives up

local function V(x, z) return { x = x, y = 0, z = z } end
local IDENTITY = { x = 0, y = 0, z = 0, w = 1 }

local step = nil
local stepTime = 0
local localId, dummyId, enemyId = 0, 0, 0
local target = nil      -- the guide target {x, z}
local castsDone = 0
local untilCast = 0
local onEnd = nil       -- function(bOk, strWhy)

local function Enter(strStep)
    step = strStep
    stepTime = 0
    Log("tutorial: " .. strStep)
end

local function Fail(strWhy)
    step = nil
    UI.JoystickOnMoveEnd()
    if onEnd then onEnd(false, strWhy) end
end

-- Starts the script in the tutorial battle world; fnEnd(bOk, strWhy) hears how it ended.
function Tutorial.Begin(fnEnd)
    onEnd = fnEnd
    castsDone = 0
    localId = UI.NewbieGuideCreatePlayer(CAMP_OWN, "Rookie", V(2.5, 2.5), IDENTITY, MOUNT, MOUNT_SKIN, HERO, HERO_SKIN,
                                         1000, 1000, 1, true)
    if localId == 0 then
        -- The client answers 0 when it has no tutorial simulation to create the player in.
        Fail("the tutorial simulation is not in this client")
        return
    end
    UI.NewbieGuideInitLocalPlayer(HERO_SKILL, MOUNT_SKILL1, MOUNT_SKILL2, 400, 300, 300, 2000)
    UI.NewbieGuideLockAttack(true)
    UI.NewbieGuideLockMove(false)
    target = { x = 8.5, z = 2.5 }
    UI.NewbieGuideMoveToTargetPos(target.x, target.z, 0.6, true)
    Enter("walk to the marked point")
end

function Tutorial.IsRunning() return step ~= nil end

-- The first "done": the player has reached the marked point.
function Tutorial.OnMoveDone()
    if step ~= "walk to the marked point" then return end
    UI.JoystickOnMoveEnd()
    UI.NewbieGuideLockMove(true)
    dummyId = UI.NewbieGuideCreateMonster(CAMP_ENEMY, V(10.0, 2.5), IDENTITY, DUMMY_TYPE, 0, 0, 600, 600, 1)
    UI.NewbieGuideLockAttack(false)
    untilCast = 0.5
    Enter("strike the dummy")
end

-- The second "done": a cast has been played by the simulation.
function Tutorial.OnCastDone(nSkillID)
    if step ~= "strike the dummy" and step ~= "beat the rider" then return end
    castsDone = castsDone + 1
    if step == "strike the dummy" and castsDone >= 2 then
        -- Whatever the strikes left of the dummy, the lesson is over: the script finishes it.
        UI.NewbieGuideCastSkillDamage(dummyId, localId, HERO_SKILL, 10000)
        UI.NewbieGuideLockMove(false)
        enemyId = UI.NewbieGuideCreatePlayer(CAMP_ENEMY, "Sparring rider", V(11.0, 4.5), IDENTITY, MOUNT, MOUNT_SKIN, HERO,
                                             HERO_SKIN, 900, 900, 1, true)
        UI.NewbieGuideMorvaneAngerFull()
        Enter("beat the rider")
    elseif step == "beat the rider" and castsDone >= 6 then
        UI.NewbieGuideCastSkillDamage(enemyId, localId, HERO_SKILL, 10000)
        UI.NewbieGuideEndBattle()
        UI.JoystickOnMoveEnd()
        step = nil
        Log("tutorial: done")
        if onEnd then onEnd(true, "the tutorial is over") end
    end
end

function Tutorial.Update(dt)
    if step == nil then return end
    stepTime = stepTime + dt
    if stepTime > STEP_WAIT then
        Fail("the tutorial did not get past \"" .. step .. "\"")
        return
    end
    if step == "walk to the marked point" then
        local pos = UI.GetPlayerPosByID(localId)
        local dx, dz = target.x - pos.x, target.z - pos.z
        local len = math.sqrt(dx * dx + dz * dz)
        -- The stick's y is up on the screen, which the simulation takes as the far side of the map.
        if len > 0.01 then UI.JoystickOnMove(dx / len, -dz / len) end
    else
        untilCast = untilCast - dt
        if untilCast <= 0 then
            untilCast = 1.0
            UI.JoystickOnCastSkill(castsDone % 2, true)
        end
    end
end

return Tutorial
