-- The login menu.
local Login = {}
Login.__index = Login

function Login.Show(bAutoLogin, nTipCode)
    return setmetatable({ bAutoLogin = bAutoLogin and true or false, nTipCode = nTipCode or 0 }, Login)
end

function Login:Describe()
    return string.format("the login screen (auto-login %s, tip %d)", tostring(self.bAutoLogin), self.nTipCode)
end

return Login
