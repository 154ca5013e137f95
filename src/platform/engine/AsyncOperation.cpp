#include "platform/engine/AsyncOperation.h"

#include <string>
#include <vector>

#include "platform/engine/Debug.h"
#include "platform/engine/Time.h"

namespace Platform {
namespace {
int g_nLatency = 1;
std::vector<std::shared_ptr<AsyncOperation>>& Pending() {
    static std::vector<std::shared_ptr<AsyncOperation>> s_lst;
    return s_lst;
}
}  // namespace

void AsyncOperation::SetLatencyFrames(int nFrames) { g_nLatency = nFrames < 1 ? 1 : nFrames; }
int AsyncOperation::LatencyFrames() { return g_nLatency; }

void AsyncOperation::Schedule() {
    m_nDueFrame = Time::frameCount() + g_nLatency;
    Pending().push_back(shared_from_this());
}

void AsyncOperation::Finish() {
    try {
        Execute();
    } catch (const std::exception& e) {
        Debug::LogError(std::string("async operation failed: ") + e.what());
    }
    m_bDone = true;
    if (m_fnCompleted) {
        auto fn = std::move(m_fnCompleted);
        m_fnCompleted = nullptr;
        try {
            fn(*this);
        } catch (const std::exception& e) {
            Debug::LogError(std::string("async completion failed: ") + e.what());
        }
    }
}

void AsyncOperation::UpdateAll() {
    const int64_t nFrame = Time::frameCount();
    // Take the due ones out first: a completion may start new operations, due on later frames.
    // The list's storage is a kept spare one, handed back after the completions (one that runs
    // this again inside a completion finds none and makes its own).
    static auto* s_pSpare = new std::vector<std::shared_ptr<AsyncOperation>>();  // never destroyed: ends at exit are fine
    std::vector<std::shared_ptr<AsyncOperation>> lstDue;
    lstDue.swap(*s_pSpare);
    auto& lst = Pending();
    for (size_t i = 0; i < lst.size();) {
        if (lst[i]->m_nDueFrame <= nFrame) {
            lstDue.push_back(std::move(lst[i]));
            lst.erase(lst.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (auto& p : lstDue) p->Finish();
    lstDue.clear();
    if (lstDue.capacity() > s_pSpare->capacity()) s_pSpare->swap(lstDue);
}

size_t AsyncOperation::PendingCount() { return Pending().size(); }
void AsyncOperation::CancelAll() { Pending().clear(); }

}  // namespace Platform
