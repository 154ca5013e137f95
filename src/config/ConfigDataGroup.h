#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "config/ConfigTable.h"

namespace Engine {

template <class T>
class ConfigDataGroup;

// The per-row-type holders of the loaded tables and their registry. A holder reads and parses
// its table file the first time it is asked for, answers from memory afterwards, and is thrown
// away with all others by DisposeAll at the restart. A file that is missing is looked for again
// on every access; a file that does not parse is reported once and leaves an empty holder.
// Main thread only.
class ConfigDataGroupBase {
public:
    virtual ~ConfigDataGroupBase() = default;

    // The holder of row type T, loading its table first when it is not loaded. Never null.
    template <class T>
    static std::shared_ptr<ConfigDataGroup<T>> Instance();
    // Unloads every holder and empties the registry: the next access reads the files again
    // (in the language set by then). Rows and tables callers still hold stay valid.
    static void DisposeAll();
    // True exactly for "ConfigCSString", the one table with a file per language.
    static bool IsNeedLanguageConfig(std::string_view strName);
    // A language code that may become a folder name: 1 to 16 of [A-Za-z0-9_-].
    static bool IsPlainLanguageCode(std::string_view strLanguage);
    // Where the loader asks for the language; empty restores the game instance's language.
    static void SetLanguageSource(std::function<std::string()> fnLanguage);

    // Reads and parses the table of the row type with that full name ("Config.ConfigSoundUnit").
    virtual void Load(std::string_view strFullRowName, const std::type_info& rowType);
    virtual void UnLoad();
    virtual void Dispose();

    bool bInit = false;  // a load got as far as parsing (with or without a table)

protected:
    std::shared_ptr<const Config::ConfigBase> configs;  // null until a load has built a table

private:
    static std::unordered_map<std::type_index, std::shared_ptr<ConfigDataGroupBase>>& Registry();
    // Moves on whenever the registry is emptied (DisposeAll): a slot found before is gone then.
    static unsigned& RegistryGeneration();
};

// The holder of one table, by its row type T (ConfigSoundUnit, ConfigSkillsUnit, ...).
template <class T>
class ConfigDataGroup final : public ConfigDataGroupBase {
public:
    static std::shared_ptr<ConfigDataGroup<T>> Instance() { return ConfigDataGroupBase::Instance<T>(); }

    // The row with that key (the position for ConfigActorSkinUnit), or null when the table is
    // not loaded or has no such row. The row shares ownership of its table.
    std::shared_ptr<const T> Get(int nId) const {
        if (!configs) return nullptr;
        const Config::IConfigMessage* pRow = configs->Get(nId);
        if (!pRow) return nullptr;
        return std::shared_ptr<const T>(configs, static_cast<const T*>(pRow));
    }
    // The table's keys, or nothing when no table is loaded.
    std::optional<std::vector<int32_t>> Keys() const { return configs ? configs->Keys() : std::nullopt; }
    int Count() const { return configs ? configs->Count() : 0; }
};

template <class T>
std::shared_ptr<ConfigDataGroup<T>> ConfigDataGroupBase::Instance() {
    // The slot kept per row type: the frame asks for holders several times, and a type's key is
    // hashed from its name. A map's element stays where it is until erased, and only DisposeAll
    // erases, which moves the generation on.
    static std::shared_ptr<ConfigDataGroupBase>* s_pSlot = nullptr;
    static unsigned s_nGeneration = 0;
    if (s_pSlot == nullptr || s_nGeneration != RegistryGeneration()) {
        s_pSlot = &Registry()[std::type_index(typeid(T))];
        s_nGeneration = RegistryGeneration();
    }
    std::shared_ptr<ConfigDataGroupBase>& pSlot = *s_pSlot;
    if (!pSlot) pSlot = std::make_shared<ConfigDataGroup<T>>();
    // Keep a reference of our own: Load must not be able to pull the holder out from under us.
    std::shared_ptr<ConfigDataGroup<T>> pGroup = std::static_pointer_cast<ConfigDataGroup<T>>(pSlot);
    if (!pGroup->bInit) pGroup->Load(T::kFullName, typeid(T));
    return pGroup;
}

}  // namespace Engine
