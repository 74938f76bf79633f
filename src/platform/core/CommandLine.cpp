/*
 * Declares command-line options and turns argv into the caller's variables. Declaring an option
 * appends it to one list, together with a function that receives the raw text and answers with an
 * empty string once it has stored the value, or with a phrase saying what the value must be.
 * Parsing looks each argument up in that list and runs its function; the usage line and the help
 * text are built from the same list, in the order of declaration. The typed forms keep references
 * to the caller's variables, so those must still exist when parse() runs.
 */
#include "platform/core/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <set>
#include <sstream>

namespace tavrin {

namespace {

// strtoll skips leading spaces by itself, so they are refused beforehand. A sign is accepted: "-5"
// gives -5. Trailing text such as "12x" leaves end on the 'x' and fails, and a lone "-" fails
// because nothing was converted.
bool wholeNumber(const std::string& s, long long& out) {
    if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return false;
    // strtoll sets ERANGE on overflow but never clears errno, so a leftover value from an earlier
    // call would refuse a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno == ERANGE || !end || *end != '\0') return false;
    out = v;
    return true;
}

// A whole number within [min, max] into `out`; else what the value must be
// (and `out` is left alone).
std::string takeWhole(const std::string& v, long long min, long long max, long long& out) {
    long long n = 0;
    // A max equal to the largest long long means there is no upper limit, so the phrase names only
    // the minimum.
    if (!wholeNumber(v, n) || n < min || n > max)
        return max == std::numeric_limits<long long>::max()
                   ? "a whole number of at least " + std::to_string(min)
                   : "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    out = n;
    return {};
}

// Words of `text` in lines of at most `width` characters.
std::string wrapped(const std::string& text, std::size_t width) {
    std::istringstream words(text);
    std::string word, line, out;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line;
}

} // namespace

CommandLine::CommandLine(std::string program, std::string summary)
    : program_(std::move(program)), summary_(std::move(summary)) {}

CommandLine& CommandLine::add(Option o) {
    options_.push_back(std::move(o));
    return *this;
}

// The phrase from the option's function lands mid-sentence: "a whole number from 1 to 10" reads
// "--n takes a whole number from 1 to 10, not '11'".
std::string CommandLine::refuse(const Option& o, const std::string& value, const std::string& what) const {
    return o.name + " takes " + what + ", not '" + value + "'";
}

CommandLine& CommandLine::flag(std::string name, bool& target, std::string help) {
    // The empty value name is what marks a flag: parse() then refuses "--name=x" and does not
    // consume the next argument.
    return add({std::move(name), "", std::move(help), false, [&target](const std::string&) {
                    target = true;
                    return std::string();
                }});
}

CommandLine& CommandLine::text(std::string name, std::string valueName, std::string& target, std::string help) {
    return add({std::move(name), std::move(valueName), std::move(help), false, [&target](const std::string& v) {
                    target = v;
                    return std::string();
                }});
}

CommandLine& CommandLine::path(std::string name, std::string valueName, std::filesystem::path& target,
                               std::string help) {
    return add({std::move(name), std::move(valueName), std::move(help), false, [&target](const std::string& v) {
                    if (v.empty()) return std::string("a path");
                    target = v;
                    return std::string();
                }});
}

CommandLine& CommandLine::integer(std::string name, std::string valueName, long long& target, long long min,
                                  long long max, std::string help) {
    return custom(std::move(name), std::move(valueName), [&target, min, max](const std::string& v) {
        return takeWhole(v, min, max, target);
    }, std::move(help));
}

CommandLine& CommandLine::integer(std::string name, std::string valueName, int& target, int min, int max,
                                  std::string help) {
    return custom(std::move(name), std::move(valueName), [&target, min, max](const std::string& v) {
        // Parsed into a long long first; the range check against int bounds means the cast cannot
        // lose digits.
        long long n = 0;
        std::string what = takeWhole(v, min, max, n);
        if (what.empty()) target = static_cast<int>(n);
        return what;
    }, std::move(help));
}

CommandLine& CommandLine::integer(std::string name, std::string valueName, unsigned long long& target,
                                  std::string help) {
    return custom(std::move(name), std::move(valueName), [&target](const std::string& v) {
        // strtoull would accept "-1" and wrap it to a huge number, so the first character must be
        // a digit. That also refuses a leading "+" or space.
        if (v.empty() || !std::isdigit(static_cast<unsigned char>(v.front()))) return std::string("a whole number");
        errno = 0;
        char* end = nullptr;
        unsigned long long n = std::strtoull(v.c_str(), &end, 10);
        if (errno == ERANGE || !end || *end != '\0') return std::string("a whole number");
        target = n;
        return std::string();
    }, std::move(help));
}

CommandLine& CommandLine::real(std::string name, std::string valueName, double& target, double min, double max,
                               std::string help) {
    return custom(std::move(name), std::move(valueName), [&target, min, max](const std::string& v) {
        char* end = nullptr;
        // For an empty value strtod is not called and end stays null, which the next check
        // refuses.
        double d = v.empty() ? NAN : std::strtod(v.c_str(), &end);
        // isfinite is needed besides the range: NaN compares false with both limits and would
        // otherwise pass.
        if (!end || *end != '\0' || !std::isfinite(d) || d < min || d > max) {
            std::ostringstream what;
            what << "a number from " << min << " to " << max;
            return what.str();
        }
        target = d;
        return std::string();
    }, std::move(help));
}

CommandLine& CommandLine::custom(std::string name, std::string valueName,
                                 std::function<std::string(const std::string&)> take, std::string help) {
    return add({std::move(name), std::move(valueName), std::move(help), false, std::move(take)});
}

// Applies to the option added last, so it must directly follow that option's declaration; with no
// options yet it does nothing.
CommandLine& CommandLine::required() {
    if (!options_.empty()) options_.back().required = true;
    return *this;
}

CommandLine& CommandLine::epilogue(std::string text) {
    epilogue_ = std::move(text);
    return *this;
}

CommandLine::Outcome CommandLine::parse(int argc, char** argv) {
    return parse(argc, argv, std::cout, std::cerr);
}

// Values are stored as the arguments are read, so those before a refused one have already changed
// their targets. A repeated option runs its function again, and with the typed forms the last
// value wins.
CommandLine::Outcome CommandLine::parse(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    auto refused = [&](const std::string& message) {
        err << program_ << ": " << message << "\n" << usage() << "\n(" << program_ << " --help lists every option)\n";
        return Outcome{false, 2};
    };
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Answered as soon as it is reached, before required options are checked. After an option
        // that needs a value, "--help" is taken as that value instead.
        if (arg == "--help" || arg == "-h") {
            out << help();
            return Outcome{false, 0};
        }
        std::string name = arg, value;
        bool inlineValue = false;
        // Splits at the first '=' only: "--out=a=b" gives the name "--out" and the value "a=b".
        // The inlineValue flag keeps "--out=" (an empty value) apart from "--out", which takes the
        // next argument.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        auto it = std::find_if(options_.begin(), options_.end(), [&](const Option& o) { return o.name == name; });
        if (it == options_.end()) return refused("unknown option '" + name + "'");
        if (it->valueName.empty()) {
            if (inlineValue) return refused(name + " takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= argc) return refused(name + " needs a value (" + it->valueName + ")");
            value = argv[++i];
        }
        if (std::string what = it->take(value); !what.empty()) return refused(refuse(*it, value, what));
        given.insert(name);
    }
    for (const Option& o : options_)
        if (o.required && !given.count(o.name)) return refused(o.name + " is required");
    return Outcome{};
}

std::string CommandLine::usage() const {
    // Wrapped at 80 columns, continued under the first option.
    const std::string head = "usage: " + program_;
    const std::string indent(head.size() + 1, ' ');
    std::string u = head, line = head;
    for (const Option& o : options_) {
        std::string part = o.name + (o.valueName.empty() ? "" : " " + o.valueName);
        part = o.required ? part : "[" + part + "]";
        // The second condition keeps the first option beside the program name even when it is too
        // long, rather than leaving that line bare.
        if (line.size() + 1 + part.size() > 80 && line.size() > head.size()) {
            u += "\n" + indent;
            line = indent;
        } else {
            u += " ";
            line += " ";
        }
        u += part;
        line += part;
    }
    return u;
}

std::string CommandLine::help() const {
    std::ostringstream h;
    if (!summary_.empty()) h << wrapped(summary_, 80) << "\n\n";
    h << usage() << "\n\n";
    std::size_t width = 0;
    // The widest left column, counting the space between name and value name. Being the maximum
    // over the same options, it keeps the padding subtraction below from going under zero.
    for (const Option& o : options_)
        width = std::max(width, o.name.size() + (o.valueName.empty() ? 0 : o.valueName.size() + 1));
    for (const Option& o : options_) {
        std::string left = o.name + (o.valueName.empty() ? "" : " " + o.valueName);
        h << "  " << left << std::string(width - left.size() + 2, ' ') << o.help << (o.required ? " (required)" : "")
          << "\n";
    }
    // "--help" is not in the list and did not count towards width, so a width under 6 needs its
    // own case to avoid unsigned wraparound. With width 10 the padding is 10 - 6 + 2 = 6 spaces.
    h << "  --help" << std::string(width >= 6 ? width - 6 + 2 : 2, ' ') << "this text\n";
    if (!epilogue_.empty()) h << "\n" << wrapped(epilogue_, 80) << "\n";
    return h.str();
}

} // namespace tavrin
