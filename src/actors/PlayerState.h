#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace Engine {

class Player;

// A participant's ids, look, camp, name and attributes (1 maximum health, 2 health, 100 turning
// speed; other keys are kept as they come). Owned by its channel. Main thread only.
class PlayerState {
public:
    static constexpr int kAttrMaxHealth = 1;
    static constexpr int kAttrHealth = 2;
    static constexpr int kAttrRotSpeed = 100;

    virtual ~PlayerState() = default;

    // -- virtual, in this order --
    // An empty name becomes the owner's net id in decimal.
    virtual void Init(uint32_t inId, uint32_t inType, uint32_t inSkin, uint32_t inCamp, const std::string& inName);
    virtual bool CanBeAttack() const { return true; }
    virtual void SetAttribute(int nKey, float fValue);
    virtual float GetAttribute(int nKey) const;  // 0 for a key never set

    void SetOwner(Player* pOwner) { m_pOwner = pOwner; }
    Player* GetOwner() const { return m_pOwner; }
    uint32_t ID() const { return m_nId; }
    uint32_t TypeID() const { return m_nTypeId; }
    uint32_t Skin() const { return m_nSkin; }
    uint32_t Camp() const { return m_nCamp; }
    const std::string& Name() const { return m_strName; }
    int Health() const;  // attribute 2 truncated towards zero
    void SetHealth(int nValue) { SetAttribute(kAttrHealth, static_cast<float>(nValue)); }
    int MaxHealth() const;
    void SetMaxHealth(int nValue) { SetAttribute(kAttrMaxHealth, static_cast<float>(nValue)); }
    float RotSpeed() const { return m_fRotSpeed; }
    int GetFacadeID() const;  // actors-table key of the look: the skin's target, else the type

private:
    Player* m_pOwner = nullptr;  // the channel that owns us
    uint32_t m_nId = 0;
    uint32_t m_nTypeId = 0;
    uint32_t m_nSkin = 0;
    uint32_t m_nCamp = 0;
    std::string m_strName;
    // The keys the game knows (1, 2, 6 to 12, 100) are kept in place, in the order they were
    // first set, so that a participant made mid-fight sets its attributes without the heap;
    // keys beyond them go to the map.
    struct Attribute {
        int nKey = 0;
        float fValue = 0;
    };
    static constexpr size_t kInlineAttributes = 12;
    std::array<Attribute, kInlineAttributes> m_arrAttribute{};
    size_t m_nAttributes = 0;  // in use at the front of m_arrAttribute
    std::map<int, float> m_mapAttribute;  // keys that found the inline ones full
    float m_fRotSpeed = 1000;    // degrees per second (attribute 100), cached
};

}  // namespace Engine
