#pragma once

namespace Engine {

// A polled interval timer: its owner asks it once per frame. Real time by default (keeps
// running while the game is paused or slowed), game time when started so. Main thread only.
//
//   inactive --Startup--> active --TimeOver (when due) / Clear--> inactive
//   ToNextTime keeps it active and restarts the interval; a late check does not catch up.
class CTimer {
public:
    CTimer() = default;  // inactive, real time

    void Startup(float fSecond);                  // (re)starts, keeping the clock choice
    void Startup(float fSecond, bool bRealTime);  // (re)starts on the chosen clock

    bool IsActive() const { return m_tBaseTime != 0; }
    bool IsTimeOut() const;   // now >= start + interval; does not look at IsActive
    bool ToNextTime();        // periodic: true and restart when active and due
    bool TimeOver();          // one-shot: true and inactive when active and due
    void ToTimeOver();        // when active, moves the start back so it is due now
    void Clear();             // inactive, interval 0

    float GetInterval() const { return m_fInterval; }
    float GetRemain() const;       // 0 when inactive; interval - passed, within 0..interval
    float GetPass() const;         // 0 when inactive; now - start, within 0..interval
    float GetPassPrecent() const;  // 1 when inactive or interval 0; else GetPass / interval

private:
    double Now() const;
    void Restart();

    float m_fInterval = 0;    // seconds
    double m_tBaseTime = 0;   // start of the current interval on the chosen clock; 0 = inactive
    bool m_bRealTime = true;  // true: real time; false: the engine's scaled game time
};

}  // namespace Engine
