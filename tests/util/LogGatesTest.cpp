// The gates are decided per translation unit at include time: this file builds with errors
// only (the shipped configuration) whatever the project was configured with.
#undef LOG_MORVANE
#undef LOGW_MORVANE
#undef LOG_NETMSG
#ifndef LOGE_MORVANE
#define LOGE_MORVANE
#endif
#include "util/EngineLogger.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

int g_nEvaluated = 0;
int Touch() { return ++g_nEvaluated; }

template <class T> concept HasLog = requires { T::Log("x"); };
template <class T> concept HasLogWarning = requires { T::LogWarning("x"); };
template <class T> concept HasLogError = requires { T::LogError("x"); };
template <class T> concept HasLogNetMsg = requires { T::LogNetMsg("x"); };

TEST(LogGates, ShippedConfigurationHasErrorsOnly) {
    static_assert(!HasLog<Engine::EngineLogger>);
    static_assert(!HasLogWarning<Engine::EngineLogger>);
    static_assert(HasLogError<Engine::EngineLogger>);
    static_assert(!HasLogNetMsg<Engine::EngineLogger>);

    TestSupport::LogCapture capture;
    g_nEvaluated = 0;
    MLOG_INFO_FMT("info {0}", Touch());
    MLOG_WARN_FMT("warn {0}", Touch());
    MLOG_NET_FMT("net {0}", Touch());
    EXPECT_EQ(g_nEvaluated, 0) << "disabled calls must not evaluate their arguments";
    EXPECT_EQ(capture.Count(), 0u);

    MLOG_ERROR_FMT("err {0}", Touch());
    EXPECT_EQ(g_nEvaluated, 1);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Lines()[0].strText, "err 1");
}

}  // namespace
