-- The lobby menu: the hero and the mount the player rides as previews (the hero on the
-- render-texture stage, the mount wrapped in the interface), a glow effect under them, the
-- hero's and the skills' icons, and the version line.
local UI = Morvane.UI.UIInterface
local Client = Morvane.UI.UIClient
local Version = Morvane.UI.VersionManager
local Log = Morvane.UI.LuaManager.Log

local Lobby = {}
Lobby.__index = Lobby

local PACKAGE, VIEW = "Lobby", "LobbyMain"
local LOAD_INTERFACE, LOAD_STAGE = 0, 1
local GLOW = "lobby_glow"
-- Every preview the screen waits for before it counts as up.
local PREVIEWS = { "hero", "mount", "effect", "ride", "battle model", "pair" }
local debugOpened = false   -- the debug entry is opened once a run, like a tester would

function Lobby.Show()
    return setmetatable({}, Lobby)
end

function Lobby:Describe()
    if self.view then return "the lobby with hero " .. tostring(self.hero) .. " on mount " .. tostring(self.mount) end
    return "the lobby"
end

local function IconOf(nSkill) return "Icon/Skill/skill_" .. tostring(nSkill) .. ".png" end

-- The screen up with its previews and icons: tPlayer = {hero, mount, skills = {...}}; fnReady
-- once every preview has answered and every icon has loaded or failed (Update checks).
function Lobby.Open(tPlayer, fnReady)
    local self = setmetatable({ hero = tPlayer.hero, mount = tPlayer.mount, answers = {}, fnReady = fnReady }, Lobby)
    Client.Instance:AddPackageIfNot(PACKAGE)
    self.view = UIKit.UIPackage.CreateObject(PACKAGE, VIEW)
    if self.view == nil then
        Log("lobby: the interface package " .. PACKAGE .. " has no " .. VIEW)
        return nil
    end
    UIKit.GRoot.inst:AddChild(self.view)
    self.heroStage = self.view:GetChild("heroStage")
    self.mountHolder = self.view:GetChild("mountHolder")
    self.effectHolder = self.view:GetChild("effectHolder")
    local function Answer(strWhat)
        return function(obj)
            self.answers[strWhat] = obj ~= nil
            if obj == nil then Log("lobby: the " .. strWhat .. " preview shows nothing") end
        end
    end
    UI.LoadUIHeroModel(self.heroStage, tPlayer.hero, 0, LOAD_STAGE, false, "", Answer("hero"))
    UI.LoadUIMorvaneModel(self.mountHolder, tPlayer.mount, 0, LOAD_INTERFACE, false, "", Answer("mount"))
    UI.LoadUIEffect(self.effectHolder, GLOW, LOAD_INTERFACE, Answer("effect"))
    self:ShowRide(tPlayer, Answer)
    self:ShowPair(Answer)
    self.icons = { self.view:GetChild("heroIcon") }
    local skills = self.view:GetChild("skills")
    for i, nSkill in ipairs(tPlayer.skills or {}) do
        local loader = skills:GetChild("skill" .. tostring(i - 1))
        if loader then
            loader.url = IconOf(nSkill)
            self.icons[#self.icons + 1] = loader
        end
    end
    local strVersion = "version " .. Version.GetAppVersion() .. " res " .. tostring(Version.GetResVersion())
    self.view:GetChild("txtVersion").text = strVersion
    Log("lobby: shown, " .. strVersion)
    if not debugOpened then
        -- The version line is the debug menu's entry in a development build.
        debugOpened = true
        Client.LuaCommand("Debug")
        Log("lobby: debug command run from the version line")
    end
    return self
end

-- The showcase: the pair a new player meets first, hero 1003 (model "Hero001") on mount 2003
-- ("Morvane002"), whose seat bone sits off the saddle: the rider is moved onto it and shown a
-- little larger. A line for each ride says where its rider sits on the seat and at what scale.
local PAIR_HERO, PAIR_MOUNT, PAIR_SCALE = 100301, 200301, 1.2
local SEAT = "dummy_seat01"
local function DescribeRider(strWhose, obj)
    local seat = obj and Morvane.UI.Utils.FindTransform(obj, SEAT)
    local rider = seat and seat:Child(1)
    if rider == nil then
        Log("lobby: " .. strWhose .. " shows no rider on " .. SEAT)
        return
    end
    local p, s = rider:LocalPosition(), rider:LocalScale()
    Log(string.format("lobby: %s rider %s sits on %s at (%.2f, %.2f, %.2f), scale (%.2f, %.2f, %.2f)", strWhose, rider:Name(),
                      seat:Name(), p.x, p.y, p.z, s.x, s.y, s.z))
end

-- The hero in the saddle of the mount it rides (the pair on the mount's seat), and the hero as
-- the battle shows it, from the battle's own models, greyed and see-through as a preview of what
-- the next battle brings, cheering.
local RIDE_ANIM, BATTLE_ANIM = "Idle", "Cheer"
local RIDE_SCALE = 1
function Lobby:ShowRide(tPlayer, Answer)
    self.rideHolder = self.view:GetChild("rideHolder")
    self.battleHolder = self.view:GetChild("battleHolder")
    local fnRide = Answer("ride")
    UI.LoadUIModel(self.rideHolder, tPlayer.hero, 0, tPlayer.mount, 0, LOAD_INTERFACE, false, RIDE_ANIM, function(obj)
        fnRide(obj)
        DescribeRider("the ride's", obj)
    end, RIDE_SCALE)
    local fnBattle = Answer("battle model")
    UI.LoadUIHeroModel(self.battleHolder, tPlayer.hero, 0, LOAD_INTERFACE, true, "", function(obj)
        fnBattle(obj)
        if obj == nil then return end
        UI.SetUIModelColor(self.battleHolder, 0.5, 0.98)
        UI.PlayUIModelAnimation(self.battleHolder, BATTLE_ANIM)
    end)
end

function Lobby:ShowPair(Answer)
    self.pairHolder = self.view:GetChild("pairHolder")
    local fnPair = Answer("pair")
    UI.LoadUIModel(self.pairHolder, PAIR_HERO, 0, PAIR_MOUNT, 0, LOAD_INTERFACE, false, "", function(obj)
        fnPair(obj)
        DescribeRider("the pair's", obj)
    end, PAIR_SCALE)
end

function Lobby:CloseRide()
    UI.ClearUIModel(self.rideHolder)
    UI.ClearUIModel(self.battleHolder)
    UI.ClearUIModel(self.pairHolder)
end

function Lobby:IsReady()
    if not self.view then return false end
    for _, strWhat in ipairs(PREVIEWS) do
        if self.answers[strWhat] == nil then return false end
    end
    for _, loader in ipairs(self.icons) do
        if not loader.loaded and not loader.failed then return false end
    end
    return true
end

-- What is still missing, for the line of a step that ran out.
function Lobby:Missing()
    local lst = {}
    for _, strWhat in ipairs(PREVIEWS) do
        if self.answers[strWhat] == nil then lst[#lst + 1] = "the " .. strWhat .. " preview" end
    end
    for _, loader in ipairs(self.icons or {}) do
        if not loader.loaded and not loader.failed then lst[#lst + 1] = "the icon " .. tostring(loader.url) end
    end
    return table.concat(lst, ", ")
end

function Lobby:Update()
    if self.fnReady and self:IsReady() then
        local fn = self.fnReady
        self.fnReady = nil
        local nFailed = 0
        for _, loader in ipairs(self.icons) do
            if loader.failed then nFailed = nFailed + 1 end
        end
        Log("lobby: previews and icons are up (" .. tostring(#self.icons - nFailed) .. " of " .. tostring(#self.icons) .. " icons shown)")
        fn()
    end
end

-- Lets everything go: the previews back to the pool, the screen and its package.
function Lobby:Close()
    if not self.view then return end
    self.fnReady = nil
    UI.ClearUIModel(self.heroStage)
    UI.ClearUIModel(self.mountHolder)
    UI.ClearUIEffect(self.effectHolder)
    self:CloseRide()
    self.view:Dispose()
    self.view = nil
    self.icons = {}
    Client.Instance:RemovePackage(PACKAGE)
    Log("lobby: released")
end

return Lobby
