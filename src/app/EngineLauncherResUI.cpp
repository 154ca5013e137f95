/*
 * Builds the launch screen from a built-in package and drives its tip window and maintenance
 * window. The package has to be registered before Init adds it; Init then creates the view, puts
 * the component on a new scene object and lets DoInit look up the elements and bind the buttons,
 * undoing its work when a later step fails. A tip window call fills the window and stores the
 * caller's callbacks in slots, and a later tap runs the slot of its button. The maintenance window
 * instead keeps an end time and a one-second timer, which Update polls to redraw the remaining
 * time and to ask for the SDK configuration again once the end has passed.
 */
#include "app/EngineLauncherResUI.h"

#include <exception>
#include <memory>
#include <vector>

#include "config/ConfigUtils.h"
#include "app/EngineLauncher.h"
#include "util/EngineLogger.h"
#include "platform/engine/Application.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/GRoot.h"
#include "platform/uikit/UIPackage.h"
#include "ui/SDKInterface.h"
#include "util/Formatter.h"

namespace Engine {

using Platform::UI::GButton;
using Platform::UI::GComponent;
using Platform::UI::GTextField;

namespace {

// A callback taken out of its slot before it runs: the callback may show the next window,
// which stores new callbacks in the same slots.
void RunOnce(EngineLauncherResUI::Action& slot) {
    EngineLauncherResUI::Action fn = std::move(slot);
    // A moved-from std::function is left in an unspecified state, so the slot is emptied
    // explicitly. This has to happen before the call, or it would erase a callback that fn itself
    // stores here.
    slot = nullptr;
    if (fn) fn();
}

// A null parent gives null, so lookups can be nested: without a "maintainWindow" the search for
// the "content" inside its "content" also ends in null instead of a crash.
template <class T>
std::shared_ptr<T> Child(const std::shared_ptr<GComponent>& pParent, const char* szName) {
    return pParent ? pParent->GetChild<T>(szName) : nullptr;
}

}  // namespace

// The text is copied into the asset, so the caller's buffer need not outlive the call. The asset
// carries the name C_RESOBJECT, under which Init creates the view and Dispose removes the package.
void EngineLauncherResUI::RegisterBuiltInPackage(std::string_view strDescription) {
    Platform::Resources::Register(C_RESPACKAGE, std::make_shared<Platform::UIPackageAsset>(
                                                    C_RESOBJECT, std::vector<uint8_t>(strDescription.begin(), strDescription.end())));
}

EngineLauncherResUI* EngineLauncherResUI::Init() {
    if (!Platform::UI::UIPackage::AddPackageFromResource(C_RESPACKAGE)) return nullptr;
    auto pView = std::dynamic_pointer_cast<GComponent>(Platform::UI::UIPackage::CreateObject(C_RESOBJECT, C_RESOBJECT_NAME));
    if (!pView) {
        MLOG_ERROR("EngineLauncherResUI: the launch view cannot be created");
        // The package was added above and no component exists yet whose Dispose would remove it.
        Platform::UI::UIPackage::RemovePackage(C_RESOBJECT);
        return nullptr;
    }
    Platform::SceneObject* pObject = Platform::SceneObject::Create("EngineLauncherResUI");
    Platform::SceneObject::DontDestroyOnLoad(pObject);
    auto* pUI = pObject->AddComponent<EngineLauncherResUI>();
    if (!pUI->DoInit(pView)) {
        // DoInit may already have put the view on the root, so the full Dispose is needed here: it
        // takes back the view, the package and the scene object.
        pUI->Dispose();
        return nullptr;
    }
    return pUI;
}

bool EngineLauncherResUI::DoInit(const std::shared_ptr<GComponent>& pView) {
    // Stored before anything can fail, because Dispose finds the view to remove through this
    // member.
    m_goUIRes = pView;
    pView->MakeFullScreen();
    Platform::UI::GRoot::inst().AddChild(pView);
    m_txtUIResTip = Child<GTextField>(pView, "txtTip");
    m_ctrlLoading = pView->GetController("ctrlLoading");

    m_goTipWindows = Child<GComponent>(pView, "tipWindow");
    m_goTipWindowsTitle = Child<GTextField>(m_goTipWindows, "title");
    // The untyped lookup tells a missing "content" from one of the wrong type. A missing one is
    // tolerated and the window just shows no text; one that is not a component makes DoInit fail.
    if (m_goTipWindows && m_goTipWindows->GetChild("content")) {
        m_goTipWindowsCompContent = Child<GComponent>(m_goTipWindows, "content");
        if (!m_goTipWindowsCompContent) {
            MLOG_ERROR("EngineLauncherResUI: \"content\" of the tip window is not a component");
            return false;
        }
        // The text field has the same name as the component around it: "content" inside "content".
        // The outer one is the box whose height ShowTipWindows centres the text in.
        m_goTipWindowsCompContentValue = Child<GTextField>(m_goTipWindowsCompContent, "content");
    }
    if (m_goTipWindows) {
        m_ctrlTipWindowsOp = m_goTipWindows->GetController("ctrlOp");
        m_ctrlTipWindowsClose = m_goTipWindows->GetController("ctrlClose");
    }
    m_goTipWindowsOK = Child<GButton>(m_goTipWindows, "btnOk");
    m_goTipWindowsCancel = Child<GButton>(m_goTipWindows, "btnCancel");
    m_goTipWindowsClose = Child<GButton>(m_goTipWindows, "btnClose");

    m_goMaintainWindows = Child<GComponent>(pView, "maintainWindow");
    m_goMaintainWindowsContent = Child<GTextField>(Child<GComponent>(m_goMaintainWindows, "content"), "content");
    m_goMaintainWindowsTitle = Child<GTextField>(m_goMaintainWindows, "title");
    m_goMaintainWindowsTime = Child<GTextField>(m_goMaintainWindows, "time");
    m_goMaintainWindowsOK = Child<GButton>(m_goMaintainWindows, "btnOk");
    m_goMaintainWindowsFacebook = Child<GButton>(m_goMaintainWindows, "btnFacebook");
    m_goMaintainWindowsClose = Child<GButton>(m_goMaintainWindows, "btnClose");

    // The buttons may outlive this component (the view is shared): they hold it weakly.
    std::weak_ptr<Platform::Component> wpSelf = Weak();
    auto Bind = [&wpSelf](const std::shared_ptr<GButton>& pButton, void (EngineLauncherResUI::*fnClick)()) {
        if (!pButton) return;
        // The handler copies the weak pointer, since the wpSelf that Bind refers to is gone when
        // DoInit returns. The IsDestroyed test covers a component that is already destroyed but
        // still kept alive by another shared pointer.
        pButton->AddClick([wpSelf, fnClick] {
            if (auto p = wpSelf.lock(); p && !p->IsDestroyed()) (static_cast<EngineLauncherResUI*>(p.get())->*fnClick)();
        });
    };
    Bind(m_goTipWindowsOK, &EngineLauncherResUI::OnClickTipOk);
    Bind(m_goTipWindowsCancel, &EngineLauncherResUI::OnClickTipCancel);
    Bind(m_goTipWindowsClose, &EngineLauncherResUI::OnClickTipClose);
    Bind(m_goMaintainWindowsOK, &EngineLauncherResUI::OnClickMaintainRefresh);
    Bind(m_goMaintainWindowsFacebook, &EngineLauncherResUI::OnClickMaintainLink);
    Bind(m_goMaintainWindowsClose, &EngineLauncherResUI::OnClickMaintainClose);
    if (m_ctrlLoading) m_ctrlLoading->SetSelectedIndex(0);
    return true;
}

void EngineLauncherResUI::ShowUILoading() {
    if (m_ctrlLoading) m_ctrlLoading->SetSelectedIndex(1);
}

void EngineLauncherResUI::HideUILoading() {
    if (m_ctrlLoading) m_ctrlLoading->SetSelectedIndex(0);
}

void EngineLauncherResUI::TipStepByKey(int nKey) { TipStep(ConfigUtils::GetCSStringByKey(nKey)); }

void EngineLauncherResUI::TipStep(const std::string& strText) {
    if (m_txtUIResTip) m_txtUIResTip->SetText(strText);
}

// Common part of the one-button and two-button windows. The caller must have checked
// m_goTipWindows, which is used here without a test; the other elements may be missing.
void EngineLauncherResUI::ShowTipWindows(const std::string& strTitle, const std::string& strContent, bool bDouble, bool bHasClose) {
    m_goTipWindows->SetVisible(true);
    if (m_goTipWindowsTitle) m_goTipWindowsTitle->SetText(strTitle);
    if (m_goTipWindowsCompContentValue) m_goTipWindowsCompContentValue->SetText(strContent);
    if (m_ctrlTipWindowsOp) m_ctrlTipWindowsOp->SetSelectedIndex(bDouble ? 1 : 0);
    if (m_ctrlTipWindowsClose) m_ctrlTipWindowsClose->SetSelectedIndex(bHasClose ? 1 : 0);
    // A text shorter than its box stands in the middle of it.
    if (m_goTipWindowsCompContent && m_goTipWindowsCompContentValue) {
        // Read after the new text is set above; read earlier, the height could still be that of
        // the previous text.
        const float fText = m_goTipWindowsCompContentValue->height();
        const float fBox = m_goTipWindowsCompContent->height();
        // With a box 200 high, a text of 80 is placed at y = (200 - 80) / 2 = 60, while a text of
        // 260 starts at 0, so that its beginning is not pushed above the box.
        m_goTipWindowsCompContentValue->SetXY(m_goTipWindowsCompContentValue->x(), fText < fBox ? (fBox - fText) / 2 : 0.f);
    }
}

void EngineLauncherResUI::ShowSingleTipWindows(const std::string& strTitle, const std::string& strContent, const std::string& strBtnOK,
                                               bool bHasClose, Action callbackOk, Action callbackClose,
                                               bool bTipWindowsHideAfterAction) {
    // Without a tip window the callbacks are dropped, not run, so a caller waiting for the
    // player's answer gets none.
    if (!m_goTipWindows) return;
    ShowTipWindows(strTitle, strContent, false, bHasClose);
    if (m_goTipWindowsOK) m_goTipWindowsOK->SetTitle(strBtnOK);
    m_actionTipWindowsOk = std::move(callbackOk);
    // Emptied so that the cancel callback of an earlier two-button window cannot run from this
    // one.
    m_actionTipWindowsCancel = nullptr;
    m_actionTipWindowsClose = std::move(callbackClose);
    m_bTipWindowsHideAfterAction = bTipWindowsHideAfterAction;
}

void EngineLauncherResUI::ShowDoubleTipWindows(const std::string& strTitle, const std::string& strContent, const std::string& strBtnOK,
                                               const std::string& strBtnCancel, bool bHasClose, Action callbackOk,
                                               Action callbackCancel, Action callbackClose, bool bTipWindowsHideAfterAction) {
    if (!m_goTipWindows) return;
    ShowTipWindows(strTitle, strContent, true, bHasClose);
    if (m_goTipWindowsOK) m_goTipWindowsOK->SetTitle(strBtnOK);
    if (m_goTipWindowsCancel) m_goTipWindowsCancel->SetTitle(strBtnCancel);
    m_actionTipWindowsOk = std::move(callbackOk);
    m_actionTipWindowsCancel = std::move(callbackCancel);
    m_actionTipWindowsClose = std::move(callbackClose);
    m_bTipWindowsHideAfterAction = bTipWindowsHideAfterAction;
}

void EngineLauncherResUI::OnClickTipOk() {
    // An OK button without a callback does nothing at all: the window stays up even when it was
    // shown with the hide flag.
    if (!m_actionTipWindowsOk) return;
    if (m_bTipWindowsHideAfterAction) {
        // Hidden before the callback runs, because the callback may show the next window in the
        // same elements; hiding afterwards would hide that one.
        if (m_goTipWindows) m_goTipWindows->SetVisible(false);
        RunOnce(m_actionTipWindowsOk);
        return;
    }
    Action fn = m_actionTipWindowsOk;  // a copy: the window stays and the button works again
    fn();
}

void EngineLauncherResUI::OnClickTipCancel() {
    if (!m_actionTipWindowsCancel) return;
    if (m_bTipWindowsHideAfterAction) {
        if (m_goTipWindows) m_goTipWindows->SetVisible(false);
        RunOnce(m_actionTipWindowsCancel);
        return;
    }
    // The local copy also keeps the callback alive while it runs, should it show another window or
    // call Dispose, both of which overwrite the slot.
    Action fn = m_actionTipWindowsCancel;
    fn();
}

// Unlike OK and cancel, close ignores the hide flag and needs no callback: the window is hidden in
// either case, and the callback runs at most once.
void EngineLauncherResUI::OnClickTipClose() {
    if (m_goTipWindows) m_goTipWindows->SetVisible(false);
    RunOnce(m_actionTipWindowsClose);
}

void EngineLauncherResUI::ShowMaintainWindows(const std::string& strContent, const std::string& /*strBeginTime*/,
                                              const std::string& strEndTime) {
    if (!m_goMaintainWindows) return;
    m_goMaintainWindows->SetVisible(true);
    if (m_goMaintainWindowsContent) m_goMaintainWindowsContent->SetText(strContent);
    if (m_goMaintainWindowsTitle) m_goMaintainWindowsTitle->SetText(ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_MAINTAIN));
    if (m_goMaintainWindowsOK) m_goMaintainWindowsOK->SetTitle(ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_REFRESH));
    if (m_goMaintainWindowsFacebook)
        m_goMaintainWindowsFacebook->SetTitle(ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_MAINTAIN_URL_TITLE));
    SDKInterface::DateTime end = 0;
    if (SDKInterface::Instance().ParseSDKTime(strEndTime, end)) {
        m_goMaintainWindowsTimeEnd = end;
        // Made again when missing, as CheckMaintainWindowsTime drops the timer once a countdown
        // has run out; otherwise the existing one is restarted.
        if (!m_timerMaintain) m_timerMaintain = std::make_unique<CTimer>();
        m_timerMaintain->Startup(1.0f, true);
    } else {
        // The end is set to the current server time, so the line drawn below reads "00:00:00".
        m_goMaintainWindowsTimeEnd = SDKInterface::Instance().GetSDKServerTime();
        // No end to count down to: a countdown of an earlier showing must not run on.
        if (m_timerMaintain) m_timerMaintain->Clear();
    }
    // Draws the first line at once instead of a second later. The result is not used: for an end
    // already in the past, the refresh comes from the timer's next tick.
    UpdateMaintainWindowsTime();
}

// Parts of a second are cut off and whole days vanish through the % 24. A span of 90061 s is 25 h
// 1 min 1 s and gives "01:01:01"; half a second gives "00:00:00".
std::string EngineLauncherResUI::FormatRemain(int64_t nEndTicks, int64_t nNowTicks) {
    if (nEndTicks < nNowTicks) return "00:00:00";
    const int64_t nSeconds = (nEndTicks - nNowTicks) / SDKInterface::TICKS_PER_SECOND;
    return Util::Format("{0:D2}:{1:D2}:{2:D2}", static_cast<int>((nSeconds / 3600) % 24), static_cast<int>((nSeconds / 60) % 60),
                        static_cast<int>(nSeconds % 60));
}

bool EngineLauncherResUI::UpdateMaintainWindowsTime() {
    const int64_t nNow = SDKInterface::Instance().GetSDKServerTime();
    // An end equal to now still counts as running, so the line can already read "00:00:00" while
    // this returns true; the refresh then waits for a later tick.
    const bool bRunning = m_goMaintainWindowsTimeEnd >= nNow;
    const std::string strRemain = FormatRemain(m_goMaintainWindowsTimeEnd, nNow);
    if (m_goMaintainWindowsTime)
        m_goMaintainWindowsTime->SetText(ConfigUtils::FormatCSStringByKey(TIP_KEY::KEY_MAINTAIN_TIME_TIP, strRemain));
    return bRunning;
}

void EngineLauncherResUI::Update() { CheckMaintainWindowsTime(); }

void EngineLauncherResUI::CheckMaintainWindowsTime() {
    if (!m_timerMaintain || !m_timerMaintain->ToNextTime()) return;
    if (!UpdateMaintainWindowsTime()) {
        // Dropped before the refresh, so that the run-out countdown asks only once and a timer
        // started by a new ShowMaintainWindows during the call is not destroyed with the old one.
        m_timerMaintain.reset();
        OnClickMaintainRefresh();
    }
}

// Shared by the refresh button and the run-out countdown, so both ask for the configuration in the
// same way.
void EngineLauncherResUI::OnClickMaintainRefresh() { SDKInterface::Instance().LoadConfig(); }

void EngineLauncherResUI::OnClickMaintainLink() {
    // Opened by the engine (http and https only, never through a shell).
    Platform::Application::OpenURL(SDKInterface::Instance().MaintainURL());
}

// Closing the maintenance window quits the program; it does not return to the launch.
void EngineLauncherResUI::OnClickMaintainClose() { EngineLauncher::ApplicationQuit(); }

bool EngineLauncherResUI::IsTipWindowShown() const { return m_goTipWindows && m_goTipWindows->visible(); }

bool EngineLauncherResUI::IsMaintainWindowShown() const { return m_goMaintainWindows && m_goMaintainWindows->visible(); }

void EngineLauncherResUI::Dispose() {
    // A second call returns here, so the package is not removed twice and the object is not
    // destroyed twice.
    if (m_bDisposed) return;
    m_bDisposed = true;
    if (m_goUIRes) {
        m_goUIRes->RemoveFromParent();
        m_goUIRes->Dispose();
    }
    // The controllers are plain pointers into the view disposed above. Once they are cleared, the
    // null checks in ShowUILoading and HideUILoading turn later calls into no-ops.
    m_ctrlLoading = nullptr;
    m_ctrlTipWindowsOp = m_ctrlTipWindowsClose = nullptr;
    m_goMaintainWindows.reset();
    m_txtUIResTip.reset();
    m_goTipWindows.reset();
    m_goUIRes.reset();
    // Releases whatever the callbacks captured. A callback that calls Dispose itself is not cut
    // off, since the click handlers run it from a local variable.
    m_actionTipWindowsOk = nullptr;
    m_actionTipWindowsCancel = nullptr;
    m_actionTipWindowsClose = nullptr;
    m_timerMaintain.reset();
    Platform::UI::UIPackage::RemovePackage(C_RESOBJECT);
    // Comes last because the steps above still use members of this component, which sits on the
    // object being destroyed.
    if (gameObject()) Platform::SceneObject::Destroy(gameObject());
}

}  // namespace Engine
