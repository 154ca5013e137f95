#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Engine {

// Name-to-factory table for the classes a world context names "by type" (game modes, sockets,
// message factories, event handlers, actors spawned by name). One table per base class.
// Main thread only. Registration through a static object is fragile in static libraries (an
// unreferenced object file is never linked), so each subsystem registers its built-in classes
// from a function it is sure to run; tests register their own fakes the same way.
template <class Base>
class ClassRegistry {
public:
    using Factory = std::function<std::unique_ptr<Base>()>;

    // Adds or replaces the factory of strName. An empty name or an empty factory is refused.
    static bool Register(std::string_view strName, Factory fnFactory) {
        if (strName.empty() || !fnFactory) return false;
        Table()[std::string(strName)] = std::move(fnFactory);
        return true;
    }
    template <class T>
    static bool Register(std::string_view strName) {
        return Register(strName, [] { return std::unique_ptr<Base>(std::make_unique<T>()); });
    }
    static void Unregister(std::string_view strName) {
        auto& table = Table();
        auto it = table.find(strName);
        if (it != table.end()) table.erase(it);
    }
    static bool Contains(std::string_view strName) { return Table().find(strName) != Table().end(); }

    // A new instance of the class registered as strName, or null when none is (or the factory
    // threw or gave null). The caller owns the result.
    static std::unique_ptr<Base> Create(std::string_view strName) {
        auto& table = Table();
        auto it = table.find(strName);
        if (it == table.end()) return nullptr;
        try {
            return it->second();
        } catch (...) {
            return nullptr;
        }
    }

private:
    static std::map<std::string, Factory, std::less<>>& Table() {
        static std::map<std::string, Factory, std::less<>> table;
        return table;
    }
};

}  // namespace Engine
