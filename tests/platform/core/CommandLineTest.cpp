// The shared command-line parser: values checked whole, refusals that name
// the option, required options, and --help from the same list.
#include "platform/core/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tavrin;

namespace {

// Holds both the targets the options write into and what the parse gave back. The initial values
// matter: an option that is absent or refused must leave its own in place, so a port of 8081 means
// that nothing was stored.
struct Parsed {
    std::string root;
    int port = 8081;
    double sweep = 0;
    bool quiet = false;
    unsigned long long seed = 1;
    std::string mode = "fast";
    CommandLine::Outcome outcome;
    std::string out, err;
};

// Callers pass the options alone. The vector is taken by value so that the program name can go in
// front as argv[0]. The parser writes straight into the fields of p, which therefore has to exist
// before the options are declared and outlive the parse.
Parsed run(std::vector<const char*> args) {
    Parsed p;
    CommandLine cl("tool", "Serves things.");
    cl.text("--root", "DIR", p.root, "the folder served").required();
    cl.integer("--port", "N", p.port, 0, 65535, "the port");
    cl.real("--sweep", "MS", p.sweep, 0, 1000, "sweep step");
    cl.flag("--quiet", p.quiet, "no request lines");
    cl.integer("--seed", "N", p.seed, "random seed");
    // The callback returns an empty string to accept a value, or else the words that complete
    // "--mode takes ...". It assigns only after the check, so a refused value never reaches
    // p.mode.
    cl.custom("--mode", "fast|slow", [&p](const std::string& v) {
        if (v != "fast" && v != "slow") return std::string("fast or slow");
        p.mode = v;
        return std::string();
    }, "how");
    args.insert(args.begin(), "tool");
    std::ostringstream out, err;
    p.outcome = cl.parse(static_cast<int>(args.size()), args.data(), out, err);
    p.out = out.str();
    p.err = err.str();
    return p;
}

} // namespace

TEST(CommandLineTest, GoodArgumentsSetTheirTargets) {
    // Covers both spellings, "--port=9000" and a separate value. The seed is 2^64 - 1, which a
    // signed integer or a double on the way would not carry intact.
    Parsed p = run({"--root", "/srv", "--port=9000", "--sweep", "2.5", "--quiet", "--seed", "18446744073709551615",
                    "--mode", "slow"});
    ASSERT_TRUE(p.outcome.proceed) << p.err;
    EXPECT_EQ(p.root, "/srv");
    EXPECT_EQ(p.port, 9000);
    EXPECT_DOUBLE_EQ(p.sweep, 2.5);
    EXPECT_TRUE(p.quiet);
    EXPECT_EQ(p.seed, 18446744073709551615ull);
    EXPECT_EQ(p.mode, "slow");
    EXPECT_TRUE(p.err.empty());
}

TEST(CommandLineTest, BadArgumentsAreRefusedWithWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        std::string says;
    };
    // Some rows are aimed at lenient conversions: "80x" starts with a valid number, "nan" is
    // neither below 0 nor above 1000 when compared, and "-3" would wrap to a huge value in an
    // unsigned type.
    const Case cases[] = {
        {{}, "--root is required"},
        {{"--root", "/srv", "--port", "70000"}, "--port takes a whole number from 0 to 65535, not '70000'"},
        {{"--root", "/srv", "--port", "80x"}, "--port takes a whole number from 0 to 65535, not '80x'"},
        {{"--root", "/srv", "--port", ""}, "--port takes a whole number"},
        {{"--root", "/srv", "--sweep", "-1"}, "--sweep takes a number from 0 to 1000, not '-1'"},
        {{"--root", "/srv", "--sweep", "nan"}, "--sweep takes a number"},
        {{"--root", "/srv", "--seed", "-3"}, "--seed takes a whole number, not '-3'"},
        {{"--root", "/srv", "--mode", "medium"}, "--mode takes fast or slow, not 'medium'"},
        {{"--root"}, "--root needs a value (DIR)"},
        {{"--root", "/srv", "--quiet=yes"}, "--quiet takes no value"},
        {{"--root", "/srv", "--colour", "red"}, "unknown option '--colour'"},
        {{"--root", "/srv", "stray"}, "unknown option 'stray'"},
    };
    for (const Case& c : cases) {
        Parsed p = run(c.args);
        EXPECT_FALSE(p.outcome.proceed) << c.says;
        EXPECT_EQ(p.outcome.exitCode, 2) << c.says;
        // A substring search, so a row may give just the start of its message.
        EXPECT_NE(p.err.find("tool: " + c.says), std::string::npos) << p.err;
        EXPECT_NE(p.err.find("usage: tool --root DIR [--port N]"), std::string::npos) << p.err;
    }
    // A refused value leaves the target as it was.
    EXPECT_EQ(run({"--root", "/srv", "--port", "70000"}).port, 8081);
}

TEST(CommandLineTest, HelpListsEveryOptionAndEndsTheProgramWell) {
    // --root is left out on purpose: help has to win over the check for required options, giving
    // exit code 0 instead of 2.
    Parsed p = run({"--port", "1", "--help"});
    EXPECT_FALSE(p.outcome.proceed);
    EXPECT_EQ(p.outcome.exitCode, 0);
    // With a start position of 0, rfind can match only at the very beginning of the text.
    EXPECT_EQ(p.out.rfind("Serves things.\n\n", 0), 0u) << p.out;
    for (const char* line : {"  --root DIR", "the folder served (required)", "  --port N", "  --quiet", "  --mode fast|slow",
                             "  --help"})
        EXPECT_NE(p.out.find(line), std::string::npos) << line << "\n" << p.out;
    EXPECT_TRUE(p.err.empty());
}
