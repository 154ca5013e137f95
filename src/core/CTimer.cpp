/*
 * Measures an interval from a base moment on the clock that m_bRealTime picks. A base of 0 means
 * the timer is not running: starting sets it, while TimeOver and Clear put it back to 0.
 */
#include "core/CTimer.h"

#include <algorithm>

#include "platform/engine/Time.h"

namespace Engine {

double CTimer::Now() const {
    return m_bRealTime ? Platform::Time::realtimeSinceStartup() : static_cast<double>(Platform::Time::time());
}

void CTimer::Restart() {
    const double fNow = Now();
    // 0 marks an inactive timer; a timer started in the very first moment must still be active.
    m_tBaseTime = fNow <= 0 ? 1.0 : fNow;
}

void CTimer::Startup(float fSecond) {
    m_fInterval = fSecond;
    Restart();
}

void CTimer::Startup(float fSecond, bool bRealTime) {
    // Set first, because Restart reads the clock this flag picks.
    m_bRealTime = bRealTime;
    Startup(fSecond);
}

bool CTimer::IsTimeOut() const { return Now() >= m_tBaseTime + static_cast<double>(m_fInterval); }

bool CTimer::ToNextTime() {
    if (!IsActive() || !IsTimeOut()) return false;
    // Counts from now, not from the due moment: a 1-second timer started at 10 and polled at 12.5
    // fires once and is next due at 13.5.
    Restart();
    return true;
}

bool CTimer::TimeOver() {
    if (!IsActive() || !IsTimeOut()) return false;
    m_tBaseTime = 0;
    return true;
}

void CTimer::ToTimeOver() {
    if (!IsActive()) return;
    m_tBaseTime = Now() - static_cast<double>(m_fInterval);
    // Moving back past the epoch would read as inactive.
    if (m_tBaseTime == 0) m_tBaseTime = -1e-9;
}

void CTimer::Clear() {
    m_fInterval = 0;
    m_tBaseTime = 0;
}

float CTimer::GetPass() const {
    if (!IsActive()) return 0;
    const double fPass = Now() - m_tBaseTime;
    // The limit is held at 0 or more because clamp needs an upper bound that is not below the
    // lower one.
    return static_cast<float>(std::clamp(fPass, 0.0, static_cast<double>(std::max(m_fInterval, 0.f))));
}

float CTimer::GetRemain() const {
    if (!IsActive()) return 0;
    const double fInterval = std::max(m_fInterval, 0.f);
    return static_cast<float>(std::clamp(fInterval - (Now() - m_tBaseTime), 0.0, fInterval));
}

float CTimer::GetPassPrecent() const {
    // Leaving early here also avoids dividing by a zero interval.
    if (!IsActive() || m_fInterval == 0) return 1;
    return GetPass() / m_fInterval;
}

}  // namespace Engine
