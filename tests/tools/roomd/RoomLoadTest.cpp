// The load tool end to end on a small run: it must count every update that
// never reached the other member, and fail when there is one, so a figure
// taken with it can be trusted.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct ToolRun {
    std::string output;
    int exitCode = -1;
};

ToolRun runLoadTool(const std::string& args) {
    ToolRun run;
    std::string command = std::string(TAVRIN_ROOMLOAD) + " " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
        run.output += chunk;
    }
    int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(RoomLoad, CountsEveryLostDeliveryAndFailsOnOne) {
    struct Case {
        int injected;
        std::string deliveries;
        int exitCode;
    };
    // 40 clients, 2 updates each a second for 2 s: 160 updates due at the other member,
    // however busy the machine. The drain ends once all that can arrive has, so
    // its limit is only for a machine too busy to deliver in time.
    for (const Case& c : {Case{0, "160 expected, 160 delivered, 0 lost", 0},
                          Case{3, "160 expected, 157 delivered, 3 lost", 1}}) {
        SCOPED_TRACE(c.injected);
        ToolRun run = runLoadTool("--connections 40 --threads 2 --rate 2 --seconds 2 "
                              "--drain-seconds 60 --inject-loss " +
                              std::to_string(c.injected));
        EXPECT_NE(run.output.find("connections held        40 (lost 0)"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("deliveries              " + c.deliveries), std::string::npos)
            << run.output;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    }
}

// The same on a cluster of two nodes over a real Redis: every player pairs
// (many claims in flight, so they reach Redis batched) and every update
// arrives, with players meeting where they are and with every pairing
// moving a player to the other node.
TEST(RoomLoad, PairsEveryoneOnTwoNodes) {
    if (std::system("command -v redis-server >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "redis-server is not installed (scripts/setup installs it)";
    }
    for (const char* split : {"0", "1"}) {
        SCOPED_TRACE(split);
        ToolRun run = runLoadTool(std::string("--connections 200 --threads 2 --rate 2 --seconds 2 "
                                              "--drain-seconds 30 --limit-seconds 60 --nodes 2 --joins-in-flight 32 "
                                              "--split-pairs ") +
                                  split);
        EXPECT_NE(run.output.find("joins                   200 in"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("deliveries              800 expected, 800 delivered, 0 lost"),
                  std::string::npos)
            << run.output;
        if (std::string(split) == "1") {
            EXPECT_NE(run.output.find("100 players sent to another node"), std::string::npos)
                << run.output;
        }
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}
