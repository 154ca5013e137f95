-- The tutorial battle's script: the local player walks to a marked point, beats a training dummy
-- with its two strikes and then a rider that walks in, with the dash first; then, on a fresh
-- mount, it shields itself, rolls a summon at a second dummy, waits for the charge to come back
-- and places a turret that finishes the dummy; then the walls' lesson (ui.TutorialWalls); last,
-- on a third mount with a kit of its own, it aims the three new skills at a third dummy. The
-- tutorial simulation of the client carries it out and reports back through two notifications
-- (target reached, skill cast). Every hit comes from the simulation's own skills: the script
-- deals none.
-- Most presses are quick taps (smart casts); a step may drag some of them instead: aimed at its
-- foe and let go, or slid into the cancel area.
local Aim = require "ui.Aim"
local Walls = require "ui.TutorialWalls"
local UI = Morvane.UI.UIInterface
local Log = Morvane.UI.LuaManager.Log

local Tutorial = {}

local HERO, HERO_SKIN, MOUNT, MOUNT_SKIN = 100101, 0, 200101, 0
-- The rookie wears the hero's third skin: its strike shows that skin's cast effect and sound.
local ROOKIE_HERO_SKIN = 3
local HERO_SKILL, MOUNT_SKILL1, MOUNT_SKILL2 = 81004101, 82003101, 82003301
local HERO_DAMAGE, MOUNT_DAMAGE1, MOUNT_DAMAGE2, HERO_CD = 400, 300, 300, 2000
local SLOT_HERO, SLOT_LITTLE, SLOT_BIG = 0, 1, 2
local SLOT_SKILL = { [SLOT_HERO] = HERO_SKILL, [SLOT_LITTLE] = MOUNT_SKILL1, [SLOT_BIG] = MOUNT_SKILL2 }
local slotSkill = SLOT_SKILL  -- the skills of the mount the player rides now, by slot
local DUMMY_TYPE = 4001
-- Camp 1 sees the map turned round (its stick would walk the other way): ours is camp 2.
local CAMP_OWN, CAMP_ENEMY = 2, 3
local STEP_WAIT = 30     -- seconds of game time a step may take before the tutorial gives up
local CAST_EVERY = 0.6   -- seconds between two presses of a skill button

-- The demo map (24 x 16 cells from (-12, -8)): a clear lane along x 7.5 north of the water, with
-- the wall at x 9..10 to the east of the marked point.
local START, TARGET, TARGET_RADIUS = { x = 7.5, z = -4.5 }, { x = 7.5, z = 0.5 }, 0.6
local DUMMY_AT = { x = 7.5, z = 2.5 }
local REACH = 3.0        -- the shorter strike's reach (3.5) with a margin
-- The rider stops within reach of both strikes from the marked point, should the dash fall short.
local RIDER_FROM, RIDER_AT, RIDER_WALK = { x = 7.0, z = 6.0 }, { x = 7.0, z = 3.5 }, 0.8

local function V(p) return { x = p.x, y = 0, z = p.z } end
local IDENTITY = { x = 0, y = 0, z = 0, w = 1 }

local step = nil
local stepTime = 0
local localId, dummyId, enemyId = 0, 0, 0
local stepCasts = 0     -- cast-done notices in the current step
local buttons = nil     -- the slots the player presses in turn in this step
local nextButton = 1
local drags = nil       -- press number in this step -> "aim" or "cancel": dragged instead of tapped
local presses = 0
local untilCast = 0
local onEnd = nil       -- function(bOk, strWhy)

local function Enter(strStep, lstButtons, tblDrags)
    Aim.Drop()
    step = strStep
    stepTime = 0
    stepCasts = 0
    buttons = lstButtons
    nextButton = 1
    drags = tblDrags
    presses = 0
    untilCast = 0.3
    Log("tutorial: " .. strStep)
end

local function Finish(bOk, strWhy)
    Aim.Drop()
    step = nil
    UI.JoystickOnMoveEnd()
    if onEnd then onEnd(bOk, strWhy) end
end

local function Health(nID)
    local state = UI.GetPlayerStateByID(nID)
    if state == nil then return nil end
    return state:GetAttribute(2)
end

-- Starts the script in the tutorial battle world; fnEnd(bOk, strWhy) hears how it ended.
function Tutorial.Begin(fnEnd)
    onEnd = fnEnd
    slotSkill = SLOT_SKILL
    localId = UI.NewbieGuideCreatePlayer(CAMP_OWN, "Rookie", V(START), IDENTITY, MOUNT, MOUNT_SKIN, HERO, ROOKIE_HERO_SKIN,
                                         1000, 1000, 1, true)
    if localId == 0 then
        -- The client answers 0 when it has no tutorial simulation to create the player in.
        Finish(false, "the tutorial simulation is not in this client")
        return
    end
    UI.NewbieGuideInitLocalPlayer(HERO_SKILL, MOUNT_SKILL1, MOUNT_SKILL2, HERO_DAMAGE, MOUNT_DAMAGE1, MOUNT_DAMAGE2, HERO_CD)
    UI.NewbieGuideLockAttack(true)
    UI.NewbieGuideLockMove(false)
    UI.NewbieGuideMoveToTargetPos(TARGET.x, TARGET.z, TARGET_RADIUS, true)
    Enter("walk to the marked point", nil)
end

function Tutorial.IsRunning() return step ~= nil end

-- The first "done": the player has reached the marked point.
function Tutorial.OnMoveDone()
    if step ~= "walk to the marked point" then return end
    Log("tutorial: the marked point is reached")
    UI.JoystickOnMoveEnd()
    UI.NewbieGuideLockMove(true)
    dummyId = UI.NewbieGuideCreateMonster(CAMP_ENEMY, V(DUMMY_AT), IDENTITY, DUMMY_TYPE, 0, 0, 600, 600, 1)
    UI.NewbieGuideLockAttack(false)
    -- The first strike is aimed at the dummy; the first little one is thought better of.
    Enter("strike the dummy", { SLOT_HERO, SLOT_LITTLE }, { [1] = "aim", [2] = "cancel" })
end

local function OnRiderArrived()
    if step ~= "meet the rider" then return end
    UI.NewbieGuideMorvaneAngerFull()
    UI.NewbieGuideLockMove(false)
    UI.NewbieGuideLockAttack(false)
    -- Full anger opens the big skill: the dash goes first, the strikes finish the rider.
    Enter("beat the rider", { SLOT_BIG, SLOT_HERO, SLOT_LITTLE }, { [1] = "aim" })
end

-- The second mount's skills: protect, the rolling summon (a little skill, one charge each) and
-- the turret (the big skill). The simulation gives a player its castable skills once, so the
-- player comes back on a fresh mount that carries these three.
local PROTECT, ROLL, TURRET = 81001101, 82001101, 82001301
local PROTECT_VALUE, ROLL_DAMAGE, TURRET_DAMAGE = 400, 300, 200
local MOUNT_SLOT_SKILL = { [SLOT_HERO] = PROTECT, [SLOT_LITTLE] = ROLL, [SLOT_BIG] = TURRET }
-- The lane north of the marked point is clear up to the second dummy: the summon rolls straight
-- at it (6 units at most) and the turret, placed a unit ahead of the player, reaches it (7).
local SECOND_DUMMY_AT, SECOND_DUMMY_LIFE = { x = 7.5, z = 3.5 }, 1500
local MOUNT_STEPS = { ["protect yourself"] = true, ["roll at the dummy"] = true, ["wait for a charge"] = true,
                      ["place the turret"] = true, ["watch the turret"] = true }
local heard = {}        -- the skills whose cast-done notice came in the second mount's steps
local secondDummyId = 0

local function BeginMountSkills()
    UI.NewbieGuideLockAttack(true)
    UI.JoystickOnMoveEnd()
    UI.NewbieGuideLockMove(true)
    UI.NewbieGuideRemoveActor(enemyId)
    UI.NewbieGuideRemoveActor(localId)
    localId = UI.NewbieGuideCreatePlayer(CAMP_OWN, "Rookie", V(TARGET), IDENTITY, MOUNT, MOUNT_SKIN, HERO, ROOKIE_HERO_SKIN,
                                         1000, 1000, 1, true)
    UI.NewbieGuideInitLocalPlayer(PROTECT, ROLL, TURRET, PROTECT_VALUE, ROLL_DAMAGE, TURRET_DAMAGE, HERO_CD)
    slotSkill = MOUNT_SLOT_SKILL
    secondDummyId = UI.NewbieGuideCreateMonster(CAMP_ENEMY, V(SECOND_DUMMY_AT), IDENTITY, DUMMY_TYPE, 0, 0,
                                                SECOND_DUMMY_LIFE, SECOND_DUMMY_LIFE, 1)
    heard = {}
    UI.NewbieGuideLockAttack(false)
    Enter("protect yourself", { SLOT_HERO })
end

-- The third mount comes with a kit of its own (none of the six: the simulation answers it by
-- what each indicator covers): the lance (an arrow with its path), the sweep (a double arrow)
-- and the burst (a circle round the player). They are aimed at a third dummy that stands before
-- the wall south-west of the marked point, so the arrows mark the wall in their way; the turret
-- by the second dummy is out of its reach there. The three hits take exactly its life.
local LANCE, SWEEP, BURST = 81005101, 82005101, 82005301
local LANCE_DAMAGE, SWEEP_DAMAGE, BURST_DAMAGE, LANCE_CD = 300, 250, 450, 1000
local KIT_HERO, KIT_MOUNT = 100201, 200201
local KIT_SLOT_SKILL = { [SLOT_HERO] = LANCE, [SLOT_LITTLE] = SWEEP, [SLOT_BIG] = BURST }
local KIT_AT, THIRD_DUMMY_AT, THIRD_DUMMY_LIFE = { x = 6.5, z = -4.5 }, { x = 5.5, z = -4.5 }, 1000
local KIT_STEPS = { ["strike with the third mount"] = true }
local thirdDummyId = 0
-- A wisp of our own camp is tied to the third mount by its link (a monster of the link kind
-- names the rider it belongs to): it stands east of the player, away from the dummy's side, and
-- cannot be hit.
local WISP_TYPE, WISP_AT, WISP_LIFE = 5001, { x = 7.5, z = -4.5 }, 100
local wispId = 0

local function BeginKitSkills()
    UI.NewbieGuideLockAttack(true)
    UI.NewbieGuideRemoveActor(localId)
    localId = UI.NewbieGuideCreatePlayer(CAMP_OWN, "Rookie", V(KIT_AT), IDENTITY, KIT_MOUNT, MOUNT_SKIN, KIT_HERO, HERO_SKIN,
                                         1000, 1000, 1, true)
    UI.NewbieGuideInitLocalPlayer(LANCE, SWEEP, BURST, LANCE_DAMAGE, SWEEP_DAMAGE, BURST_DAMAGE, LANCE_CD)
    slotSkill = KIT_SLOT_SKILL
    UI.NewbieGuideMorvaneAngerFull()
    thirdDummyId = UI.NewbieGuideCreateMonster(CAMP_ENEMY, V(THIRD_DUMMY_AT), IDENTITY, DUMMY_TYPE, 0, 0,
                                               THIRD_DUMMY_LIFE, THIRD_DUMMY_LIFE, 1)
    wispId = UI.NewbieGuideCreateMonster(CAMP_OWN, V(WISP_AT), IDENTITY, WISP_TYPE, localId, 0, WISP_LIFE, WISP_LIFE, 0)
    Log("tutorial: a wisp " .. tostring(wispId) .. " is tied to the rider " .. tostring(localId))
    heard = {}
    UI.NewbieGuideLockAttack(false)
    -- The lance waits its cooldown, so it goes last; every press is aimed.
    Enter("strike with the third mount", { SLOT_LITTLE, SLOT_BIG, SLOT_HERO }, { [1] = "aim", [2] = "aim", [3] = "aim" })
end

local function UpdateKitSkills()
    if step == "strike with the third mount" and Health(thirdDummyId) == nil then
        UI.NewbieGuideEndBattle()
        Log("tutorial: done")
        Finish(true, "the tutorial is over")
    end
end

-- The walls' lesson (ui.TutorialWalls); the third mount's kit follows it.
local function BeginWalls()
    Enter("walls", nil)
    Walls.Begin(localId, function(bOk, strWhy)
        step = nil
        if not bOk then
            Finish(false, strWhy)
            return
        end
        -- The lesson ends on a player of its own; the third mount takes its place.
        localId = Walls.LocalId()
        BeginKitSkills()
    end)
end

-- One update of the second mount's steps; each step waits for what the one before started.
local function UpdateMountSkills()
    if step == "protect yourself" and heard[PROTECT] then
        -- The summon's arrow is aimed at the dummy (its path and the mask of what stands in the way
        -- show), and so is the turret's point.
        Enter("roll at the dummy", { SLOT_LITTLE }, { [1] = "aim" })
    elseif step == "roll at the dummy" and heard[ROLL] then
        Enter("wait for a charge", nil)
    elseif step == "wait for a charge" then
        local state = UI.GetGamePlayerStateByID(localId)
        if state ~= nil and state:GetAttribute(8) >= state.LittleSkillNumMax then
            Log("tutorial: a charge is back")
            UI.NewbieGuideMorvaneAngerFull()
            Enter("place the turret", { SLOT_BIG }, { [1] = "aim" })
        end
    elseif step == "place the turret" and heard[TURRET] then
        Enter("watch the turret", nil)
    elseif step == "watch the turret" and Health(secondDummyId) == nil then
        -- The turret's shots took the rest of the dummy's life (a monster leaves when it dies).
        BeginWalls()
    end
end

-- The second "done": a cast has been played by the simulation.
function Tutorial.OnCastDone(nSkillID)
    if step == "walls" then
        Walls.OnCastDone(nSkillID)
        return
    end
    if step ~= "strike the dummy" and step ~= "beat the rider" and not MOUNT_STEPS[step] and not KIT_STEPS[step] then return end
    if MOUNT_STEPS[step] or KIT_STEPS[step] then heard[nSkillID] = true end
    stepCasts = stepCasts + 1
    Log("tutorial: cast done " .. tostring(nSkillID))
end

-- Pushes the stick toward a point; answers the distance left.
local function StickToward(p)
    local pos = UI.GetPlayerPosByID(localId)
    local dx, dz = p.x - pos.x, p.z - pos.z
    local len = math.sqrt(dx * dx + dz * dz)
    -- The stick's y is up on the screen, which the simulation takes as the far side of the map.
    if len > 0.01 then UI.JoystickOnMove(dx / len, -dz / len) end
    return len
end

-- Where the step's foe stands from the player; nil once it is gone.
local function TowardFoe()
    local nFoe = step == "beat the rider" and enemyId or (MOUNT_STEPS[step] and secondDummyId)
                 or (KIT_STEPS[step] and thirdDummyId) or dummyId
    if Health(nFoe) == nil then return nil end
    local me, foe = UI.GetPlayerPosByID(localId), UI.GetPlayerPosByID(nFoe)
    return { dx = foe.x - me.x, dz = foe.z - me.z }
end

local function PressNextButton()
    local nSlot = buttons[nextButton]
    nextButton = nextButton % #buttons + 1
    presses = presses + 1
    local how = drags and drags[presses]
    -- Ours is camp 2, which sees the map the right way round.
    if how == nil or not Aim.Begin(nSlot, slotSkill[nSlot], TowardFoe, how == "cancel", false) then
        UI.JoystickOnCastSkill(nSlot, true)
    end
end

function Tutorial.Update(dt)
    if step == nil then return end
    stepTime = stepTime + dt
    if stepTime > STEP_WAIT then
        Finish(false, "the tutorial did not get past \"" .. step .. "\"")
        return
    end
    if step == "walls" then
        Walls.Update(dt)
        return
    end
    if step == "walk to the marked point" then
        StickToward(TARGET)
        return
    end
    if step == "strike the dummy" and stepCasts > 0 and Health(dummyId) == nil then
        -- The dummy fell to the strikes (a monster leaves the world when it dies): a rider walks in.
        UI.NewbieGuideLockAttack(true)
        enemyId = UI.NewbieGuideCreatePlayer(CAMP_ENEMY, "Sparring rider", V(RIDER_FROM), IDENTITY, MOUNT, MOUNT_SKIN, HERO,
                                             HERO_SKIN, 900, 900, 1, true)
        Enter("meet the rider", nil)
        UI.NewbieGuideTargetMoveToPos(enemyId, V(RIDER_AT), RIDER_WALK, function() OnRiderArrived() end)
        return
    end
    if step == "beat the rider" and stepCasts > 0 then
        local hp = Health(enemyId)
        if hp ~= nil and hp <= 0 then
            BeginMountSkills()
            return
        end
    end
    if MOUNT_STEPS[step] then
        UpdateMountSkills()
        if step == nil then return end
    end
    if KIT_STEPS[step] then
        UpdateKitSkills()
        if step == nil then return end
    end
    if step == "beat the rider" then
        -- A dash that fell short (or a rider that stopped early) leaves it out of reach: walk up.
        if StickToward(UI.GetPlayerPosByID(enemyId)) <= REACH then UI.JoystickOnMoveEnd() end
    end
    if buttons then
        untilCast = untilCast - dt
        if Aim.Busy() then
            Aim.Update(dt)
        elseif untilCast <= 0 then
            untilCast = CAST_EVERY
            PressNextButton()
        end
    end
end

return Tutorial
