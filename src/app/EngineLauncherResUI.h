#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/CTimer.h"
#include "platform/engine/Component.h"

namespace Platform::UI {
class GObject;
class GComponent;
class GTextField;
class GButton;
class Controller;
}

namespace Engine {

// Keys of the client-text table the launch shows.
struct TIP_KEY {
    static constexpr int KEY_INITSDK = 1;
    static constexpr int KEY_DECOMPRESS = 2;  // reserved
    static constexpr int KEY_DECOMPRESS_FAIL = 3;
    static constexpr int KEY_UPDATE_RESOURCE = 4;
    static constexpr int KEY_UPDATE_RESOURCE_SUCCESS = 5;
    static constexpr int KEY_DOWNLOADSYNC = 6;           // {0} = percentage
    static constexpr int KEY_COMPRESS_RESOURCE = 7;
    static constexpr int KEY_COMPRESS_RESOURCE_FAIL = 8;  // {0} = error code
    static constexpr int KEY_TIP = 101;
    static constexpr int KEY_OK = 102;
    static constexpr int KEY_QUIT = 103;
    static constexpr int KEY_BIGVERSION_TIP = 104;  // reserved
    static constexpr int KEY_UPDATEFAIL_TIP = 105;
    static constexpr int KEY_DOWNLOAD_TIP = 106;         // {0} = megabytes
    static constexpr int KEY_LOADCONFIGFAIL_TIP = 107;
    static constexpr int KEY_MAINTAIN = 108;
    static constexpr int KEY_MAINTAIN_TIME_TIP = 109;    // {0} = remaining time
    static constexpr int KEY_REFRESH = 110;
    static constexpr int KEY_LOGINBOX = 111;
    static constexpr int KEY_UPDATE_AWARD = 112;         // {0} = amount
    static constexpr int KEY_MAINTAIN_URL_TITLE = 113;
};

// The screen of the launch: a progress tip line, a loading indicator, a tip window with one or
// two buttons and an optional close button, and a maintenance window with a live countdown.
// A component on the view's own scene object, so that it is called each frame for the
// countdown. Every operation does nothing when its element is missing from the package.
// Main thread only.
class EngineLauncherResUI : public Platform::Component {
public:
    using Action = std::function<void()>;

    static constexpr const char* C_RESPACKAGE = "Manager/UI/EngineLauncherRes";  // built-in resource
    static constexpr const char* C_RESOBJECT = "EngineLauncherRes";              // the package's name
    static constexpr const char* C_RESOBJECT_NAME = "Main";                      // the view

    // Makes the launch package's description (the program's built-in JSON text) the built-in
    // resource C_RESPACKAGE, which Init adds.
    static void RegisterBuiltInPackage(std::string_view strDescription);
    // Adds the package and creates the view; null when the view cannot be made (the launch
    // then runs without an interface).
    static EngineLauncherResUI* Init();
    // Binds the elements and click handlers; false when the tip window's "content" is no component.
    bool DoInit(const std::shared_ptr<Platform::UI::GComponent>& pView);

    void ShowUILoading();
    void HideUILoading();
    void TipStepByKey(int nKey);
    void TipStep(const std::string& strText);
    void ShowSingleTipWindows(const std::string& strTitle, const std::string& strContent, const std::string& strBtnOK,
                              bool bHasClose, Action callbackOk, Action callbackClose, bool bTipWindowsHideAfterAction);
    void ShowDoubleTipWindows(const std::string& strTitle, const std::string& strContent, const std::string& strBtnOK,
                              const std::string& strBtnCancel, bool bHasClose, Action callbackOk, Action callbackCancel,
                              Action callbackClose, bool bTipWindowsHideAfterAction);
    // The start time is not shown.
    void ShowMaintainWindows(const std::string& strContent, const std::string& strBeginTime, const std::string& strEndTime);
    void Dispose();  // removes the view and the package, then the component's object

    // The countdown line; false once the end has passed ("00:00:00").
    bool UpdateMaintainWindowsTime();
    // "{0:D2}:{1:D2}:{2:D2}" of the hours part (whole days dropped), minutes and seconds of the
    // remaining span, in 100-ns ticks; "00:00:00" when the end lies before now.
    static std::string FormatRemain(int64_t nEndTicks, int64_t nNowTicks);

    // -- button clicks (what a tap does) --
    void OnClickTipOk();
    void OnClickTipCancel();
    void OnClickTipClose();
    void OnClickMaintainRefresh();
    void OnClickMaintainLink();
    void OnClickMaintainClose();

    // -- read back, for the chain's tests and the program --
    std::shared_ptr<Platform::UI::GComponent> View() const { return m_goUIRes; }
    bool IsTipWindowShown() const;
    bool IsMaintainWindowShown() const;
    bool IsMaintainCountdownRunning() const { return m_timerMaintain && m_timerMaintain->IsActive(); }

    const char* TypeName() const override { return "EngineLauncherResUI"; }

protected:
    void Update() override;  // CheckMaintainWindowsTime

private:
    void CheckMaintainWindowsTime();
    void ShowTipWindows(const std::string& strTitle, const std::string& strContent, bool bDouble, bool bHasClose);

    std::shared_ptr<Platform::UI::GComponent> m_goUIRes;                // the view "Main"
    std::shared_ptr<Platform::UI::GTextField> m_txtUIResTip;
    Platform::UI::Controller* m_ctrlLoading = nullptr;                  // owned by the view
    std::shared_ptr<Platform::UI::GComponent> m_goTipWindows;
    std::shared_ptr<Platform::UI::GTextField> m_goTipWindowsTitle;
    std::shared_ptr<Platform::UI::GComponent> m_goTipWindowsCompContent;
    std::shared_ptr<Platform::UI::GTextField> m_goTipWindowsCompContentValue;
    Platform::UI::Controller* m_ctrlTipWindowsOp = nullptr;             // owned by the tip window
    Platform::UI::Controller* m_ctrlTipWindowsClose = nullptr;
    std::shared_ptr<Platform::UI::GButton> m_goTipWindowsOK, m_goTipWindowsCancel, m_goTipWindowsClose;
    std::shared_ptr<Platform::UI::GComponent> m_goMaintainWindows;
    std::shared_ptr<Platform::UI::GTextField> m_goMaintainWindowsContent, m_goMaintainWindowsTitle, m_goMaintainWindowsTime;
    std::shared_ptr<Platform::UI::GButton> m_goMaintainWindowsOK, m_goMaintainWindowsFacebook, m_goMaintainWindowsClose;

    bool m_bTipWindowsHideAfterAction = false;
    Action m_actionTipWindowsOk, m_actionTipWindowsCancel, m_actionTipWindowsClose;
    int64_t m_goMaintainWindowsTimeEnd = 0;        // end of maintenance, SDK date-time ticks
    std::unique_ptr<CTimer> m_timerMaintain;       // 1 s on real time; made on first use
    bool m_bDisposed = false;
};

}  // namespace Engine
