/*
 * Opens configuration rows, script logging and update callbacks, the version manager, the utility
 * functions and the settings store to Lua. Values that outlive a call cross as objects around
 * shared pointers (rows, XML nodes, shaders); the rest is converted from LuaArgs to LuaValues
 * inside each registered lambda. Several lambdas keep the address of their LuaState, so they are
 * valid only as long as that state. Managers and the settings store are looked up when a script
 * calls, not when the function is registered. A class has to be registered before objects of it
 * are made.
 */
#include "ui/LuaExportsBuiltin.h"

#include <cfloat>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "config/ConfigActorFacade.h"
#include "config/ConfigActorSkin.h"
#include "config/ConfigActors.h"
#include "config/ConfigCSString.h"
#include "config/ConfigCameraEffect.h"
#include "config/ConfigMap.h"
#include "config/ConfigMapOverview.h"
#include "config/ConfigPetInfo.h"
#include "config/ConfigSkilleffects.h"
#include "config/ConfigSkills.h"
#include "config/ConfigSound.h"
#include "config/ConfigStates.h"
#include "config/ConfigStatesSkillTip.h"
#include "core/LocalDataManager.h"
#include "platform/engine/Debug.h"
#include "platform/engine/KeptBlocks.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Transform.h"
#include "platform/lua/LuaState.h"
#include "resources/VersionManager.h"
#include "ui/LuaEngineTypes.h"
#include "ui/LuaManager.h"
#include "util/Utils.h"

namespace Morvane::UI {

namespace Lua = Platform::Lua;

namespace {

// The object behind a script's row. It shares ownership, so the row stays valid for the script
// even if its table lets go of it.
template <class Row> struct RowHandle {
    std::shared_ptr<const Row> row;
    bool bCopyOnWrite = false;  // the first assignment moves this object onto a copy of its own
};

// Row objects come and go as scripts ask for rows; their blocks are kept for the next ones.
template <class Row> std::shared_ptr<RowHandle<Row>> MakeRowHandle(std::shared_ptr<const Row> row, bool bCopyOnWrite) {
    return std::allocate_shared<RowHandle<Row>>(Platform::KeptBlocks<RowHandle<Row>>{}, RowHandle<Row>{std::move(row), bCopyOnWrite});
}

// Reading is lenient where writing is strict: a missing row, a key that is not text or an unknown
// field gives nil here, while SetRowField raises for an unknown name.
template <class Row> Lua::LuaValues GetRowField(Lua::LuaState& state, RowHandle<Row>& self, Lua::LuaArgs& a) {
    if (!self.row) return {Lua::LuaValue()};
    const Lua::LuaValue key = a.Get(1);
    const std::optional<std::string> strKey = key.AsString();
    if (!strKey) return {Lua::LuaValue()};
    // The result may hold views into the row (string_view, span); they are turned into Lua values
    // below while self.row still keeps their source alive.
    const std::optional<Config::ConfigFieldValue> v = self.row->GetField(*strKey);
    if (!v) return {Lua::LuaValue()};
    if (const int32_t* p = std::get_if<int32_t>(&*v)) return {Lua::LuaValue(*p)};
    if (const std::string_view* p = std::get_if<std::string_view>(&*v)) return {Lua::LuaValue(*p)};
    Lua::LuaValues lst;
    if (const auto* p = std::get_if<std::span<const int32_t>>(&*v))
        for (int32_t n : *p) lst.emplace_back(n);
    if (const auto* p = std::get_if<std::span<const std::string>>(&*v))
        for (const std::string& s : *p) lst.emplace_back(s);
    // The table is built from the row at each read. Changing an element of it leaves the row as it
    // was; a script has to assign the whole list back. An empty list gives an empty table, not
    // nil.
    return {Lua::LuaValue(state.MakeArray(lst))};
}

int32_t ToInt32(const Lua::LuaValue& v, const std::string& strField) {
    const std::optional<double> f = v.AsNumber();
    // The range test is written as a negation so that NaN, for which both comparisons are false,
    // is refused too. A fraction is then cut toward zero: 2.9 gives 2 and -2.9 gives -2, while
    // 2147483647.5 raises.
    if (!f || !(*f >= INT32_MIN && *f <= INT32_MAX)) throw Lua::LuaArgError("field " + strField + ": int32 expected");
    return static_cast<int32_t>(*f);
}

template <class Row> Lua::LuaValues SetRowField(RowHandle<Row>& self, Lua::LuaArgs& a) {
    const std::string strKey = a.String(1);
    // The name is checked before the copy below, so an unknown or read-only field raises without
    // detaching the object from its shared row.
    const Config::FieldInfo<Row>* f = Row::Fields().Find(strKey);
    if (!f) throw Lua::LuaArgError("no field " + strKey + " in " + std::string(Row::kFullName));
    if (strKey == "FxCp") throw Lua::LuaArgError("field FxCp is read-only");
    if (!self.row) return {};
    if (self.bCopyOnWrite) {
        // Other holders keep the old row. Clearing the flag makes later assignments go to this
        // same copy: two writes cost one copy, and the second does not lose the first. The copy
        // stays even if the value is refused further down.
        self.row = std::make_shared<const Row>(*self.row);
        self.bCopyOnWrite = false;
    }
    // The table's shared row (or the object's own copy): scripts adjust rows in place, and every
    // reader of the row sees the change.
    Row& row = const_cast<Row&>(*self.row);
    const Lua::LuaValue v = a.Get(2);
    switch (f->eKind) {
        // ToInt32 raises before the assignment happens, so a bad value leaves the field as it was.
        case Config::FieldKind::Int32: row.*(f->pInt) = ToInt32(v, strKey); break;
        case Config::FieldKind::String: {
            auto s = v.AsString();
            if (!s) throw Lua::LuaArgError("field " + strKey + ": string expected");
            row.*(f->pStr) = *s;
            break;
        }
        case Config::FieldKind::RepeatedInt32:
        case Config::FieldKind::RepeatedString: {
            const Lua::LuaRef* pRef = v.AsRef();
            if (!pRef || !pRef->IsTable()) throw Lua::LuaArgError("field " + strKey + ": table expected");
            const Lua::LuaValues lst = pRef->ArrayValues();
            if (f->eKind == Config::FieldKind::RepeatedInt32) {
                // The new list is built aside and moved in only when every element has converted;
                // a bad third element raises and the row keeps its old list whole.
                std::vector<int32_t> out;
                for (const auto& e : lst) out.push_back(ToInt32(e, strKey));
                row.*(f->pInts) = std::move(out);
            } else {
                std::vector<std::string> out;
                for (const auto& e : lst) {
                    auto s = e.AsString();
                    if (!s) throw Lua::LuaArgError("field " + strKey + ": strings expected");
                    out.push_back(*s);
                }
                row.*(f->pStrs) = std::move(out);
            }
            break;
        }
    }
    return {};
}

template <class Row> void ExportRow(Lua::LuaState& state) {
    Lua::LuaState* pState = &state;
    state.RegisterClass<RowHandle<Row>>(std::string(Row::kFullName))
        .Method("ToString", [](RowHandle<Row>& self, Lua::LuaArgs&) {
            // An object without a row prints as an empty string.
            return Lua::LuaValues{Lua::LuaValue(self.row ? self.row->ToString() : std::string())};
        })
        .Indexer([pState](RowHandle<Row>& self, Lua::LuaArgs& a) { return GetRowField<Row>(*pState, self, a); },
                 [](RowHandle<Row>& self, Lua::LuaArgs& a) { return SetRowField<Row>(self, a); });
}

}  // namespace

template <class Row>
Lua::LuaValue LuaExportsBuiltin::PushConfigRow(Lua::LuaState& state, std::shared_ptr<const Row> row, RowWrites eWrites) {
    // A row that was not found reaches the script as nil rather than as an object with nothing in
    // it.
    if (!row) return {};
    return Lua::LuaValue(state.NewObject<RowHandle<Row>>(Row::kFullName, MakeRowHandle<Row>(std::move(row), eWrites == RowWrites::CopyOnWrite)));
}

// The one list of row types: instantiation, warming and export below all expand it. A type added
// here needs its header included above and must offer Fields(), GetField, ToString and kFullName,
// which the templates use.
#define MORVANE_ROW_TYPES(X) \
    X(ConfigActorFacadeUnit) X(ConfigActorSkinUnit) X(ConfigActorsUnit) X(ConfigCSStringUnit) X(ConfigCameraEffectUnit) \
    X(ConfigMapUnit) X(ConfigMapOverviewUnit) X(ConfigPetInfoUnit) X(ConfigSkilleffectsUnit) X(ConfigSkillsUnit) \
    X(ConfigSoundUnit) X(ConfigStatesUnit) X(ConfigStatesSkillTipUnit)

#define MORVANE_INSTANTIATE_ROW(T) \
    template Lua::LuaValue LuaExportsBuiltin::PushConfigRow<Config::T>(Lua::LuaState&, std::shared_ptr<const Config::T>, RowWrites);
// The body of PushConfigRow is in this source file, so other files can link only to the instances
// made here; a row type left out of the list fails at link time.
MORVANE_ROW_TYPES(MORVANE_INSTANTIATE_ROW)
#undef MORVANE_INSTANTIATE_ROW

template <class Row> void WarmRowHandles() {
    // The array holds all the handles at once, so that as many separate blocks are set aside; a
    // null row is enough, since only the memory matters.
    std::shared_ptr<RowHandle<Row>> lst[LuaExportsBuiltin::kWarmRowObjects];
    for (auto& p : lst) p = MakeRowHandle<Row>(nullptr, false);
}  // gone here: their blocks wait for the first row objects

void LuaExportsBuiltin::WarmRowObjects() {
#define MORVANE_WARM_ROW(T) WarmRowHandles<Config::T>();
    MORVANE_ROW_TYPES(MORVANE_WARM_ROW)
#undef MORVANE_WARM_ROW
}

void LuaExportsBuiltin::ExportConfigRows(Lua::LuaState& state) {
#define MORVANE_EXPORT_ROW(T) ExportRow<Config::T>(state);
    MORVANE_ROW_TYPES(MORVANE_EXPORT_ROW)
#undef MORVANE_EXPORT_ROW
    WarmRowObjects();
}

void LuaExportsBuiltin::ExportHost(Lua::LuaState& state) {
    Lua::LuaState* pState = &state;
    // The scripts' own log lines, into the engine log (never a format: the text is the scripts').
    // The scripts log on every step of a play; the line is built in a buffer kept from call to
    // call, so logging allocates nothing once a line as long was written.
    state.RegisterFunction("Morvane.UI.LuaManager.Log", [](Lua::LuaArgs& a) {
        // Static to the thread, not captured, so its capacity survives the call; assign and append
        // reuse it.
        thread_local std::string strLine;
        const std::string_view text = a.StringView(1);
        strLine.assign("lua: ");
        strLine.append(text);
        Platform::Debug::Log(strLine);
        return Lua::LuaValues{};
    });
    state.RegisterFunction("Morvane.UI.LuaManager.AddUpdate", [pState](Lua::LuaArgs& a) {
        // The number returned is the id a script passes to RemoveUpdate to stop the callback.
        return Lua::LuaValues{Lua::LuaValue(static_cast<unsigned>(pState->Looper().Add(a.Callback(1))))};
    });
    state.RegisterFunction("Morvane.UI.LuaManager.RemoveUpdate", [pState](Lua::LuaArgs& a) {
        const int64_t n = a.Int(1);
        // The range is checked before narrowing to 32 bits. Without it 4294967297 would wrap to 1
        // and remove another script's callback; zero, negative and too large ids give false
        // instead.
        return Lua::LuaValues{Lua::LuaValue(n > 0 && n <= UINT32_MAX && pState->Looper().Remove(static_cast<uint32_t>(n)))};
    });
}

void LuaExportsBuiltin::ExportVersionManager(Lua::LuaState& state) {
    using Engine::VersionManager;
    const std::string k = "Morvane.UI.VersionManager.";
    // Registers a function without arguments that returns a text. The key prefix is used by
    // reference during registration only, whereas fn is moved into the registered lambda, which
    // outlives this function. The getter runs at each script call, so the value is current.
    auto Text = [&state, &k](const std::string& strName, std::function<std::string()> fn) {
        state.RegisterFunction(k + strName, [fn = std::move(fn)](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(fn())}; });
    };
    // The counterpart of Text: one text argument, no result.
    auto Setter = [&state, &k](const std::string& strName, std::function<void(const std::string&)> fn) {
        state.RegisterFunction(k + strName, [fn = std::move(fn)](Lua::LuaArgs& a) {
            fn(a.String(1));
            return Lua::LuaValues{};
        });
    };
    // A script's callback for a client completion; dropped (logged) once the state is closed.
    auto Callback = [](Lua::LuaArgs& a, int n) -> VersionManager::Action {
        std::optional<Lua::LuaRef> fn = a.OptionalCallback(n);
        if (!fn) return nullptr;
        // The closure holds its own copy of the reference, which keeps the Lua function from being
        // collected until the action is dropped. A missing callback becomes an empty action above.
        return [ref = *fn] { ref.Call(); };
    };
    auto Progress = [](Lua::LuaArgs& a, int n) -> VersionManager::ProgressAction {
        std::optional<Lua::LuaRef> fn = a.OptionalCallback(n);
        if (!fn) return nullptr;
        return [ref = *fn](int32_t x, int32_t y) { ref.Call({Lua::LuaValue(x), Lua::LuaValue(y)}); };
    };
    // Multi-frame work runs on the Lua host's object: it stops with the host.
    auto Host = [] { return static_cast<Platform::Component*>(Morvane::UI::LuaManager::main()); };

    // (name, bAllowABPath = true) -> exists, path: the update folder's copy first, else the package's.
    state.RegisterFunction(k + "IsResFileExist", [](Lua::LuaArgs& a) {
        std::string strPath;
        // With one argument the count test settles it and a.Bool(2) is not evaluated, so leaving
        // the flag out means true. The path is returned even when the first result is false.
        const bool bOk = VersionManager::Instance().IsResFileExist(a.String(1), strPath, a.Count() < 2 || a.Bool(2));
        return Lua::LuaValues{Lua::LuaValue(bOk), Lua::LuaValue(strPath)};
    });
    // (name) -> the file's bytes as a string, or nil.
    state.RegisterFunction(k + "ReadFileAllBytes", [](Lua::LuaArgs& a) {
        auto bytes = VersionManager::Instance().ReadFileAllBytes(a.String(1));
        // Nil stands for a read that gave nothing back, so a script can tell it from an empty
        // string.
        if (!bytes) return Lua::LuaValues{Lua::LuaValue()};
        return Lua::LuaValues{Lua::LuaValue(*bytes)};
    });
    Text("GetAppVersion", [] { return VersionManager::Instance().GetAppVersion(); });
    state.RegisterFunction(k + "GetResVersion",
                           [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(VersionManager::Instance().GetResVersion())}; });
    state.RegisterFunction(k + "InitAndCheckResVersion", [](Lua::LuaArgs&) {
        VersionManager::Instance().InitAndCheckResVersion();
        return Lua::LuaValues{};
    });
    state.RegisterFunction(k + "DeleteResDir", [](Lua::LuaArgs&) {
        VersionManager::Instance().DeleteResDir();
        return Lua::LuaValues{};
    });
    // Captured by value: Host, Callback and Progress are locals of this function, and the
    // registered lambda is called long after it has returned.
    state.RegisterFunction(k + "CheckAndRunDecompressFile", [=](Lua::LuaArgs& a) {
        // Host() is evaluated at the call, so the work goes to the host of that moment. The first
        // two callbacks take no arguments and the third gets two integers; each may be left out.
        VersionManager::Instance().CheckAndRunDecompressFile(Host(), Callback(a, 1), Callback(a, 2), Progress(a, 3));
        return Lua::LuaValues{};
    });
    state.RegisterFunction(k + "RunDecompressFile", [=](Lua::LuaArgs& a) {
        VersionManager::Instance().RunDecompressFile(Host(), Callback(a, 1), Callback(a, 2), Progress(a, 3));
        return Lua::LuaValues{};
    });
    Text("dataPath", [] { return VersionManager::Instance().dataPath(); });
    Text("wwwDataPath", [] { return VersionManager::Instance().wwwDataPath(); });
    Text("persistentDataPath", [] { return VersionManager::Instance().persistentDataPath(); });
    Text("wwwPersistentDataPath", [] { return VersionManager::Instance().wwwPersistentDataPath(); });
    Text("persistentDataVersionPath", [] { return VersionManager::Instance().persistentDataVersionPath(); });
    Text("wwwPersistentDataVersionPath", [] { return VersionManager::Instance().wwwPersistentDataVersionPath(); });
    Text("androidABLoadFromFileDataPath", [] { return VersionManager::Instance().androidABLoadFromFileDataPath(); });

    // -- the hot update --
    state.RegisterFunction(k + "SetVersionLimit", [](Lua::LuaArgs& a) {
        // Five texts in this fixed order; they are passed on by position, so a script that swaps
        // two gets no error here.
        VersionManager::Instance().SetVersionLimit(a.String(1), a.String(2), a.String(3), a.String(4), a.String(5));
        return Lua::LuaValues{};
    });
    state.RegisterFunction(k + "RunUpdateRes", [=](Lua::LuaArgs&) {
        VersionManager::Instance().RunUpdateRes(Host());
        return Lua::LuaValues{};
    });
    state.RegisterFunction(k + "RunDownloadUpdateRes", [=](Lua::LuaArgs&) {
        VersionManager::Instance().RunDownloadUpdateRes(Host());
        return Lua::LuaValues{};
    });
    state.RegisterFunction(k + "RunCompressPackage", [=](Lua::LuaArgs&) {
        VersionManager::Instance().RunCompressPackage(Host());
        return Lua::LuaValues{};
    });
    state.RegisterFunction(k + "CompareVersion", [](Lua::LuaArgs& a) {
        return Lua::LuaValues{Lua::LuaValue(VersionManager::CompareVersion(a.String(1), a.String(2)))};
    });
    // From here getters and setters come in pairs, the setter's name being the getter's with "Set"
    // in front.
    Text("strUpdateURL", [] { return VersionManager::Instance().strUpdateURL(); });
    Setter("SetstrUpdateURL", [](const std::string& s) { VersionManager::Instance().SetstrUpdateURL(s); });
    Text("strLimitAppVersion", [] { return VersionManager::Instance().strLimitAppVersion(); });
    Setter("SetstrLimitAppVersion", [](const std::string& s) { VersionManager::Instance().SetstrLimitAppVersion(s); });
    Text("strReviewAppVersion", [] { return VersionManager::Instance().strReviewAppVersion(); });
    Setter("SetstrReviewAppVersion", [](const std::string& s) { VersionManager::Instance().SetstrReviewAppVersion(s); });
    Text("strAppStoreURL", [] { return VersionManager::Instance().strAppStoreURL(); });
    Setter("SetstrAppStoreURL", [](const std::string& s) { VersionManager::Instance().SetstrAppStoreURL(s); });
}

namespace {

constexpr const char* kXmlClass = "Morvane.UI.XML";
constexpr const char* kShaderClass = "Morvane.UI.Shader";

// An element of a parsed XML document for a script: the document stays alive while any of its
// elements is held.
struct XmlHandle {
    std::shared_ptr<pugi::xml_document> pDoc;
    // A pugi node is a bare pointer into the document's memory, valid only while pDoc is held
    // beside it.
    pugi::xml_node node;
};

Lua::LuaValue PushXml(Lua::LuaState& state, std::shared_ptr<pugi::xml_document> pDoc, pugi::xml_node node) {
    // An empty node becomes nil, so GetNode on a child that does not exist gives nil and a script
    // can test for it.
    if (!node) return {};
    return Lua::LuaValue(state.NewObject(kXmlClass, std::make_shared<XmlHandle>(XmlHandle{std::move(pDoc), node})));
}

// Null means "not an XML object" and raises nothing for texts, numbers, tables and functions, so
// an overloaded function can go on to its next form.
XmlHandle* ArgXml(Lua::LuaArgs& a, int n) {
    const Lua::LuaValue v = a.Get(n);
    const Lua::LuaRef* pRef = v.AsRef();
    if (pRef == nullptr || pRef->IsTable() || pRef->IsFunction()) return nullptr;
    return a.Object<XmlHandle>(n);
}

// A JSON object handed in as its text, the form lobby messages reach the scripts in. Text that
// is not a JSON object reads as an empty object, as a missing member does.
nlohmann::json ArgJsonObject(Lua::LuaArgs& a, int n) {
    // The false turns off exceptions: malformed text gives a discarded value, which is not an
    // object. Both "{" and "[1]" therefore end up as {}.
    nlohmann::json obj = nlohmann::json::parse(a.String(n), nullptr, false);
    return obj.is_object() ? obj : nlohmann::json::object();
}

char ArgSplitChar(Lua::LuaArgs& a, int n) {
    const std::string str = a.String(n);
    // The size counts bytes, so a character that takes several bytes in UTF-8 is refused just as
    // an empty string is.
    if (str.size() != 1) throw Lua::LuaArgError("bad argument #" + std::to_string(n) + " to '" + a.Function() + "' (one split character expected)");
    return str[0];
}

// (src, char [, key, value]) -> found, key, value: the two outputs start from what the script
// passed, as an empty side leaves them as they were.
template <bool (*Split)(std::string_view, char, std::string&, std::string&)> Lua::LuaValues SplitLua(Lua::LuaArgs& a) {
    const std::string strSrc = a.String(1);
    const char ch = ArgSplitChar(a, 2);
    // Nil is tested first because it stands for an omitted argument and starts the output as an
    // empty string, where a.String expects a text.
    std::string strKey = a.Get(3).IsNil() ? std::string() : a.String(3);
    std::string strValue = a.Get(4).IsNil() ? std::string() : a.String(4);
    const bool bOk = Split(strSrc, ch, strKey, strValue);
    return Lua::LuaValues{Lua::LuaValue(bOk), Lua::LuaValue(strKey), Lua::LuaValue(strValue)};
}

// Bytes from a script: a string, or nil for null.
std::optional<std::vector<uint8_t>> ArgBytes(Lua::LuaArgs& a, int n) {
    if (a.Get(n).IsNil()) return std::nullopt;
    const std::string str = a.String(n);
    // Copied by length, so zero bytes inside the string are kept. An empty string gives an empty
    // vector, which stays distinct from nil's nullopt.
    return std::vector<uint8_t>(str.begin(), str.end());
}

}  // namespace

void LuaExportsBuiltin::ExportUtils(Lua::LuaState& state) {
    using Util::Utils;
    const std::string k = "Morvane.UI.Utils.";
    Lua::LuaState* pState = &state;  // the functions live in this state and die with it
    // UIScale and ToWorld below return their vectors through the Lua constructors defined here.
    LuaEngineTypes::DefineVectors(state);
    state.RegisterClass<XmlHandle>(kXmlClass)
        .Method("GetNode", [pState](XmlHandle& self, Lua::LuaArgs& a) {
            // The child shares the parent's document, so a script may drop the parent and keep the
            // child.
            return Lua::LuaValues{PushXml(*pState, self.pDoc, self.node.child(a.String(1).c_str()))};
        })
        .Indexer([](XmlHandle& self, Lua::LuaArgs& a) {
            const std::string strKey = a.Get(1).AsString().value_or(std::string());
            if (strKey == "name") return Lua::LuaValues{Lua::LuaValue(std::string(self.node.name()))};
            // pugi gives an empty string for an element without text, so this is not nil; any key
            // other than "name" and "text" is.
            if (strKey == "text") return Lua::LuaValues{Lua::LuaValue(std::string(self.node.text().get()))};
            return Lua::LuaValues{Lua::LuaValue()};
        }, nullptr);
    state.RegisterClass<Platform::Shader>(kShaderClass).Indexer([](Platform::Shader& self, Lua::LuaArgs& a) {
        // The name is the one readable field; null is passed as the write handler.
        if (a.Get(1).AsString() == std::optional<std::string>("name")) return Lua::LuaValues{Lua::LuaValue(self.name())};
        return Lua::LuaValues{Lua::LuaValue()};
    }, nullptr);

    // -- text, XML, JSON and argument reads; one name each, told apart by what the script passes --
    // GetInt(text) | GetInt(xml, name) | GetInt(any, pos): argument pos of this very call.
    state.RegisterFunction(k + "GetInt", [](Lua::LuaArgs& a) {
        // The order of the tests tells the forms apart: a lone argument is text, then comes an XML
        // object, and last a number in second place.
        if (a.Count() <= 1) return Lua::LuaValues{Lua::LuaValue(Utils::GetInt(a.String(1)))};
        if (XmlHandle* p = ArgXml(a, 1)) return Lua::LuaValues{Lua::LuaValue(Utils::GetInt(p->node, a.String(2).c_str()))};
        // The inner call reads the position from argument 2, the outer one reads the argument
        // there: GetInt("a", 3, 42) takes position 3 and returns 42.
        if (a.Get(2).AsNumber()) return Lua::LuaValues{Lua::LuaValue(Utils::GetInt(a, Utils::GetInt(a, 2)))};
        throw Lua::LuaArgError("bad argument #2 to '" + a.Function() + "' (argument position expected)");
    });
    // GetString(xml, name) | GetString(json text, key) | GetString(any, pos).
    state.RegisterFunction(k + "GetString", [](Lua::LuaArgs& a) {
        if (XmlHandle* p = ArgXml(a, 1)) return Lua::LuaValues{Lua::LuaValue(Utils::GetString(p->node, a.String(2).c_str()))};
        // Two texts mean a JSON object and a key, so this is tested before a number in second
        // place is taken as a position.
        if (a.Get(1).AsString() && a.Get(2).AsString()) return Lua::LuaValues{Lua::LuaValue(Utils::GetString(ArgJsonObject(a, 1), a.String(2)))};
        if (a.Get(2).AsNumber()) return Lua::LuaValues{Lua::LuaValue(Utils::GetString(a, Utils::GetInt(a, 2)))};
        throw Lua::LuaArgError("bad argument #1 to '" + a.Function() + "' (XML node, JSON text or argument position expected)");
    });
    state.RegisterFunction(k + "GetUInt", [](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(Utils::GetUInt(a.String(1)))}; });
    // The cast names the long long form explicitly, since int64_t is plain long on some platforms.
    state.RegisterFunction(k + "GetLong", [](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(static_cast<long long>(Utils::GetLong(a.String(1))))}; });
    state.RegisterFunction(k + "GetFloat", [](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(Utils::GetFloat(a.String(1)))}; });
    // GetBool(text or nil) | GetBool(json text, key).
    state.RegisterFunction(k + "GetBool", [](Lua::LuaArgs& a) {
        // The count picks the form: with two arguments the first is JSON text. A lone nil reads as
        // false below instead of raising for a missing text.
        if (a.Count() >= 2) return Lua::LuaValues{Lua::LuaValue(Utils::GetBool(ArgJsonObject(a, 1), a.String(2)))};
        if (a.Get(1).IsNil()) return Lua::LuaValues{Lua::LuaValue(false)};
        // The view looks into a temporary string, which lives until the end of this full
        // expression and so through the call.
        return Lua::LuaValues{Lua::LuaValue(Utils::GetBool(std::string_view(a.String(1))))};
    });
    state.RegisterFunction(k + "GetSplitString", &SplitLua<&Utils::GetSplitString>);
    state.RegisterFunction(k + "GetSplitStringByLast", &SplitLua<&Utils::GetSplitStringByLast>);

    // -- bytes --
    state.RegisterFunction(k + "GetUTF8StringWithoutBom", [](Lua::LuaArgs& a) {
        const std::optional<std::vector<uint8_t>> bytes = ArgBytes(a, 1);
        // Nil is passed on as a null pointer and an empty string as an empty vector; a result
        // without a value goes back as nil.
        const std::optional<std::string> str = Utils::GetUTF8StringWithoutBom(bytes ? &*bytes : nullptr);
        return Lua::LuaValues{str ? Lua::LuaValue(*str) : Lua::LuaValue()};
    });
    // (bytes) -> parsed, root element (nil when it did not parse).
    state.RegisterFunction(k + "TryParse", [pState](Lua::LuaArgs& a) {
        const std::optional<std::vector<uint8_t>> bytes = ArgBytes(a, 1);
        // Held by shared pointer from the start, because the root handle returned below, and each
        // child taken from it, has to keep the document after this call.
        auto pDoc = std::make_shared<pugi::xml_document>();
        const bool bOk = Utils::TryParse(bytes ? &*bytes : nullptr, *pDoc);
        if (!bOk) return Lua::LuaValues{Lua::LuaValue(false), Lua::LuaValue()};
        // This is the first element, so a declaration or comment ahead of it is passed over.
        const pugi::xml_node root = pDoc->document_element();
        return Lua::LuaValues{Lua::LuaValue(true), PushXml(*pState, pDoc, root)};
    });

    // -- digest and resources --
    state.RegisterFunction(k + "Md5Hash", [](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(Utils::Md5Hash(a.String(1)))}; });
    state.RegisterFunction(k + "GetResName", [](Lua::LuaArgs& a) {
        std::string strName, strPath;
        const bool bOk = Utils::GetResName(a.String(1), strName, strPath);
        // Name and path are returned in any case; the script has to look at the first result
        // before using them.
        return Lua::LuaValues{Lua::LuaValue(bOk), Lua::LuaValue(strName), Lua::LuaValue(strPath)};
    });
    state.RegisterFunction(k + "IsLoadResFromAssetBundle", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(Utils::IsLoadResFromAssetBundle())}; });
    state.RegisterFunction(k + "IsLoadLuaFromAssetBundle", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(Utils::IsLoadLuaFromAssetBundle())}; });
    state.RegisterFunction(k + "IsLoadUIFromAssetBundle", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(Utils::IsLoadUIFromAssetBundle())}; });
    state.RegisterFunction(k + "GetShader", [pState](Lua::LuaArgs& a) {
        std::shared_ptr<Platform::Shader> pShader = Utils::GetShader(a.String(1));
        if (!pShader) return Lua::LuaValues{Lua::LuaValue()};
        return Lua::LuaValues{Lua::LuaValue(pState->NewObject(kShaderClass, std::move(pShader)))};
    });
    state.RegisterFunction(k + "SetEditorShader", [](Lua::LuaArgs& a) {
        Platform::Transform* pTransform = LuaEngineTypes::ArgTransform(a, 1);
        // For nil, or a handle whose object is gone, the function receives a null object.
        Utils::SetEditorShader(pTransform ? pTransform->gameObject() : nullptr);
        return Lua::LuaValues{};
    });

    // -- scene --
    state.RegisterFunction(k + "FindTransform", [pState](Lua::LuaArgs& a) {
        // The start is null for nil or a dead handle. PushTransform turns a null result into nil,
        // and a found one into a new weak handle that does not keep the object alive.
        Platform::Transform* pFound = Utils::FindTransform(LuaEngineTypes::ArgTransform(a, 1), a.String(2));
        return Lua::LuaValues{LuaEngineTypes::PushTransform(*pState, pFound)};
    });
    state.RegisterFunction(k + "DestroyChildren", [](Lua::LuaArgs& a) {
        Utils::DestroyChildren(LuaEngineTypes::ArgTransform(a, 1));
        return Lua::LuaValues{};
    });
    state.RegisterFunction(k + "AngleVector360", [](Lua::LuaArgs& a) {
        // Both vectors need x, y and z as numbers; ArgVector3 raises with the argument's own
        // number otherwise.
        const float f = Utils::AngleVector360(LuaEngineTypes::ArgVector3(a, 1), LuaEngineTypes::ArgVector3(a, 2));
        return Lua::LuaValues{Lua::LuaValue(f)};
    });

    // -- interface and device --
    state.RegisterFunction(k + "UIScale", [pState](Lua::LuaArgs&) { return Lua::LuaValues{LuaEngineTypes::Push(*pState, Utils::UIScale())}; });
    state.RegisterFunction(k + "ToWorld", [pState](Lua::LuaArgs& a) {
        // Lua numbers are doubles and are narrowed to float here, so very fine fractions are lost.
        const Platform::Vector3 v = Utils::ToWorld(static_cast<float>(a.Number(1)), static_cast<float>(a.Number(2)));
        return Lua::LuaValues{LuaEngineTypes::Push(*pState, v)};
    });
    state.RegisterFunction(k + "IsWIFI", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(Utils::IsWIFI())}; });
    state.RegisterFunction(k + "GetBatteryLevel", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(Utils::GetBatteryLevel())}; });
}

namespace {

// The scripts' handle on the settings store: it names no store of its own but the one alive at
// each call, so a handle kept across a game-instance restart reaches the new store.
struct SettingsHandle {};

// Asked anew for each use. Without a live store the script gets a Lua error instead of the client
// following a null pointer.
Engine::LocalDataManager& Store() {
    Engine::LocalDataManager* p = Engine::LocalDataManager::Instance();
    if (p == nullptr) throw Lua::LuaArgError("LocalDataManager: no settings store");
    return *p;
}

// A typed read for a script. A Lua number has no whole/fraction kind (1.0 is as whole as 1), so
// the default only decides what an empty setting stores; a stored number reads back as the number
// it is, whole or not, whatever the default's value. For a script a stored text that is no number
// is a script error, where the client's own callers get the default back.
template <class T> Lua::LuaValue NumberSetting(Engine::LocalDataManager& store, const std::string& strKey, T def) {
    const std::string strStored = store.GetLocalDataStr(strKey);
    // An empty text stands for an unset key, and it is the one case in which the caller's default
    // is used.
    if (strStored.empty()) return Lua::LuaValue(store.GetOrDefault(strKey, def));
    // The narrowest type that fits wins: "7" reads as int32, "5000000000" is beyond that range and
    // reads as int64, and "1.5" is no integer and falls to float. Trying float first would round
    // large whole numbers.
    if (int32_t n = 0; Util::Utils::TryParseNumber(strStored, n)) return Lua::LuaValue(n);
    if (int64_t n = 0; Util::Utils::TryParseNumber(strStored, n)) return Lua::LuaValue(static_cast<long long>(n));
    // The store makes the final float read itself; the f parsed here is passed along as its
    // fallback.
    if (float f = 0; Util::Utils::TryParseNumber(strStored, f)) return Lua::LuaValue(store.GetOrDefault(strKey, f));
    throw Lua::LuaArgError("LocalDataManager.GetOrDefault: the value of " + strKey + " is not in a correct format");
}

}  // namespace

void LuaExportsBuiltin::ExportSettings(Lua::LuaState& state) {
    using H = SettingsHandle;
    constexpr const char* kClass = "Morvane.UI.LocalDataManager";
    // The methods below that use this capture it by value, since they run after this function has
    // returned.
    auto None = [] { return Lua::LuaValues{}; };
    state.RegisterClass<H>(kClass)
        .Method("LoadSetting", [=](H&, Lua::LuaArgs&) {
            Store().LoadSetting();
            return None();
        })
        .Method("SaveSetting", [=](H&, Lua::LuaArgs&) {
            Store().SaveSetting();
            return None();
        })
        // (key, value [, save now])
        .Method("AddLocalData", [](H&, Lua::LuaArgs& a) {
            // The third argument is read only when it was passed; without it the value is not
            // asked to be saved at once.
            const bool bNow = a.Count() >= 3 && a.Bool(3);
            return Lua::LuaValues{Lua::LuaValue(Store().AddLocalData(a.String(1), a.String(2), bNow))};
        })
        .Method("GetLocalDataStr", [](H&, Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(Store().GetLocalDataStr(a.String(1)))}; })
        .Method("Exists", [](H&, Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(Store().Exists(a.String(1)))}; })
        // The default's kind picks the read: a text, an integer (32-bit, or 64-bit beyond that
        // range) or a number with a fraction (float).
        .Method("GetOrDefault", [](H&, Lua::LuaArgs& a) {
            const std::string strKey = a.String(1);
            const Lua::LuaValue def = a.Get(2);
            // The kind itself is asked, so a default that is a number goes on to the numeric reads
            // below.
            if (def.GetKind() == Lua::LuaValue::Kind::String) return Lua::LuaValues{Lua::LuaValue(Store().GetOrDefault(strKey, a.String(2)))};
            if (const std::optional<int64_t> n = def.AsInt()) {
                // A default of 5 picks the 32-bit read; 3000000000 is above 2147483647 and picks
                // the 64-bit one, where narrowing would have changed its value.
                if (*n >= INT32_MIN && *n <= INT32_MAX) return Lua::LuaValues{NumberSetting<int32_t>(Store(), strKey, static_cast<int32_t>(*n))};
                return Lua::LuaValues{NumberSetting<int64_t>(Store(), strKey, *n)};
            }
            // NaN, infinities and numbers beyond FLT_MAX do not fit a float setting; they fail
            // this test and end in the error below, as do nil and tables.
            if (const std::optional<double> f = def.AsNumber(); f && std::isfinite(*f) && std::fabs(*f) <= FLT_MAX)
                return Lua::LuaValues{NumberSetting<float>(Store(), strKey, static_cast<float>(*f))};
            throw Lua::LuaArgError("bad argument #2 to '" + a.Function() + "' (text or number default expected)");
        })
        .Method("Clear", [=](H&, Lua::LuaArgs&) {
            Store().Clear();
            return None();
        });
    // Comes after the registration, as the object is made by class name. Scripts reach it as
    // Morvane.UI.LocalDataManager.Instance; the object carries no data, so one serves for the life
    // of the state.
    state.SetGlobal(std::string(kClass) + ".Instance", Lua::LuaValue(state.NewObject<H>(kClass, std::make_shared<H>())));
}

}  // namespace Morvane::UI
