/*
 * Keeps the tree of interface objects together with their click handlers, page controllers and
 * display objects. A parent owns its children through shared pointers while a child points back
 * with a raw one, so linking and unlinking change both sides together. Click handlers and disposal
 * may change the tree under way, so both work on copied or swapped-out lists and hold the object
 * meanwhile. A component disposes its children first and leaves its own parent last.
 */
#include "platform/uikit/GObject.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "platform/engine/Debug.h"
#include "platform/uikit/GRoot.h"

namespace Platform::UI {

// The display object is named from the member, which is declared earlier and so already set; the
// parameter has been moved from by then.
GObject::GObject(std::string strName)
    : m_strName(std::move(strName)), m_pDisplayObject(std::make_shared<DisplayObject>(m_strName)) {
    static uint64_t s_nNextId = 1;  // main thread only, as the whole toolkit
    m_strId = "_n" + std::to_string(s_nNextId++);
}

GObject::~GObject() = default;

void GObject::SetSize(float fWidth, float fHeight) {
    // A negative size comes only from broken content; the toolkit draws nothing for it.
    m_fWidth = std::max(0.f, fWidth);
    m_fHeight = std::max(0.f, fHeight);
}

void GObject::SetVisible(bool bVisible) {
    m_bVisible = bVisible;
    if (m_pDisplayObject) m_pDisplayObject->SetVisible(bVisible);
}

bool GObject::visibleInHierarchy() const {
    // The walk ends at a null parent, whatever object that is: a detached tree counts as visible
    // when nothing in the chain is hidden.
    for (const GObject* p = this; p; p = p->m_pParent) {
        if (!p->m_bVisible) return false;
    }
    return true;
}

void GObject::RemoveFromParent() {
    // The parent's reference may be the last, so nothing may touch this object after the call;
    // Dispose holds its own reference first.
    if (m_pParent) m_pParent->RemoveChild(this);
}

int GObject::AddClick(ClickHandler fnHandler) {
    // Ids start at 1, so 0 tells the caller that an empty handler was refused, and RemoveClick(0)
    // matches nothing.
    if (!fnHandler) return 0;
    const int nId = m_nNextClickId++;
    m_lstClick.push_back({nId, std::move(fnHandler)});
    return nId;
}

void GObject::RemoveClick(int nId) {
    std::erase_if(m_lstClick, [nId](const Click& c) { return c.nId == nId; });
}

void GObject::ClearClick() { m_lstClick.clear(); }

void GObject::InvokeClick() {
    if (m_bDisposed) return;
    // Copy first: a handler may remove handlers or dispose this object (closing a window).
    const std::vector<Click> lstNow = m_lstClick;
    std::shared_ptr<GObject> pKeep = weak_from_this().lock();  // stay alive while handlers run
    for (const Click& c : lstNow) {
        try {
            c.fn();
        } catch (const std::exception& e) {
            Debug::LogError("UI click handler of " + m_strName + " failed: " + e.what());
        } catch (...) {
            Debug::LogError("UI click handler of " + m_strName + " failed");
        }
    }
}

void GObject::Dispose() {
    if (m_bDisposed) return;
    // Set before anything is released: a destructor run by data.reset() that calls Dispose again
    // returns at once, and AddChild refuses the object from here on.
    m_bDisposed = true;
    std::shared_ptr<GObject> pKeep = weak_from_this().lock();  // the parent may hold the last reference
    RemoveFromParent();
    m_lstClick.clear();
    data.reset();
}

void GObject::SetDisplayObject(std::shared_ptr<DisplayObject> pDisplay) {
    m_pDisplayObject = std::move(pDisplay);
    // The newcomer takes over the stored flag, so a hidden holder stays hidden when its display
    // object is replaced.
    if (m_pDisplayObject) m_pDisplayObject->SetVisible(m_bVisible);
}

// -- Controller --

Controller::Controller(std::string strName, std::vector<std::string> lstPages, int nSelected)
    : m_strName(std::move(strName)), m_lstPages(std::move(lstPages)) {
    if (nSelected >= 0 && nSelected < pageCount()) m_nSelected = nSelected;
}

void Controller::SetSelectedIndex(int nIndex) {
    if (nIndex < 0 || nIndex >= pageCount()) {
        Debug::LogError("UI controller " + m_strName + " has no page " + std::to_string(nIndex));
        return;
    }
    if (nIndex != m_nSelected) ++m_nChanges;
    m_nSelected = nIndex;
}

const std::string& Controller::selectedPage() const {
    static const std::string kNone;
    // The index can be out of range only without pages, where it stays 0; the static empty name
    // then outlives the returned reference.
    return m_nSelected < pageCount() ? m_lstPages[static_cast<size_t>(m_nSelected)] : kNone;
}

void Controller::SetSelectedPage(std::string_view strPage) {
    for (size_t i = 0; i < m_lstPages.size(); ++i) {
        if (m_lstPages[i] == strPage) {
            SetSelectedIndex(static_cast<int>(i));
            return;
        }
    }
    Debug::LogError("UI controller " + m_strName + " has no page " + std::string(strPage));
}

// -- GComponent --

GComponent::~GComponent() {
    for (auto& p : m_lstChildren) p->m_pParent = nullptr;
}

void GComponent::AddChild(const std::shared_ptr<GObject>& pChild) {
    if (!pChild || pChild.get() == this || pChild->isDisposed()) return;
    // Refuse to make a component its own descendant: the tree walks would never end.
    for (const GObject* p = this; p; p = p->parent()) {
        if (p == pChild.get()) {
            Debug::LogError("UI object " + pChild->name() + " cannot become a child of its own descendant");
            return;
        }
    }
    std::shared_ptr<GObject> pHold = pChild;
    // This also runs when the old parent is this component, so adding a child again moves it to
    // the end: with A, B, C, adding A gives B, C, A, and A is drawn last.
    if (pChild->m_pParent) pChild->m_pParent->RemoveChild(pChild.get());
    pChild->m_pParent = this;
    m_lstChildren.push_back(std::move(pHold));
}

void GComponent::RemoveChild(GObject* pChild) {
    auto it = std::find_if(m_lstChildren.begin(), m_lstChildren.end(),
                           [pChild](const std::shared_ptr<GObject>& p) { return p.get() == pChild; });
    if (it == m_lstChildren.end()) return;
    std::shared_ptr<GObject> pHold = *it;  // released after the list no longer holds it
    m_lstChildren.erase(it);
    pHold->m_pParent = nullptr;
}

void GComponent::RemoveChildren() {
    std::vector<std::shared_ptr<GObject>> lst;
    lst.swap(m_lstChildren);
    for (auto& p : lst) p->m_pParent = nullptr;
}

std::shared_ptr<GObject> GComponent::GetChildAt(int nIndex) const {
    if (nIndex < 0 || nIndex >= numChildren()) return nullptr;
    return m_lstChildren[static_cast<size_t>(nIndex)];
}

std::shared_ptr<GObject> GComponent::GetChild(std::string_view strName) const {
    for (const auto& p : m_lstChildren) {
        if (p->name() == strName) return p;
    }
    return nullptr;
}

// For "a.b" the first round finds "a" and cuts the path to "b"; the second sees no dot and returns
// that child. An empty step, as in "a..b" or "a.", gives null, and so does a step below an object
// that is no component, because the cast leaves pAt null for the next round.
std::shared_ptr<GObject> GComponent::GetChildByPath(std::string_view strPath) const {
    const GComponent* pAt = this;
    std::shared_ptr<GObject> pFound;
    while (true) {
        const size_t nDot = strPath.find('.');
        const std::string_view strStep = strPath.substr(0, nDot);
        if (strStep.empty() || !pAt) return nullptr;
        pFound = pAt->GetChild(strStep);
        if (!pFound) return nullptr;
        if (nDot == std::string_view::npos) return pFound;
        pAt = dynamic_cast<const GComponent*>(pFound.get());
        strPath.remove_prefix(nDot + 1);
    }
}

void GComponent::AddController(std::shared_ptr<Controller> pController) {
    if (pController) m_lstControllers.push_back(std::move(pController));
}

Controller* GComponent::GetController(std::string_view strName) const {
    for (const auto& p : m_lstControllers) {
        if (p->name() == strName) return p.get();
    }
    return nullptr;
}

void GComponent::MakeFullScreen() {
    const GRoot& root = GRoot::inst();
    // Copies the size once; a later change of the root's size is not followed until this is called
    // again.
    SetSize(root.width(), root.height());
}

void GComponent::Dispose() {
    if (isDisposed()) return;
    std::shared_ptr<GObject> pKeep = weak_from_this().lock();
    std::vector<std::shared_ptr<GObject>> lst;
    lst.swap(m_lstChildren);
    for (auto& p : lst) {
        // With the link cleared first, the child's own RemoveFromParent does nothing and cannot
        // search this component's list.
        p->m_pParent = nullptr;
        p->Dispose();
    }
    m_lstControllers.clear();
    GObject::Dispose();
}

// -- GTextField, GImage, GGraph --

GTextField::GTextField(std::string strName) : GObject(std::move(strName)), m_strFont(UIConfig::defaultFont) {}

GImage::GImage(std::string strName) : GObject(std::move(strName)) {
    // Replaces the plain display object made by the base constructor; image() casts without a
    // check and relies on this type.
    SetDisplayObject(std::make_shared<Image>(name()));
}

GGraph::GGraph(std::string strName) : GObject(std::move(strName)) {}

void GGraph::SetNativeObject(std::shared_ptr<DisplayObject> pDisplay) {
    if (!pDisplay) pDisplay = std::make_shared<DisplayObject>(name());
    SetDisplayObject(std::move(pDisplay));
    ++m_nNativeChanges;
}

}  // namespace Platform::UI
