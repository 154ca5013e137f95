#pragma once
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uikit/DisplayObject.h"

namespace Platform::UI {

class GComponent;

// The base of every interface object: a name, position and size in design pixels, visibility,
// click handlers, the user-data slot `data`, and one display object. Objects are shared:
// the parent component holds its children, game code may hold any object, and a disposed
// object stays readable (isDisposed) so late callbacks can notice. Main thread only.
class GObject : public std::enable_shared_from_this<GObject> {
public:
    using ClickHandler = std::function<void()>;

    explicit GObject(std::string strName = "");
    virtual ~GObject();
    GObject(const GObject&) = delete;
    GObject& operator=(const GObject&) = delete;

    virtual const char* KindName() const { return "object"; }

    // Unique for the process ("_n1", "_n2", ...): tells two objects of the same name apart.
    const std::string& id() const { return m_strId; }
    const std::string& name() const { return m_strName; }
    void SetName(std::string strName) { m_strName = std::move(strName); }
    float x() const { return m_fX; }
    float y() const { return m_fY; }
    void SetXY(float fX, float fY) { m_fX = fX; m_fY = fY; }
    float width() const { return m_fWidth; }
    float height() const { return m_fHeight; }
    void SetSize(float fWidth, float fHeight);
    bool visible() const { return m_bVisible; }
    void SetVisible(bool bVisible);
    // Visible itself and through every parent up to a root.
    bool visibleInHierarchy() const;

    GComponent* parent() const { return m_pParent; }
    void RemoveFromParent();

    // The display object: each kind makes its own; a graph holder may have it replaced.
    DisplayObject* displayObject() const { return m_pDisplayObject.get(); }
    // The same, shared: for code that keeps the display object beyond this call.
    const std::shared_ptr<DisplayObject>& displayObjectShared() const { return m_pDisplayObject; }

    // -- click handlers --
    // Returns an id for RemoveClick. Handlers run in the order added; a handler may remove
    // handlers or dispose the object: the ones already collected for this click still run.
    int AddClick(ClickHandler fnHandler);
    void RemoveClick(int nId);
    void ClearClick();
    size_t clickHandlerCount() const { return m_lstClick.size(); }
    // What a tap on the object does. A throwing handler is logged; the others still run.
    void InvokeClick();

    // Free slot for the game's own object (a graph holder keeps its shown model here).
    std::any data;

    // Leaves the parent, drops the handlers and the data slot, and disposes the children.
    virtual void Dispose();
    bool isDisposed() const { return m_bDisposed; }

protected:
    void SetDisplayObject(std::shared_ptr<DisplayObject> pDisplay);

private:
    friend class GComponent;
    std::string m_strId;
    std::string m_strName;
    float m_fX = 0, m_fY = 0;            // design pixels, relative to the parent
    float m_fWidth = 0, m_fHeight = 0;   // design pixels
    bool m_bVisible = true;
    bool m_bDisposed = false;
    GComponent* m_pParent = nullptr;     // not owned; cleared when the parent lets the child go
    std::shared_ptr<DisplayObject> m_pDisplayObject;
    struct Click { int nId; ClickHandler fn; };
    std::vector<Click> m_lstClick;
    int m_nNextClickId = 1;
};

// A page switch of a component ("ctrlLoading": page 0 hides, page 1 shows).
class Controller {
public:
    Controller(std::string strName, std::vector<std::string> lstPages, int nSelected = 0);
    const std::string& name() const { return m_strName; }
    int pageCount() const { return static_cast<int>(m_lstPages.size()); }
    int selectedIndex() const { return m_nSelected; }
    // An index outside the pages is logged and ignored: a content mistake must not break the screen.
    void SetSelectedIndex(int nIndex);
    const std::string& selectedPage() const;        // the page's name, empty when it has none
    void SetSelectedPage(std::string_view strPage); // unknown names are logged and ignored
    int changeCount() const { return m_nChanges; }  // for tests: selections that changed the page
private:
    std::string m_strName;
    std::vector<std::string> m_lstPages;
    int m_nSelected = 0;
    int m_nChanges = 0;
};

// An object with children and controllers: a view, a window, a button.
class GComponent : public GObject {
public:
    explicit GComponent(std::string strName = "") : GObject(std::move(strName)) {}
    // Children that others still hold outlive the component: they must not point back at it.
    ~GComponent() override;
    const char* KindName() const override { return "component"; }

    // On success the component holds the child; a child of another parent moves here.
    void AddChild(const std::shared_ptr<GObject>& pChild);
    void RemoveChild(GObject* pChild);
    void RemoveChildren();
    int numChildren() const { return static_cast<int>(m_lstChildren.size()); }
    std::shared_ptr<GObject> GetChildAt(int nIndex) const;          // null outside the range
    std::shared_ptr<GObject> GetChild(std::string_view strName) const;  // the first direct child of that name
    // A path of child names joined by '.', each step a component ("tipWindow.content.content").
    std::shared_ptr<GObject> GetChildByPath(std::string_view strPath) const;
    template <class T>
    std::shared_ptr<T> GetChild(std::string_view strName) const { return std::dynamic_pointer_cast<T>(GetChild(strName)); }

    void AddController(std::shared_ptr<Controller> pController);
    Controller* GetController(std::string_view strName) const;  // null when missing
    int numControllers() const { return static_cast<int>(m_lstControllers.size()); }

    // Takes the size of the root (the whole design area).
    void MakeFullScreen();

    void Dispose() override;

private:
    std::vector<std::shared_ptr<GObject>> m_lstChildren;  // in drawing order
    std::vector<std::shared_ptr<Controller>> m_lstControllers;
};

// A single- or multi-line text.
class GTextField : public GObject {
public:
    // The font is the default font at creation (UIConfig::defaultFont) until one is set.
    explicit GTextField(std::string strName = "");
    const char* KindName() const override { return "text"; }
    const std::string& text() const { return m_strText; }
    void SetText(std::string strText) { m_strText = std::move(strText); }
    const std::string& font() const { return m_strFont; }
    void SetFont(std::string strFont) { m_strFont = std::move(strFont); }
private:
    std::string m_strText;
    std::string m_strFont;
};

// A clickable component with a title.
class GButton : public GComponent {
public:
    explicit GButton(std::string strName = "") : GComponent(std::move(strName)) {}
    const char* KindName() const override { return "button"; }
    const std::string& title() const { return m_strTitle; }
    void SetTitle(std::string strTitle) { m_strTitle = std::move(strTitle); }
private:
    std::string m_strTitle;
};

// An image of the package (its texture from the package's bundles).
class GImage : public GObject {
public:
    explicit GImage(std::string strName = "");
    const char* KindName() const override { return "image"; }
    Image* image() const { return static_cast<Image*>(displayObject()); }
};

// A placeholder that can show 3D content: the client keeps the shown model in `data` and the
// ids of what it shows in `dataParam1` and `dataParam2` (0 = none). Its display object can be
// replaced (a wrapper around a scene object, or an image showing a rendered texture).
class GGraph : public GObject {
public:
    explicit GGraph(std::string strName = "");
    const char* KindName() const override { return "graph"; }
    // The holder shows pDisplay from now on; null restores an empty display object.
    void SetNativeObject(std::shared_ptr<DisplayObject> pDisplay);
    int nativeObjectChanges() const { return m_nNativeChanges; }  // for tests

    int dataParam1 = 0;
    int dataParam2 = 0;
private:
    int m_nNativeChanges = 0;
};

}  // namespace Platform::UI
