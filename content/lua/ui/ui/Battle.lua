-- The player's hands in a networked battle: walk the stick toward the nearest opponent (by the
-- positions the client shows) and, once within reach, press what is ready: the big skill when
-- the anger is full, the little one while it has charges, else the hero skill. Most casts are
-- smart casts (a tap: the client aims them at the nearest enemy); the first presses of each button
-- are drags instead: the hero skill and the big one aimed at the foe and let go, the little one
-- first slid into the cancel area and let go there, then aimed. Whatever kit the server gives
-- (20005), each of its sticks is thus aimed with its own indicator. The battle server
-- decides what each cast hits; the script deals nothing itself. It also tells the log what the
-- battle shows: kills, the mode's score and the gem countdown, the local player's fall and return.
local Aim = require "ui.Aim"
local UI = Morvane.UI.UIInterface
local Log = Morvane.UI.LuaManager.Log

local Battle = {}

local REACH = 4.5        -- world units: inside the shortest reach of the three skills (5), with a margin
local CLOSE = 3.0        -- the stick lets go this near, so the player does not run into the foe
local PRESS_EVERY = 0.4  -- seconds between two presses of a skill button
local THINK_EVERY = 0.2  -- seconds between two looks at the field
local SLOT_HERO, SLOT_LITTLE, SLOT_BIG = 0, 1, 2
local CAMP_ENEMY = 2     -- the relative camp CmdPlayerCreate gives an opponent (0 us, 1 a teammate)
local ACTION_WILL_REBORN = 34
local ACTION_USER_START_BATTLE = 15

local running = false
local fallen = false     -- our player is down: its next revival is a coming back (the spawn's is not)
local roomType = 0       -- the battle's room type: the turned-round view of camp 1 is only in the medal modes
local seen = {}          -- participant id -> relative camp, from CmdPlayerCreate
local untilPress = 0
local untilThink = 0
local walking = false
local heroSkill = -1     -- the skill in slot 0 (CmdSkillInfo)
local slotSkills = {}    -- slot -> its skill (CmdSkillInfo)
local dragged = {}       -- slot -> how many of its presses were drags in this battle
local DRAGS_OF_SLOT = { [SLOT_HERO] = { "aim" }, [SLOT_LITTLE] = { "cancel", "aim" }, [SLOT_BIG] = { "aim" } }
local heroReadyAt = 0    -- game time at which its cooldown ends (CmdSyncSkillCD)
local clock = 0
local startReported = false  -- the server has heard that our player has started fighting

local function Alive(nId)
    local state = UI.GetPlayerStateByID(nId)
    if state == nil or not state:IsValid() then return false end
    return state:GetAttribute(2) > 0
end

local function Nearest(me)
    local best, bestDist = nil, nil
    for nId, nCamp in pairs(seen) do
        if nCamp == CAMP_ENEMY and Alive(nId) then
            local p = UI.GetPlayerPosByID(nId)
            if p then
                local dx, dz = p.x - me.x, p.z - me.z
                local d = math.sqrt(dx * dx + dz * dz)
                if bestDist == nil or d < bestDist then best, bestDist = { dx = dx, dz = dz }, d end
            end
        end
    end
    return best, bestDist
end

local function Release()
    if walking then UI.JoystickOnMoveEnd() end
    walking = false
end

-- Camp 1 sees the map turned round in the medal modes: its sticks run the other way.
local function Turned(nLocal)
    local state = UI.GetPlayerStateByID(nLocal)
    return state ~= nil and state.Camp == 1 and roomType ~= 102 and roomType ~= 103
end

-- Where the nearest foe stands from the player now; nil when there is none.
local function TowardFoe()
    local nLocal = UI.GetLocalPlayerID()
    if nLocal == 0 or not Alive(nLocal) then return nil end
    local foe = Nearest(UI.GetPlayerPosByID(nLocal))
    return foe
end

-- A button's first presses in the battle are its drags; the others are taps.
local function Press(nSlot)
    local nDone = dragged[nSlot] or 0
    local how = DRAGS_OF_SLOT[nSlot][nDone + 1]
    if how ~= nil then
        dragged[nSlot] = nDone + 1
        local nSkill = slotSkills[nSlot]
        if nSkill ~= nil and nSkill > 0 and
            Aim.Begin(nSlot, nSkill, TowardFoe, how == "cancel", Turned(UI.GetLocalPlayerID())) then
            return
        end
    end
    UI.JoystickOnCastSkill(nSlot, true)
end

function Battle.Start(nRoomType)
    running = true
    roomType = nRoomType or 0
    untilPress = PRESS_EVERY
    untilThink = 0
    heroReadyAt = 0
    clock = 0
    fallen = false
    dragged = {}
    startReported = false
end

-- Once a battle, when our player first stands alive on the field: tell the server it has started
-- to fight (a battle action, which the server may log or answer).
local function ReportStart(nLocal)
    if startReported then return end
    startReported = true
    UI.SendBattleAction(ACTION_USER_START_BATTLE, nLocal, 0, 0)
    Log("battle: told the server our player has started")
end

function Battle.Stop()
    if running then Release() end
    Aim.Drop()
    running = false
    seen = {}
end

function Battle.IsRunning() return running end

local commands = {
    CmdPlayerCreate = function(nId, nCamp) seen[nId] = nCamp end,
    CmdPlayerRemove = function(nId) seen[nId] = nil end,
    CmdSkillInfo = function(nSlot0, nSlot1, nSlot2)
        heroSkill = nSlot0
        slotSkills = { [SLOT_HERO] = nSlot0, [SLOT_LITTLE] = nSlot1, [SLOT_BIG] = nSlot2 }
    end,
    CmdSyncSkillCD = function(nSkill, nMs)
        if nSkill == heroSkill then heroReadyAt = clock + (nMs or 0) / 1000 end
    end,
    CmdSyncKillEvent = function(nKiller, nVictim) Log("battle: kill " .. tostring(nKiller) .. " took " .. tostring(nVictim)) end,
    CmdSyncBattleModData = function(a, b) Log("battle: mode data " .. tostring(a) .. " " .. tostring(b)) end,
    CmdStartBattleGemWinTimer = function(nCamp, nTime)
        Log("battle: gem win countdown of camp " .. tostring(nCamp) .. " starts, " .. tostring(nTime) .. " ms")
    end,
    CmdCancelBattleGemWinTimer = function(nCamp) Log("battle: gem win countdown of camp " .. tostring(nCamp) .. " cancelled") end,
    CmdServerAction = function(nAction, nId, nData)
        if nAction == ACTION_WILL_REBORN then Log("battle: " .. tostring(nId) .. " is reborn in " .. tostring(nData) .. " ms") end
    end,
    CmdMatchReconnect = function() Log("battle: the battle goes on after a reconnect") end,
    CmdReconnectBattleTip = function(bReconnect, nTimes, nMax)
        if bReconnect then Log("battle: the link is lost, attempt " .. tostring(nTimes) .. " of " .. tostring(nMax)) end
    end,
    CmdConnectBattleUnstableTip = function(bUnstable)
        Log(bUnstable and "battle: the link is unstable" or "battle: the link is steady again")
    end,
    CmdPlayerTakeDead = function(nId)
        if nId == UI.GetLocalPlayerID() then
            fallen = true
            Log("battle: our player fell")
        end
    end,
    -- The client tells of a revival each time a pawn is set up alive: at its spawn, at a re-entry
    -- after a reconnect, and at a rebirth both when the death state ends and when the server
    -- spawns it again. Only the first after a fall is our player coming back.
    CmdPlayerTakeAlive = function(nId)
        if running and fallen and nId == UI.GetLocalPlayerID() then
            fallen = false
            Log("battle: our player is back")
        end
    end,
}

function Battle.OnCommand(strCmd, ...)
    local fn = commands[strCmd]
    if fn then fn(...) end
end

function Battle.Update(dt)
    if not running then return end
    clock = clock + dt
    untilPress = untilPress - dt
    untilThink = untilThink - dt
    -- A held button follows its foe every frame; the field is looked at less often.
    if Aim.Busy() then Aim.Update(dt) end
    if untilThink > 0 then return end
    untilThink = THINK_EVERY
    local nLocal = UI.GetLocalPlayerID()
    if nLocal == 0 or not Alive(nLocal) then
        Release()
        Aim.Drop()
        return
    end
    ReportStart(nLocal)
    local me = UI.GetPlayerPosByID(nLocal)
    local foe, dist = Nearest(me)
    if foe == nil then
        Release()
        return
    end
    if dist > CLOSE then
        -- The stick's y runs against the world's z (screen up is far); camp 1 sees the map turned round.
        local x, y = foe.dx / dist, -foe.dz / dist
        if Turned(nLocal) then x, y = -x, -y end
        UI.JoystickOnMove(x, y)
        walking = true
    else
        Release()
    end
    if dist <= REACH and untilPress <= 0 and not Aim.Busy() then
        untilPress = PRESS_EVERY
        local game = UI.GetGamePlayerStateByID(nLocal)
        if game and game:IsBigSkillCanCast() then
            Press(SLOT_BIG)
        elseif clock >= heroReadyAt then
            Press(SLOT_HERO)
        elseif game and game:IsLittleSkillCanCast() then
            Press(SLOT_LITTLE)
        end
    end
end

return Battle
