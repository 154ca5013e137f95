#pragma once
#include "actors/PlayerState.h"

namespace Engine {

// The state of a server-driven participant (a monster or a summon).
class GameAIState : public PlayerState {
public:
    bool CanBeAttack() const override { return canBeAttack == 1; }
    void SetAttribute(int nKey, float fValue) override;  // health changes reach the interface

    uint32_t parentId = 0;     // net id of the participant that owns the monster; 0 none
    uint32_t canBeAttack = 0;  // 1: may be attacked
};

}  // namespace Engine
