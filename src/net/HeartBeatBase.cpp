/*
 * Counts down to the next beat and tracks unanswered ones; derived classes supply the sending
 * through _SendHeartBeat.
 */
#include "net/HeartBeatBase.h"

namespace NetDriver {

HeartBeatBase::HeartBeatBase(Connection* connection) : m_context(connection) {}

void HeartBeatBase::Init(float interval, float timeOut) {
    m_interval.store(interval);
    m_timeOut.store(timeOut);
}

void HeartBeatBase::Start() {
    m_curRetryTimes.store(0);
    m_remainTime.store(0);
    m_bStart.store(true, std::memory_order_release);
}

void HeartBeatBase::Stop() { m_bStart.store(false, std::memory_order_release); }

void HeartBeatBase::OnUpdate(float deltaSeconds) {
    if (!m_bStart.load(std::memory_order_acquire)) {
        return;
    }
    // A compare-and-set subtraction: a reply stored meanwhile by the socket thread is not undone.
    float fRemain = m_remainTime.load();
    while (!m_remainTime.compare_exchange_weak(fRemain, fRemain - deltaSeconds)) {
    }
    // A successful exchange leaves fRemain at the value before the subtraction, so the delta is
    // taken off again.
    if (fRemain - deltaSeconds > 0) {
        return;
    }
    // fetch_add returns the old count: with a limit of 3, counts 0 to 3 send and 4 takes the
    // time-out branch.
    const int n = m_curRetryTimes.fetch_add(1);
    if (n <= m_retryLimit) {
        _SendHeartBeat();
    } else {
        m_curRetryTimes.store(0);
        m_remainTime.store(m_interval.load());
        _OnTimeout();
    }
}

void HeartBeatBase::OnHeartBeatRecv(int time) {
    m_curRetryTimes.store(0);
    m_remainTime.store(m_interval.load());
    PostHeartBeatRecv(time);
}

void HeartBeatBase::PostHeartBeatRecv(int) {}

void HeartBeatBase::_OnTimeout() {}

// An override must also re-arm the time, or a beat goes out on every update until the limit.
void HeartBeatBase::_SendHeartBeat() { m_remainTime.store(m_timeOut.load()); }

}  // namespace NetDriver
