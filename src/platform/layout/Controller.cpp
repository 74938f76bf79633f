// Controller declarations, bindable arguments and the class registry.
#include "platform/layout/Controller.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tavrin {

// Each factory sets the kind and the one member that goes with it; the readers below look at the
// kind first.
BindArg BindArg::number(double v) {
    BindArg a;
    a.kind_ = Kind::Number;
    a.number_ = v;
    return a;
}

BindArg BindArg::text(std::string v) {
    BindArg a;
    a.kind_ = Kind::Text;
    a.text_ = std::move(v);
    return a;
}

BindArg BindArg::view(View* v) {
    BindArg a;
    a.kind_ = Kind::View;
    a.view_ = v;
    return a;
}

// Whole numbers print without a decimal point: 3.0 gives "3" and 2.5 gives "2.5". The 1e15 bound
// keeps the cast within long long. Other values go through %g with six significant digits, so
// 1234567.5 becomes "1.23457e+06".
std::string BindArg::asText() const {
    switch (kind_) {
    case Kind::Text: return text_;
    case Kind::Number: {
        if (std::floor(number_) == number_ && std::fabs(number_) < 1e15)
            return std::to_string(static_cast<long long>(number_));
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", number_);
        return buf;
    }
    case Kind::View: return view_ ? view_->name() : std::string();
    case Kind::None: return {};
    }
    return {};
}

// Lenient, unlike the parsers below: a text that is not wholly a number gives 0 instead of
// throwing, so "12" is 12 and "12px" is 0. Views and empty arguments also give 0.
double BindArg::asNumber() const {
    if (kind_ == Kind::Number) return number_;
    if (kind_ == Kind::Text) {
        char* end = nullptr;
        double v = std::strtod(text_.c_str(), &end);
        if (end && end != text_.c_str() && *end == '\0') return v;
    }
    return 0.0;
}

namespace {

// Strict parsers: the whole text must be the value, else the layout is wrong.
long long parseInteger(const std::string& s) {
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars accepts neither leading blanks nor a plus sign, so " 5" and "+5" are refused
    // along with "5x". A value beyond 64 bits sets the error code and is refused too.
    if (ec != std::errc() || p != s.data() + s.size()) throw std::invalid_argument("not an integer: '" + s + "'");
    return v;
}

double parseNumber(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The empty test is needed because strtod leaves the end pointer on the terminator of an empty
    // string, which would otherwise pass as 0.
    if (s.empty() || !end || *end != '\0') throw std::invalid_argument("not a number: '" + s + "'");
    return v;
}

bool parseFlag(const std::string& s) {
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0") return false;
    throw std::invalid_argument("not a flag (true/false): '" + s + "'");
}

} // namespace

void ControllerDecl::operation(std::string name, Plain fn) {
    // The wrapper drops the argument, so invoke() can call both shapes of operation the same way;
    // the flag records whether the argument is used.
    operations_[std::move(name)] = Operation{[fn = std::move(fn)](const BindArg&) { fn(); }, false};
}

void ControllerDecl::operation(std::string name, WithArg fn) {
    operations_[std::move(name)] = Operation{std::move(fn), true};
}

void ControllerDecl::field(std::string name, std::string& ref) {
    // The setter keeps a reference to the caller's variable and writes to it whenever it is
    // called, so that variable must outlive the declaration. The same holds for the other field
    // overloads.
    fields_[std::move(name)] = Field{FieldKind::Text, [&ref](const std::string& v) { ref = v; }};
}

void ControllerDecl::field(std::string name, int& ref) {
    fields_[std::move(name)] = Field{FieldKind::Integer, [&ref](const std::string& v) {
        long long x = parseInteger(v);
        // Parsed as 64 bits first, so 2147483648 is refused instead of wrapping to a negative int.
        if (x < INT32_MIN || x > INT32_MAX) throw std::invalid_argument("integer out of range: '" + v + "'");
        ref = static_cast<int>(x);
    }};
}

void ControllerDecl::field(std::string name, std::int64_t& ref) {
    fields_[std::move(name)] = Field{FieldKind::Integer, [&ref](const std::string& v) { ref = parseInteger(v); }};
}

void ControllerDecl::field(std::string name, double& ref) {
    fields_[std::move(name)] = Field{FieldKind::Number, [&ref](const std::string& v) { ref = parseNumber(v); }};
}

void ControllerDecl::field(std::string name, float& ref) {
    fields_[std::move(name)] =
        Field{FieldKind::Number, [&ref](const std::string& v) { ref = static_cast<float>(parseNumber(v)); }};
}

void ControllerDecl::field(std::string name, bool& ref) {
    fields_[std::move(name)] = Field{FieldKind::Flag, [&ref](const std::string& v) { ref = parseFlag(v); }};
}

void ControllerDecl::field(std::string name, ViewHandle& ref) {
    // A view field has no text setter. The address of the handle is kept instead, so code that
    // applies fields has to treat this kind separately.
    Field f{FieldKind::ViewPath, {}};
    f.view = &ref;
    fields_[std::move(name)] = std::move(f);
}

void ControllerDecl::field(std::string name, TemplateKey& ref) {
    // Only the key is stored; whether such a template exists is not checked here.
    fields_[std::move(name)] = Field{FieldKind::Template, [&ref](const std::string& v) { ref.key = v; }};
}

void ControllerDecl::field(std::string name, PictureRef& ref) {
    fields_[std::move(name)] = Field{FieldKind::Picture, [&ref](const std::string& v) {
        PictureRef p = assets::picture(v);
        // Thrown before the assignment, so an unknown name leaves the old picture in place.
        if (!p) throw std::invalid_argument("no picture '" + v + "'");
        ref = std::move(p);
    }};
}

void ControllerDecl::field(std::string name, std::vector<std::string>& ref) {
    fields_[std::move(name)] = Field{FieldKind::TextList, [&ref](const std::string& v) {
        ref.clear();
        std::size_t start = 0;
        // The bound is inclusive so that a trailing comma yields a last empty item: "a," gives "a"
        // and "". After the last part start is one past the size, which ends the loop.
        while (start <= v.size()) {
            auto end = v.find(',', start);
            if (end == std::string::npos) end = v.size();
            std::string part = v.substr(start, end - start);
            // Empty parts are kept, so "a,,b" gives three items; only a wholly empty text gives an
            // empty list. Blanks are not trimmed: "a, b" gives "a" and " b".
            if (!part.empty() || end != v.size() || !ref.empty()) ref.push_back(part);
            start = end + 1;
        }
    }};
}

// Built on the first call and reused afterwards, so declare() does not run again for each lookup.
const ControllerDecl& Controller::declaration() {
    if (!declared_) {
        declared_ = std::make_unique<ControllerDecl>();
        declare(*declared_);
    }
    return *declared_;
}

// False means only that no operation has this name. True says it was called; an exception from the
// operation passes through to the caller.
bool Controller::invoke(const std::string& operation, const BindArg& arg) {
    const auto& ops = declaration().operations();
    auto it = ops.find(operation);
    if (it == ops.end()) return false;
    it->second.call(arg);
    return true;
}

void ControllerRegistry::add(const std::string& className, Factory factory) {
    factories_[className] = std::move(factory);
}

bool ControllerRegistry::has(const std::string& className) const { return factories_.count(className) > 0; }

Controller* ControllerRegistry::attach(const std::string& className, View& view) const {
    auto it = factories_.find(className);
    if (it == factories_.end()) return nullptr;
    std::unique_ptr<Controller> c = it->second();
    // Set before the view takes the component, so the name is already there while it is being
    // attached. findController() matches on it.
    c->className_ = className;
    // Taken before the move, which leaves c empty. The returned pointer does not own the
    // controller.
    Controller* raw = c.get();
    view.attachComponent(std::move(c));
    return raw;
}

std::vector<std::string> ControllerRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, f] : factories_) out.push_back(name);
    return out;
}

ControllerRegistry& controllers() {
    // Created on first use, so classes can be registered from static initialisers in other files
    // whatever order those run in.
    static ControllerRegistry registry;
    return registry;
}

Controller* findController(View& root, const std::string& className) {
    Controller* found = nullptr;
    root.forEach([&](View& v) {
        // The walk itself is not stopped by a match; this turns the remaining visits into no-ops,
        // so the first match in visiting order wins.
        if (found) return;
        for (const auto& c : v.components())
            if (auto* ctl = dynamic_cast<Controller*>(c.get()); ctl && ctl->className() == className) {
                found = ctl;
                return;
            }
    });
    return found;
}

} // namespace tavrin
