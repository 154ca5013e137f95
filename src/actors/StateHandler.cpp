/*
 * Keeps a participant's timed states and plays out their start and end on its pawn: animation,
 * effect, sound and reactions. Add lists a state and starts it; Remove, Tick and Reset take it off
 * the list before undoing it, because pawn hooks may call back and change the list. Clear and
 * Dispose stop only effects and looping sounds. An earliest-end mark lets Tick skip the walk, and
 * changes to the list are published to the owning controller so that it knows when to tick again.
 */
#include "actors/StateHandler.h"

#include "actors/AnimatorComponent.h"
#include "actors/ActorChannel.h"
#include "actors/Controller.h"
#include "actors/FxActor.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigStates.h"
#include "util/EngineLogger.h"
#include "platform/engine/Time.h"
#include "resources/SoundManager.h"
#include "world/World.h"

namespace Engine {

namespace {
constexpr float kNeverExpires = 2147483648.f;  // 2^31 s: a held pose ends only by removal

// Callers hold the shared pointer while pawn hooks run, so the row they pass on stays alive.
std::shared_ptr<const Config::ConfigStatesUnit> StateRow(uint32_t nId) {
    return ConfigDataGroup<Config::ConfigStatesUnit>::Instance()->Get(static_cast<int>(nId));
}

uint32_t OwnerNetID(const Controller* pOwner) {
    return (pOwner != nullptr && pOwner->GetPlayer() != nullptr) ? pOwner->GetPlayer()->UniqueNetID() : 0;
}
}  // namespace

float StateHandler::GetTimeNow() { return Platform::Time::unscaledTime(); }

const StateInfo* StateHandler::Find(uint32_t nId) const {
    for (const StateInfo& info : m_lstStates)
        if (info.key == nId) return &info;
    return nullptr;
}

void StateHandler::Add(uint32_t nId, uint32_t nIdState, uint32_t nCreator, float fTimeLeft,
                       const Platform::Vector3& pos, const Platform::Quaternion& rot) {
    for (StateInfo& info : m_lstStates) {
        if (info.key == nId) {
            // Only the time changes; animation, effect and hooks are not started again. If the end
            // moves from 12 to 20, the mark stays at 12, and the first Tick after 12 finds nothing
            // due and raises it to 20.
            info.timeEnd = GetTimeNow() + fTimeLeft;
            NoteEnd(info.timeEnd);
            PublishDue();
            return;
        }
    }
    StateInfo info;
    info.key = nId;
    info.cfgId = nIdState;
    info.creator = nCreator;
    info.timeEnd = GetTimeNow() + fTimeLeft;
    m_lstStates.push_back(info);
    // Start it in place: the pawn hooks may add or remove other states of ours meanwhile, so
    // look it up again rather than keep a reference into the vector.
    StateInfo started = m_lstStates.back();
    AddState(started, fTimeLeft, pos, rot);
    for (StateInfo& listed : m_lstStates) {
        if (listed.key == nId) {
            // Writes back what the start filled in: type, animation, effect, sound and perhaps a
            // new end time. RemoveState needs these to undo the state, and the mark must use the
            // end time as it is now, since a held pose has replaced it.
            listed = started;
            NoteEnd(listed.timeEnd);
            break;
        }
    }
    PublishDue();
}

// Takes pos by value because a held pose moves it to the pawn, and the effect below then spawns
// there. Steps run in a fixed order, and losing the pawn on the way skips the remaining ones.
void StateHandler::AddState(StateInfo& info, float fTimeLeft, Platform::Vector3 pos, const Platform::Quaternion& rot) {
    auto pRow = StateRow(info.cfgId);
    if (!pRow) return;  // listed and expiring, showing nothing
    info.type = pRow->Type;
    Pawn* pPawn = m_pOwner ? m_pOwner->GetPawn() : nullptr;
    if (pPawn == nullptr) {
        MLOG_ERROR_FMT("AddState Pawn is Null id:{0}", OwnerNetID(m_pOwner));
        return;
    }
    // A row without an animation skips the death hook and the endless hold too. RemoveState
    // matches this: with no stored name it does not call TakeAlive.
    if (!pRow->Anim.empty()) {
        AnimatorComponent* pAnim = pPawn->GetAnimComp();
        if (pRow->Type == 0 || pRow->Type == 1) {
            if (pAnim) pAnim->Trigger(pRow->Anim);
        } else if (pRow->Type == 2) {
            if (pAnim) pAnim->SetBool(pRow->Anim, true);
            pos = pPawn->Position();
            pPawn->TakeDead(fTimeLeft);
            // The pawn is told the real duration, but the state itself stays listed until it is
            // removed.
            info.timeEnd = kNeverExpires;
        }
        info.anim = Util::FName(pRow->Anim);
    }
    World* pWorld = m_pOwner->GetWorld();
    pPawn = m_pOwner->GetPawn();  // re-read: the death hook may have let it go
    if (pPawn == nullptr || pWorld == nullptr) return;
    if (pRow->Effect != 0) {
        effectTargets.clear();
        // The creator's net id is followed through channel and controller to its pawn. If any link
        // is missing, the effect still spawns, with an empty target list.
        if (auto* pCreator = dynamic_cast<Player*>(pWorld->GetActorChannel(info.creator))) {
            Controller* pCtrl = pCreator->GetControllerBase();
            if (Pawn* pCreatorPawn = pCtrl ? pCtrl->GetPawn() : nullptr) effectTargets.push_back(pCreatorPawn);
        }
        info.fx = ActorHandle(pWorld->SpawnFxActor(pRow->Effect, pos, rot, pPawn, 0, pRow->Id, Platform::Vector3::zero,
                                                   &effectTargets, false));
        // Emptied at once so that no raw pawn pointer outlives the call.
        effectTargets.clear();
    }
    // Read once more, as spawning the effect may also have changed the owner's pawn.
    pPawn = m_pOwner->GetPawn();
    if (pPawn == nullptr) return;
    if (pRow->Sound != 0 && pPawn->IsInCameraView()) {
        SoundEffectHandle sound = pWorld->PlayerSoundEffect(pRow->Sound, false, pPawn, 0, static_cast<uint32_t>(pRow->Id));
        // Only a looping sound is remembered, because it has to be stopped later; a one-shot ends
        // by itself.
        if (sound && sound.IsLoop()) {
            info.sound = sound;
            info.bLoopSound = true;
        }
    }
    if (pRow->HandleType == 2) {
        // HandleValue is in hundredths: 250 is passed as 2.5.
        pPawn->TakeJump(fTimeLeft, static_cast<float>(pRow->HandleValue) * 0.01f);
    } else if (pRow->HandleType == 1) {
        pPawn->TakeHitFly(fTimeLeft);
    }
    pPawn->TakeAddState(info.key, fTimeLeft, pRow.get());
}

// Clears each handle after use, so a second call on the same state does nothing. An effect that
// has already ended gives null here and is skipped.
void StateHandler::EndState(StateInfo& info) {
    if (Actor* pFx = info.fx.Get()) {
        if (World* pWorld = pFx->GetWorld()) pWorld->DestroyActor(pFx);
    }
    info.fx = ActorHandle();
    if (info.bLoopSound) {
        if (SoundManager* pSound = SoundManager::Instance()) pSound->StopEffect(info.sound);
        info.sound.Reset();
        info.bLoopSound = false;
    }
}

void StateHandler::RemoveState(StateInfo& info) {
    // Comes before the pawn check, so the effect and the looping sound stop even when the pawn is
    // gone.
    EndState(info);
    Pawn* pPawn = m_pOwner ? m_pOwner->GetPawn() : nullptr;
    if (pPawn == nullptr || pPawn->gameObj() == nullptr) {
        MLOG_ERROR_FMT("RemoveState Pawn is Null id:{0}", OwnerNetID(m_pOwner));
        return;
    }
    const std::string strAnim = info.anim.ToString();
    if (!strAnim.empty()) {
        AnimatorComponent* pAnim = pPawn->GetAnimComp();
        if (info.type == 0 || info.type == 1) {
            if (pAnim) pAnim->StopTrigger(strAnim);
        } else if (info.type == 2) {
            if (pAnim) pAnim->SetBool(strAnim, false);
            pPawn->TakeAlive();
        }
    }
    auto pRow = StateRow(info.cfgId);
    if (pRow) {
        if (pRow->HandleType == 2) {
            pPawn->TakeJumpEnd();
        } else if (pRow->HandleType == 1) {
            pPawn->TakeHitFlyEnd();
        }
        if (pRow->SoundEnd != 0 && pPawn->IsInCameraView()) {
            if (World* pWorld = m_pOwner->GetWorld())
                pWorld->PlayerSoundEffect(pRow->SoundEnd, true, pPawn, 0, static_cast<uint32_t>(pRow->Id));
        }
    }
    // The row may be null here if none was found, and the hook is still called.
    pPawn->TakeRemoveState(info.key, pRow.get());
}

void StateHandler::Remove(uint32_t nId) {
    for (auto it = m_lstStates.begin(); it != m_lstStates.end(); ++it) {
        if (it->key != nId) continue;
        // Copied and erased before the hooks run: they may add or remove states, which would
        // invalidate the iterator. For the same reason the loop returns instead of going on.
        StateInfo info = *it;
        m_lstStates.erase(it);
        RemoveState(info);
        PublishDue();
        return;
    }
}

void StateHandler::Tick(float /*fDeltaSeconds*/) {
    const float fNow = GetTimeNow();
    // Strictly later: a state whose end equals the current time stays until a following tick.
    if (!(fNow > m_fEarliestEnd)) return;
    // The mark is set again from what the walk leaves; states added by reactions meanwhile lower it.
    m_fEarliestEnd = std::numeric_limits<float>::infinity();
    // Runs backwards so that an erase shifts only entries already visited. With ends 5, 20 and 7
    // at time 10, the third goes, the second stays, the first goes, and the mark becomes 20.
    for (size_t i = m_lstStates.size(); i-- > 0;) {
        if (i >= m_lstStates.size()) continue;  // a reaction removed states behind us
        if (!(fNow > m_lstStates[i].timeEnd)) continue;
        StateInfo info = m_lstStates[i];
        m_lstStates.erase(m_lstStates.begin() + static_cast<std::ptrdiff_t>(i));
        RemoveState(info);
    }
    for (const StateInfo& info : m_lstStates) NoteEnd(info.timeEnd);
    PublishDue();
}

void StateHandler::Reset() {
    // The list is moved out first, so hooks see it empty and a state they add lands in the new
    // list instead of disturbing this loop.
    std::vector<StateInfo> lstStates = std::move(m_lstStates);
    m_lstStates.clear();
    for (StateInfo& info : lstStates) RemoveState(info);
    PublishDue();
}

void StateHandler::Clear() {
    std::vector<StateInfo> lstStates = std::move(m_lstStates);
    m_lstStates.clear();
    // EndState rather than RemoveState: the pawn gets no animation change, hook or end sound.
    for (StateInfo& info : lstStates) EndState(info);
    PublishDue();
}

void StateHandler::Dispose() {
    for (StateInfo& info : m_lstStates) EndState(info);
    m_lstStates.clear();
    m_lstStates.shrink_to_fit();
    PublishDue();
}

void StateHandler::PublishDue() const {
    // An empty list is due at once: the owner's next slow tick asks us and stops ticking.
    if (m_pOwner != nullptr)
        m_pOwner->NoteStatesDue(m_lstStates.empty() ? -std::numeric_limits<float>::infinity() : m_fEarliestEnd);
}

}  // namespace Engine
