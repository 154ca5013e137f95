#pragma once
#include <memory>
#include <string>

namespace Platform {
class SceneObject;
class Texture2D;
}

namespace Platform::UI {

// A toolkit texture: an engine texture wrapped for display. Dispose lets the engine texture go;
// the loader that made the wrapper decides when (FreeExternal).
class NTexture {
public:
    explicit NTexture(std::shared_ptr<Texture2D> pNative) : m_pNative(std::move(pNative)) {}
    const std::shared_ptr<Texture2D>& nativeTexture() const { return m_pNative; }
    int width() const;
    int height() const;
    void Dispose() { m_pNative.reset(); m_bDisposed = true; }
    bool isDisposed() const { return m_bDisposed; }
private:
    std::shared_ptr<Texture2D> m_pNative;
    bool m_bDisposed = false;
};

// What a toolkit object puts on screen. Each has a scene object of its own (outside the scene:
// there is no renderer here) so that code which checks "has a display object with a scene
// object" finds one, as on the device.
class DisplayObject {
public:
    explicit DisplayObject(const std::string& strName);
    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    SceneObject* gameObject() const { return m_pGameObject.get(); }
    bool visible() const { return m_bVisible; }
    void SetVisible(bool bVisible) { m_bVisible = bVisible; }
    virtual const char* KindName() const { return "DisplayObject"; }

private:
    std::shared_ptr<SceneObject> m_pGameObject;  // owned: a template object, never in the scene
    bool m_bVisible = true;
};

// An image display object showing one texture (or none), with the blend factors a material of
// the toolkit would use. Blend -1 means the toolkit default.
class Image : public DisplayObject {
public:
    explicit Image(const std::string& strName = "Image") : DisplayObject(strName) {}
    const char* KindName() const override { return "Image"; }
    const std::shared_ptr<NTexture>& texture() const { return m_pTexture; }
    void SetTexture(std::shared_ptr<NTexture> pTexture) { m_pTexture = std::move(pTexture); ++m_nTextureChanges; }
    int textureChanges() const { return m_nTextureChanges; }  // for tests: how often it was set
    bool hasMaterial() const { return true; }                 // every image draws through a material
    void SetBlendFactors(int nSrc, int nDst) { m_nBlendSrc = nSrc; m_nBlendDst = nDst; }
    int blendSrc() const { return m_nBlendSrc; }
    int blendDst() const { return m_nBlendDst; }
private:
    std::shared_ptr<NTexture> m_pTexture;
    int m_nTextureChanges = 0;
    int m_nBlendSrc = -1;
    int m_nBlendDst = -1;
};

// A display object that shows a scene object of the game (a 3D model inside the interface).
// The wrapped object belongs to the scene; the wrapper only refers to it weakly, so a model
// destroyed elsewhere reads as null here instead of dangling.
class GoWrapper : public DisplayObject {
public:
    explicit GoWrapper(SceneObject* pTarget = nullptr);
    const char* KindName() const override { return "GoWrapper"; }
    SceneObject* wrapTarget() const;  // null when none or destroyed
    void SetWrapTarget(SceneObject* pTarget);
private:
    std::weak_ptr<SceneObject> m_wpTarget;
};

}  // namespace Platform::UI
