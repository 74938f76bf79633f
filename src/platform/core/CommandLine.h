// One small command-line parser for the game and its tools. A program lists
// its options once; the same list parses the arguments and writes --help.
// Values are checked whole ("12x" is not a number, 70000 is not a port), and
// every refusal names the option and what it takes.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace tavrin {

class CommandLine {
public:
    // `summary` is the help's first paragraph (what the program does).
    CommandLine(std::string program, std::string summary);

    // An option without a value: sets `target` when given.
    CommandLine& flag(std::string name, bool& target, std::string help);
    // Options with a value, written "--name VALUE" or "--name=VALUE";
    // `valueName` stands for the value in the help.
    CommandLine& text(std::string name, std::string valueName, std::string& target, std::string help);
    CommandLine& path(std::string name, std::string valueName, std::filesystem::path& target, std::string help);
    // A whole number within [min, max].
    CommandLine& integer(std::string name, std::string valueName, long long& target, long long min, long long max,
                         std::string help);
    CommandLine& integer(std::string name, std::string valueName, int& target, int min, int max, std::string help);
    CommandLine& integer(std::string name, std::string valueName, unsigned long long& target, std::string help);
    // A number within [min, max].
    CommandLine& real(std::string name, std::string valueName, double& target, double min, double max,
                      std::string help);
    // A value taken by `take`, which returns what is wrong with it (empty
    // when it is good).
    CommandLine& custom(std::string name, std::string valueName, std::function<std::string(const std::string&)> take,
                        std::string help);
    // The option added last must be given.
    CommandLine& required();
    // A paragraph after the options (examples, notes).
    CommandLine& epilogue(std::string text);

    struct Outcome {
        bool proceed = true; // false: the program ends now, with exitCode
        int exitCode = 0;    // 0 after --help, 2 after a refusal
    };
    // --help / -h writes the help to `out`; a refusal writes
    // "<program>: <what is wrong>" and the usage line to `err`.
    Outcome parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
    Outcome parse(int argc, char** argv);

    std::string usage() const; // "usage: program --a X [--b N] ..."
    std::string help() const;  // summary, usage and one line per option

private:
    struct Option {
        std::string name;
        std::string valueName; // empty: a flag
        std::string help;
        bool required = false;
        std::function<std::string(const std::string&)> take; // flags get ""
    };
    CommandLine& add(Option o);
    std::string refuse(const Option& o, const std::string& value, const std::string& what) const;

    std::string program_;
    std::string summary_;
    std::string epilogue_;
    std::vector<Option> options_;
};

} // namespace tavrin
