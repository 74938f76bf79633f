// The scenario runner.
#include "platform/headless/ScenarioRunner.h"

#include "platform/services/Preferences.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

namespace tavrin {

namespace {

// The text after the first n words of a line (one separating space eaten).
std::string restAfter(const std::string& line, int n) {
    // Skips words by the quote rule of words(), so a quoted name with spaces counts as one word.
    // With n = 1, the line type "My Field" hi gives "My Field" hi, quotes included.
    std::size_t i = 0;
    for (int w = 0; w < n; ++w) {
        while (i < line.size() && line[i] == ' ') ++i;
        bool quoted = false;
        while (i < line.size() && (quoted || line[i] != ' ')) {
            if (line[i] == '"') quoted = !quoted;
            ++i;
        }
    }
    // Only one space is eaten, so further leading spaces belong to the text: two spaces before hi
    // give a text that starts with one.
    if (i < line.size() && line[i] == ' ') ++i;
    return i < line.size() ? line.substr(i) : std::string();
}

double number(const std::string& s, const char* what) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod stops at the first character it cannot use, so the end check rejects "1.5s"; the
    // finite check rejects "inf" and "nan", which strtod accepts.
    if (s.empty() || !end || *end != '\0' || !std::isfinite(v)) throw std::runtime_error(std::string(what) + ": not a number: " + s);
    return v;
}

void need(const std::vector<std::string>& w, std::size_t n, const char* usage) {
    // This is a minimum, counted without the command name; extra words pass.
    if (w.size() < n) throw std::runtime_error(std::string("usage: ") + usage);
}

} // namespace

std::vector<std::string> ScenarioRunner::words(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    // A quote flips the state wherever it stands, so Panel/"Buy Now"/Icon stays one word. An
    // unclosed quote runs to the end of the line.
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            cur += c;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

ScenarioRunner::ScenarioRunner(Driver& driver, std::ostream& transcript) : driver_(driver), out_(transcript) {
    // Alerts raised before the script started (at the services' start) are
    // shown, but are not the script's to expect.
    for (const auto& a : driver_.alerts()) out_ << "alert: " << a << "\n";
    nextAlert_ = driver_.alerts().size();
    // The hook runs while a command is still executing, so these lines appear between the
    // command's echo and the final result. It holds this, which is why the destructor has to
    // remove it.
    driver_.onJournal([this](const journal::Entry& e) {
        if (e.kind == "alert") out_ << "alert: " << e.text << "\n";
        else if (e.kind == "scene") out_ << "scene: " << e.text << "\n";
        else if (e.kind == "log" && e.text.rfind("ERROR:", 0) == 0) out_ << e.text << "\n";
    });

    // Capturing d by reference binds to the driver itself and not to this local name, so the
    // stored commands stay valid after the constructor for as long as the driver lives.
    auto& d = driver_;
    addCommand("scene", [&d](auto& w, auto&, auto&) {
        need(w, 1, "scene NAME");
        d.scene(w[0]);
    });
    addCommand("tap", [&d](auto& w, auto&, auto&) {
        need(w, 1, "tap PATH");
        d.tap(w[0]);
    });
    addCommand("drag", [&d](auto& w, auto&, auto&) {
        need(w, 3, "drag PATH DX DY");
        d.drag(w[0], static_cast<float>(number(w[1], "DX")), static_cast<float>(number(w[2], "DY")));
    });
    addCommand("type", [&d](auto& w, const std::string& rest, auto&) {
        need(w, 1, "type PATH TEXT");
        // The text comes from the raw rest, not from the split words, so its inner spaces and
        // quotes survive. With no text after the path, the field is given an empty string.
        d.type(w[0], restAfter(rest, 1));
    });
    addCommand("back", [&d](auto&, auto&, auto&) { d.back(); });
    addCommand("return", [&d](auto&, auto&, auto&) { d.pressReturn(); });
    addCommand("wait", [&d](auto& w, auto&, auto&) {
        need(w, 1, "wait SECONDS");
        double s = number(w[0], "SECONDS");
        if (s < 0) throw std::runtime_error("wait: negative time");
        // Zero is allowed and still runs one frame, as advance() runs at least one.
        d.advance(s);
    });
    addCommand("date", [&d](auto& w, auto&, auto&) {
        need(w, 1, "date YYYY-MM-DD");
        auto date = Date::parse(w[0]);
        if (!date) throw std::runtime_error("date: not a date: " + w[0]);
        d.setToday(*date);
    });
    addCommand("print", [&d](auto& w, auto&, std::ostream& out) {
        need(w, 1, "print text PATH | print tree [PATH]");
        if (w[0] == "text") {
            need(w, 2, "print text PATH");
            out << d.text(w[1]) << "\n";
        } else if (w[0] == "tree") {
            out << d.tree(w.size() > 1 ? w[1] : "");
        } else {
            throw std::runtime_error("print: expected text or tree");
        }
    });
    addCommand("expect", [this, &d](auto& w, const std::string& rest, auto&) {
        need(w, 2, "expect text PATH TEXT | expect visible PATH | expect hidden PATH | expect alert TEXT");
        if (w[0] == "text") {
            // Two words are skipped, "text" and the path. Leaving TEXT out expects an empty
            // string.
            std::string want = restAfter(rest, 2);
            std::string got = d.text(w[1]);
            if (got != want) throw std::runtime_error("expected text \"" + want + "\" at " + w[1] + ", found \"" + got + "\"");
        } else if (w[0] == "visible" || w[0] == "hidden") {
            bool want = w[0] == "visible";
            if (d.visible(w[1]) != want)
                throw std::runtime_error(w[1] + (want ? " is not visible" : " is visible") + "\n" + d.tree());
        } else if (w[0] == "alert") {
            std::string want = restAfter(rest, 1);
            // A copy of all alert texts since the driver started; nextAlert_ is an index into this
            // growing list.
            auto alerts = d.alerts();
            // Each expect consumes the alerts up to the one it matched.
            for (std::size_t i = nextAlert_; i < alerts.size(); ++i) {
                const std::string& a = alerts[i];
                // An alert reads "TITLE | MESSAGE", split at the first bar. For "Shop | Sold out",
                // both the full text and "Sold out" match; an alert without a bar is compared
                // whole.
                auto bar = a.find(" | ");
                std::string message = bar == std::string::npos ? a : a.substr(bar + 3);
                if (a == want || message == want) {
                    // Alerts passed over on the way are consumed too. With A, B and C waiting at
                    // 0, 1 and 2, expecting B moves the index to 2, so A can no longer be matched
                    // and only C is left.
                    nextAlert_ = i + 1;
                    return;
                }
            }
            std::string seen;
            for (std::size_t i = nextAlert_; i < alerts.size(); ++i) seen += "\n  " + alerts[i];
            throw std::runtime_error("expected an alert \"" + want + "\"; alerts since the last match:" +
                                     (seen.empty() ? std::string(" none") : seen));
        } else {
            throw std::runtime_error("expect: expected text, visible, hidden or alert");
        }
    });
    addCommand("pref", [](auto& w, const std::string& rest, std::ostream& out) {
        need(w, 2, "pref set KEY TYPE VALUE | pref get KEY");
        Preferences& p = Preferences::global();
        if (w[0] == "set") {
            // Four words are required, so a value cannot be left out, even for a string.
            need(w, 4, "pref set KEY TYPE VALUE");
            const std::string& key = w[1];
            const std::string& type = w[2];
            std::string value = restAfter(rest, 3);
            if (type == "int") {
                std::int64_t v = 0;
                std::istringstream in(value);
                // The stream must end right after the digits, so "12abc" and "12 " are refused. A
                // number too large for 64 bits fails the read itself.
                if (!(in >> v) || !in.eof()) throw std::runtime_error("pref set: not an integer: " + value);
                p.setInt(key, v);
            } else if (type == "float") {
                p.setFloat(key, number(value, "VALUE"));
            } else if (type == "string") {
                p.setString(key, value);
            } else if (type == "bool") {
                if (value != "true" && value != "false") throw std::runtime_error("pref set: not true/false: " + value);
                p.setBool(key, value == "true");
            } else {
                throw std::runtime_error("pref set: TYPE is int, float, string or bool");
            }
        } else if (w[0] == "get") {
            const std::string& key = w[1];
            if (!p.hasKey(key)) {
                out << key << " is not set\n";
                return;
            }
            // The store keeps one type a key; a read of another type gives
            // the fallback, which tells the type apart.
            constexpr std::int64_t sentinel = std::numeric_limits<std::int64_t>::min();
            if (std::int64_t i = p.getInt(key, sentinel); i != sentinel) {
                out << key << " = " << i << " (int)\n";
            } else if (double f = p.getFloat(key, std::nan("")); !std::isnan(f)) {
                out << key << " = " << f << " (float)\n";
            } else if (p.getBool(key, false) == p.getBool(key, true)) {
                out << key << " = " << (p.getBool(key) ? "true" : "false") << " (bool)\n";
            } else {
                out << key << " = " << p.getString(key) << " (string)\n";
            }
        } else {
            throw std::runtime_error("pref: expected set or get");
        }
    });
}

// Without this the driver would call into a destroyed runner at the next journal entry. The driver
// must therefore outlive the runner.
ScenarioRunner::~ScenarioRunner() { driver_.onJournal({}); }

// A name that is already taken is replaced, so a caller can override a built-in command.
void ScenarioRunner::addCommand(const std::string& name, Command command) { commands_[name] = std::move(command); }

void ScenarioRunner::execute(const std::string& line) {
    auto w = words(line);
    // The line must hold at least one word, or w[0] does not exist. run() ensures this by skipping
    // blank lines and cutting leading blanks.
    auto it = commands_.find(w[0]);
    if (it == commands_.end()) throw std::runtime_error("unknown command '" + w[0] + "'");
    std::vector<std::string> args(w.begin() + 1, w.end());
    // The command gets both forms: split words for paths and numbers, the raw rest for text whose
    // spacing matters.
    it->second(args, restAfter(line, 1), out_);
}

int ScenarioRunner::run(std::istream& script) {
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        // Blank and comment lines are counted too, so the number in a failure is the line in the
        // script.
        ++number;
        // A script with Windows line endings leaves a carriage return here, which would otherwise
        // become part of the last word or text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        // Trailing spaces are kept, since they may belong to a TEXT.
        line = line.substr(first);
        // Echoed before the command runs, so alerts and scene loads it causes follow their command
        // in the transcript.
        out_ << "> " << line << "\n";
        try {
            // DriverError and the errors thrown by the commands both derive from std::exception,
            // so one handler turns either into a failed run.
            execute(line);
        } catch (const std::exception& e) {
            out_ << "FAILED line " << number << ": " << e.what() << "\n";
            out_.flush();
            return 1;
        }
    }
    out_ << "OK\n";
    out_.flush();
    return 0;
}

int ScenarioRunner::runFile(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        // Returns the same 1 as a failed command, but no line number is printed because nothing
        // ran.
        out_ << "FAILED: cannot read script " << file << "\n";
        return 1;
    }
    return run(in);
}

} // namespace tavrin
