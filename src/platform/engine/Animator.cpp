#include "platform/engine/Animator.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace Platform {

Animator::Animator(const Animator& other)
    : ComponentT<Animator>(other),
      m_lstMoreFloats(other.m_lstMoreFloats),
      m_lstBools(other.m_lstBools),
      m_eCulling(other.m_eCulling) {
    m_hot.nInlineFloats = other.m_hot.nInlineFloats;
    std::copy(std::begin(other.m_aInlineFloats), std::end(other.m_aInlineFloats), std::begin(m_aInlineFloats));
    std::vector<AnimatorState> lstStates = other.m_lstStates;
    for (AnimatorState& state : lstStates)
        for (auto& pBehaviour : state.lstBehaviours)
            if (pBehaviour) pBehaviour = pBehaviour->Clone();
    m_lstStates = std::move(lstStates);
    m_hot.bHasStates = !m_lstStates.empty();
    ReserveParams();
}

void Animator::SetStates(std::vector<AnimatorState> lstStates) {
    // The time restarts: nothing of the resting one is kept.
    m_hot.bResting = false;
    m_hot.bWoken = false;
    SetUpdateResting(false);
    m_hot.bNextDueKnown = false;
    m_lstStates = std::move(lstStates);
    m_hot.bHasStates = !m_lstStates.empty();
    ReserveParams();
    m_hot.nState = -1;
    m_hot.fStateTime = 0;
}

namespace {
// Room for a controller's parameters: a pawn that starts moving sets several in one frame,
// which would otherwise grow the list once for each.
constexpr size_t kParamRoom = 8;
constexpr size_t kPendingRoom = 4;  // triggers fired in one frame before the next update
constexpr size_t kPlayedRoom = 8;   // played triggers of a pawn's first comings back to life
}  // namespace

void Animator::ReserveParams() {
    // With its controller, as the model is made: a character's first cast or state would
    // otherwise grow these lists in a battle frame. One without states is driven by nothing.
    if (!m_hot.bHasStates) return;
    if (m_lstBools.capacity() < kParamRoom) m_lstBools.reserve(kParamRoom);
    if (m_lstPending.capacity() < kPendingRoom) m_lstPending.reserve(kPendingRoom);
    // What an evaluation asked for consumes is kept either way: a pawn that comes back alive
    // (made, reused or revived mid-fight) would otherwise grow the list in a battle frame.
    if (m_lstPlayed.capacity() < kPlayedRoom) m_lstPlayed.reserve(kPlayedRoom);
}

const AnimatorState* Animator::CurrentState() const {
    return m_hot.nState < 0 || static_cast<size_t>(m_hot.nState) >= m_lstStates.size() ? nullptr : &m_lstStates[static_cast<size_t>(m_hot.nState)];
}

void Animator::Update() {
    // Culled animators still run their state machine here: the game reads no pose, only what
    // the states start, and a character off screen must not miss its cast's effect.
    const float fDeltaTime = Time::deltaTime();
    if (m_hot.bResting) Wake();  // called all the same (a walk of its own): as woken now
    if (m_hot.bWoken) {
        m_hot.bWoken = false;
        if (m_nWokeFrame == Time::frameCount()) {
            Evaluate(fDeltaTime, Recording(), true);
            return;
        }
    }
    if (QuietStep(fDeltaTime)) {
        // Nothing ahead in this state: until something wakes it, each frame would only add its time.
        if (!m_hot.bHasStates || m_hot.fNextDue == std::numeric_limits<float>::infinity()) Rest();
        return;
    }
    Evaluate(fDeltaTime, Recording());
}

void Animator::Rest() {
    if (m_hot.bResting || IsDestroyed()) return;
    m_hot.bResting = true;
    m_fRestClock = Time::exactTime();
    SetUpdateResting(true);
}

float Animator::RestingTime() const {
    return m_hot.fStateTime + static_cast<float>(Time::exactTime() - m_fRestClock);
}

void Animator::Wake() {
    if (!m_hot.bResting) return;
    m_hot.fStateTime = RestingTime();
    m_hot.bResting = false;
    m_hot.bWoken = true;
    m_nWokeFrame = Time::frameCount();
    SetUpdateResting(false);
}

bool Animator::QuietStep(float fDeltaTime) {
    // Most evaluations only move the state's time on: nothing pending, no event falls due and
    // the state does not end. Those call nothing back, read only the hot block, and need not
    // hold the animator (whose owner's counts are one more line per animator and frame).
    if (!m_hot.bHasStates) return true;
    if (m_hot.nState < 0 || m_hot.bPending) return false;
    if (!m_hot.bNextDueKnown) {
        m_hot.fNextDue = NextDue();
        m_hot.bNextDueKnown = true;
    }
    const float fTo = m_hot.fStateTime + fDeltaTime;
    if (!(fTo < m_hot.fNextDue)) return false;
    // The next due stays: nothing lay between the old time and the new one.
    m_hot.bStateFresh = false;
    m_hot.fStateTime = fTo;
    return true;
}

void Animator::Evaluate(float fDeltaTime, bool bRecordPlayed, bool bStepped) {
    Wake();  // asked directly (Update(float)): from the time up to now
    if (bStepped) {
        // It rested with nothing due in this state: only a transition has anything to do.
        if (!m_hot.bHasStates || (m_hot.nState >= 0 && !m_hot.bPending)) return;
    } else if (QuietStep(fDeltaTime)) {
        return;
    }
    m_hot.bNextDueKnown = false;
    // A callback below may destroy the object (and with it this animator): keep it alive and
    // stop once it is gone.
    const std::shared_ptr<Component> pSelf = weak_from_this().lock();
    if (m_hot.nState < 0) EnterState(0);
    if (IsDestroyed()) return;
    // One transition per evaluation, as a state machine layer takes one: the first pending
    // trigger that the current state's exit or another state's entry uses.
    for (size_t i = 0; i < m_lstPending.size(); ++i) {
        const std::string& strTrigger = m_lstPending[i];
        int nTarget = -1;
        if (const AnimatorState* pCurrent = CurrentState(); pCurrent && !pCurrent->strExitTrigger.empty() && pCurrent->strExitTrigger == strTrigger) {
            nTarget = 0;
        } else {
            for (size_t k = 0; k < m_lstStates.size(); ++k) {
                if (!m_lstStates[k].strTrigger.empty() && m_lstStates[k].strTrigger == strTrigger) {
                    nTarget = static_cast<int>(k);
                    break;
                }
            }
        }
        if (nTarget < 0) continue;
        if (bRecordPlayed) {
            if (m_lstPlayed.size() >= kMaxEvents) m_lstPlayed.clear();
            m_lstPlayed.push_back(strTrigger);
        }
        m_lstPending.erase(m_lstPending.begin() + static_cast<std::ptrdiff_t>(i));
        SyncPending();
        EnterState(nTarget);
        if (IsDestroyed()) return;
        bStepped = false;  // a new state: its time starts with this step
        break;
    }
    if (bStepped) return;  // the same state, whose time and events (none due) are this frame's already
    const float fFrom = m_hot.fStateTime;
    const bool bFresh = m_hot.bStateFresh;
    m_hot.bStateFresh = false;
    m_hot.fStateTime += fDeltaTime;
    const int nState = m_hot.nState;
    FireEvents(fFrom, m_hot.fStateTime, bFresh);
    if (IsDestroyed() || nState != m_hot.nState) return;
    const AnimatorState& state = m_lstStates[static_cast<size_t>(m_hot.nState)];
    if (m_hot.nState != 0 && state.fLength > 0 && m_hot.fStateTime >= state.fLength) EnterState(0);
}

float Animator::NextDue() const {
    const AnimatorState& state = m_lstStates[static_cast<size_t>(m_hot.nState)];
    float fDue = m_hot.nState != 0 && state.fLength > 0 ? state.fLength : std::numeric_limits<float>::infinity();
    // An event fires when its time is past the step's start (or at it, in a fresh state) and
    // not past its end: the first such time is the next due.
    for (const AnimationEvent& event : state.lstEvents)
        if ((m_hot.bStateFresh ? event.time >= m_hot.fStateTime : event.time > m_hot.fStateTime) && event.time < fDue) fDue = event.time;
    return fDue;
}

void Animator::EnterState(int nState) {
    m_hot.bNextDueKnown = false;
    m_hot.nState = nState;
    m_hot.fStateTime = 0;
    m_hot.bStateFresh = true;
    // By index: a behaviour may set new states; the list it walks is then the new one.
    const size_t nCount = m_lstStates[static_cast<size_t>(nState)].lstBehaviours.size();
    for (size_t i = 0; i < nCount && m_hot.nState == nState && !IsDestroyed(); ++i) {
        const auto& lst = m_lstStates[static_cast<size_t>(nState)].lstBehaviours;
        if (i >= lst.size()) break;
        if (const std::shared_ptr<StateMachineBehaviour> pBehaviour = lst[i]) pBehaviour->OnStateEnter(this);
    }
}

void Animator::FireEvents(float fFrom, float fTo, bool bFromInclusive) {
    SceneObject* pObject = gameObject();
    if (pObject == nullptr) return;
    const int nState = m_hot.nState;
    const size_t nEvents = m_lstStates[static_cast<size_t>(nState)].lstEvents.size();
    for (size_t i = 0; i < nEvents; ++i) {
        if (IsDestroyed() || m_hot.nState != nState || gameObject() == nullptr) return;
        const AnimationEvent& event = m_lstStates[static_cast<size_t>(nState)].lstEvents[i];
        const bool bAfterFrom = bFromInclusive ? event.time >= fFrom : event.time > fFrom;
        if (!bAfterFrom || event.time > fTo) continue;
        // By index and by holder: a receiver may add or remove components.
        for (size_t k = 0; k < gameObject()->components().size(); ++k) {
            const std::shared_ptr<Component> pComp = gameObject()->components()[k];
            if (pComp && !pComp->IsDestroyed() && pComp.get() != this) pComp->ReceiveAnimationEvent(event);
            if (IsDestroyed() || gameObject() == nullptr || m_hot.nState != nState) return;
        }
    }
}

void Animator::SetTrigger(std::string_view strName) {
    Wake();
    if (!IsTriggerPending(strName)) m_lstPending.emplace_back(strName);
    SyncPending();
    Record("SetTrigger", strName, 1);
}

void Animator::ResetTrigger(std::string_view strName) {
    std::erase_if(m_lstPending, [strName](const std::string& s) { return s == strName; });
    SyncPending();
    Record("ResetTrigger", strName, 0);
}

namespace {
template <class List>
auto Find(List& lst, int nHash) -> decltype(&lst.front().second) {
    for (auto& [n, v] : lst)
        if (n == nHash) return &v;
    return nullptr;
}
template <class T>
void Put(std::vector<std::pair<int, T>>& lst, int nHash, T value) {
    if (T* p = Find(lst, nHash)) {
        *p = value;
        return;
    }
    if (lst.capacity() == 0) lst.reserve(kParamRoom);  // one without a controller: at its first
    lst.emplace_back(nHash, value);
}
}  // namespace

const float* Animator::FindFloat(int nHash) const {
    for (uint8_t i = 0; i < m_hot.nInlineFloats; ++i)
        if (m_aInlineFloats[i].first == nHash) return &m_aInlineFloats[i].second;
    return m_lstMoreFloats.empty() ? nullptr : Platform::Find(m_lstMoreFloats, nHash);
}

void Animator::SetBool(std::string_view strName, bool bValue) {
    Put(m_lstBools, StringToHash(strName), bValue);
    Record("SetBool", strName, bValue ? 1.f : 0.f);
}

bool Animator::GetBool(std::string_view strName) const {
    if (IsTriggerPending(strName)) return true;
    const bool* p = Find(m_lstBools, StringToHash(strName));
    return p != nullptr && *p;
}

bool Animator::IsTriggerPending(std::string_view strName) const {
    for (const std::string& s : m_lstPending)
        if (s == strName) return true;
    return false;
}

void Animator::PutFloat(int nHash, float fValue) {
    if (float* p = const_cast<float*>(FindFloat(nHash))) {
        *p = fValue;
    } else if (m_hot.nInlineFloats < kInlineFloats) {
        m_aInlineFloats[m_hot.nInlineFloats++] = {nHash, fValue};
    } else {
        m_lstMoreFloats.emplace_back(nHash, fValue);
    }
}

void Animator::SetFloat(std::string_view strName, float fValue) {
    PutFloat(StringToHash(strName), fValue);
    Record("SetFloat", strName, fValue);
}

void Animator::SetFloatSlow(int nHash, float fValue) {
    PutFloat(nHash, fValue);
    // By hash: the name is not known here; Events spells it "#<hash>".
    RecordByHash("SetFloat", nHash, fValue);
}

float Animator::GetFloat(int nHash) const {
    const float* p = FindFloat(nHash);
    return p == nullptr ? 0.f : *p;
}

void Animator::Update(float fDeltaTime) {
    Evaluate(fDeltaTime, true);
    if (IsDestroyed()) return;
    m_eLastUpdateCulling = m_eCulling;
    Record("Update", {}, fDeltaTime);
    if (m_lstPlayed.size() + m_lstPending.size() > kMaxEvents) m_lstPlayed.clear();
    for (const std::string& s : m_lstPending) m_lstPlayed.push_back(s);
    m_lstPending.clear();
    SyncPending();
}

Animator::Slot& Animator::NextSlot() {
    if (m_lstEvents.size() < kMaxEvents && m_nNextEvent == m_lstEvents.size()) m_lstEvents.emplace_back();
    Slot& slot = m_lstEvents[m_nNextEvent];
    m_nNextEvent = (m_nNextEvent + 1) % kMaxEvents;
    m_nEvents = std::min(m_nEvents + 1, kMaxEvents);
    return slot;
}

int32_t Animator::NameIndex(std::string_view strName) {
    for (size_t i = 0; i < m_lstNames.size(); ++i)
        if (m_lstNames[i] == strName) return static_cast<int32_t>(i);
    if (m_lstNames.size() >= 2 * kMaxEvents) {
        // Many names over time: keep those the held slots still use, so the list stays bounded.
        std::vector<std::string> lstKept;
        std::vector<int32_t> lstMap(m_lstNames.size(), kNoName);
        for (Slot& slot : m_lstEvents) {
            if (slot.nName < 0) continue;
            int32_t& nNew = lstMap[static_cast<size_t>(slot.nName)];
            if (nNew == kNoName) {
                nNew = static_cast<int32_t>(lstKept.size());
                lstKept.push_back(std::move(m_lstNames[static_cast<size_t>(slot.nName)]));
            }
            slot.nName = nNew;
        }
        m_lstNames.swap(lstKept);
    }
    m_lstNames.emplace_back(strName);
    return static_cast<int32_t>(m_lstNames.size() - 1);
}

void Animator::Record(const char* szKind, std::string_view strName, float fValue) {
    if (!s_bRecording) return;
    const int32_t nName = strName.empty() ? kNoName : NameIndex(strName);
    Slot& slot = NextSlot();
    slot.szKind = szKind;
    slot.fValue = fValue;
    slot.nName = nName;
}

void Animator::RecordByHash(const char* szKind, int nHash, float fValue) {
    if (!s_bRecording) return;
    Slot& slot = NextSlot();
    slot.szKind = szKind;
    slot.fValue = fValue;
    slot.nName = kByHash;
    slot.nHash = nHash;
}

std::vector<Animator::Event> Animator::Events() const {
    std::vector<Event> out;
    out.reserve(m_nEvents);
    // The oldest held write sits m_nEvents slots behind the next one.
    for (size_t i = 0; i < m_nEvents; ++i) {
        const Slot& slot = m_lstEvents[(m_nNextEvent + kMaxEvents - m_nEvents + i) % kMaxEvents];
        Event e;
        e.strKind = slot.szKind;
        e.fValue = slot.fValue;
        if (slot.nName == kByHash) {
            char szName[16] = "#";
            const auto result = std::to_chars(szName + 1, szName + sizeof(szName), slot.nHash);
            e.strName.assign(szName, static_cast<size_t>(result.ptr - szName));
        } else if (slot.nName >= 0) {
            e.strName = m_lstNames[static_cast<size_t>(slot.nName)];
        }
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace Platform
