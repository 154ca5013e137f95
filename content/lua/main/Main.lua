-- The demo interface's entry: the client requires "Main", calls Main.Init, then Main.Start(3).
local UIManager = require "ui.UIManager"

Main = Main or {}

function Main.Init()
    UIManager.Init()
end

function Main.Start(nMode)
    UIManager.Start(nMode)
end

function OnApplicationQuit()
    UIManager.Quit()
end

return Main
