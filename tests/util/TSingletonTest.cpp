#include "util/TSingleton.h"

#include <gtest/gtest.h>

namespace {

// Counts its lives and records what Init saw, so a test can tell a new life from the old one.
class Counter : public Util::TSingleton<Counter> {
    friend class Util::TSingleton<Counter>;

public:
    static inline int s_nCreated = 0;
    static inline int s_nInits = 0;
    static inline int s_nDestroyed = 0;
    static inline bool s_bSameInsideInit = false;
    int m_nValue = 0;  // state of this life only

    void Init() override {
        ++s_nInits;
        // The instance is stored before Init runs.
        s_bSameInsideInit = HasInstance() && &Instance() == this;
    }
    void Dispose() override {
        m_nValue = -1;  // own work first, base last
        TSingleton::Dispose();
    }
    ~Counter() override { ++s_nDestroyed; }

private:
    Counter() { ++s_nCreated; }
};

class TSingletonTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Counter::HasInstance()) Counter::Instance().Dispose();
        Counter::s_nCreated = Counter::s_nInits = Counter::s_nDestroyed = 0;
        Counter::s_bSameInsideInit = false;
    }
    void TearDown() override {
        if (Counter::HasInstance()) Counter::Instance().Dispose();
    }
};

TEST_F(TSingletonTest, CreatedOnFirstAccessAndInitRunsOnce) {
    EXPECT_FALSE(Counter::HasInstance());
    Counter& a = Counter::Instance();
    Counter& b = Counter::Instance();
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(Counter::s_nCreated, 1);
    EXPECT_EQ(Counter::s_nInits, 1);
    EXPECT_TRUE(Counter::s_bSameInsideInit);
}

TEST_F(TSingletonTest, DisposeStartsANewLifeOnNextAccess) {
    Counter::Instance().m_nValue = 7;
    Counter::Instance().Dispose();
    EXPECT_FALSE(Counter::HasInstance());
    EXPECT_EQ(Counter::Instance().m_nValue, 0);  // fresh state
    EXPECT_EQ(Counter::s_nCreated, 2);
    EXPECT_EQ(Counter::s_nInits, 2);
}

TEST_F(TSingletonTest, DisposedObjectOutlivesItsDisposeCall) {
    Counter& old = Counter::Instance();
    const int nBase = Counter::s_nDestroyed;  // an earlier test's life may have ended just now
    old.Dispose();
    // The Dispose chain (and whoever called it) may still touch the object.
    EXPECT_EQ(Counter::s_nDestroyed, nBase);
    EXPECT_EQ(old.m_nValue, -1);
    Counter::Instance();
    EXPECT_EQ(Counter::s_nDestroyed, nBase + 1);  // freed once the next life began
}

TEST_F(TSingletonTest, DisposingTwiceIsHarmless) {
    Counter& current = Counter::Instance();
    const int nBase = Counter::s_nDestroyed;
    current.Dispose();
    current.Dispose();  // no longer the instance: the base does nothing
    EXPECT_FALSE(Counter::HasInstance());
    EXPECT_EQ(Counter::s_nDestroyed, nBase);
    Counter::Instance();
    EXPECT_EQ(Counter::s_nDestroyed, nBase + 1);  // destroyed once, not twice
}

}  // namespace
