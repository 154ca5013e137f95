/*
 * Gives each display object its own template scene object, and makes a released texture or a
 * destroyed wrap target read as 0 or null.
 */
#include "platform/uikit/DisplayObject.h"

#include "platform/engine/Asset.h"
#include "platform/engine/SceneObject.h"

namespace Platform::UI {

int NTexture::width() const { return m_pNative ? m_pNative->width() : 0; }
int NTexture::height() const { return m_pNative ? m_pNative->height() : 0; }

DisplayObject::DisplayObject(const std::string& strName) : m_pGameObject(SceneObject::CreateTemplate(strName)) {}
DisplayObject::~DisplayObject() = default;

GoWrapper::GoWrapper(SceneObject* pTarget) : DisplayObject("GoWrapper") { SetWrapTarget(pTarget); }

SceneObject* GoWrapper::wrapTarget() const {
    std::shared_ptr<SceneObject> p = m_wpTarget.lock();
    // A successful lock only shows that something still holds the object; one already marked
    // destroyed must read as null too.
    if (!p || p->IsDestroyed()) return nullptr;
    return p.get();
}

void GoWrapper::SetWrapTarget(SceneObject* pTarget) {
    m_wpTarget = pTarget ? pTarget->Weak() : std::weak_ptr<SceneObject>();
}

}  // namespace Platform::UI
