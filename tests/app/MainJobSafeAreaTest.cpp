// Safe areas typed into the log viewer far past the map: the run goes on to the battle's end and
// every one is taken, bounded to the map (the sanitizer build stops on any overflow of the cells).
#include "MainJobFixture.h"

namespace {

using namespace MainJobSupport;

TEST_F(MainJob, SmogCommandsFarPastTheMapAreTakenAtTheMapsBorder) {
    const ProgramRun run = RunMorvane("--command 'smog 5,99999999999' --command 'smog -99999999999,5' "
                                      "--command 'smog 5,-99999999999' --stats " + Args() + " < /dev/null");
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"LogViewer: command smog 5,99999999999", "LogViewer: command smog -99999999999,5",
                        "LogViewer: command smog 5,-99999999999", "morvane: the tutorial battle is over"});
    EXPECT_EQ(EventCount(run, "safe area set"), 3) << run.strOutput;
}

}  // namespace
