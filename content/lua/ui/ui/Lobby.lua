-- The lobby menu.
local Lobby = {}
Lobby.__index = Lobby

function Lobby.Show()
    return setmetatable({}, Lobby)
end

function Lobby:Describe()
    return "the lobby"
end

return Lobby
