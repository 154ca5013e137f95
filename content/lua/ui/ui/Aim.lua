-- A skill button held the way a thumb does it: dragged toward a point for a moment and let go
-- there (the client shows the indicator while held and casts where it aims on release), or slid
-- into the cancel area and let go there (no cast). The drag follows its point while held, as a
-- thumb follows a foe that moves. One drag at a time, as there is one thumb for the skills.
local UI = Morvane.UI.UIInterface

local Aim = {}

local HOLD = 0.3                           -- seconds of game time a drag is held before it is let go
local AREA_KINDS = { [2] = true, [3] = true }  -- JS_AREA, JS_AREAPOINT: the stick places a point

local drag = nil   -- { slot, row, fnPoint, cancel, turned, held, inCancel }

-- The stick offset that aims the skill of the row at a point dx, dz away from the player (world
-- units; the stick's y runs against the world's z, and bTurned turns both for a camp that sees
-- the map turned round). The point kinds place it within the skill's range; the others turn
-- toward it.
function Aim.Stick(row, dx, dz, bTurned)
    local x, y
    local len = math.sqrt(dx * dx + dz * dz)
    if AREA_KINDS[row.Joysticktype] then
        local range = row.Range * 0.01
        if range <= 0 then return 0, 0 end
        -- The stick's reach is its whole length: a point past the range lands on its edge.
        local k = len > range and 1 / len or 1 / range
        x, y = dx * k, -dz * k
    elseif len > 0.01 then
        x, y = dx / len, -dz / len
    else
        x, y = 0, -1   -- on top of the point: straight ahead
    end
    if bTurned then x, y = -x, -y end
    return x, y
end

function Aim.Busy() return drag ~= nil end

local function Move()
    local p = drag.fnPoint()
    if p == nil then return false end
    UI.JoystickOnCastSkillMove(drag.slot, Aim.Stick(drag.row, p.dx, p.dz, drag.turned))
    return true
end

-- Lets go in the cancel area: the aim ends without a cast.
local function Cancel()
    local nSlot = drag.slot
    drag = nil
    UI.JoystickOnCastSkillCancel(nSlot)
end

-- Starts dragging the button of nSlot (its skill nSkillID) toward fnPoint(), which answers
-- { dx, dz } from the player or nil once there is nothing to aim at; bCancel ends the drag in the
-- cancel area. False (nothing pressed) while another drag is held or without the skill's row.
function Aim.Begin(nSlot, nSkillID, fnPoint, bCancel, bTurned)
    if drag ~= nil then return false end
    local row = UI.GetConfigSkillByID(nSkillID)
    if row == nil then return false end
    drag = { slot = nSlot, row = row, fnPoint = fnPoint, cancel = bCancel, turned = bTurned, held = 0, inCancel = false }
    if not Move() then
        Cancel()
        return false
    end
    return true
end

-- Once a frame while a drag is held: follows the point, and once held long enough lets go
-- (a cancelled drag first enters the cancel area for a frame, as a finger passes over it).
-- Answers "cast" or "cancelled" on the frame the button is let go, nil while it is held.
function Aim.Update(dt)
    if drag == nil then return nil end
    drag.held = drag.held + dt
    if not Move() then
        Cancel()
        return "cancelled"
    end
    if drag.held < HOLD then return nil end
    if drag.cancel then
        if not drag.inCancel then
            drag.inCancel = true
            UI.JoystickOnInCancelRect(true)
            return nil
        end
        Cancel()
        return "cancelled"
    end
    local nSlot = drag.slot
    drag = nil
    UI.JoystickOnCastSkill(nSlot, false)
    return "cast"
end

-- The player can no longer aim (the step or the battle ended, the player fell): let go in the
-- cancel area.
function Aim.Drop()
    if drag ~= nil then Cancel() end
end

return Aim
