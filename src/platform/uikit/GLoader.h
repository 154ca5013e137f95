#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/GObject.h"

namespace Platform::UI {

// A control showing an image by url: "ui://Package/texture" comes from an added package's
// bundles, any other url is an external image that LoadExternal fetches. The program replaces
// LoadExternal by registering its own loader class (UIObjectFactory::SetLoaderExtension); this
// base fails every external load, since no image source exists without the program.
// Main thread only.
class GLoader : public GObject {
public:
    enum class State { Empty, Loading, Loaded, Failed };

    explicit GLoader(std::string strName = "");
    ~GLoader() override;
    const char* KindName() const override { return "loader"; }

    const std::string& url() const { return m_strUrl; }
    // A new url lets the current image go and loads the new one (nothing for the same url).
    void SetUrl(const std::string& strUrl);

    // Options of the client's image loader (read by the loader extension).
    bool syncLoad = false;  // answer before SetUrl returns instead of on a later frame
    bool priority = false;  // queue the request ahead of the others
    bool fixMode = false;   // point filtering and clamped wrapping for the image
    bool save = false;      // keep the image in the loader's cache
    // The control takes the size of each image it shows (switching it on resizes to the
    // image already shown).
    bool autoSize() const { return m_bAutoSize; }
    void SetAutoSize(bool bAutoSize);

    State state() const { return m_eState; }
    const std::shared_ptr<NTexture>& texture() const;  // what the control shows, null when nothing
    Image* image() const { return static_cast<Image*>(displayObject()); }

    void Dispose() override;

    // Every url any loader asked for, in order (a package url or an external one), for tests.
    static const std::vector<std::string>& RequestedUrls();
    static void ResetForTest();

protected:
    // The control needs the external image of url(); answer with OnExternalLoadSuccess or
    // OnExternalLoadFailed, now or on a later frame.
    virtual void LoadExternal();
    // The control lets an external image go (a new url, an empty url, disposal).
    virtual void FreeExternal(const std::shared_ptr<NTexture>& pTexture);

    // Answers from LoadExternal. An answer after disposal, or when no load is pending (the url
    // was cleared meanwhile), is dropped. A null texture counts as a failed load.
    void OnExternalLoadSuccess(std::shared_ptr<NTexture> pTexture);
    void OnExternalLoadFailed();

private:
    void LoadContent();
    void ClearContent();
    void ShowTexture(std::shared_ptr<NTexture> pTexture);
    std::string m_strUrl;
    State m_eState = State::Empty;
    bool m_bAutoSize = false;
    bool m_bExternal = false;  // the shown texture came from LoadExternal (so FreeExternal owns it)
};

}  // namespace Platform::UI
