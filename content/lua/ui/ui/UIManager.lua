-- The demo interface's dispatcher: the client's notifications arrive in UIManager.Command, lobby
-- messages in UIManager.OnNetMsg. It keeps which screen is up and lets the menus show it.
local cjson = require "cjson.safe"
local Login = require "ui.Login"
local Lobby = require "ui.Lobby"
local Session = require "ui.Session"

UIManager = UIManager or {}

local Log = Morvane.UI.LuaManager.Log
local screen = nil        -- the menu shown now
local counts = {}         -- notifications seen, by command
local frames = 0

local handlers = {
    CmdStartLogin = function(bAutoLogin, nTipCode)
        screen = Login.Show(bAutoLogin, nTipCode)
    end,
    CmdStartLobby = function()
        screen = Lobby.Show()
    end,
    CmdDestroyAll = function()
        screen = nil
    end,
    -- The log viewer's "debugplayer": the demo interface has no debug panel, so it says so.
    CmdPlayerDebug = function()
        Log("interface: player debug asked for")
    end,
}

function UIManager.Init()
    Log("interface: init")
end

function UIManager.Start(nMode)
    Log("interface: start " .. tostring(nMode))
    Morvane.UI.LuaManager.AddUpdate(function(dt)
        frames = frames + 1
        Session.Update(dt)
    end)
end

function UIManager.Quit()
    Log("interface: quit after " .. frames .. " frames")
end

function UIManager.Command(strCmd, ...)
    counts[strCmd] = (counts[strCmd] or 0) + 1
    Session.OnCommand(strCmd, ...)
    local fn = handlers[strCmd]
    if fn then return fn(...) end
end

-- The program as the player: "tutorial", "lobby" or "inside-test" with the server's address, or
-- "relogin" after a re-login.
-- bRelogin: after the battle, log in again (the launch restarts), then "relogin" is played.
function UIManager.Play(strMode, strHost, nPort, bRelogin)
    Session.Play(strMode, strHost, nPort, bRelogin)
end

-- Nothing while the session runs; then true or false and one line about how it ended.
function UIManager.GetOutcome()
    return Session.Outcome()
end

function UIManager.GetScreen()
    return screen and screen:Describe() or "nothing yet"
end

function UIManager.OnNetMsg(nId, strJson)
    local msg = cjson.decode(strJson)
    if msg == nil then
        Log("interface: lobby message " .. nId .. " is not JSON")
    end
    Session.OnNetMsg(nId, msg)
end

function UIManager.GetLobbyVersion(nLimit)
    return true
end

function UIManager.GetRoleID() return Session.RoleID() end
function UIManager.GetRoomID() return Session.RoomID() end
function UIManager.OnApplicationPause(bPause) end
function UIManager.InitLanguage(strLanguage)
    Log("interface: language " .. tostring(strLanguage))
end
function UIManager.Toast(strText) Log("toast: " .. tostring(strText)) end
function UIManager.ToastByKey(nKey, ...) Log("toast: text " .. tostring(nKey)) end
function UIManager.GetStringByKey(nKey) return "" end
function UIManager.GetConfigByKey(nKey) return {} end
function UIManager.GetConfigData1ByKey(nKey) return 0 end
function UIManager.GetConfigData2ByKey(nKey) return 0 end
function UIManager.GetConfigData3ByKey(nKey) return 0 end
function UIManager.MessageBoxSingle(strTitle, strMessage, strButton, bHasClose, fnButton, fnClose) end
function UIManager.MessageBoxDouble(strTitle, strMessage, strButton1, strButton2, bHasClose, fnButton1, fnButton2, fnClose) end
-- Every live pawn, every frame: its net id, where it shows ({x, y} in interface-root pixels; one
-- table refilled for each call, copy it to keep it) and how it is drawn.
function UIManager.PlayerPosSync(nId, pos, nRenderType) end

RoomManager = RoomManager or {}
function RoomManager.GetCurrRoomerInfoByID(strId) return Session.RoomerInfo(strId) end

return UIManager
