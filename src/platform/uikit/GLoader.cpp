/*
 * Shows the image of a url by one of two paths. SetUrl drops the old image, logs a non-empty url
 * in a list shared by all loaders, and either finds a package texture at once or enters Loading
 * and calls LoadExternal. The answers, OnExternalLoadSuccess and OnExternalLoadFailed, act only in
 * the Loading state. A flag records which path supplied the image, so ClearContent hands only
 * external ones to FreeExternal.
 */
#include "platform/uikit/GLoader.h"

#include "platform/engine/Asset.h"
#include "platform/engine/Debug.h"
#include "platform/uikit/UIPackage.h"

namespace Platform::UI {

namespace {
std::vector<std::string>& RequestLog() {
    static std::vector<std::string> s_lst;
    return s_lst;
}
constexpr std::string_view kPackageScheme = "ui://";
}  // namespace

GLoader::GLoader(std::string strName) : GObject(std::move(strName)) {
    // Must be an Image, because image() casts the display object to that type without a check.
    SetDisplayObject(std::make_shared<Image>(name()));
}

GLoader::~GLoader() = default;

const std::shared_ptr<NTexture>& GLoader::texture() const { return image()->texture(); }

void GLoader::SetUrl(const std::string& strUrl) {
    // A url that failed is not retried by setting it again; setting the empty url first makes it
    // load anew.
    if (isDisposed() || strUrl == m_strUrl) return;
    ClearContent();
    m_strUrl = strUrl;
    if (!m_strUrl.empty()) LoadContent();
}

void GLoader::LoadContent() {
    RequestLog().push_back(m_strUrl);
    if (m_strUrl.rfind(kPackageScheme, 0) == 0) {
        // "ui://Package/item": an image of an added package.
        const std::string_view strRest = std::string_view(m_strUrl).substr(kPackageScheme.size());
        const size_t nSlash = strRest.find('/');
        std::shared_ptr<Texture2D> pTex;
        if (nSlash != std::string_view::npos) {
            if (UIPackage* pPkg = UIPackage::GetByName(strRest.substr(0, nSlash))) {
                pTex = pPkg->GetTexture(strRest.substr(nSlash + 1));
            }
        }
        if (!pTex) {
            Debug::LogWarning("UI loader " + name() + ": no package image " + m_strUrl);
            m_eState = State::Failed;
            return;
        }
        m_bExternal = false;
        ShowTexture(std::make_shared<NTexture>(std::move(pTex)));
        m_eState = State::Loaded;
        return;
    }
    // Set before the call because LoadExternal may answer before it returns, and an answer in any
    // other state is dropped.
    m_eState = State::Loading;
    LoadExternal();
}

void GLoader::ClearContent() {
    // A copy, not a reference: it keeps the texture alive after the image lets go, until
    // FreeExternal has had it.
    std::shared_ptr<NTexture> pOld = image()->texture();
    if (pOld) image()->SetTexture(nullptr);
    if (pOld && m_bExternal) FreeExternal(pOld);
    m_bExternal = false;
    m_eState = State::Empty;
}

void GLoader::ShowTexture(std::shared_ptr<NTexture> pTexture) {
    image()->SetTexture(std::move(pTexture));
    if (m_bAutoSize && image()->texture()) {
        SetSize(static_cast<float>(image()->texture()->width()), static_cast<float>(image()->texture()->height()));
    }
}

void GLoader::SetAutoSize(bool bAutoSize) {
    m_bAutoSize = bAutoSize;
    if (const auto& pTex = image()->texture(); m_bAutoSize && pTex) {
        SetSize(static_cast<float>(pTex->width()), static_cast<float>(pTex->height()));
    }
}

void GLoader::LoadExternal() {
    // Without a loader extension there is nowhere to fetch from.
    OnExternalLoadFailed();
}

void GLoader::FreeExternal(const std::shared_ptr<NTexture>& /*pTexture*/) {}

void GLoader::OnExternalLoadSuccess(std::shared_ptr<NTexture> pTexture) {
    if (isDisposed() || m_eState != State::Loading) return;
    if (!pTexture || !pTexture->nativeTexture()) {
        m_eState = State::Failed;
        return;
    }
    m_bExternal = true;
    ShowTexture(std::move(pTexture));
    m_eState = State::Loaded;
}

void GLoader::OnExternalLoadFailed() {
    if (isDisposed() || m_eState != State::Loading) return;
    m_eState = State::Failed;
}

void GLoader::Dispose() {
    if (isDisposed()) return;
    // Runs first so that FreeExternal is called while the control is not yet disposed.
    ClearContent();
    GObject::Dispose();
}

const std::vector<std::string>& GLoader::RequestedUrls() { return RequestLog(); }
void GLoader::ResetForTest() { RequestLog().clear(); }

}  // namespace Platform::UI
