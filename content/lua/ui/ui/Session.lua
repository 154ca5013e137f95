-- The demo's player: what a person would do at the screens, played by the scripts so that the
-- program runs its main job headless. The program names the plan once the lobby world is up
-- (UIManager.Play): the tutorial battle, a lobby with its matchmaking and a networked battle, or
-- the in-house test battle straight on a battle server.
-- Every step has a deadline; a step that runs out ends the session with one line saying why.
local cjson = require "cjson.safe"
local Battle = require "ui.Battle"
local Lobby = require "ui.Lobby"
local Tutorial = require "ui.Tutorial"

local UI = Morvane.UI.UIInterface
local SDK = Morvane.UI.SDKInterface
local Log = Morvane.UI.LuaManager.Log

local Session = {}

-- The demo lobby's matchmaking: ask (request), be matched (push), report the battle (request).
local ROUTE_MATCH_REQUEST, ROUTE_MATCH_PUSH, ROUTE_MATCH_RESULT = 2401, 2402, 2403
local ROUTE_MATCH_QUEUE = 2404   -- the queue's news, which the lobby batches into one push
local TUTORIAL_MAP, TUTORIAL_ROOM = 9001, 0
local INSIDE_ROOM, INSIDE_MAP, INSIDE_ROBOTS = 100, 1, 5
local HERO, MOUNT = 100101, 200101
local SKILLS = { 81004101, 82003101, 82003301 }   -- the hero's, then the mount's two

-- Seconds of game time each step may take.
local WAIT = { ["sign in"] = 10, ["lobby handshake"] = 8, ["matchmaking"] = 10, ["battle entry"] = 15,
               ["battle"] = 240, ["back to the lobby"] = 10, ["tutorial entry"] = 10, ["tutorial"] = 200,
               ["leave the tutorial"] = 10, ["leave the battle"] = 10, ["lobby screen"] = 10 }

local plan = nil        -- {mode = "tutorial" | "lobby" | "inside-test", host, port}
local step = nil
local stepTime = 0
local outcome = nil     -- {bOk, strText} once over
local match = nil       -- the lobby's match push
local pending = nil     -- {route, text, answer}: the lobby request still waiting for its answer's route
local battleResult = nil
local lobby = nil       -- the lobby screen while it is up
-- The lobby link once it had shaken hands: a lost one is reconnected by the client, which gives
-- up after its own attempts; while it tries, the step's clock stands still.
local lobbyReached = false
local lobbyDown = false
-- The failure notices' retry is pressed once per link, as a player gives a server one more try,
-- a moment after the notice shows (the time to read it).
local retried = { lobby = false, battle = false }
local retryPress = nil  -- {fnRetry, seconds left} while the player reads the notice
local RETRY_READ = 1    -- seconds

local function Addr(host, port) return tostring(host) .. ":" .. tostring(port) end

local function Enter(strStep)
    step = strStep
    stepTime = 0
    Log("play: " .. strStep)
end

local function Finish(bOk, strText)
    if outcome then return end
    outcome = { bOk, strText }
    retryPress = nil
    Battle.Stop()
    if lobby then lobby:Close() lobby = nil end
    Log("play: " .. (bOk and "done: " or "failed: ") .. strText)
    step = nil
    SDK.QuitGame()
end

-- The connection forgets its requests when the link drops, so what was pending goes out again
-- once a new handshake completes.
local function LobbyRequest(nRoute, strText, nAnswer)
    pending = { nRoute, strText, nAnswer }
    Morvane.UI.UIClient.Instance:LobbyNetSend(nRoute, strText)
end

local function WhyLate()
    if step == "sign in" then return "the platform SDK did not sign in" end
    if step == "lobby handshake" then return "the lobby server " .. Addr(plan.host, plan.port) .. " cannot be reached" end
    if step == "matchmaking" then return "the lobby server " .. Addr(plan.host, plan.port) .. " sent no match" end
    if step == "battle entry" then
        local battle = plan.mode == "inside-test" and {host = plan.host, port = plan.port} or match.battle
        if UI.IsBattleLinkUp() then
            return "the battle server " .. Addr(battle.host, battle.port) .. " took the link but sent no battle entry"
        end
        return "the battle server " .. Addr(battle.host, battle.port) .. " cannot be reached"
    end
    if step == "back to the lobby" then return "the lobby did not take the battle's result" end
    if step == "lobby screen" then return "the lobby screen did not finish showing " .. (lobby and lobby:Missing() or "its view") end
    return "\"" .. tostring(step) .. "\" took too long"
end

function Session.Play(strMode, strHost, nPort, bRelogin)
    if plan then return end
    plan = { mode = strMode, host = strHost, port = nPort, relogin = bRelogin and true or false }
    local bAddr = strMode == "lobby" or strMode == "inside-test"
    Log("play: plan " .. strMode .. (bAddr and (" at " .. Addr(strHost, nPort)) or "") .. (plan.relogin and ", then a re-login" or ""))
    Enter("sign in")
    SDK.Login()
end

-- nil while the session runs; then whether it went well and one line about it.
function Session.Outcome()
    if not outcome then return nil end
    return outcome[1], outcome[2]
end

function Session.RoleID() return match and match.role or "" end
function Session.RoomID() return match and match.room and match.room.id or "" end

-- A room member as the battle asks for it by role id: {name, hero skin, mount skin} as texts,
-- from the match push's roster; {} for a role the room does not have (the battle then shows no
-- skin for it).
function Session.RoomerInfo(strRole)
    local lst = match and type(match.roomers) == "table" and match.roomers or {}
    for _, r in ipairs(lst) do
        if type(r) == "table" and r.role == strRole then
            return { tostring(r.name or ""), tostring(r.heroSkin or 0), tostring(r.petSkin or 0) }
        end
    end
    return {}
end

-- Background music: the lobby's while a lobby screen is up, the battle's while a battle runs;
-- whatever plays fades out as the world switches.
local MUSIC = { lobby = 1, battle = 2 }
local MUSIC_FADE = 0.5   -- seconds
local function PlayMusicOf(strWorld) UI.PlayUIMusic(MUSIC[strWorld]) end
local function FadeMusic() UI.StopUIMusic(MUSIC_FADE) end

-- After a battle the player sees the lobby screen once more (its previews come from the pool the
-- first showing filled) before the session ends with strText.
local ShowLobby
local function FinishAtTheLobby(strText)
    ShowLobby(function()
        if plan.relogin then Session.Relogin(strText) else Finish(true, strText) end
    end)
end

-- The player logs in again: the connections close and the launch runs from its first step; the
-- scripts that come up after it play "relogin" (they sign in and see the lobby once more).
function Session.Relogin(strText)
    Log("play: " .. strText .. "; logging in again")
    Enter("re-login")
    UI.ReLoginGame(true, 0)
end

local function OnTutorialEnd(bOk, strWhy)
    if not bOk then
        Finish(false, strWhy)
        return
    end
    Enter("leave the tutorial")
    FadeMusic()
    UI.SwitchLobbyWorld("", 0)
end

-- The lobby as a player sees it, up until its previews and icons are shown; then fnNext.
function ShowLobby(fnNext)
    Enter("lobby screen")
    PlayMusicOf("lobby")
    lobby = Lobby.Open({ hero = HERO, mount = MOUNT, skills = SKILLS }, function()
        lobby:Close()
        lobby = nil
        fnNext()
    end)
    if not lobby then Finish(false, "the lobby screen cannot be built") end
end

-- A failure notice: its retry the first time for that link, the end of the session the second.
local function RetryOnce(strLink, strWhy, fnRetry)
    if retried[strLink] or not fnRetry then
        Finish(false, strWhy)
        return
    end
    retried[strLink] = true
    Log("play: " .. strWhy .. "; retrying")
    retryPress = { fnRetry, RETRY_READ }
end

local commands = {
    CmdSDKLoginResult = function(nResult)
        if step ~= "sign in" then return end
        if nResult ~= SDK.LOGIN_RESULT_SUCCESS and nResult ~= SDK.LOGIN_RESULT_SUCCESS_BY_CHANGE then
            Finish(false, "the platform SDK refused the sign-in (" .. tostring(nResult) .. ")")
        elseif plan.mode == "lobby" then
            ShowLobby(function()
                Enter("lobby handshake")
                UI.StartLoginLobbyWorld(plan.host, plan.port)
            end)
        elseif plan.mode == "relogin" then
            ShowLobby(function() Finish(true, "signed in again after the re-login") end)
        elseif plan.mode == "inside-test" then
            Enter("battle entry")
            FadeMusic()
            UI.SwitchBattleWorldWithInsideTest(plan.host, plan.port, INSIDE_ROOM, INSIDE_MAP, HERO, MOUNT, INSIDE_ROBOTS)
        else
            ShowLobby(function()
                Enter("tutorial entry")
                FadeMusic()
                UI.SwitchBattleWorldWithNewbieGuide(TUTORIAL_ROOM, TUTORIAL_MAP, HERO, MOUNT, 0)
            end)
        end
    end,
    CmdLoginHandShakeComplete = function()
        lobbyReached = true
        if lobbyDown then
            lobbyDown = false
            stepTime = 0
        end
        if step ~= "lobby handshake" then
            if pending then
                Log("play: the lobby link is back: request " .. tostring(pending[1]) .. " goes out again")
                LobbyRequest(pending[1], pending[2], pending[3])
            end
            return
        end
        Enter("matchmaking")
        -- The request is answered at once; it stays pending until the match itself is pushed.
        LobbyRequest(ROUTE_MATCH_REQUEST, cjson.encode({ uin = tostring(SDK.GetUserUin()), mode = "pvp" }), ROUTE_MATCH_PUSH)
    end,
    CmdReconnectLobbyTip = function(bReconnect, nTimes)
        if not bReconnect or not lobbyReached then return end
        lobbyDown = true
        Log("play: the lobby link is lost, attempt " .. tostring(nTimes))
    end,
    CmdReconnectLobbyFail = function(fnRetry)
        RetryOnce("lobby", "the lobby server " .. Addr(plan.host, plan.port) .. " cannot be reached", fnRetry)
    end,
    CmdReconnectBattleFail = function(fnRetry)
        local battle = match and match.battle or (plan.mode == "inside-test" and { host = plan.host, port = plan.port })
        if not battle then return end
        RetryOnce("battle", "the battle server " .. Addr(battle.host, battle.port) .. " cannot be reached", fnRetry)
    end,
    CmdBeKicked = function() Finish(false, "the lobby server kicked the player") end,
    CmdMatchUserTokenFail = function() Finish(false, "the battle server refused the room token") end,
    CmdMatchLoaded = function()
        if step == "tutorial entry" then
            Enter("tutorial")
            PlayMusicOf("battle")
            Tutorial.Begin(OnTutorialEnd)
        end
    end,
    CmdMatchStart = function()
        if step ~= "battle entry" then return end
        Enter("battle")
        PlayMusicOf("battle")
        Battle.Start(plan.mode == "inside-test" and INSIDE_ROOM or (match.room.roomType or 100))
    end,
    CmdBattleResult = function(bWin, nCode)
        battleResult = { win = bWin and true or false, code = nCode }
    end,
    CmdMatchEnd = function()
        if step ~= "battle" then return end
        Battle.Stop()
        FadeMusic()
        if plan.mode == "inside-test" then
            Enter("leave the battle")
            UI.SwitchLobbyWorld("", 0)
            return
        end
        Enter("back to the lobby")
        UI.SwitchLobbyWorld(plan.host, plan.port)
    end,
    CmdStartLobby = function()
        if step ~= "back to the lobby" then return end
        local r = battleResult or { win = false, code = 0 }
        LobbyRequest(ROUTE_MATCH_RESULT, cjson.encode({ room = Session.RoomID(), win = r.win and 1 or 0, code = r.code or 0 }),
                     ROUTE_MATCH_RESULT)
    end,
    CmdStartLogin = function()
        if step == "leave the tutorial" then FinishAtTheLobby("the tutorial battle is over") end
        if step == "leave the battle" then
            local r = battleResult or { win = false }
            FinishAtTheLobby("the in-house test battle is over (" .. (r.win and "won" or "lost") .. ")")
        end
    end,
    CmdNewbieGuideMoveToTargetPosDone = function() Tutorial.OnMoveDone() end,
    CmdVirtualLocalPlayerCastSkillDone = function(nSkillID) Tutorial.OnCastDone(nSkillID) end,
}

function Session.OnCommand(strCmd, ...)
    if not plan or outcome then return end
    Battle.OnCommand(strCmd, ...)
    local fn = commands[strCmd]
    if fn then fn(...) end
end

function Session.OnNetMsg(nId, msg)
    if not plan or outcome or msg == nil then return end
    if pending and nId == pending[3] then pending = nil end
    if nId == ROUTE_MATCH_REQUEST and msg.code ~= 200 then
        Finish(false, "the lobby refused the match request (" .. tostring(msg.reason or msg.code) .. ")")
    elseif nId == ROUTE_MATCH_PUSH and step == "matchmaking" then
        if type(msg.battle) ~= "table" or type(msg.room) ~= "table" or type(msg.battle.port) ~= "number" then
            Finish(false, "the lobby's match push names no battle server")
            return
        end
        match = msg
        Log("play: matched into room " .. tostring(msg.room.id) .. " at " .. Addr(msg.battle.host, msg.battle.port))
        Enter("battle entry")
        FadeMusic()
        UI.SwitchBattleWorld(msg.battle.host, msg.battle.port, msg.room.roomType or 100, msg.room.mapId or 1)
    elseif nId == ROUTE_MATCH_RESULT and step == "back to the lobby" then
        FinishAtTheLobby("the networked battle is over and the lobby has its result")
    elseif nId == ROUTE_MATCH_QUEUE then
        Session.OnQueueNews(msg)
    end
end

function Session.OnQueueNews(msg)
    Log("play: in the match queue at position " .. tostring(msg.position) .. ", about " .. tostring(msg.waitMs) .. " ms to wait")
end

function Session.Update(dt)
    if not plan or outcome then return end
    if not lobbyDown then stepTime = stepTime + dt end
    if retryPress then
        retryPress[2] = retryPress[2] - dt
        if retryPress[2] <= 0 then
            local fnRetry = retryPress[1]
            retryPress = nil
            fnRetry()
        end
    end
    if lobby then lobby:Update() end
    Battle.Update(dt)
    Tutorial.Update(dt)
    if step and WAIT[step] and stepTime > WAIT[step] then Finish(false, WhyLate()) end
end

return Session
