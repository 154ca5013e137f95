#pragma once
#include "actors/FxActor.h"

namespace Engine {

// A bounce ball (effect rows of Type 6): hops towards a point, leaves a ground effect at each
// landing and ends at its last landing, with its end effect and end sound. It has no lifetime:
// the row's Time is the flight time to the first landing. Main thread only.
class BounceBallFxActor : public FxActor {
public:
    static constexpr int BOUNCE_BACK_TIMES_LIMIT = 3;

    void Init(const Platform::Vector3& point, const Config::ConfigSkilleffectsUnit* pCfg);
    void AddBounceTimes(int nTimes) { m_BounceBackTimes += nTimes; }

    void Destroyed() override;
    void Tick(float fDeltaSeconds) override;
    void PlayEffect() override {}  // the hops start at Init; a delayed start is shown by Tick
    void EndFX() override;
    using FxActor::Init;

    float HorSpeed() const { return horSpeed; }
    float VerSpeed() const { return verSpeed; }
    float StartVerticalSpeed() const { return m_StartVerticalSpeed; }
    int BounceBackCounter() const { return m_BounceBackCounter; }
    float SpeedCutter() const { return m_SpeedCutter; }

private:
    float horSpeed = 0;                 // units per second
    float verSpeed = 0;                 // units per second, current
    int endFx = 0;
    int endSound = 0;
    int m_GroundedFxId = 0;             // effect at each landing that does not end the ball
    int m_BounceBackCounter = 0;        // landings so far
    float m_StartVerticalSpeed = 0;     // given at launch and after each landing
    int m_BounceBackTimes = BOUNCE_BACK_TIMES_LIMIT;  // landings that end the ball
    Platform::Vector3 m_NormalDir;      // horizontal unit direction of travel
    float m_SpeedCutter = 0.6f;         // horizontal speed factor per landing
    bool bDelayed = false;              // hidden until its start delay is over
};

}  // namespace Engine
