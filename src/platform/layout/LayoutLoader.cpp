// Layout files to view trees: parsing, attribute application, deferred path
// and binding resolution, templates.
#include "platform/layout/LayoutLoader.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/layout/Controller.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace tavrin {

namespace {

// One parsed layout file or defined template. The source text is kept beside the XML tree because
// error messages turn a node's byte offset into a line number by counting line breaks in it, so
// the two must stay a matching pair.
struct Doc {
    std::string label;
    std::string text;
    pugi::xml_document xml;
};

// Guards templateCache() and definedTemplates(). It is not recursive: a function holding it must
// not call templateDoc() or templateExists(), which lock it themselves. Being a function-local
// static, it is created on first use, so it also works during static initialisation elsewhere.
std::mutex& templateMutex() {
    static std::mutex m;
    return m;
}
// Parsed templates by key, whether they came from a file or from defineTemplate(). The entries are
// shared pointers, so a build in progress keeps its document when the cache is cleared or the key
// is redefined.
std::map<std::string, std::shared_ptr<const Doc>, std::less<>>& templateCache() {
    static std::map<std::string, std::shared_ptr<const Doc>, std::less<>> c;
    return c;
}
// Template texts registered in code, still unparsed. templateDoc() looks here before it looks for
// a file, so a defined text replaces a file with the same key.
std::map<std::string, std::string, std::less<>>& definedTemplates() {
    static std::map<std::string, std::string, std::less<>> d;
    return d;
}

// The function that turns a textKey into the text to show. It starts empty, in which case the key
// itself is shown, and templateMutex() does not cover it.
std::function<std::string(std::string_view)>& textResolver() {
    static std::function<std::string(std::string_view)> r;
    return r;
}

int lineOf(const std::string& text, std::ptrdiff_t offset) {
    if (offset < 0) return 0;
    auto end = text.begin() + std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(text.size()));
    return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

// Takes ownership of the text and parses it, throwing LayoutError with the label and line when the
// XML is not well formed. The result is const and shared, so several builds can read the same
// document.
std::shared_ptr<const Doc> parseDoc(std::string label, std::string text) {
    auto doc = std::make_shared<Doc>();
    doc->label = std::move(label);
    doc->text = std::move(text);
    // Attribute whitespace stays as written, so texts keep their line breaks.
    unsigned options = pugi::parse_default & ~pugi::parse_wconv_attribute;
    // load_buffer parses a copy of its own, so doc->text stays unmodified and the offsets pugixml
    // reports still fit it. The in-place variant would overwrite the text and break the line
    // numbers.
    pugi::xml_parse_result r = doc->xml.load_buffer(doc->text.data(), doc->text.size(), options);
    if (!r)
        throw LayoutError(doc->label + ":" + std::to_string(lineOf(doc->text, r.offset)) + ": " +
                          "not well-formed XML: " + r.description());
    return doc;
}

// Cuts spaces and tabs at both ends; line breaks stay. Text of blanks alone gives an empty string.
std::string trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return std::string(s.substr(a, b - a));
}

// Accepts a value only when the whole trimmed text is a number: "12" passes, while "12px" fails
// because strtod stops at the 'p'. On failure `out` keeps its old value.
bool parseFloat(std::string_view text, float& out) {
    std::string s = trim(text);
    // Without this test an empty text would pass as 0, since strtod stops at once and finds the
    // terminating zero there.
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (!end || *end != '\0') return false;
    out = static_cast<float>(v);
    return true;
}

// Named anchor presets: fractions of the parent for both anchors.
bool anchorPreset(const std::string& s, Vec2& min, Vec2& max) {
    // The first pair is the minimum anchor and the second the maximum, with y up. Equal pairs pin
    // the view to a point; different ones span the parent, as topStretch does from (0,1) to (1,1),
    // the full width along the top edge.
    static const std::map<std::string, std::pair<Vec2, Vec2>> presets = {
        {"center", {{0.5f, 0.5f}, {0.5f, 0.5f}}}, {"top", {{0.5f, 1}, {0.5f, 1}}},
        {"bottom", {{0.5f, 0}, {0.5f, 0}}},       {"left", {{0, 0.5f}, {0, 0.5f}}},
        {"right", {{1, 0.5f}, {1, 0.5f}}},        {"topLeft", {{0, 1}, {0, 1}}},
        {"topRight", {{1, 1}, {1, 1}}},           {"bottomLeft", {{0, 0}, {0, 0}}},
        {"bottomRight", {{1, 0}, {1, 0}}},        {"stretch", {{0, 0}, {1, 1}}},
        {"topStretch", {{0, 1}, {1, 1}}},         {"bottomStretch", {{0, 0}, {1, 0}}},
        {"middleStretch", {{0, 0.5f}, {1, 0.5f}}}, {"leftStretch", {{0, 0}, {0, 1}}},
        {"rightStretch", {{1, 0}, {1, 1}}},       {"centerStretch", {{0.5f, 0}, {0.5f, 1}}},
    };
    auto it = presets.find(s);
    if (it == presets.end()) return false;
    min = it->second.first;
    max = it->second.second;
    return true;
}

// Shared by the attributes align and childAlign. Names must match exactly, including case, and an
// unknown one returns false with `out` untouched, which leaves the error message to the caller.
bool parseAlign(const std::string& s, TextAlign& out) {
    static const std::map<std::string, TextAlign> names = {
        {"topLeft", TextAlign::TopLeft}, {"top", TextAlign::Top},       {"topRight", TextAlign::TopRight},
        {"left", TextAlign::Left},       {"center", TextAlign::Center}, {"right", TextAlign::Right},
        {"bottomLeft", TextAlign::BottomLeft}, {"bottom", TextAlign::Bottom},
        {"bottomRight", TextAlign::BottomRight},
    };
    auto it = names.find(s);
    if (it == names.end()) return false;
    out = it->second;
    return true;
}

// The component an attribute configures.
enum class Group { View, Picture, Label, Button, Toggle, Input, Scroll, Mask, Flow, Grid, LayoutShared, Fitter,
                   Element, Opacity, Shared };

// Turns one document into views below a given root. Views are made in file order, while references
// to other views and controllers are queued in deferred_ and settled at the end of build(). It
// lives just for that one build, so whatever a queued step installs on a view must not keep a
// pointer to the Builder.
class Builder {
public:
    Builder(const Doc& doc, View& layoutRoot, int depth) : doc_(doc), root_(layoutRoot), depth_(depth) {}

    // Builds every element; the root element's attributes go to root_.
    void build() {
        // Both root names are accepted here; the callers narrow it down, loadSceneText() to
        // <scene> and buildTemplateRoot() to <prefab>.
        pugi::xml_node top = doc_.xml.document_element();
        std::string topName = top.name();
        if (topName != "scene" && topName != "prefab")
            fail(top, "", "the root element must be <scene> or <prefab>, not <" + topName + ">");
        // The root's attributes come before its children, with an empty path that error messages
        // show as <root>. The flag turns on the root's own rules: name is allowed there, while
        // path, template and persistent are not.
        applyAttributes(top, root_, "", true);
        for (pugi::xml_node node : top.children()) {
            if (node.type() != pugi::node_element) continue;
            buildElement(node);
        }
        // The views of this document all exist now, so paths may point forward as well as back. A
        // step must not queue another one, because growing the vector would invalidate this loop.
        // The first step that fails throws and the rest do not run.
        for (auto& step : deferred_) step();
        deferred_.clear();
    }

private:
    // Throws a LayoutError of the form "label:line: path: message". It does not return, so code
    // after a failed check can count on the checked condition.
    [[noreturn]] void fail(const pugi::xml_node& node, const std::string& path, const std::string& message) const {
        std::string where = doc_.label + ":" + std::to_string(lineOf(doc_.text, node.offset_debug())) + ": ";
        throw LayoutError(where + (path.empty() ? std::string("<root>") : path) + ": " + message);
    }

    // Creates one view and applies its attributes. The file is a flat list: nesting comes from the
    // path, so "Panels/Buy" looks up Panels below the root and makes Buy in it. A parent therefore
    // has to be declared earlier in the file, or come from a template instantiated earlier.
    void buildElement(const pugi::xml_node& node) {
        std::string element = node.name();
        if (element != "view") fail(node, node.attribute("path").value(), "unknown element <" + element + ">");
        pugi::xml_attribute pathAttr = node.attribute("path");
        if (!pathAttr) fail(node, "", "a view needs a path attribute");
        std::string path = pathAttr.value();
        // Empty parts, as in "A//B", are refused here. The code below relies on that when it takes
        // parts.back() and the first character of a part.
        auto parts = splitViewPath(path);
        if (parts.empty() || std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }))
            fail(node, path, "malformed path");
        // These spellings mean something to the path lookup, so a view bearing one as its name
        // could not be reached by it. A lone "#" is still accepted.
        std::string name = parts.back();
        if (name == "." || name == ".." || (name.size() > 1 && name[0] == '#'))
            fail(node, path, "the last part of a path is the new view's name");
        View* parent = &root_;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            // A part is passed to find() in quotes so that it is taken as a name. Parts equal to
            // ".." or beginning with '#' are looked up again without quotes, so that their special
            // meaning applies.
            View* next = parent->find("\"" + parts[i] + "\"");
            if (parts[i] == ".." || parts[i][0] == '#') next = parent->find(parts[i]);
            if (!next) fail(node, path, "parent '" + parts[i] + "' does not exist (declare parents first)");
            parent = next;
        }
        // The test is for the attribute's presence, so a nested view may not carry
        // persistent="false" either.
        if (pugi::xml_attribute persistent = node.attribute("persistent"); persistent && parent != &root_)
            fail(node, path, "only top-level views can be persistent");
        View* view = nullptr;
        // A template instance arrives finished, with its own bindings already resolved inside it.
        // It takes the name from the path here, and the element's attributes are applied on top
        // afterwards, so they can override what the template set.
        if (pugi::xml_attribute tmpl = node.attribute("template")) {
            std::unique_ptr<View> instance = buildTemplate(node, path, tmpl.value());
            instance->setName(name);
            view = parent->addChild(std::move(instance));
        } else {
            view = parent->createChild(name);
        }
        applyAttributes(node, *view, path, false);
    }

    std::unique_ptr<View> buildTemplate(const pugi::xml_node& node, const std::string& path, const std::string& key);

public:
    // Where an attribute is being applied: its element, the view's path, the
    // view and the attribute's name.
    struct Site {
        // Site holds references that are good for a single apply call, the name being a local
        // string of applyAttributes(). A deferred step must copy what it needs from it.
        const pugi::xml_node& node;
        const std::string& path;
        View& v;
        const std::string& name;
    };
    // Every attribute the format knows, in one table: the component it
    // belongs to, whether it makes that component exist, and how its value
    // is applied. docs/layout-format.md lists exactly these names.
    struct Attribute {
        std::string_view name;
        Group group;
        // True when writing the attribute is enough to get the component. applyAttributes() then
        // adds it before it applies values, so such an apply can use component<T>() without a null
        // check; the others go through need(), a check of their own or ensure().
        bool creates;
        // A plain function pointer, so the lambdas in the table cannot capture anything; what they
        // share has to be static or come in through the Builder and the Site.
        void (*apply)(Builder&, const Site&, const std::string& value);
    };
    static const std::vector<Attribute>& attributeTable();
    static const Attribute* findAttribute(std::string_view name);

private:
    [[noreturn]] void fail(const Site& s, const std::string& message) const { fail(s.node, s.path, message); }
    Vec2 vec2(const Site& s, const std::string& value) { return vec2(s.node, s.path, s.name.c_str(), value); }
    float number(const Site& s, const std::string& value) { return number(s.node, s.path, s.name.c_str(), value); }
    bool flag(const Site& s, const std::string& value) { return flag(s.node, s.path, s.name.c_str(), value); }
    Color color(const Site& s, const std::string& value) { return color(s.node, s.path, s.name.c_str(), value); }
    // Returns the component or fails with a message naming what the view lacks. It serves
    // attributes that tune a component without creating it, such as elasticity on a view that has
    // neither scroll nor pager.
    template <class T> T* need(const Site& s, T* c, const char* what) {
        if (!c) fail(s, "'" + s.name + "' needs " + what + " on the view");
        return c;
    }
    void deferView(const Site& s, const std::string& target, std::function<void(View&)> use) {
        deferView(s.node, s.path, s.v, s.name, target, std::move(use));
    }
    void deferBinding(const Site& s, const std::string& text,
                      std::function<void(std::function<void(const BindArg&)>)> attach) {
        deferBinding(s.node, s.path, s.v, s.name, text, std::move(attach));
    }
    static std::string unescapeLineBreaks(const std::string& value);
    static void applyList(const std::string& value, const std::function<void(const std::string&)>& each);

    // Returns the view's component, adding it when it is missing. On a template instance this
    // picks up the component the template made, so the element changes its settings and does not
    // add a second one.
    template <class T> T& ensure(View& v) {
        if (T* c = v.component<T>()) return *c;
        return v.addComponent<T>();
    }

    Vec2 vec2(const pugi::xml_node& node, const std::string& path, const char* attr, const std::string& value) {
        Vec2 v;
        if (!layout::parseVec2(value, v)) fail(node, path, std::string(attr) + ": expected \"x,y\", got '" + value + "'");
        return v;
    }
    float number(const pugi::xml_node& node, const std::string& path, const char* attr, const std::string& value) {
        float f = 0.f;
        if (!parseFloat(value, f)) fail(node, path, std::string(attr) + ": expected a number, got '" + value + "'");
        return f;
    }
    bool flag(const pugi::xml_node& node, const std::string& path, const char* attr, const std::string& value) {
        if (value == "true") return true;
        if (value == "false") return false;
        fail(node, path, std::string(attr) + ": expected true or false, got '" + value + "'");
    }
    Color color(const pugi::xml_node& node, const std::string& path, const char* attr, const std::string& value) {
        auto c = parseHtmlColor(value);
        if (!c) fail(node, path, std::string(attr) + ": not a colour: '" + value + "'");
        return *c;
    }

    // A path attribute resolved once every view exists: from the layout's
    // root, or from the element's own view when it starts with "./".
    void deferView(const pugi::xml_node& node, const std::string& path, View& self, const std::string& attr,
                   const std::string& target, std::function<void(View&)> use) {
        // A handle and not a plain pointer, because the step runs later and must notice if the
        // view has gone by then. The node, the path and the strings are copied for the same
        // reason.
        ViewHandle selfHandle(&self);
        deferred_.push_back([this, node, path, selfHandle, attr, target, use = std::move(use)] {
            View* base = (target == "." || target.rfind("./", 0) == 0) ? selfHandle.get() : &root_;
            // Strips the leading "./": "./Icon" becomes "Icon", searched from the element's own
            // view. For "." alone the minimum is 1, so the rest is an empty path looked up on that
            // view.
            std::string rel = base == &root_ ? target : target.substr(std::min<std::size_t>(2, target.size()));
            View* v = base ? base->find(rel) : nullptr;
            if (!v) fail(node, path, attr + ": no view at '" + target + "'");
            use(*v);
        });
    }

    // onClick="Class.operation" or "Class.operation(ARG)", ARG a number,
    // a quoted text or @path. `attach` receives the call to install.
    void deferBinding(const pugi::xml_node& node, const std::string& path, View& self, const std::string& attr,
                      const std::string& bindingText, std::function<void(std::function<void(const BindArg&)>)> attach) {
        std::string s = trim(bindingText);
        std::string target = s, argText;
        bool hasArg = false;
        // The argument is cut off first, so a dot or colon inside it, as in Shop.say('a:b.c'),
        // cannot be mistaken for the separators searched for below.
        if (auto open = s.find('('); open != std::string::npos) {
            if (s.back() != ')') fail(node, path, attr + ": missing ')' in '" + bindingText + "'");
            target = trim(s.substr(0, open));
            // Empty parentheses count as an argument that is an empty text, which fails the number
            // check below. A call without an argument is written without parentheses.
            argText = trim(s.substr(open + 1, s.size() - open - 2));
            hasArg = true;
        }
        // "Panels/Buy:panelController.open" names the view that carries the
        // controller; without it the nearest one on the element's own view or
        // an ancestor is taken, else the first in the file.
        std::string ownerPath;
        bool hasOwner = false;
        if (auto colon = target.rfind(':'); colon != std::string::npos) {
            ownerPath = trim(target.substr(0, colon));
            target = trim(target.substr(colon + 1));
            hasOwner = true;
        }
        // The split is at the first dot, and both sides must be non-empty: "Shop", ".open" and
        // "Shop." are refused.
        auto dot = target.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == target.size())
            fail(node, path, attr + ": expected Class.operation, got '" + bindingText + "'");
        std::string cls = target.substr(0, dot), op = target.substr(dot + 1);
        BindArg arg;
        std::string argPath;
        if (hasArg) {
            // The size check keeps a single quote character from serving as both the opening and
            // the closing one. Blanks inside the quotes survive, as trimming was done outside
            // them.
            if (argText.size() >= 2 && (argText.front() == '\'' || argText.front() == '"') &&
                argText.back() == argText.front()) {
                arg = BindArg::text(argText.substr(1, argText.size() - 2));
            } else if (!argText.empty() && argText.front() == '@') {
                // The view may not exist yet, so just its path is kept here; the deferred step
                // looks it up and turns it into the argument.
                argPath = argText.substr(1);
            } else {
                float f = 0.f;
                if (!parseFloat(argText, f))
                    fail(node, path, attr + ": argument must be a number, 'text' or @path, got '" + argText + "'");
                char* end = nullptr;
                // Parsed a second time to avoid the narrowing in parseFloat(), which is used above
                // as a check: 16777217 would come back from a float as 16777216.
                arg = BindArg::number(std::strtod(argText.c_str(), &end));
            }
        }
        ViewHandle selfHandle(&self);
        // Looks up the controller and checks the operation and argument while loading, so a
        // misspelt binding fails with its file and line and does not wait for the first tap. The
        // closure is mutable because an @path argument is filled into its own copy of arg.
        deferred_.push_back([this, node, path, attr, cls, op, hasArg, arg, argPath, selfHandle, attach, hasOwner,
                             ownerPath]() mutable {
            // Finds the first controller on the view whose className() equals the class in the
            // binding. It borrows cls from the enclosing closure, so it must not outlive this
            // step.
            auto on = [&cls](View& v) -> Controller* {
                for (const auto& c : v.components())
                    if (auto* x = dynamic_cast<Controller*>(c.get()); x && x->className() == cls) return x;
                return nullptr;
            };
            Controller* ctl = nullptr;
            if (hasOwner) {
                // The owner path goes to find() as written, starting at the element's view when it
                // begins with a dot step and at the layout's root otherwise. Unlike in
                // deferView(), ".." counts as relative here.
                bool relative = ownerPath == "." || ownerPath == ".." || ownerPath.rfind("./", 0) == 0 ||
                                ownerPath.rfind("../", 0) == 0;
                View* base = relative ? selfHandle.get() : &root_;
                View* owner = base ? base->find(ownerPath) : nullptr;
                if (!owner) fail(node, path, attr + ": no view at '" + ownerPath + "'");
                ctl = on(*owner);
                if (!ctl) fail(node, path, attr + ": no controller '" + cls + "' on '" + ownerPath + "'");
            } else {
                // The climb ends at root_, after testing it. Inside a template root_ is the
                // template's own root, so a binding there cannot reach a controller of the layout
                // that includes it.
                for (View* v = selfHandle.get(); v && !ctl; v = v == &root_ ? nullptr : v->parent()) ctl = on(*v);
                if (!ctl) ctl = findController(root_, cls);
            }
            if (!ctl) fail(node, path, attr + ": no controller '" + cls + "' in this layout");
            const auto& ops = ctl->declaration().operations();
            auto it = ops.find(op);
            if (it == ops.end()) fail(node, path, attr + ": " + cls + " has no operation '" + op + "'");
            if (hasArg && !it->second.takesArg)
                fail(node, path, attr + ": " + cls + "." + op + " takes no argument");
            // An @path is searched from the layout's root, whatever view carries the binding.
            if (!argPath.empty()) {
                View* v = root_.find(argPath);
                if (!v) fail(node, path, attr + ": no view at '@" + argPath + "'");
                arg = BindArg::view(v);
            }
            // The installed call holds a plain controller pointer, and this handle tells whether
            // the view that owns the controller still exists.
            ViewHandle ctlView(&ctl->view());
            attach([ctl, ctlView, op, hasArg, arg](const BindArg& eventArg) {
                if (!ctlView) return; // the controller's view is gone
                // A written argument wins over the event's own. With onPageChanged, "Shop.show"
                // receives the page number, while "Shop.show(3)" receives 3 for whatever page is
                // reached.
                ctl->invoke(op, hasArg ? arg : eventArg);
            });
        });
    }

    void applyAttributes(const pugi::xml_node& node, View& v, const std::string& path, bool isRoot);

    const Doc& doc_;
    View& root_;
    // How many templates enclose this document: 0 for a scene or a directly instantiated template,
    // one more for each level of nesting. buildTemplate() uses it to stop runaway recursion.
    int depth_;
    // Lookups waiting for the end of build(). They capture this Builder, which is why build() runs
    // and clears them before it returns.
    std::vector<std::function<void()>> deferred_;
};

// Calls `each` with the trimmed items of a comma list and skips empty ones, so "a, ,b" yields a
// and b, and an empty value yields nothing.
void Builder::applyList(const std::string& value, const std::function<void(const std::string&)>& each) {
    std::size_t start = 0;
    // The comparison includes the end position: after the last item start becomes size + 1, which
    // ends the loop, while a trailing comma gives one more, empty item.
    while (start <= value.size()) {
        auto end = value.find(',', start);
        if (end == std::string::npos) end = value.size();
        std::string item = trim(std::string_view(value).substr(start, end - start));
        start = end + 1;
        if (!item.empty()) each(item);
    }
}

// Turns a backslash followed by n into a line break, so a text can hold breaks on a single line of
// XML. Other backslashes are copied unchanged, including one at the very end.
std::string Builder::unescapeLineBreaks(const std::string& value) {
    std::string t;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            t += '\n';
            ++i;
        } else {
            t += value[i];
        }
    }
    return t;
}

// Builds the table once, on first use. The word maps are static so that lambdas without captures
// can read them, and the shared lambdas below turn into function pointers that stay valid after
// this call ends.
const std::vector<Builder::Attribute>& Builder::attributeTable() {
    using S = const Site&;
    using V = const std::string&;
    // Names that take one of a few words.
    static const std::map<std::string, FillMethod> fills = {
        {"none", FillMethod::None}, {"horizontal", FillMethod::Horizontal},
        {"vertical", FillMethod::Vertical}, {"radial", FillMethod::Radial360}};
    static const std::map<std::string, TextInput::ContentType> inputTypes = {
        {"standard", TextInput::ContentType::Standard}, {"integer", TextInput::ContentType::Integer},
        {"decimal", TextInput::ContentType::Decimal}, {"alphanumeric", TextInput::ContentType::Alphanumeric},
        {"name", TextInput::ContentType::Name}};
    static const std::map<std::string, ScrollView::Movement> movements = {
        {"elastic", ScrollView::Movement::Elastic}, {"clamped", ScrollView::Movement::Clamped},
        {"unrestricted", ScrollView::Movement::Unrestricted}};
    // Serves scroll and pager. It relies on component<ScrollView>() also finding the
    // PagedScrollView that a pager gets. "both" passes each of the two tests below, so it switches
    // on both axes.
    auto scrollAxis = [](Builder& b, S s, V value) {
        ScrollView* sv = s.v.component<ScrollView>();
        if (value != "vertical" && value != "horizontal" && value != "both")
            b.fail(s, s.name + ": expected vertical, horizontal or both");
        if (s.name == "pager" && value == "both") b.fail(s, "pager: a pager scrolls along one axis");
        sv->setVertical(value != "horizontal");
        sv->setHorizontal(value != "vertical");
    };
    // One function for the three input events; the attribute's name picks the signal once the
    // controller is known. The typed text becomes the event argument and reaches the operation
    // unless the binding has an argument of its own.
    auto inputBinding = [](Builder& b, S s, V value) {
        TextInput* in = s.v.component<TextInput>();
        std::string n = s.name;
        b.deferBinding(s, value, [in, n](auto call) {
            auto fn = [call](const std::string& text) { call(BindArg::text(text)); };
            if (n == "onEndEdit") in->onEndEdit().add(fn);
            else if (n == "onSubmit") in->onSubmit().add(fn);
            else in->onValueChanged().add(fn);
        });
    };
    auto scrollTarget = [](Builder& b, S s, V value) {
        ScrollView* sv = b.need(s, s.v.component<ScrollView>(), "scroll or pager");
        bool content = s.name == "content";
        b.deferView(s, value, [sv, content](View& t) {
            if (content) sv->setContent(&t);
            else sv->setViewport(&t);
        });
    };
    // The reference names the signal inside the scroll view, not a local variable, so the deferred
    // step may use it after this function has returned. The pointer event is dropped and the
    // operation gets an empty argument.
    auto dragBinding = [](Builder& b, S s, V value) {
        ScrollView* sv = b.need(s, s.v.component<ScrollView>(), "scroll or pager");
        auto& action = s.name == "onBeginDrag" ? sv->onBeginDrag() : s.name == "onDrag" ? sv->onDrag() : sv->onEndDrag();
        b.deferBinding(s, value, [&action](auto call) { action.add([call](const PointerEvent&) { call(BindArg{}); }); });
    };
    // Chooses the member to set from the attribute's name; anything but flowWrap and reverse ends
    // in stretchCross, which is how stretchChildren gets there.
    auto flowFlag = [](Builder& b, S s, V value) {
        FlowLayout* f = b.need(s, s.v.component<FlowLayout>(), "flow");
        (s.name == "flowWrap" ? f->wrap : s.name == "reverse" ? f->reverse : f->stretchCross) = b.flag(s, value);
    };
    // Names have to be unique, because findAttribute() keeps the first of two equal ones. The
    // order of the rows does not affect loading: values are applied in the order the file has
    // them. path and template do nothing here as buildElement() has used them already.
    static const std::vector<Attribute> table = {
        // Every view.
        {"path", Group::View, false, [](Builder&, S, V) {}},
        {"template", Group::View, false, [](Builder&, S, V) {}},
        {"persistent", Group::View, false, [](Builder& b, S s, V value) {
             // The mark is just a tag on the view; this loader does not move the view anywhere
             // itself.
             if (b.flag(s, value)) s.v.addTag("persistent");
         }},
        {"name", Group::View, false, [](Builder&, S s, V value) { s.v.setName(value); }},
        {"active", Group::View, false, [](Builder& b, S s, V value) { s.v.setActive(b.flag(s, value)); }},
        {"safeArea", Group::View, false, [](Builder& b, S s, V value) { s.v.setSafeArea(b.flag(s, value)); }},
        {"tags", Group::View, false, [](Builder&, S s, V value) {
             applyList(value, [&](const std::string& t) { s.v.addTag(t); });
         }},
        {"anchor", Group::View, false, [](Builder& b, S s, V value) {
             Vec2 mn, mx;
             // A preset name is tried first, and anything else must be a point used for both
             // anchors, so "0.5,1" equals "top". An anchorMin or anchorMax written after anchor
             // then replaces one of the two.
             if (anchorPreset(value, mn, mx)) {
                 s.v.setAnchors(mn, mx);
             } else {
                 Vec2 p = b.vec2(s, value);
                 s.v.setAnchors(p, p);
             }
         }},
        {"anchorMin", Group::View, false, [](Builder& b, S s, V value) { s.v.setAnchorMin(b.vec2(s, value)); }},
        {"anchorMax", Group::View, false, [](Builder& b, S s, V value) { s.v.setAnchorMax(b.vec2(s, value)); }},
        {"pivot", Group::View, false, [](Builder& b, S s, V value) { s.v.setPivot(b.vec2(s, value)); }},
        {"pos", Group::View, false, [](Builder& b, S s, V value) { s.v.setAnchoredPosition(b.vec2(s, value)); }},
        {"size", Group::View, false, [](Builder& b, S s, V value) { s.v.setSizeDelta(b.vec2(s, value)); }},
        {"scale", Group::View, false, [](Builder& b, S s, V value) { s.v.setLocalScale(b.vec2(s, value)); }},
        {"rotation", Group::View, false, [](Builder& b, S s, V value) { s.v.setRotation(b.number(s, value)); }},
        {"controller", Group::View, false, [](Builder& b, S s, V value) {
             applyList(value, [&](const std::string& cls) {
                 if (!controllers().attach(cls, s.v)) b.fail(s, "unknown controller class '" + cls + "'");
             });
         }},
        // Picture.
        {"picture", Group::Picture, true, [](Builder& b, S s, V value) {
             PictureRef p = assets::picture(value);
             // A missing picture is logged and the load goes on with an empty picture, whereas a
             // malformed value elsewhere in this table stops it.
             if (!p)
                 log::warning("PictureNotFound:" + value + " (" + b.doc_.label + ":" +
                              std::to_string(lineOf(b.doc_.text, s.node.offset_debug())) + ")");
             s.v.component<Picture>()->setSprite(std::move(p));
         }},
        {"color", Group::Picture, true, [](Builder& b, S s, V value) {
             s.v.component<Picture>()->setColor(b.color(s, value));
         }},
        {"fill", Group::Picture, true, [](Builder& b, S s, V value) {
             auto it = fills.find(value);
             if (it == fills.end()) b.fail(s, "fill: expected none, horizontal, vertical or radial");
             s.v.component<Picture>()->setFillMethod(it->second);
         }},
        {"fillAmount", Group::Picture, true, [](Builder& b, S s, V value) {
             s.v.component<Picture>()->setFillAmount(b.number(s, value));
         }},
        {"fillOrigin", Group::Picture, true, [](Builder& b, S s, V value) {
             // The number is cut to an integer, so 1.9 counts as 1. inputLimit does the same.
             s.v.component<Picture>()->setFillOrigin(static_cast<int>(b.number(s, value)));
         }},
        {"fillClockwise", Group::Picture, true, [](Builder& b, S s, V value) {
             s.v.component<Picture>()->setFillClockwise(b.flag(s, value));
         }},
        {"preserveAspect", Group::Picture, true, [](Builder& b, S s, V value) {
             s.v.component<Picture>()->setPreserveAspect(b.flag(s, value));
         }},
        {"alphaHit", Group::Picture, true, [](Builder& b, S s, V value) {
             s.v.component<Picture>()->setAlphaHitThreshold(b.number(s, value));
         }},
        {"nativeSize", Group::Picture, true, [](Builder& b, S s, V value) {
             if (b.flag(s, value)) s.v.component<Picture>()->setNativeSize();
         }},
        // Label.
        {"text", Group::Label, true, [](Builder&, S s, V value) {
             s.v.component<Label>()->setText(unescapeLineBreaks(value));
         }},
        {"textKey", Group::Label, true, [](Builder&, S s, V value) {
             s.v.addTag("textKey:" + value);
             // The key is resolved once, while the layout loads, so the resolver must be set
             // before that; setting another one later does not change this label. The tag keeps
             // the key on the view next to the resolved text.
             s.v.component<Label>()->setText(textResolver() ? textResolver()(value) : value);
         }},
        {"fontSize", Group::Label, true, [](Builder& b, S s, V value) {
             s.v.component<Label>()->setFontSize(b.number(s, value));
         }},
        {"textColor", Group::Label, true, [](Builder& b, S s, V value) {
             s.v.component<Label>()->setColor(b.color(s, value));
         }},
        {"align", Group::Label, true, [](Builder& b, S s, V value) {
             TextAlign al;
             if (!parseAlign(value, al)) b.fail(s, "align: unknown alignment '" + value + "'");
             s.v.component<Label>()->setAlignment(al);
         }},
        {"wrap", Group::Label, true, [](Builder& b, S s, V value) { s.v.component<Label>()->setWrap(b.flag(s, value)); }},
        {"bold", Group::Label, true, [](Builder& b, S s, V value) { s.v.component<Label>()->setBold(b.flag(s, value)); }},
        {"minFontSize", Group::Label, true, [](Builder& b, S s, V value) {
             s.v.component<Label>()->setMinFontSize(b.number(s, value));
         }},
        // Button.
        {"button", Group::Button, true, [](Builder& b, S s, V value) {
             // The component has been added by the time this runs, so a value of false could not
             // take it back and is refused. input and mask follow the same rule.
             if (!b.flag(s, value)) b.fail(s, "button: only button=\"true\" makes sense");
         }},
        {"onClick", Group::Button, true, [](Builder& b, S s, V value) {
             Button* bt = s.v.component<Button>();
             b.deferBinding(s, value, [bt](auto call) { bt->onClick().add([call] { call(BindArg{}); }); });
         }},
        // Toggle.
        {"toggle", Group::Toggle, true, [](Builder& b, S s, V value) {
             if (value != "on" && value != "off") b.fail(s, "toggle: expected on or off");
             s.v.component<Toggle>()->setIsOn(value == "on", false);
         }},
        {"onToggle", Group::Toggle, true, [](Builder& b, S s, V value) {
             Toggle* t = s.v.component<Toggle>();
             b.deferBinding(s, value, [t](auto call) {
                 // The state is passed on as the number 1 or 0, for an operation bound without an
                 // argument of its own.
                 t->onValueChanged().add([call](bool on) { call(BindArg::number(on ? 1 : 0)); });
             });
         }},
        {"toggleGraphic", Group::Toggle, false, [](Builder& b, S s, V value) {
             Toggle* t = b.need(s, s.v.component<Toggle>(), "toggle");
             b.deferView(s, value, [t](View& g) { t->setGraphic(&g); });
         }},
        {"toggleGroup", Group::Toggle, false, [](Builder& b, S s, V value) {
             Toggle* t = b.need(s, s.v.component<Toggle>(), "toggle");
             // The path names the view that stands for the group, and the component is added there
             // if it has none yet. Toggles naming the same view share one group. Capturing the
             // Builder is fine because the step runs within build().
             b.deferView(s, value, [&b, t](View& g) { t->setGroup(&b.ensure<ToggleGroup>(g)); });
         }},
        {"allowSwitchOff", Group::Toggle, false, [](Builder& b, S s, V value) {
             // Written on the view that carries the group, not on its toggles. It creates the
             // group itself, so it works although the toggles that refer to the group are
             // connected later.
             b.ensure<ToggleGroup>(s.v).setAllowSwitchOff(b.flag(s, value));
         }},
        // Text input.
        {"input", Group::Input, true, [](Builder& b, S s, V value) {
             if (!b.flag(s, value)) b.fail(s, "input: only input=\"true\" makes sense");
         }},
        {"onEndEdit", Group::Input, true, inputBinding},
        {"onInputChanged", Group::Input, true, inputBinding},
        {"onSubmit", Group::Input, true, inputBinding},
        {"inputType", Group::Input, false, [](Builder& b, S s, V value) {
             auto it = inputTypes.find(value);
             if (it == inputTypes.end()) b.fail(s, "inputType: unknown type '" + value + "'");
             b.need(s, s.v.component<TextInput>(), "input")->setContentType(it->second);
         }},
        {"inputLimit", Group::Input, false, [](Builder& b, S s, V value) {
             b.need(s, s.v.component<TextInput>(), "input")->setCharacterLimit(static_cast<int>(b.number(s, value)));
         }},
        {"inputTextView", Group::Input, false, [](Builder& b, S s, V value) {
             TextInput* in = b.need(s, s.v.component<TextInput>(), "input");
             b.deferView(s, value, [in](View& t) { in->setTextView(&t); });
         }},
        {"placeholder", Group::Input, false, [](Builder& b, S s, V value) {
             TextInput* in = b.need(s, s.v.component<TextInput>(), "input");
             b.deferView(s, value, [in](View& t) { in->setPlaceholder(&t); });
         }},
        {"inputCounter", Group::Input, false, [](Builder& b, S s, V value) {
             TextInput* in = b.need(s, s.v.component<TextInput>(), "input");
             b.deferView(s, value, [in](View& t) { in->setCounterView(&t); });
         }},
        // Scroll views.
        {"scroll", Group::Scroll, true, scrollAxis},
        {"pager", Group::Scroll, true, scrollAxis},
        {"content", Group::Scroll, false, scrollTarget},
        {"viewport", Group::Scroll, false, scrollTarget},
        {"movement", Group::Scroll, false, [](Builder& b, S s, V value) {
             auto it = movements.find(value);
             if (it == movements.end()) b.fail(s, "movement: expected elastic, clamped or unrestricted");
             b.need(s, s.v.component<ScrollView>(), "scroll or pager")->setMovement(it->second);
         }},
        {"inertia", Group::Scroll, false, [](Builder& b, S s, V value) {
             b.need(s, s.v.component<ScrollView>(), "scroll or pager")->setInertia(b.flag(s, value));
         }},
        {"elasticity", Group::Scroll, false, [](Builder& b, S s, V value) {
             b.need(s, s.v.component<ScrollView>(), "scroll or pager")->setElasticity(b.number(s, value));
         }},
        {"deceleration", Group::Scroll, false, [](Builder& b, S s, V value) {
             b.need(s, s.v.component<ScrollView>(), "scroll or pager")->setDecelerationRate(b.number(s, value));
         }},
        {"sensitivity", Group::Scroll, false, [](Builder& b, S s, V value) {
             b.need(s, s.v.component<ScrollView>(), "scroll or pager")->setScrollSensitivity(b.number(s, value));
         }},
        {"snapDuration", Group::Scroll, false, [](Builder& b, S s, V value) {
             b.need(s, s.v.component<PagedScrollView>(), "pager")->setSnapDuration(b.number(s, value));
         }},
        {"onBeginDrag", Group::Scroll, false, dragBinding},
        {"onDrag", Group::Scroll, false, dragBinding},
        {"onEndDrag", Group::Scroll, false, dragBinding},
        {"onScrollChanged", Group::Scroll, false, [](Builder& b, S s, V value) {
             ScrollView* sv = b.need(s, s.v.component<ScrollView>(), "scroll or pager");
             b.deferBinding(s, value, [sv](auto call) { sv->onValueChanged().add([call](Vec2) { call(BindArg{}); }); });
         }},
        {"onPageChanged", Group::Scroll, false, [](Builder& b, S s, V value) {
             PagedScrollView* sv = b.need(s, s.v.component<PagedScrollView>(), "pager");
             b.deferBinding(s, value, [sv](auto call) {
                 sv->onPageChanged().add([call](int page) { call(BindArg::number(page)); });
             });
         }},
        // Mask.
        {"mask", Group::Mask, true, [](Builder& b, S s, V value) {
             if (!b.flag(s, value)) b.fail(s, "mask: only mask=\"true\" makes sense");
         }},
        // Flow and grid layouts.
        {"flow", Group::Flow, true, [](Builder& b, S s, V value) {
             if (value != "horizontal" && value != "vertical") b.fail(s, "flow: expected horizontal or vertical");
             s.v.component<FlowLayout>()->axis =
                 value == "horizontal" ? FlowLayout::Axis::Horizontal : FlowLayout::Axis::Vertical;
         }},
        {"flowWrap", Group::Flow, false, flowFlag},
        {"reverse", Group::Flow, false, flowFlag},
        {"stretchChildren", Group::Flow, false, flowFlag},
        {"grid", Group::Grid, true, [](Builder& b, S s, V value) {
             GridLayout* g = s.v.component<GridLayout>();
             if (value == "flexible") {
                 g->constraint = GridLayout::Constraint::Flexible;
             } else if (value.rfind("columns:", 0) == 0 || value.rfind("rows:", 0) == 0) {
                 bool cols = value[0] == 'c';
                 g->constraint = cols ? GridLayout::Constraint::FixedColumns : GridLayout::Constraint::FixedRows;
                 // For "columns:3" the part after the colon gives 3. A fraction is cut off, so
                 // "rows:2.9" means 2 and "rows:0.5" becomes 0, which the next check refuses.
                 g->constraintCount = static_cast<int>(b.number(s, value.substr(value.find(':') + 1)));
                 if (g->constraintCount < 1) b.fail(s, "grid: the count must be at least 1");
             } else {
                 b.fail(s, "grid: expected flexible, columns:N or rows:N");
             }
         }},
        {"cell", Group::Grid, false, [](Builder& b, S s, V value) {
             b.need(s, s.v.component<GridLayout>(), "grid")->cellSize = b.vec2(s, value);
         }},
        {"startAxis", Group::Grid, false, [](Builder& b, S s, V value) {
             if (value != "horizontal" && value != "vertical") b.fail(s, "startAxis: expected horizontal or vertical");
             b.need(s, s.v.component<GridLayout>(), "grid")->startAxis =
                 value == "horizontal" ? GridLayout::StartAxis::Horizontal : GridLayout::StartAxis::Vertical;
         }},
        {"spacing", Group::LayoutShared, false, [](Builder& b, S s, V value) {
             LayoutGroup* g = b.need(s, s.v.component<LayoutGroup>(), "flow or grid");
             Vec2 sp = b.vec2(s, value);
             // The cast in the other branch holds as long as flow and grid are the two kinds of
             // LayoutGroup. A third kind needs its own branch here.
             if (auto* f = dynamic_cast<FlowLayout*>(g)) f->spacing = sp;
             else static_cast<GridLayout*>(g)->spacing = sp;
         }},
        {"padding", Group::LayoutShared, false, [](Builder& b, S s, V value) {
             LayoutGroup* g = b.need(s, s.v.component<LayoutGroup>(), "flow or grid");
             float p[4] = {0, 0, 0, 0};
             int count = 0;
             std::size_t start = 0;
             // Up to five items are counted, but only four are parsed; the fifth is there to make
             // "1,2,3,4,5" fail the count below. A trailing comma counts as an item too, so
             // "1,2,3,4," is refused as well.
             while (start <= value.size() && count < 5) {
                 auto end = value.find(',', start);
                 if (end == std::string::npos) end = value.size();
                 if (count < 4 && !parseFloat(std::string_view(value).substr(start, end - start), p[count]))
                     b.fail(s, "padding: expected \"left,right,top,bottom\" or one number");
                 ++count;
                 start = end + 1;
             }
             // One number goes to the four sides: "10" gives 10,10,10,10. Two or three numbers are
             // refused and not completed by guesswork.
             if (count == 1) p[1] = p[2] = p[3] = p[0];
             else if (count != 4) b.fail(s, "padding: expected \"left,right,top,bottom\" or one number");
             g->padding = {p[0], p[1], p[2], p[3]};
         }},
        {"childAlign", Group::LayoutShared, false, [](Builder& b, S s, V value) {
             LayoutGroup* g = b.need(s, s.v.component<LayoutGroup>(), "flow or grid");
             if (!parseAlign(value, g->childAlignment)) b.fail(s, "childAlign: unknown alignment '" + value + "'");
         }},
        // Content size fitter and layout element.
        {"fit", Group::Fitter, true, [](Builder& b, S s, V value) {
             auto* f = s.v.component<ContentSizeFitter>();
             if (value != "width" && value != "height" && value != "both") b.fail(s, "fit: expected width, height or both");
             // Each side is fitted unless the value names just the other one: "width" sets
             // fitWidth and clears fitHeight, and "both" sets the two.
             f->fitWidth = value != "height";
             f->fitHeight = value != "width";
         }},
        {"ignoreLayout", Group::Element, true, [](Builder& b, S s, V value) {
             s.v.component<LayoutElement>()->ignoreLayout = b.flag(s, value);
         }},
        {"prefSize", Group::Element, true, [](Builder& b, S s, V value) {
             // A single number counts for both directions, as vec2() allows: "80" prefers 80 by
             // 80.
             Vec2 sz = b.vec2(s, value);
             s.v.component<LayoutElement>()->preferredWidth = sz.x;
             s.v.component<LayoutElement>()->preferredHeight = sz.y;
         }},
        // Opacity group.
        {"alpha", Group::Opacity, true, [](Builder& b, S s, V value) {
             s.v.component<OpacityGroup>()->setAlpha(b.number(s, value));
         }},
        {"groupInteractable", Group::Opacity, true, [](Builder& b, S s, V value) {
             s.v.component<OpacityGroup>()->setInteractable(b.flag(s, value));
         }},
        {"blocksTaps", Group::Opacity, true, [](Builder& b, S s, V value) {
             s.v.component<OpacityGroup>()->setBlocksTaps(b.flag(s, value));
         }},
        {"ignoreParentGroups", Group::Opacity, true, [](Builder& b, S s, V value) {
             s.v.component<OpacityGroup>()->setIgnoreParentGroups(b.flag(s, value));
         }},
        // Shared by several components.
        {"raycast", Group::Shared, false, [](Builder& b, S s, V value) {
             bool on = b.flag(s, value);
             // When a view has both a picture and a label, the picture alone is changed.
             // interactable likewise takes the first it finds of button, toggle and input.
             if (auto* p = s.v.component<Picture>()) p->setRaycastTarget(on);
             else if (auto* l = s.v.component<Label>()) l->setRaycastTarget(on);
             else b.fail(s, "'raycast' needs picture or text on the view");
         }},
        {"interactable", Group::Shared, false, [](Builder& b, S s, V value) {
             bool on = b.flag(s, value);
             if (auto* bt = s.v.component<Button>()) bt->setInteractable(on);
             else if (auto* t = s.v.component<Toggle>()) t->setInteractable(on);
             else if (auto* in = s.v.component<TextInput>()) in->setInteractable(on);
             else b.fail(s, "'interactable' needs button, toggle or input on the view");
         }},
    };
    return table;
}

// Returns null for an unknown name. The index is built once and points into the static table,
// which does not change afterwards, so the pointers and the names used as keys stay valid.
const Builder::Attribute* Builder::findAttribute(std::string_view name) {
    static const std::map<std::string_view, const Attribute*> byName = [] {
        std::map<std::string_view, const Attribute*> m;
        for (const Attribute& a : attributeTable()) m.emplace(a.name, &a);
        return m;
    }();
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// Works in passes: sort and check the names, add the components, apply the values, then set
// controller fields. Because components exist before the first value is applied, raycast may be
// written ahead of picture in the file.
void Builder::applyAttributes(const pugi::xml_node& node, View& v, const std::string& path, bool isRoot) {
    std::vector<std::pair<const Attribute*, std::string>> attrs;
    std::vector<std::pair<std::string, std::string>> fieldAttrs;
    std::set<Group> present;
    std::set<std::string> names;
    for (pugi::xml_attribute a : node.attributes()) {
        std::string n = a.name();
        names.insert(n);
        // A dot marks a controller field. It is set aside before the table lookup, which would
        // refuse it, and checked later against the controller's declaration.
        if (n.find('.') != std::string::npos) {
            fieldAttrs.emplace_back(n, a.value());
            continue;
        }
        const Attribute* known = findAttribute(n);
        if (!known) fail(node, path, "unknown attribute '" + n + "'");
        if (isRoot && (n == "path" || n == "template" || n == "persistent"))
            fail(node, path, "'" + n + "' is not allowed on the root element");
        if (!isRoot && n == "name") fail(node, path, "a view's name is the last part of its path");
        attrs.emplace_back(known, a.value());
        if (known->creates) present.insert(known->group);
    }
    if (names.count("scroll") && names.count("pager")) fail(node, path, "a view is either scroll or pager");
    if (names.count("flow") && names.count("grid")) fail(node, path, "a view has either flow or grid layout");

    // Components in a fixed order, so drawing and dumps do not depend on the
    // order attributes were written in.
    if (present.count(Group::Picture)) ensure<Picture>(v);
    if (present.count(Group::Label)) ensure<Label>(v);
    if (present.count(Group::Button)) ensure<Button>(v);
    if (present.count(Group::Toggle)) ensure<Toggle>(v);
    if (present.count(Group::Input)) ensure<TextInput>(v);
    // The two names share one group, so the component is chosen by name. Both at once have been
    // refused above, since they would compete for the same scroll view.
    if (names.count("pager")) ensure<PagedScrollView>(v);
    else if (names.count("scroll")) ensure<ScrollView>(v);
    if (present.count(Group::Mask)) ensure<Mask>(v);
    if (present.count(Group::Flow)) ensure<FlowLayout>(v);
    if (present.count(Group::Grid)) ensure<GridLayout>(v);
    if (present.count(Group::Fitter)) ensure<ContentSizeFitter>(v);
    if (present.count(Group::Element)) ensure<LayoutElement>(v);
    if (present.count(Group::Opacity)) ensure<OpacityGroup>(v);

    // Values are applied in the order they are written, so where two attributes set the same
    // property the later one wins.
    for (const auto& [known, value] : attrs) {
        std::string name(known->name);
        known->apply(*this, Site{node, path, v, name}, value);
    }

    // Controller fields: "Class.field".
    for (const auto& [n, value] : fieldAttrs) {
        // "Shop.title" splits into class Shop and field title. The fields come last because the
        // controller attribute has to attach its controllers first. Controllers a template put on
        // this view are found too, so an element can set fields of the template's root.
        auto dot = n.find('.');
        std::string cls = n.substr(0, dot), fieldName = n.substr(dot + 1);
        Controller* ctl = nullptr;
        for (const auto& c : v.components())
            if (auto* x = dynamic_cast<Controller*>(c.get()); x && x->className() == cls) ctl = x;
        if (!ctl) fail(node, path, "'" + n + "': no controller '" + cls + "' on this view");
        const auto& fields = ctl->declaration().fields();
        auto it = fields.find(fieldName);
        if (it == fields.end()) fail(node, path, "'" + n + "': " + cls + " has no field '" + fieldName + "'");
        const auto& field = it->second;
        if (field.kind == ControllerDecl::FieldKind::ViewPath) {
            ViewHandle* target = field.view;
            // The step writes straight into the controller's own handle. Such a field is therefore
            // still unset while attributes are being applied, but it is filled before awakeAll()
            // runs.
            deferView(node, path, v, n, value, [target](View& t) { *target = &t; });
            continue;
        }
        // An empty key is let through as no template. A wrong one fails here, while loading, and
        // not when the controller first tries to use it.
        if (field.kind == ControllerDecl::FieldKind::Template && !value.empty() && !layout::templateExists(value))
            fail(node, path, "'" + n + "': no template '" + value + "'");
        try {
            // The field converts the text itself. Its exceptions are caught and thrown again as
            // LayoutError, so that the message gains the file, line and path.
            field.setText(value);
        } catch (const std::exception& e) {
            fail(node, path, "'" + n + "': " + e.what());
        }
    }
}

// Maps a key to its file: "Prefabs/Shop/Row" asks for "prefabs/Shop/Row" with the extension .xml.
// Keys without the prefix have no file. A returned path does not promise that the file exists.
std::optional<std::filesystem::path> templateFile(std::string_view key) {
    constexpr std::string_view prefix = "Prefabs/";
    if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view name = key.substr(prefix.size());
    return assets::fileOfKey(std::string("prefabs/") + std::string(name), ".xml");
}

// Returns the parsed template from the cache, else from a defined text, else from its file, and
// null when there is neither. The lock is held while reading and parsing, so a key is parsed once
// even if two threads ask for it together. It is released before any building starts, which lets
// nested templates come back here.
std::shared_ptr<const Doc> templateDoc(std::string_view key) {
    std::lock_guard lock(templateMutex());
    auto it = templateCache().find(key);
    if (it != templateCache().end()) return it->second;
    std::shared_ptr<const Doc> doc;
    if (auto d = definedTemplates().find(key); d != definedTemplates().end()) {
        doc = parseDoc(std::string(key), d->second);
    } else {
        auto file = templateFile(key);
        std::string text;
        // A miss is not cached, so a template that is defined or written to disk later is found by
        // the next call.
        if (!file || !paths::readFile(*file, text)) return nullptr;
        doc = parseDoc(file->string(), std::move(text));
    }
    templateCache().emplace(std::string(key), doc);
    return doc;
}

// Builds a template into a new root that has no parent yet, named after the key. The local shared
// pointer keeps the document alive during the build. If building throws, the partly built tree is
// freed with the root. Awake is left to the caller, so nested templates are not woken early.
std::unique_ptr<View> buildTemplateRoot(std::string_view key, int depth) {
    auto doc = templateDoc(key);
    if (!doc) throw LayoutError("no template '" + std::string(key) + "'");
    if (std::string(doc->xml.document_element().name()) != "prefab")
        throw LayoutError(doc->label + ":1: <root>: a template's root element must be <prefab>");
    auto root = View::create(assets::nameOfKey(key));
    Builder(*doc, *root, depth).build();
    return root;
}

std::unique_ptr<View> Builder::buildTemplate(const pugi::xml_node& node, const std::string& path, const std::string& key) {
    // The limit lets templates nest sixteen levels below the outermost document. One that includes
    // itself ends in this error and does not exhaust the stack.
    if (depth_ >= 16) fail(node, path, "templates nested too deep (a template that includes itself?)");
    // Checked here so that the message shows the including file, line and path;
    // buildTemplateRoot() would know just the key.
    if (!layout::templateExists(key)) fail(node, path, "template: no template '" + key + "'");
    return buildTemplateRoot(key, depth_ + 1);
}

// Collects first and runs afterwards, because awake code may add or destroy views and components,
// which would upset a walk in progress. Components already awoken are left out, so a root with
// older content can be passed in.
void awakeAll(View& root) {
    std::vector<std::pair<ViewHandle, Component*>> list;
    root.forEach([&](View& v) {
        for (const auto& c : v.components())
            if (!c->awoken()) list.emplace_back(ViewHandle(&v), c.get());
    });
    for (auto& [h, c] : list)
        if (h) c->runAwake();
}

} // namespace

namespace layout {

// Call this before loading layouts that use textKey, since their labels take the text at load
// time. An empty function goes back to showing the keys.
void setTextResolver(std::function<std::string(std::string_view key)> resolver) {
    textResolver() = std::move(resolver);
}

// Reads "x,y", or one number for both: "2" gives (2,2). Blanks around the numbers are fine.
// "1,2,3" fails because "2,3" is not a number, and `out` changes only on success.
bool parseVec2(std::string_view text, Vec2& out) {
    auto comma = text.find(',');
    if (comma == std::string_view::npos) {
        float f = 0.f;
        if (!parseFloat(text, f)) return false;
        out = {f, f};
        return true;
    }
    float x = 0.f, y = 0.f;
    if (!parseFloat(text.substr(0, comma), x) || !parseFloat(text.substr(comma + 1), y)) return false;
    out = {x, y};
    return true;
}

// Lists the very table the loader works from. Controller fields such as "Class.field" are not in
// it, as they come from the controllers' declarations.
std::vector<AttributeInfo> attributes() {
    std::vector<AttributeInfo> out;
    for (const auto& a : Builder::attributeTable()) out.push_back({a.name, a.creates});
    return out;
}

// Builds the scene below a root the caller supplies. The text is parsed before the root is
// touched; an error found later, during building, leaves the views made so far under the root, and
// no awake has run. Scene documents are not cached.
void loadSceneText(std::string_view xml, const std::string& fileLabel, View& root) {
    auto doc = parseDoc(fileLabel, std::string(xml));
    if (std::string(doc->xml.document_element().name()) != "scene")
        throw LayoutError(fileLabel + ":1: <root>: a scene's root element must be <scene>");
    Builder(*doc, root, 0).build();
    // Runs after build() has finished, so awake code finds the whole tree in place with its view
    // fields and bindings set.
    awakeAll(root);
}

void loadScene(const std::filesystem::path& file, View& root) {
    std::string text;
    if (!paths::readFile(file, text)) throw LayoutError(file.string() + ":0: <root>: cannot read the file");
    loadSceneText(text, file.string(), root);
}

// Returns a tree without a parent, owned by the caller. Its components are woken while it is still
// detached, so their awake code finds no parent above the root.
std::unique_ptr<View> instantiate(std::string_view key) {
    auto root = buildTemplateRoot(key, 0);
    awakeAll(*root);
    return root;
}

View* instantiate(std::string_view key, View& parent, int index) {
    auto root = buildTemplateRoot(key, 0);
    // Attached before waking, in contrast to the other overload, so awake code can already reach
    // the parent and its ancestors. The parent owns the view; the returned pointer is borrowed.
    View* raw = parent.addChild(std::move(root), index);
    awakeAll(*raw);
    return raw;
}

// True says that there is a text for the key, not that it parses. The lock covers the two maps and
// is dropped before the disk is asked. The error code makes a failing file query return false and
// not throw.
bool templateExists(std::string_view key) {
    {
        std::lock_guard lock(templateMutex());
        if (definedTemplates().count(key) || templateCache().count(key)) return true;
    }
    auto file = templateFile(key);
    std::error_code ec;
    return file && std::filesystem::is_regular_file(*file, ec);
}

// Sets or replaces the text for a key. The XML is not checked here, so a mistake in it appears
// when the template is first built. Views built earlier are not changed.
void defineTemplate(const std::string& key, std::string xml) {
    std::lock_guard lock(templateMutex());
    definedTemplates()[key] = std::move(xml);
    // Without this the old parsed document, or one read from a file of that key, would go on being
    // used.
    templateCache().erase(key);
}

// Drops the defined texts and the parsed documents together. Keys that have a file are read from
// disk again at their next use, while those known through defineTemplate() alone cease to exist.
void clearTemplates() {
    std::lock_guard lock(templateMutex());
    definedTemplates().clear();
    templateCache().clear();
}

} // namespace layout
} // namespace tavrin
