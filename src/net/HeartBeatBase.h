#pragma once
#include <atomic>

namespace NetDriver {

class Connection;

// The timer behind a connection's heart beat. After a start or a reply it waits `interval`;
// without a reply it sends again every `timeOut`, retryLimit + 1 beats in all, then pauses for
// `interval` and starts over. It never closes or reconnects the link.
// Main thread, except OnHeartBeatRecv, which the lobby's socket thread may call: the counters
// are atomics so that either side sees the other's stores whole.
class HeartBeatBase {
public:
    explicit HeartBeatBase(Connection* connection = nullptr);
    virtual ~HeartBeatBase() = default;

    Connection* Context() const { return m_context; }
    void SetContext(Connection* pConnection) { m_context = pConnection; }

    void Init(float interval, float timeOut);
    virtual void Start();  // the first beat goes out on the next update
    virtual void Stop();
    void Clear() { Stop(); }

    void OnUpdate(float deltaSeconds);
    void OnHeartBeatRecv(int time);  // a reply: wait `interval` before the next beat

    int Ping() const { return m_ping.load(std::memory_order_relaxed); }
    bool IsStarted() const { return m_bStart.load(std::memory_order_acquire); }
    float Interval() const { return m_interval.load(); }
    float TimeOut() const { return m_timeOut.load(); }
    int RetryLimit() const { return m_retryLimit; }
    int CurRetryTimes() const { return m_curRetryTimes.load(); }
    float RemainTime() const { return m_remainTime.load(); }

protected:
    virtual void PostHeartBeatRecv(int time);
    virtual void _OnTimeout();
    virtual void _SendHeartBeat();  // the base only re-arms the reply time-out

    Connection* m_context = nullptr;          // the owning connection
    std::atomic<float> m_interval{0};         // seconds between beats after a reply
    std::atomic<float> m_timeOut{0};          // seconds to wait for a reply before sending again
    int m_retryLimit = 3;
    std::atomic<int> m_curRetryTimes{0};
    std::atomic<float> m_remainTime{0};       // seconds until the next beat
    std::atomic<bool> m_bStart{false};
    std::atomic<int> m_ping{0};               // milliseconds
};

}  // namespace NetDriver
