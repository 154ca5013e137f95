#pragma once
#include <cstddef>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace Engine {

// Default-made objects of a base's classes, kept by class until a take hands one out: what a
// battle adds mid-fight (effects, pawns, participants' states) is made while it is built instead.
// A take of a class with none left makes a new one. Main thread only.
template <class Base>
class SpareShelf {
public:
    // Tops the spares of T up to nCount; fnReady(T&) readies each new one.
    template <class T, class Ready>
    void Keep(size_t nCount, Ready&& fnReady) {
        static_assert(std::is_base_of_v<Base, T>, "a spare derives from the shelf's base");
        Kind* pKind = Find(typeid(T));
        if (pKind == nullptr) pKind = &m_lstKinds.emplace_back(Kind{std::type_index(typeid(T)), {}});
        pKind->lstSpares.reserve(nCount);
        while (pKind->lstSpares.size() < nCount) {
            auto pSpare = std::make_unique<T>();
            fnReady(*pSpare);
            pKind->lstSpares.push_back(std::move(pSpare));
        }
    }
    template <class T>
    void Keep(size_t nCount) {
        Keep<T>(nCount, [](T&) {});
    }
    template <class T>
    std::unique_ptr<Base> Take() {
        static_assert(std::is_base_of_v<Base, T>, "a spare derives from the shelf's base");
        Kind* pKind = Find(typeid(T));
        if (pKind == nullptr || pKind->lstSpares.empty()) return std::make_unique<T>();
        std::unique_ptr<Base> pSpare = std::move(pKind->lstSpares.back());
        pKind->lstSpares.pop_back();
        return pSpare;
    }
    size_t Count(std::type_index type) const {
        const Kind* pKind = Find(type);
        return pKind != nullptr ? pKind->lstSpares.size() : 0;
    }
    void Clear() { m_lstKinds.clear(); }

private:
    struct Kind {
        std::type_index type;
        std::vector<std::unique_ptr<Base>> lstSpares;
    };
    const Kind* Find(std::type_index type) const {
        for (const Kind& kind : m_lstKinds)
            if (kind.type == type) return &kind;
        return nullptr;
    }
    Kind* Find(std::type_index type) { return const_cast<Kind*>(std::as_const(*this).Find(type)); }
    std::vector<Kind> m_lstKinds;  // by class
};

}  // namespace Engine
