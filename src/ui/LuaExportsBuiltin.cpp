#include "ui/LuaExportsBuiltin.h"

#include <stdexcept>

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
#include "platform/engine/Debug.h"
#include "platform/lua/LuaState.h"
#include "resources/VersionManager.h"
#include "ui/LuaManager.h"
#include "util/Utils.h"

namespace Morvane::UI {

namespace Lua = Platform::Lua;

namespace {

template <class Row> struct RowHandle {
    std::shared_ptr<const Row> row;
};

template <class Row> Lua::LuaValues GetRowField(Lua::LuaState& state, RowHandle<Row>& self, Lua::LuaArgs& a) {
    if (!self.row) return {Lua::LuaValue()};
    const Lua::LuaValue key = a.Get(1);
    const std::optional<std::string> strKey = key.AsString();
    if (!strKey) return {Lua::LuaValue()};
    const std::optional<Config::ConfigFieldValue> v = self.row->GetField(*strKey);
    if (!v) return {Lua::LuaValue()};
    if (const int32_t* p = std::get_if<int32_t>(&*v)) return {Lua::LuaValue(*p)};
    if (const std::string_view* p = std::get_if<std::string_view>(&*v)) return {Lua::LuaValue(*p)};
    Lua::LuaValues lst;
    if (const auto* p = std::get_if<std::span<const int32_t>>(&*v))
        for (int32_t n : *p) lst.emplace_back(n);
    if (const auto* p = std::get_if<std::span<const std::string>>(&*v))
        for (const std::string& s : *p) lst.emplace_back(s);
    return {Lua::LuaValue(state.MakeArray(lst))};
}

int32_t ToInt32(const Lua::LuaValue& v, const std::string& strField) {
    const std::optional<double> f = v.AsNumber();
    if (!f || !(*f >= INT32_MIN && *f <= INT32_MAX)) throw Lua::LuaArgError("field " + strField + ": int32 expected");
    return static_cast<int32_t>(*f);
}

template <class Row> Lua::LuaValues SetRowField(RowHandle<Row>& self, Lua::LuaArgs& a) {
    const std::string strKey = a.String(1);
    const Config::FieldInfo<Row>* f = Row::Fields().Find(strKey);
    if (!f) throw Lua::LuaArgError("no field " + strKey + " in " + std::string(Row::kFullName));
    if (strKey == "FxCp") throw Lua::LuaArgError("field FxCp is read-only");
    if (!self.row) return {};
    // The table's shared row: scripts adjust rows in place, and every reader sees the change.
    Row& row = const_cast<Row&>(*self.row);
    const Lua::LuaValue v = a.Get(2);
    switch (f->eKind) {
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
            return Lua::LuaValues{Lua::LuaValue(self.row ? self.row->ToString() : std::string())};
        })
        .Indexer([pState](RowHandle<Row>& self, Lua::LuaArgs& a) { return GetRowField<Row>(*pState, self, a); },
                 [](RowHandle<Row>& self, Lua::LuaArgs& a) { return SetRowField<Row>(self, a); });
}

int32_t ArgInt32(Lua::LuaArgs& a, int n) {
    const int64_t v = a.Int(n);
    if (v < INT32_MIN || v > INT32_MAX) throw Lua::LuaArgError("argument #" + std::to_string(n) + " out of int32 range");
    return static_cast<int32_t>(v);
}

}  // namespace

template <class Row> Lua::LuaValue LuaExportsBuiltin::PushConfigRow(Lua::LuaState& state, std::shared_ptr<const Row> row) {
    if (!row) return {};
    return Lua::LuaValue(state.NewObject<RowHandle<Row>>(std::string(Row::kFullName), std::make_shared<RowHandle<Row>>(RowHandle<Row>{std::move(row)})));
}

#define MORVANE_ROW_TYPES(X) \
    X(ConfigActorFacadeUnit) X(ConfigActorSkinUnit) X(ConfigActorsUnit) X(ConfigCSStringUnit) X(ConfigCameraEffectUnit) \
    X(ConfigMapUnit) X(ConfigMapOverviewUnit) X(ConfigPetInfoUnit) X(ConfigSkilleffectsUnit) X(ConfigSkillsUnit) \
    X(ConfigSoundUnit) X(ConfigStatesUnit) X(ConfigStatesSkillTipUnit)

#define MORVANE_INSTANTIATE_ROW(T) \
    template Lua::LuaValue LuaExportsBuiltin::PushConfigRow<Config::T>(Lua::LuaState&, std::shared_ptr<const Config::T>);
MORVANE_ROW_TYPES(MORVANE_INSTANTIATE_ROW)
#undef MORVANE_INSTANTIATE_ROW

void LuaExportsBuiltin::ExportConfigRows(Lua::LuaState& state) {
#define MORVANE_EXPORT_ROW(T) ExportRow<Config::T>(state);
    MORVANE_ROW_TYPES(MORVANE_EXPORT_ROW)
#undef MORVANE_EXPORT_ROW
}

void LuaExportsBuiltin::ExportHost(Lua::LuaState& state) {
    Lua::LuaState* pState = &state;
    // The scripts' own log lines, into the engine log (never a format: the text is the scripts').
    state.RegisterFunction("Morvane.UI.LuaManager.Log", [](Lua::LuaArgs& a) {
        Platform::Debug::Log("lua: " + a.String(1));
        return Lua::LuaValues{};
    });
    state.RegisterFunction("Morvane.UI.LuaManager.AddUpdate", [pState](Lua::LuaArgs& a) {
        return Lua::LuaValues{Lua::LuaValue(static_cast<unsigned>(pState->Looper().Add(a.Callback(1))))};
    });
    state.RegisterFunction("Morvane.UI.LuaManager.RemoveUpdate", [pState](Lua::LuaArgs& a) {
        const int64_t n = a.Int(1);
        return Lua::LuaValues{Lua::LuaValue(n > 0 && n <= UINT32_MAX && pState->Looper().Remove(static_cast<uint32_t>(n)))};
    });
}

void LuaExportsBuiltin::ExportVersionManager(Lua::LuaState& state) {
    using Engine::VersionManager;
    const std::string k = "Morvane.UI.VersionManager.";
    auto Text = [&state, &k](const std::string& strName, std::function<std::string()> fn) {
        state.RegisterFunction(k + strName, [fn = std::move(fn)](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(fn())}; });
    };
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
        const bool bOk = VersionManager::Instance().IsResFileExist(a.String(1), strPath, a.Count() < 2 || a.Bool(2));
        return Lua::LuaValues{Lua::LuaValue(bOk), Lua::LuaValue(strPath)};
    });
    // (name) -> the file's bytes as a string, or nil.
    state.RegisterFunction(k + "ReadFileAllBytes", [](Lua::LuaArgs& a) {
        auto bytes = VersionManager::Instance().ReadFileAllBytes(a.String(1));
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
    state.RegisterFunction(k + "CheckAndRunDecompressFile", [=](Lua::LuaArgs& a) {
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
    Text("strUpdateURL", [] { return VersionManager::Instance().strUpdateURL(); });
    Setter("SetstrUpdateURL", [](const std::string& s) { VersionManager::Instance().SetstrUpdateURL(s); });
    Text("strLimitAppVersion", [] { return VersionManager::Instance().strLimitAppVersion(); });
    Setter("SetstrLimitAppVersion", [](const std::string& s) { VersionManager::Instance().SetstrLimitAppVersion(s); });
    Text("strReviewAppVersion", [] { return VersionManager::Instance().strReviewAppVersion(); });
    Setter("SetstrReviewAppVersion", [](const std::string& s) { VersionManager::Instance().SetstrReviewAppVersion(s); });
    Text("strAppStoreURL", [] { return VersionManager::Instance().strAppStoreURL(); });
    Setter("SetstrAppStoreURL", [](const std::string& s) { VersionManager::Instance().SetstrAppStoreURL(s); });
}

void LuaExportsBuiltin::ExportUtils(Lua::LuaState& state) {
    using Util::Utils;
    const std::string k = "Morvane.UI.Utils.";
    state.RegisterFunction(k + "GetInt", [](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(Utils::GetInt(a.String(1)))}; });
    state.RegisterFunction(k + "GetUInt", [](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(Utils::GetUInt(a.String(1)))}; });
    state.RegisterFunction(k + "GetLong", [](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(static_cast<long long>(Utils::GetLong(a.String(1))))}; });
    state.RegisterFunction(k + "GetFloat", [](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(Utils::GetFloat(a.String(1)))}; });
    state.RegisterFunction(k + "GetBool", [](Lua::LuaArgs& a) {
        if (a.Get(1).IsNil()) return Lua::LuaValues{Lua::LuaValue(false)};
        return Lua::LuaValues{Lua::LuaValue(Utils::GetBool(std::string_view(a.String(1))))};
    });
    state.RegisterFunction(k + "GetSplitStringByLast", [](Lua::LuaArgs& a) {
        const std::string strSrc = a.String(1);
        const std::string strSplit = a.String(2);
        if (strSplit.size() != 1) throw Lua::LuaArgError("GetSplitStringByLast: one split character expected");
        std::string strKey, strValue;
        const bool bOk = Utils::GetSplitStringByLast(strSrc, strSplit[0], strKey, strValue);
        return Lua::LuaValues{Lua::LuaValue(bOk), Lua::LuaValue(strKey), Lua::LuaValue(strValue)};
    });
    state.RegisterFunction(k + "GetDateTime", [](Lua::LuaArgs& a) {
        const std::tm t = Utils::GetDateTime(ArgInt32(a, 1));
        return Lua::LuaValues{Lua::LuaValue(t.tm_year + 1900), Lua::LuaValue(t.tm_mon + 1), Lua::LuaValue(t.tm_mday),
                              Lua::LuaValue(t.tm_hour), Lua::LuaValue(t.tm_min), Lua::LuaValue(t.tm_sec)};
    });
    state.RegisterFunction(k + "GetLocalTimeWithTimeStamp",
                           [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(Utils::GetLocalTimeWithTimeStamp())}; });
    state.RegisterFunction(k + "Md5Hash", [](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(Utils::Md5Hash(a.String(1)))}; });
    state.RegisterFunction(k + "GetResName", [](Lua::LuaArgs& a) {
        std::string strName, strPath;
        const bool bOk = Utils::GetResName(a.String(1), strName, strPath);
        return Lua::LuaValues{Lua::LuaValue(bOk), Lua::LuaValue(strName), Lua::LuaValue(strPath)};
    });
    state.RegisterFunction(k + "IsLoadResFromAssetBundle", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(Utils::IsLoadResFromAssetBundle())}; });
    state.RegisterFunction(k + "IsLoadLuaFromAssetBundle", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(Utils::IsLoadLuaFromAssetBundle())}; });
    Lua::LuaState* pState = &state;  // the function lives in this state and dies with it
    state.RegisterFunction(k + "ToWorld", [pState](Lua::LuaArgs& a) {
        const Platform::Vector3 v = Utils::ToWorld(static_cast<float>(a.Number(1)), static_cast<float>(a.Number(2)));
        // The scripts' one vector form, made by the interface's export.
        Lua::CallResult r = pState->Call("Morvane.UI.Vector3", {Lua::LuaValue(v.x), Lua::LuaValue(v.y), Lua::LuaValue(v.z)});
        return Lua::LuaValues{r.bOk && !r.values.empty() ? r.values[0] : Lua::LuaValue()};
    });
    state.RegisterFunction(k + "IsLoadUIFromAssetBundle", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(Utils::IsLoadUIFromAssetBundle())}; });
}

}  // namespace Morvane::UI
