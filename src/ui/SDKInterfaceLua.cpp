/*
 * Publishes the SDK bridge to the scripts as a table of functions and constants under one dotted
 * prefix. A handful of local helpers wrap the common call shapes, and calls with other arguments
 * or results are registered by hand. Each function finds the bridge when it is called, converts
 * the script's arguments, forwards them and converts the result back. Script functions passed as
 * callbacks are held by reference handles and checked for life before each call, because a reply
 * can come after the script state is gone.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/lua/LuaState.h"
#include "ui/SDKInterface.h"

namespace Lua = Platform::Lua;

namespace {

// Refuses a value that does not fit instead of narrowing it: 4294967297 cast to 32 bits would
// become 1 and could pass for a valid type or code. The error names the argument and the function,
// so the script's author can find the call.
int32_t ArgInt32(Lua::LuaArgs& a, int n) {
    const int64_t v = a.Int(n);
    if (v < INT32_MIN || v > INT32_MAX)
        throw Lua::LuaArgError("bad argument #" + std::to_string(n) + " to '" + a.Function() + "' (int out of range)");
    return static_cast<int32_t>(v);
}

// A script's function as a client callback: the handle goes dead with its state, so a reply that
// arrives after a restart calls nothing.
Lua::LuaRef OptionalFn(Lua::LuaArgs& a, int n) { return a.OptionalCallback(n).value_or(Lua::LuaRef()); }

}  // namespace

void SDKInterface::Export(Lua::LuaState& state) {
    // The trailing dot lets each name be appended directly. The Instance function at the end cuts
    // it off again to get the table's own name.
    const std::string k = "Morvane.UI.SDKInterface.";
    // The bridge is looked up on each script call, not once at registration, so no pointer to it
    // is stored in the script state. The lambda captures nothing, so the registered closures can
    // copy it freely.
    auto S = [] { return &SDKInterface::Instance(); };
    // Holds the state and the prefix by reference, which is fine only while Export runs. A
    // registered function outlives this scope and must not capture Fn or the helpers built on it.
    auto Fn = [&state, &k](const std::string& strName, Lua::NativeFunction fn) { state.RegisterFunction(k + strName, std::move(fn)); };
    // The inner lambda moves fn into itself because the helper's parameter is gone once
    // registration returns. The other helpers below do the same.
    auto Text = [&](const std::string& strName, std::function<std::string()> fn) {
        Fn(strName, [fn = std::move(fn)](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(fn())}; });
    };
    // Kept apart from Number so that the declared return type picks the LuaValue conversion: a
    // flag reaches the script as a bool, not as an integer.
    auto Flag = [&](const std::string& strName, std::function<bool()> fn) {
        Fn(strName, [fn = std::move(fn)](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(fn())}; });
    };
    auto Number = [&](const std::string& strName, std::function<int32_t()> fn) {
        Fn(strName, [fn = std::move(fn)](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(fn())}; });
    };
    // An empty result list means the script gets no value back. Use this helper only where the
    // bridge method has nothing to report.
    auto Act = [&](const std::string& strName, std::function<void()> fn) {
        Fn(strName, [fn = std::move(fn)](Lua::LuaArgs&) {
            fn();
            return Lua::LuaValues{};
        });
    };
    // The text is read from argument 1 inside the wrapper, so the bridge method never sees the Lua
    // arguments.
    auto ActText = [&](const std::string& strName, std::function<void(const std::string&)> fn) {
        Fn(strName, [fn = std::move(fn)](Lua::LuaArgs& a) {
            fn(a.String(1));
            return Lua::LuaValues{};
        });
    };

    // -- constants --
    const std::pair<const char*, int32_t> kConstants[] = {
        {"PLATFORM_CODE_GENERAL", PLATFORM_CODE_GENERAL}, {"PLATFORM_CODE_TARVIK", PLATFORM_CODE_TARVIK},
        {"LOGIN_RESULT_SUCCESS", LOGIN_RESULT_SUCCESS}, {"LOGIN_RESULT_FAIL", LOGIN_RESULT_FAIL},
        {"LOGIN_RESULT_CANCEL", LOGIN_RESULT_CANCEL}, {"LOGIN_RESULT_LOGINING", LOGIN_RESULT_LOGINING},
        {"LOGIN_RESULT_CHECKRELOGIN", LOGIN_RESULT_CHECKRELOGIN}, {"LOGIN_RESULT_SUCCESS_BY_CHANGE", LOGIN_RESULT_SUCCESS_BY_CHANGE},
        {"PAY_RESULT_SUCCESS", PAY_RESULT_SUCCESS}, {"PAY_RESULT_FAIL", PAY_RESULT_FAIL}, {"PAY_RESULT_CANCEL", PAY_RESULT_CANCEL},
        {"PAY_RESULT_DOING", PAY_RESULT_DOING}, {"PAY_RESULT_FAIL_CHECK", PAY_RESULT_FAIL_CHECK},
        {"OPT_RESULT_SUCCESS", OPT_RESULT_SUCCESS}, {"OPT_RESULT_FAIL", OPT_RESULT_FAIL},
        {"LOGIN_TYPE_NORMAL", LOGIN_TYPE_NORMAL}, {"LOGIN_TYPE_DEVICE", LOGIN_TYPE_DEVICE},
        {"LOGIN_TYPE_TARVIKPASSPORT", LOGIN_TYPE_TARVIKPASSPORT},
    };
    // Each constant becomes a global under the same prefix as the functions, for example
    // Morvane.UI.SDKInterface.LOGIN_RESULT_FAIL. A new constant must be added to the list above to
    // be visible to scripts.
    for (const auto& [szName, nValue] : kConstants) state.SetGlobal(k + szName, Lua::LuaValue(nValue));
    // ParseSDKTime appends this suffix itself, so scripts hand it a time without one.
    state.SetGlobal(k + "C_TIMEZONE", Lua::LuaValue(C_TIMEZONE));

    // -- device and platform --
    Number("GetPlatform", [=] { return S()->GetPlatform(); });
    Flag("IsNormalPlatform", [=] { return S()->IsNormalPlatform(); });
    Text("GetDevice", [=] { return S()->GetDevice(); });
    Text("GetDeviceCode", [=] { return S()->GetDeviceCode(); });
    Text("GetChannel", [=] { return S()->GetChannel(); });
    Text("GetSystemVersion", [=] { return S()->GetSystemVersion(); });
    Text("GetSystemLanguage", [=] { return S()->GetSystemLanguage(); });
    Text("GetGameID", [=] { return S()->GetGameID(); });
    Text("GetOS", [=] { return S()->GetOS(); });
    Number("GetOSPlatform", [=] { return S()->GetOSPlatform(); });
    // Registered directly because none of the helpers covers a text argument together with a
    // result.
    Fn("IsNewerSystemVersion", [=](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(S()->IsNewerSystemVersion(a.String(1)))}; });
    Flag("IsWhiteList", [=] { return S()->IsWhiteList(); });
    Flag("IsReviewPatentVersion", [=] { return S()->IsReviewPatentVersion(); });
    Flag("IsReviewStoreVersion", [=] { return S()->IsReviewStoreVersion(); });
    ActText("CopyToClipboard", [=](const std::string& s) { S()->CopyToClipboard(s); });
    ActText("JumpToAppStore", [=](const std::string& s) { S()->JumpToAppStore(s); });
    ActText("ExecuteBigPackage", [=](const std::string& s) { S()->ExecuteBigPackage(s); });
    Flag("CheckAndroidOBBFull", [=] { return S()->CheckAndroidOBBFull(); });
    // (path) -> the packaged file's bytes as a string, or nil.
    Fn("LoadDataFile", [=](Lua::LuaArgs& a) {
        // The choice below tests whether there is a result, not its size: a packaged file of zero
        // bytes gives a value made from an empty vector, and only a missing result gives nil.
        std::optional<std::vector<uint8_t>> bytes = S()->LoadDataFile(a.String(1));
        return Lua::LuaValues{bytes ? Lua::LuaValue(*bytes) : Lua::LuaValue()};
    });
    Act("QuitGame", [=] { S()->QuitGame(); });

    // -- SDK start, configuration, notices --
    Act("InitSDK", [=] { S()->InitSDK(); });
    Act("UnInitSDK", [=] { S()->UnInitSDK(); });
    Act("LoadConfig", [=] { S()->LoadConfig(); });
    ActText("ChangeLanguage", [=](const std::string& s) { S()->ChangeLanguage(s); });
    Flag("IsInitSDK", [=] { return S()->IsInitSDK(); });
    // The second argument follows the bridge's rule: above zero sets the server time, zero clears
    // it, and a negative number keeps the present offset. An out-of-range number throws before the
    // bridge method is entered, so nothing is half applied.
    Fn("InitSDKSuccess", [=](Lua::LuaArgs& a) {
        S()->InitSDKSuccess(a.String(1), ArgInt32(a, 2));
        return Lua::LuaValues{};
    });
    Act("InitSDKFail", [=] { S()->InitSDKFail(); });
    // Date-times are tick counts (100 ns since year 1, local): a Lua number keeps them to about
    // 13 microseconds, far finer than any notice window.
    Fn("GetSDKServerTime", [=](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(static_cast<long long>(S()->GetSDKServerTime()))}; });
    // (text) -> parsed, date-time (the server time when it does not parse).
    Fn("ParseSDKTime", [=](Lua::LuaArgs& a) {
        SDKInterface::DateTime result = 0;
        // The date-time is filled in on both outcomes, so the script must test the first value to
        // tell a parsed time from the substitute.
        const bool bOk = S()->ParseSDKTime(a.String(1), result);
        return Lua::LuaValues{Lua::LuaValue(bOk), Lua::LuaValue(static_cast<long long>(result))};
    });
    // These two weigh the notice flag against its time window, and show the notice when a bound
    // cannot be parsed. The getters further down hand out the single values for display.
    Flag("IsNeedSDKMaintain", [=] { return S()->IsNeedSDKMaintain(); });
    Flag("IsNeedSDKLoginBox", [=] { return S()->IsNeedSDKLoginBox(); });
    Text("ConfigJson", [=] { return S()->ConfigJson(); });
    Flag("IsMaintain", [=] { return S()->IsMaintain(); });
    Text("MaintainContent", [=] { return S()->MaintainContent(); });
    Text("MaintainStartAt", [=] { return S()->MaintainStartAt(); });
    Text("MaintainEndAt", [=] { return S()->MaintainEndAt(); });
    Text("MaintainURL", [=] { return S()->MaintainURL(); });
    Flag("IsLoginBox", [=] { return S()->IsLoginBox(); });
    Text("LoginBoxContent", [=] { return S()->LoginBoxContent(); });
    Text("LoginBoxStartAt", [=] { return S()->LoginBoxStartAt(); });
    Text("LoginBoxEndAt", [=] { return S()->LoginBoxEndAt(); });
    Number("UpdateAwardAmonut", [=] { return S()->UpdateAwardAmonut(); });
    Text("UpdateContent", [=] { return S()->UpdateContent(); });
    Text("ForceUpdateContent", [=] { return S()->ForceUpdateContent(); });
    Flag("NotchFit", [=] { return S()->NotchFit(); });
    Number("NotchFitWitdh", [=] { return S()->NotchFitWitdh(); });
    Number("NotchFitHeight", [=] { return S()->NotchFitHeight(); });

    // -- sign-in and accounts --
    Act("Login", [=] { S()->Login(); });
    // Reads the success function from argument 2 and the failure function from argument 3, leaving
    // argument 1 to the caller for the login type. Both may be omitted: the client then still gets
    // a callable std::function, and the IsAlive test decides whether a script function runs.
    auto LoginCallbacks = [](Lua::LuaArgs& a, LoginAction& onOk, LoginFailAction& onFail) {
        Lua::LuaRef ok = OptionalFn(a, 2), fail = OptionalFn(a, 3);
        // The handle is captured by value because the reply can arrive long after this call and
        // its argument object are gone.
        onOk = [ok](int32_t nType, bool b1, bool b2, const std::string& str) {
            if (ok.IsAlive()) ok.Call({Lua::LuaValue(nType), Lua::LuaValue(b1), Lua::LuaValue(b2), Lua::LuaValue(str)});
        };
        onFail = [fail](int32_t nType, const std::string& s1, const std::string& s2, const std::string& s3) {
            if (fail.IsAlive()) fail.Call({Lua::LuaValue(nType), Lua::LuaValue(s1), Lua::LuaValue(s2), Lua::LuaValue(s3)});
        };
    };
    Fn("LoginWithType", [=](Lua::LuaArgs& a) {
        LoginAction onOk;
        LoginFailAction onFail;
        LoginCallbacks(a, onOk, onFail);
        // ArgInt32 runs while the arguments are being evaluated, so a login type out of range
        // raises the script error before a sign-in is started.
        S()->LoginWithType(ArgInt32(a, 1), std::move(onOk), std::move(onFail));
        return Lua::LuaValues{};
    });
    // Takes its arguments in the same order as LoginWithType, so one pair of script functions can
    // serve both calls.
    Fn("BindWithType", [=](Lua::LuaArgs& a) {
        LoginAction onOk;
        LoginFailAction onFail;
        LoginCallbacks(a, onOk, onFail);
        S()->BindWithType(ArgInt32(a, 1), std::move(onOk), std::move(onFail));
        return Lua::LuaValues{};
    });
    Fn("ConfirmLoginWithType", [=](Lua::LuaArgs& a) {
        S()->ConfirmLoginWithType(ArgInt32(a, 1), a.Bool(2));
        return Lua::LuaValues{};
    });
    Fn("ConfirmBindWithType", [=](Lua::LuaArgs& a) {
        S()->ConfirmBindWithType(ArgInt32(a, 1), a.Bool(2));
        return Lua::LuaValues{};
    });
    // A Flag, not an Act: the bool that Logout returns is passed on to the script.
    Flag("Logout", [=] { return S()->Logout(); });
    Fn("LoginWithInside", [=](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(S()->LoginWithInside(a.String(1)))}; });
    Act("ClearLoginState", [=] { S()->ClearLoginState(); });
    Act("ClearData", [=] { S()->ClearData(); });
    Act("ReLoginGame", [=] { S()->ReLoginGame(); });
    Text("GetUserUin", [=] { return S()->GetUserUin(); });
    // The session goes to the scripts, which send it to the lobby; it is never logged here.
    Text("GetUserSession", [=] { return S()->GetUserSession(); });
    Number("GetUserLoginType", [=] { return S()->GetUserLoginType(); });
    Flag("CheckUserLogin", [=] { return S()->CheckUserLogin(); });

    // -- store and services --
    Text("GetProductItems", [=] { return S()->GetProductItems(); });
    ActText("Pay", [=](const std::string& s) { S()->Pay(s); });
    Act("RequestAgreementSignStatus", [=] { S()->RequestAgreementSignStatus(); });
    Act("SignAgreementSign", [=] { S()->SignAgreementSign(); });
    // Checks the number on the way in and returns the text at once, unlike RequestServiceURL
    // below, which answers through a function.
    Fn("GetAgreementURL", [=](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(S()->GetAgreementURL(ArgInt32(a, 1)))}; });
    Fn("RequestServiceURL", [=](Lua::LuaArgs& a) {
        Lua::LuaRef fn = OptionalFn(a, 1);
        // The text reaches the script only through this function; the call itself returns nothing.
        // Without a function the request is still made.
        S()->RequestServiceURL([fn](const std::string& str) {
            if (fn.IsAlive()) fn.Call({Lua::LuaValue(str)});
        });
        return Lua::LuaValues{};
    });
    // Takes no function of its own. Scripts that want translation replies hand one to
    // RegisterActionWithTranslateText, where it gets two integers and a text.
    Fn("TranslateText", [=](Lua::LuaArgs& a) {
        S()->TranslateText(ArgInt32(a, 1), a.String(2), a.String(3));
        return Lua::LuaValues{};
    });
    Fn("RegisterActionWithTranslateText", [=](Lua::LuaArgs& a) {
        Lua::LuaRef fn = OptionalFn(a, 1);
        S()->RegisterActionWithTranslateText([fn](int32_t nId, int32_t nError, const std::string& strText) {
            if (fn.IsAlive()) fn.Call({Lua::LuaValue(nId), Lua::LuaValue(nError), Lua::LuaValue(strText)});
        });
        return Lua::LuaValues{};
    });
    Act("GetComplianceState", [=] { S()->GetComplianceState(); });
    Act("RealNameVerification", [=] { S()->RealNameVerification(); });
    Fn("HttpPost", [=](Lua::LuaArgs& a) {
        // The functions come after the two texts, success third and failure fourth. Only the
        // success function gets an argument, so a failed post tells the script that it failed but
        // not why.
        Lua::LuaRef ok = OptionalFn(a, 3), fail = OptionalFn(a, 4);
        S()->HttpPost(
            a.String(1), a.String(2),
            [ok](const std::string& str) {
                if (ok.IsAlive()) ok.Call({Lua::LuaValue(str)});
            },
            [fail] {
                if (fail.IsAlive()) fail.Call();
            });
        return Lua::LuaValues{};
    });

    // -- install attribution: only the once-per-device event; the rest rides on the SDK start and sign-in --
    ActText("AttributionTrackIfNot", [=](const std::string& s) { S()->AttributionTrackIfNot(s); });

    // -- the activity's replies (one packed text each); LogSDK stays closed --
    for (const SDKInterface::NamedReply& r : SDKInterface::SharedReplies())
        ActText(r.szName, [=, fnReply = r.fnReply](const std::string& s) { (S()->*fnReply)(s); });

    // Instance(): the bridge as the scripts reach it, this same table.
    Fn("Instance", [pState = &state, k](Lua::LuaArgs&) { return Lua::LuaValues{pState->GetGlobal(k.substr(0, k.size() - 1))}; });
}
