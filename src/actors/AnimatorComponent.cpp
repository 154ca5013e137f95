/*
 * Forwards animation requests to a model's animator and remembers the last trigger fired, so that
 * one still unconsumed is withdrawn before the next request. Trigger and StopTrigger store the
 * name they set, while SetBool clears it. Locomotion values go straight through and leave that
 * name alone.
 */
#include "actors/AnimatorComponent.h"

#include "core/RunReport.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Time.h"
#include "util/FName.h"

namespace Engine {

// Hashed once at start-up, so the velocity update made every frame needs no string hashing.
const int AnimatorComponent::hashVelocity = Platform::Animator::StringToHash("Velocity");
const int AnimatorComponent::hashVelocityX = Platform::Animator::StringToHash("VelocityX");
const int AnimatorComponent::hashVelocityY = Platform::Animator::StringToHash("VelocityY");

void AnimatorComponent::SetAnimator(Platform::Animator* pAnimator) {
    m_pAnimator = pAnimator;
    m_wpAnimator = pAnimator ? pAnimator->Weak() : std::weak_ptr<Platform::Component>();
    // A cast keeps the trigger it fired as a name; the model's triggers are known to the name
    // table from here on, so that the first cast of each in a battle frame finds its name there.
    if (pAnimator != nullptr) {
        for (const Platform::AnimatorState& state : pAnimator->States()) {
            if (!state.strTrigger.empty()) static_cast<void>(Util::FName(state.strTrigger));
        }
    }
}

Platform::Animator* AnimatorComponent::GetAnimator() const {
    // The weak reference is tested before IsDestroyed, because calling into an animator already
    // freed would be undefined.
    if (m_pAnimator == nullptr || m_wpAnimator.expired() || m_pAnimator->IsDestroyed()) return nullptr;
    return m_pAnimator;
}

bool AnimatorComponent::IsPending(const std::string& strName) const {
    Platform::Animator* pAnimator = GetAnimator();
    return pAnimator != nullptr && !strName.empty() && pAnimator->IsTriggerPending(strName);
}

void AnimatorComponent::WithdrawLastPending() {
    // No null check is needed on GetAnimator here: IsPending is true only when it returned an
    // animator.
    if (IsPending(m_strLastTriggerName)) GetAnimator()->ResetTrigger(m_strLastTriggerName);
}

void AnimatorComponent::SetVelocity(float fV, float fVX, float fVY) {
    Platform::Animator* pAnimator = GetAnimator();
    if (pAnimator == nullptr) return;
    pAnimator->SetFloats(hashVelocityX, fVX, hashVelocityY, fVY, hashVelocity, fV);
    static RunReport::Counter s_counted("animator locomotion set");  // per frame on every pawn
    s_counted.Count();
}

void AnimatorComponent::Trigger(const std::string& strAnim) {
    Platform::Animator* pAnimator = GetAnimator();
    if (pAnimator == nullptr || !pAnimator->isActiveAndEnabled()) return;
    // Must run before the name is overwritten. With "attack" pending, a request for "run" resets
    // "attack", sets "run" and then stores "run".
    WithdrawLastPending();
    pAnimator->SetTrigger(strAnim);
    m_strLastTriggerName = strAnim;
    static RunReport::Counter s_counted("animator trigger set");
    s_counted.Count();
}

void AnimatorComponent::StopTrigger(const std::string& strAnim) {
    Platform::Animator* pAnimator = GetAnimator();
    if (pAnimator == nullptr || !pAnimator->isActiveAndEnabled()) return;
    // strAnim need not be the last trigger fired, so both are withdrawn. StopTrigger("spin") then
    // fires "stopspin" and remembers that name, so a later request can withdraw it too.
    if (IsPending(strAnim)) pAnimator->ResetTrigger(strAnim);
    WithdrawLastPending();
    const std::string strStop = "stop" + strAnim;
    pAnimator->SetTrigger(strStop);
    m_strLastTriggerName = strStop;
    static RunReport::Counter s_counted("animator trigger stopped");
    s_counted.Count();
}

void AnimatorComponent::SetBool(const std::string& strAnim, bool bValue) {
    Platform::Animator* pAnimator = GetAnimator();
    if (pAnimator == nullptr) return;
    WithdrawLastPending();
    pAnimator->SetBool(strAnim, bValue);
    // With no name kept, the next request has nothing to withdraw; IsPending treats an empty name
    // as not pending.
    m_strLastTriggerName.clear();
    static RunReport::Counter s_counted("animator bool set");
    s_counted.Count();
}

void AnimatorComponent::Reset() { WithdrawLastPending(); }

void AnimatorComponent::SimulateAnimator() {
    Platform::Animator* pAnimator = GetAnimator();
    if (pAnimator == nullptr) return;
    const Platform::AnimatorCullingMode eMode = pAnimator->cullingMode();
    // Culling could keep an off-screen model from being posed, so it is lifted for this one update
    // and the previous mode put back afterwards.
    pAnimator->SetCullingMode(Platform::AnimatorCullingMode::AlwaysAnimate);
    pAnimator->Update(Platform::Time::deltaTime());
    pAnimator->SetCullingMode(eMode);
}

}  // namespace Engine
