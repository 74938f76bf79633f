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

// Turns layout XML into view trees. A Builder walks the parsed document from top to bottom,
// creating a view for each element and applying its attributes; references to other views and to
// controllers are queued and resolved once all the document's views exist. A template element runs
// a nested Builder over a document from a cache shared by all loads. The public functions then
// awake the components of the finished tree, so awake() finds fields set and bindings installed.
// Layout mistakes are thrown as LayoutError with label, line and view path.
struct Doc {
    // Prefix of error messages: the file path, or the key for a template defined from code.
    std::string label;
    // Kept after parsing because errors found while building are located by counting the line
    // breaks before a node's offset in this text.
    std::string text;
    pugi::xml_document xml;
};

// Guards both the template cache and the defined templates. It is not recursive, so code holding
// it must not call templateExists() or another function that locks it.
std::mutex& templateMutex() {
    static std::mutex m;
    return m;
}
// Parsed templates by key, each parsed once until it is redefined or the cache is cleared. The
// entries are shared pointers so that a document removed here lives on while a Builder is still
// reading it.
std::map<std::string, std::shared_ptr<const Doc>, std::less<>>& templateCache() {
    static std::map<std::string, std::shared_ptr<const Doc>, std::less<>> c;
    return c;
}
// Template sources supplied from code. templateDoc() looks here before it looks for a file, so a
// definition under a "Prefabs/" key takes the place of the file with that key.
std::map<std::string, std::string, std::less<>>& definedTemplates() {
    static std::map<std::string, std::string, std::less<>> d;
    return d;
}

// Empty until setTextResolver() is called; a textKey attribute then shows its key as the text.
std::function<std::string(std::string_view)>& textResolver() {
    static std::function<std::string(std::string_view)> r;
    return r;
}

// Turns a byte offset into a line number counted from 1. In "a\nb\nc" offset 4 has two line breaks
// before it and gives 3. A negative offset, meaning the position is unknown, gives 0, and one past
// the end is clamped to the last line.
int lineOf(const std::string& text, std::ptrdiff_t offset) {
    if (offset < 0) return 0;
    auto end = text.begin() + std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(text.size()));
    return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

std::shared_ptr<const Doc> parseDoc(std::string label, std::string text) {
    auto doc = std::make_shared<Doc>();
    doc->label = std::move(label);
    doc->text = std::move(text);
    // Attribute whitespace stays as written, so texts keep their line breaks.
    unsigned options = pugi::parse_default & ~pugi::parse_wconv_attribute;
    // load_buffer() parses a copy, so doc->text keeps its original bytes and the offsets reported
    // by pugixml can be looked up in it.
    pugi::xml_parse_result r = doc->xml.load_buffer(doc->text.data(), doc->text.size(), options);
    if (!r)
        throw LayoutError(doc->label + ":" + std::to_string(lineOf(doc->text, r.offset)) + ": " +
                          "not well-formed XML: " + r.description());
    return doc;
}

// Strips spaces and tabs but not line breaks. A blank string comes back empty, which the callers
// treat as a missing item.
std::string trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return std::string(s.substr(a, b - a));
}

// The whole text has to be a number: " 1.5 " gives 1.5, while "12px" fails because strtod stops at
// the p. Blank text fails too, where strtod alone would have given 0. On failure out is left as it
// was.
bool parseFloat(std::string_view text, float& out) {
    std::string s = trim(text);
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (!end || *end != '\0') return false;
    out = static_cast<float>(v);
    return true;
}

// Named anchor presets: fractions of the parent for both anchors.
bool anchorPreset(const std::string& s, Vec2& min, Vec2& max) {
    // Each entry is the minimum and the maximum anchor, with y growing upwards. Equal corners pin
    // the view to a point; different ones tie it to a span, so topStretch, from (0,1) to (1,1),
    // follows the parent's full width along its top edge. An unknown name returns false, which
    // lets the caller try the value as coordinates.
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

// Serves both align on labels and childAlign on layout groups. An unknown name returns false and
// leaves out unchanged.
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

// Which component an attribute belongs to.
enum class Group { View, Picture, Label, Button, Toggle, Input, Scroll, Mask, Flow, Grid, LayoutShared, Fitter,
                   Element, Opacity, Shared, Binding };

const std::map<std::string, Group, std::less<>>& attributeGroups() {
    // An attribute without a dot must be listed here or the load fails, even if applyAttributes()
    // has a branch for it. A new attribute therefore needs an entry here, a branch there and, if
    // it should bring its component into being, an entry in creatingAttributes(). The group is
    // consulted only for those creating attributes.
    static const std::map<std::string, Group, std::less<>> g = {
        {"path", Group::View}, {"name", Group::View}, {"active", Group::View}, {"tags", Group::View},
        {"anchor", Group::View}, {"anchorMin", Group::View}, {"anchorMax", Group::View}, {"pivot", Group::View},
        {"pos", Group::View}, {"size", Group::View}, {"scale", Group::View}, {"rotation", Group::View},
        {"persistent", Group::View}, {"template", Group::View}, {"controller", Group::View},
        {"safeArea", Group::View},
        {"picture", Group::Picture}, {"color", Group::Picture}, {"fill", Group::Picture},
        {"fillAmount", Group::Picture}, {"fillOrigin", Group::Picture}, {"fillClockwise", Group::Picture},
        {"preserveAspect", Group::Picture}, {"alphaHit", Group::Picture}, {"nativeSize", Group::Picture},
        {"text", Group::Label}, {"textKey", Group::Label}, {"fontSize", Group::Label}, {"textColor", Group::Label},
        {"align", Group::Label}, {"wrap", Group::Label}, {"bold", Group::Label}, {"minFontSize", Group::Label},
        {"button", Group::Button}, {"onClick", Group::Binding},
        {"toggle", Group::Toggle}, {"toggleGraphic", Group::Toggle}, {"toggleGroup", Group::Toggle},
        {"allowSwitchOff", Group::Toggle}, {"onToggle", Group::Binding},
        {"input", Group::Input}, {"inputType", Group::Input}, {"inputLimit", Group::Input},
        {"inputTextView", Group::Input}, {"placeholder", Group::Input}, {"onEndEdit", Group::Binding},
        {"inputCounter", Group::Input}, {"onSubmit", Group::Binding},
        {"onInputChanged", Group::Binding},
        {"scroll", Group::Scroll}, {"pager", Group::Scroll}, {"content", Group::Scroll}, {"viewport", Group::Scroll},
        {"movement", Group::Scroll}, {"inertia", Group::Scroll}, {"elasticity", Group::Scroll},
        {"deceleration", Group::Scroll}, {"sensitivity", Group::Scroll}, {"snapDuration", Group::Scroll},
        {"onBeginDrag", Group::Binding}, {"onDrag", Group::Binding}, {"onEndDrag", Group::Binding},
        {"onScrollChanged", Group::Binding}, {"onPageChanged", Group::Binding},
        {"mask", Group::Mask},
        {"flow", Group::Flow}, {"flowWrap", Group::Flow}, {"reverse", Group::Flow}, {"stretchChildren", Group::Flow},
        {"grid", Group::Grid}, {"cell", Group::Grid}, {"startAxis", Group::Grid},
        {"spacing", Group::LayoutShared}, {"padding", Group::LayoutShared}, {"childAlign", Group::LayoutShared},
        {"fit", Group::Fitter},
        {"ignoreLayout", Group::Element}, {"prefSize", Group::Element},
        {"alpha", Group::Opacity}, {"groupInteractable", Group::Opacity}, {"blocksTaps", Group::Opacity},
        {"ignoreParentGroups", Group::Opacity},
        {"raycast", Group::Shared}, {"interactable", Group::Shared},
    };
    return g;
}

// Attributes that make their component exist (others only configure it).
const std::set<std::string, std::less<>>& creatingAttributes() {
    // fontSize="30" alone gives a view a Label, but cell="100,100" without grid is an error,
    // because cell is not in this set. allowSwitchOff is absent as well, since its own branch adds
    // the ToggleGroup it configures.
    static const std::set<std::string, std::less<>> s = {
        "picture", "color", "fill", "fillAmount", "fillOrigin", "fillClockwise", "preserveAspect", "alphaHit",
        "nativeSize", "text", "textKey", "fontSize", "textColor", "align", "wrap", "bold", "minFontSize", "button",
        "onClick", "toggle", "onToggle", "input", "onEndEdit", "onInputChanged", "onSubmit", "scroll", "pager", "mask", "flow",
        "grid", "fit", "ignoreLayout", "prefSize", "alpha", "groupInteractable", "blocksTaps", "ignoreParentGroups",
    };
    return s;
}

// Builds one document into one root view and is used for a single build() call. It holds plain
// references, so the document and the root must outlive it. The queued steps capture this and run
// inside build(); the callbacks that stay installed on controls afterwards capture no pointer to
// the Builder.
class Builder {
public:
    Builder(const Doc& doc, View& layoutRoot, int depth) : doc_(doc), root_(layoutRoot), depth_(depth) {}

    // Builds every element; the root element's attributes go to root_.
    void build() {
        pugi::xml_node top = doc_.xml.document_element();
        std::string topName = top.name();
        if (topName != "scene" && topName != "prefab")
            fail(top, "", "the root element must be <scene> or <prefab>, not <" + topName + ">");
        // The root element creates no view: its attributes configure the root passed in by the
        // caller, and isRoot bars those that make sense only for a child.
        applyAttributes(top, root_, "", true);
        for (pugi::xml_node node : top.children()) {
            // XML comments and stray text between elements are skipped.
            if (node.type() != pugi::node_element) continue;
            buildElement(node);
        }
        // By now all the views of this document exist, so a reference may point forwards to an
        // element further down. Steps run in the order they were queued. A step must not queue
        // another one, because growing the vector would invalidate this loop.
        for (auto& step : deferred_) step();
        deferred_.clear();
    }

private:
    // Ends the load with a message of the form "label:line: path: message", with <root> for an
    // empty path. Being noreturn, it lets the value readers below finish on a call to it without
    // returning a value.
    [[noreturn]] void fail(const pugi::xml_node& node, const std::string& path, const std::string& message) const {
        std::string where = doc_.label + ":" + std::to_string(lineOf(doc_.text, node.offset_debug())) + ": ";
        throw LayoutError(where + (path.empty() ? std::string("<root>") : path) + ": " + message);
    }

    void buildElement(const pugi::xml_node& node) {
        std::string element = node.name();
        if (element != "view") fail(node, node.attribute("path").value(), "unknown element <" + element + ">");
        pugi::xml_attribute pathAttr = node.attribute("path");
        if (!pathAttr) fail(node, "", "a view needs a path attribute");
        std::string path = pathAttr.value();
        auto parts = splitViewPath(path);
        // An empty part cannot name a view, so such a path is rejected before the code below looks
        // at the first character of each part.
        if (parts.empty() || std::any_of(parts.begin(), parts.end(), [](const std::string& p) { return p.empty(); }))
            fail(node, path, "malformed path");
        std::string name = parts.back();
        // These forms have a meaning as steps of a path, so a view so named could not be reached
        // by it. A lone "#" is accepted.
        if (name == "." || name == ".." || (name.size() > 1 && name[0] == '#'))
            fail(node, path, "the last part of a path is the new view's name");
        View* parent = &root_;
        // Walks down to the parent, leaving out the last part. For "Panel/Title" it finds Panel
        // and creates Title under it; for "Panel" the loop does not run and the parent stays
        // root_. Parents are not created on the way, hence the rule that they come first in the
        // file.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            View* next = parent->find("\"" + parts[i] + "\"");
            if (parts[i] == ".." || parts[i][0] == '#') next = parent->find(parts[i]);
            if (!next) fail(node, path, "parent '" + parts[i] + "' does not exist (declare parents first)");
            parent = next;
        }
        // The presence of the attribute counts here, not its value: persistent="false" on a nested
        // view is refused too.
        if (pugi::xml_attribute persistent = node.attribute("persistent"); persistent && parent != &root_)
            fail(node, path, "only top-level views can be persistent");
        View* view = nullptr;
        if (pugi::xml_attribute tmpl = node.attribute("template")) {
            // The instance is built completely, its own references included, before it joins this
            // tree. Paths inside a template are thus resolved from the template's root and cannot
            // reach the layout around it. The element's own attributes are applied later, on top
            // of what the template set.
            std::unique_ptr<View> instance = buildTemplate(node, path, tmpl.value());
            instance->setName(name);
            view = parent->addChild(std::move(instance));
        } else {
            view = parent->createChild(name);
        }
        applyAttributes(node, *view, path, false);
    }

    std::unique_ptr<View> buildTemplate(const pugi::xml_node& node, const std::string& path, const std::string& key);

    // Reuses a component the view already has. This is what lets an element adjust a template's
    // Label or Picture through its attributes without getting a second one.
    template <class T> T& ensure(View& v) {
        if (T* c = v.component<T>()) return *c;
        return v.addComponent<T>();
    }

    // Like the three readers after it, this either returns a valid value or throws through fail(),
    // so callers need no check; attr serves the message alone. A single number fills both parts:
    // scale="2" reads as (2, 2).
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
    // The match is exact: "True", "1" or a value with a space around it is an error, not false.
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
        ViewHandle selfHandle(&self);
        // Everything is captured by value because the step runs after the caller's strings are
        // gone. The node is a light handle into doc_.xml and stays valid as long as the document
        // does. The view is held by a handle, so one destroyed meanwhile leads to the error below
        // and not to a dangling pointer.
        deferred_.push_back([this, node, path, selfHandle, attr, target, use = std::move(use)] {
            View* base = (target == "." || target.rfind("./", 0) == 0) ? selfHandle.get() : &root_;
            // For "./Title/Icon" the first two characters are dropped and "Title/Icon" is looked
            // up from the element's view. The min() is for a target of just ".", where starting at
            // 2 would be out of range for substr.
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
        // The text is taken apart at once, so mistakes in its form are reported while the element
        // is read; finding the controller waits for the deferred step.
        // "Panels/Buy:panelController.open(2)" ends up as owner path "Panels/Buy", class
        // "panelController", operation "open" and the number 2.
        std::string s = trim(bindingText);
        std::string target = s, argText;
        bool hasArg = false;
        if (auto open = s.find('('); open != std::string::npos) {
            if (s.back() != ')') fail(node, path, attr + ": missing ')' in '" + bindingText + "'");
            target = trim(s.substr(0, open));
            // The length leaves out everything up to the opening bracket and the closing one. In
            // "a.b(5)" open is 3 and the size 6, so one character is taken from position 4. Empty
            // brackets give an empty argument, which is rejected below.
            argText = trim(s.substr(open + 1, s.size() - open - 2));
            hasArg = true;
        }
        // "Panels/Buy:panelController.open" names the view that carries the
        // controller; without it the nearest one on the element's own view or
        // an ancestor is taken, else the first in the file.
        std::string ownerPath;
        bool hasOwner = false;
        // The argument has been cut off already, so a colon inside a quoted text does not count.
        // The last colon is the separator; earlier ones stay in the path.
        if (auto colon = target.rfind(':'); colon != std::string::npos) {
            ownerPath = trim(target.substr(0, colon));
            target = trim(target.substr(colon + 1));
            hasOwner = true;
        }
        auto dot = target.find('.');
        // Covers a missing dot, a missing class (".open") and a missing operation
        // ("panelController.").
        if (dot == std::string::npos || dot == 0 || dot + 1 == target.size())
            fail(node, path, attr + ": expected Class.operation, got '" + bindingText + "'");
        std::string cls = target.substr(0, dot), op = target.substr(dot + 1);
        BindArg arg;
        std::string argPath;
        if (hasArg) {
            if (argText.size() >= 2 && (argText.front() == '\'' || argText.front() == '"') &&
                argText.back() == argText.front()) {
                // Either quote character works as long as both ends match. What lies between is
                // taken as written, spaces included, and has no escapes.
                arg = BindArg::text(argText.substr(1, argText.size() - 2));
            } else if (!argText.empty() && argText.front() == '@') {
                // Only remembered here, since the view may be declared further down. It is looked
                // up later from the layout's root, not from the element's own view.
                argPath = argText.substr(1);
            } else {
                float f = 0.f;
                if (!parseFloat(argText, f))
                    fail(node, path, attr + ": argument must be a number, 'text' or @path, got '" + argText + "'");
                char* end = nullptr;
                // parseFloat() has checked that the whole text is a number; reading it again as a
                // double keeps digits a float would lose. 16777217, for example, would become
                // 16777216.
                arg = BindArg::number(std::strtod(argText.c_str(), &end));
            }
        }
        ViewHandle selfHandle(&self);
        // The lambda is mutable because an @path argument is put into arg when the step runs.
        deferred_.push_back([this, node, path, attr, cls, op, hasArg, arg, argPath, selfHandle, attach, hasOwner,
                             ownerPath]() mutable {
            auto on = [&cls](View& v) -> Controller* {
                for (const auto& c : v.components())
                    if (auto* x = dynamic_cast<Controller*>(c.get()); x && x->className() == cls) return x;
                return nullptr;
            };
            Controller* ctl = nullptr;
            if (hasOwner) {
                bool relative = ownerPath == "." || ownerPath == ".." || ownerPath.rfind("./", 0) == 0 ||
                                ownerPath.rfind("../", 0) == 0;
                // Owner paths starting with a dot step are looked up from the element's view,
                // others from the layout's root. Unlike deferView(), this also accepts "..", and
                // the path is passed on with its prefix.
                View* base = relative ? selfHandle.get() : &root_;
                View* owner = base ? base->find(ownerPath) : nullptr;
                if (!owner) fail(node, path, attr + ": no view at '" + ownerPath + "'");
                ctl = on(*owner);
                if (!ctl) fail(node, path, attr + ": no controller '" + cls + "' on '" + ownerPath + "'");
            } else {
                // The climb stops at root_ even if that view has a parent, which keeps a layout
                // from binding to a controller outside itself. With the same class on a panel and
                // on the root, a button inside the panel gets the panel's one. If the climb finds
                // none, the whole layout is searched, so a button can also reach a controller in a
                // sibling branch.
                for (View* v = selfHandle.get(); v && !ctl; v = v == &root_ ? nullptr : v->parent()) ctl = on(*v);
                if (!ctl) ctl = findController(root_, cls);
            }
            if (!ctl) fail(node, path, attr + ": no controller '" + cls + "' in this layout");
            const auto& ops = ctl->declaration().operations();
            auto it = ops.find(op);
            if (it == ops.end()) fail(node, path, attr + ": " + cls + " has no operation '" + op + "'");
            // An argument the operation would ignore is treated as a mistake. The reverse is
            // allowed: an operation that takes an argument but is bound without one receives the
            // value of the event.
            if (hasArg && !it->second.takesArg)
                fail(node, path, attr + ": " + cls + "." + op + " takes no argument");
            if (!argPath.empty()) {
                View* v = root_.find(argPath);
                if (!v) fail(node, path, attr + ": no view at '@" + argPath + "'");
                arg = BindArg::view(v);
            }
            // The raw controller pointer may be used only while its view exists, so the handle is
            // tested before each call. This matters when the control with the binding outlives the
            // controller.
            ViewHandle ctlView(&ctl->view());
            attach([ctl, ctlView, op, hasArg, arg](const BindArg& eventArg) {
                if (!ctlView) return; // the controller's view is gone
                // An argument written in the layout wins over the event's value: bound to a
                // toggle, "Class.op(3)" passes 3 for on and off alike, while "Class.op" passes 1
                // or 0.
                ctl->invoke(op, hasArg ? arg : eventArg);
            });
        });
    }

    void applyAttributes(const pugi::xml_node& node, View& v, const std::string& path, bool isRoot);

    const Doc& doc_;
    View& root_;
    // How many templates enclose this document: 0 for a scene or a directly instantiated template,
    // one more for each level. buildTemplate() uses it to stop endless inclusion.
    int depth_;
    // Filled while elements are read, then run and cleared at the end of build().
    std::vector<std::function<void()>> deferred_;
};

// Works in passes: all names are checked and sorted, the needed components are created, the values
// are applied in the order written, and the controller fields come last. Because of this fontSize
// may stand before text, and "Class.field" before the controller attribute that attaches the
// class.
void Builder::applyAttributes(const pugi::xml_node& node, View& v, const std::string& path, bool isRoot) {
    const auto& groups = attributeGroups();
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<std::pair<std::string, std::string>> fieldAttrs;
    std::set<Group> present;
    std::set<std::string> names;
    for (pugi::xml_attribute a : node.attributes()) {
        std::string n = a.name();
        names.insert(n);
        // A dotted name is a controller field. It bypasses the attribute table and is checked
        // against the controller's declaration once the controllers are attached.
        if (n.find('.') != std::string::npos) {
            fieldAttrs.emplace_back(n, a.value());
            continue;
        }
        auto it = groups.find(n);
        if (it == groups.end()) fail(node, path, "unknown attribute '" + n + "'");
        if (isRoot && (n == "path" || n == "template" || n == "persistent"))
            fail(node, path, "'" + n + "' is not allowed on the root element");
        // The name of a child comes from its path, by which other elements look it up; a second
        // source could contradict it. The root has no path, so it may carry a name.
        if (!isRoot && n == "name") fail(node, path, "a view's name is the last part of its path");
        attrs.emplace_back(n, a.value());
        if (creatingAttributes().count(n)) {
            Group g = it->second;
            // Bindings make the control they bind to.
            if (n == "onClick") g = Group::Button;
            else if (n == "onToggle") g = Group::Toggle;
            else if (n == "onEndEdit" || n == "onInputChanged" || n == "onSubmit") g = Group::Input;
            present.insert(g);
        }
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
    // The raw names are used because scroll and pager share one group. PagedScrollView is also
    // found as a ScrollView, so the scroll attributes below work on both.
    if (names.count("pager")) ensure<PagedScrollView>(v);
    else if (names.count("scroll")) ensure<ScrollView>(v);
    if (present.count(Group::Mask)) ensure<Mask>(v);
    if (present.count(Group::Flow)) ensure<FlowLayout>(v);
    if (present.count(Group::Grid)) ensure<GridLayout>(v);
    if (present.count(Group::Fitter)) ensure<ContentSizeFitter>(v);
    if (present.count(Group::Element)) ensure<LayoutElement>(v);
    if (present.count(Group::Opacity)) ensure<OpacityGroup>(v);

    // For attributes that configure a component without creating it. It returns the pointer it was
    // given, so a setter can be called on the result directly; a missing component ends the load.
    auto need = [&](auto* c, const std::string& attr, const char* what) {
        if (!c) fail(node, path, "'" + attr + "' needs " + what + " on the view");
        return c;
    };

    // Values are applied in the order written, so of two attributes that touch the same setting
    // the later wins. anchor="stretch" followed by anchorMin="0,0.5" gives (0,0.5) to (1,1); in
    // the reverse order the preset overwrites the minimum with (0,0).
    for (const auto& [n, value] : attrs) {
        const char* a = n.c_str();
        if (n == "path" || n == "template" || n == "persistent") {
            // path and template were used up by buildElement() and are passed over here.
            // persistent lives on as a tag on the view.
            if (n == "persistent" && flag(node, path, a, value)) v.addTag("persistent");
        } else if (n == "name") {
            v.setName(value);
        } else if (n == "active") {
            v.setActive(flag(node, path, a, value));
        } else if (n == "safeArea") {
            v.setSafeArea(flag(node, path, a, value));
        } else if (n == "tags") {
            std::size_t start = 0;
            // Splits at commas and skips blank items. For "a, b" the first round takes "a" and
            // sets start to 2, the second takes "b" and sets start to 5, past the size of 4, which
            // ends the loop. The <= also admits an empty last item, which is then dropped.
            while (start <= value.size()) {
                auto end = value.find(',', start);
                if (end == std::string::npos) end = value.size();
                std::string t = trim(std::string_view(value).substr(start, end - start));
                if (!t.empty()) v.addTag(t);
                start = end + 1;
            }
        } else if (n == "anchor") {
            Vec2 mn, mx;
            // A value that is not a preset is read as a point for both anchors: "0.25,1" pins the
            // view a quarter of the way along the parent's top edge. The pivot is left alone in
            // both cases.
            if (anchorPreset(value, mn, mx)) v.setAnchors(mn, mx);
            else {
                Vec2 p = vec2(node, path, a, value);
                v.setAnchors(p, p);
            }
        } else if (n == "anchorMin") {
            v.setAnchorMin(vec2(node, path, a, value));
        } else if (n == "anchorMax") {
            v.setAnchorMax(vec2(node, path, a, value));
        } else if (n == "pivot") {
            v.setPivot(vec2(node, path, a, value));
        } else if (n == "pos") {
            v.setAnchoredPosition(vec2(node, path, a, value));
        } else if (n == "size") {
            v.setSizeDelta(vec2(node, path, a, value));
        } else if (n == "scale") {
            v.setLocalScale(vec2(node, path, a, value));
        } else if (n == "rotation") {
            v.setRotation(number(node, path, a, value));
        } else if (n == "controller") {
            // Split like tags. The classes are attached in the order listed, and a class that is
            // not registered ends the load.
            std::size_t start = 0;
            while (start <= value.size()) {
                auto end = value.find(',', start);
                if (end == std::string::npos) end = value.size();
                std::string cls = trim(std::string_view(value).substr(start, end - start));
                start = end + 1;
                if (cls.empty()) continue;
                if (!controllers().attach(cls, v)) fail(node, path, "unknown controller class '" + cls + "'");
            }
        } else if (n == "picture") {
            PictureRef p = assets::picture(value);
            // A missing picture is only logged and the load goes on with an empty reference,
            // unlike a missing template, which is an error.
            if (!p) log::warning("PictureNotFound:" + value + " (" + doc_.label + ":" +
                                 std::to_string(lineOf(doc_.text, node.offset_debug())) + ")");
            v.component<Picture>()->setSprite(std::move(p));
        } else if (n == "color") {
            v.component<Picture>()->setColor(color(node, path, a, value));
        } else if (n == "fill") {
            static const std::map<std::string, FillMethod> m = {{"none", FillMethod::None},
                                                                 {"horizontal", FillMethod::Horizontal},
                                                                 {"vertical", FillMethod::Vertical},
                                                                 {"radial", FillMethod::Radial360}};
            auto it = m.find(value);
            if (it == m.end()) fail(node, path, "fill: expected none, horizontal, vertical or radial");
            v.component<Picture>()->setFillMethod(it->second);
        } else if (n == "fillAmount") {
            v.component<Picture>()->setFillAmount(number(node, path, a, value));
        } else if (n == "fillOrigin") {
            // The fraction is cut off, so 1.9 counts as 1.
            v.component<Picture>()->setFillOrigin(static_cast<int>(number(node, path, a, value)));
        } else if (n == "fillClockwise") {
            v.component<Picture>()->setFillClockwise(flag(node, path, a, value));
        } else if (n == "preserveAspect") {
            v.component<Picture>()->setPreserveAspect(flag(node, path, a, value));
        } else if (n == "alphaHit") {
            v.component<Picture>()->setAlphaHitThreshold(number(node, path, a, value));
        } else if (n == "nativeSize") {
            if (flag(node, path, a, value)) v.component<Picture>()->setNativeSize();
        } else if (n == "text") {
            std::string t;
            // Turns a backslash followed by n into a line break, so the four characters of A\nB
            // become three. A backslash before another character, or at the very end, stays as it
            // is.
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
                    t += '\n';
                    ++i;
                } else {
                    t += value[i];
                }
            }
            v.component<Label>()->setText(t);
        } else if (n == "textKey") {
            // The label receives the resolved text alone, so the tag is where the key remains
            // readable on the view. The text is resolved once, at load.
            v.addTag("textKey:" + value);
            v.component<Label>()->setText(textResolver() ? textResolver()(value) : value);
        } else if (n == "fontSize") {
            v.component<Label>()->setFontSize(number(node, path, a, value));
        } else if (n == "textColor") {
            v.component<Label>()->setColor(color(node, path, a, value));
        } else if (n == "align") {
            TextAlign al;
            if (!parseAlign(value, al)) fail(node, path, "align: unknown alignment '" + value + "'");
            v.component<Label>()->setAlignment(al);
        } else if (n == "wrap") {
            v.component<Label>()->setWrap(flag(node, path, a, value));
        } else if (n == "bold") {
            v.component<Label>()->setBold(flag(node, path, a, value));
        } else if (n == "minFontSize") {
            v.component<Label>()->setMinFontSize(number(node, path, a, value));
        } else if (n == "button") {
            // The button was created by the presence of the attribute; the value is merely
            // checked, so "false" is refused and not quietly taken as a button. input and mask
            // follow the same rule.
            if (!flag(node, path, a, value)) fail(node, path, "button: only button=\"true\" makes sense");
        } else if (n == "onClick") {
            Button* b = v.component<Button>();
            // A click carries no value, so an operation bound without an argument gets an empty
            // BindArg.
            deferBinding(node, path, v, n, value, [b](auto call) { b->onClick().add([call] { call(BindArg{}); }); });
        } else if (n == "toggle") {
            if (value != "on" && value != "off") fail(node, path, "toggle: expected on or off");
            v.component<Toggle>()->setIsOn(value == "on", false);
        } else if (n == "toggleGraphic") {
            Toggle* t = need(v.component<Toggle>(), n, "toggle");
            deferView(node, path, v, n, value, [t](View& g) { t->setGraphic(&g); });
        } else if (n == "toggleGroup") {
            Toggle* t = need(v.component<Toggle>(), n, "toggle");
            // The group is made on the named view if it has none. Toggles naming the same view
            // share it, because ensure() returns the existing one.
            deferView(node, path, v, n, value, [this, t](View& g) { t->setGroup(&ensure<ToggleGroup>(g)); });
        } else if (n == "allowSwitchOff") {
            // This configures a group on the element's own view, so it belongs on the view that
            // the toggles name in toggleGroup, not on the toggles themselves.
            ensure<ToggleGroup>(v).setAllowSwitchOff(flag(node, path, a, value));
        } else if (n == "onToggle") {
            Toggle* t = v.component<Toggle>();
            deferBinding(node, path, v, n, value, [t](auto call) {
                t->onValueChanged().add([call](bool on) { call(BindArg::number(on ? 1 : 0)); });
            });
        } else if (n == "input") {
            if (!flag(node, path, a, value)) fail(node, path, "input: only input=\"true\" makes sense");
        } else if (n == "inputType") {
            static const std::map<std::string, TextInput::ContentType> m = {
                {"standard", TextInput::ContentType::Standard}, {"integer", TextInput::ContentType::Integer},
                {"decimal", TextInput::ContentType::Decimal}, {"alphanumeric", TextInput::ContentType::Alphanumeric},
                {"name", TextInput::ContentType::Name}};
            auto it = m.find(value);
            if (it == m.end()) fail(node, path, "inputType: unknown type '" + value + "'");
            need(v.component<TextInput>(), n, "input")->setContentType(it->second);
        } else if (n == "inputLimit") {
            need(v.component<TextInput>(), n, "input")->setCharacterLimit(static_cast<int>(number(node, path, a, value)));
        } else if (n == "inputTextView") {
            TextInput* in = need(v.component<TextInput>(), n, "input");
            deferView(node, path, v, n, value, [in](View& t) { in->setTextView(&t); });
        } else if (n == "placeholder") {
            TextInput* in = need(v.component<TextInput>(), n, "input");
            deferView(node, path, v, n, value, [in](View& t) { in->setPlaceholder(&t); });
        } else if (n == "inputCounter") {
            TextInput* in = need(v.component<TextInput>(), n, "input");
            deferView(node, path, v, n, value, [in](View& t) { in->setCounterView(&t); });
        } else if (n == "onEndEdit" || n == "onInputChanged" || n == "onSubmit") {
            TextInput* in = v.component<TextInput>();
            // n is copied into the lambda because the step runs after attrs has gone. The three
            // events hand over the field's text in the same way and differ just in the action they
            // are added to.
            deferBinding(node, path, v, n, value, [in, n](auto call) {
                auto fn = [call](const std::string& text) { call(BindArg::text(text)); };
                if (n == "onEndEdit") in->onEndEdit().add(fn);
                else if (n == "onSubmit") in->onSubmit().add(fn);
                else in->onValueChanged().add(fn);
            });
        } else if (n == "scroll" || n == "pager") {
            ScrollView* s = v.component<ScrollView>();
            if (value != "vertical" && value != "horizontal" && value != "both")
                fail(node, path, n + ": expected vertical, horizontal or both");
            if (n == "pager" && value == "both") fail(node, path, "pager: a pager scrolls along one axis");
            // "vertical" turns the first on and the second off, "horizontal" the other way round,
            // and "both" turns on the two, as it equals neither excluded word.
            s->setVertical(value != "horizontal");
            s->setHorizontal(value != "vertical");
        } else if (n == "content" || n == "viewport") {
            ScrollView* s = need(v.component<ScrollView>(), n, "scroll or pager");
            bool content = n == "content";
            // The flag is worked out beforehand, so the step does not depend on the attribute's
            // name. The view given may be any in the layout, found by the usual path rules.
            deferView(node, path, v, n, value, [s, content](View& t) {
                if (content) s->setContent(&t);
                else s->setViewport(&t);
            });
        } else if (n == "movement") {
            static const std::map<std::string, ScrollView::Movement> m = {
                {"elastic", ScrollView::Movement::Elastic}, {"clamped", ScrollView::Movement::Clamped},
                {"unrestricted", ScrollView::Movement::Unrestricted}};
            auto it = m.find(value);
            if (it == m.end()) fail(node, path, "movement: expected elastic, clamped or unrestricted");
            need(v.component<ScrollView>(), n, "scroll or pager")->setMovement(it->second);
        } else if (n == "inertia") {
            need(v.component<ScrollView>(), n, "scroll or pager")->setInertia(flag(node, path, a, value));
        } else if (n == "elasticity") {
            need(v.component<ScrollView>(), n, "scroll or pager")->setElasticity(number(node, path, a, value));
        } else if (n == "deceleration") {
            need(v.component<ScrollView>(), n, "scroll or pager")->setDecelerationRate(number(node, path, a, value));
        } else if (n == "sensitivity") {
            need(v.component<ScrollView>(), n, "scroll or pager")->setScrollSensitivity(number(node, path, a, value));
        } else if (n == "snapDuration") {
            need(v.component<PagedScrollView>(), n, "pager")->setSnapDuration(number(node, path, a, value));
        } else if (n == "onBeginDrag" || n == "onDrag" || n == "onEndDrag") {
            ScrollView* s = need(v.component<ScrollView>(), n, "scroll or pager");
            auto& action = n == "onBeginDrag" ? s->onBeginDrag() : n == "onDrag" ? s->onDrag() : s->onEndDrag();
            deferBinding(node, path, v, n, value, [&action](auto call) {
                // The pointer event is dropped: a drag binding gets the argument from the layout
                // or an empty one.
                action.add([call](const PointerEvent&) { call(BindArg{}); });
            });
        } else if (n == "onScrollChanged") {
            ScrollView* s = need(v.component<ScrollView>(), n, "scroll or pager");
            deferBinding(node, path, v, n, value, [s](auto call) { s->onValueChanged().add([call](Vec2) { call(BindArg{}); }); });
        } else if (n == "onPageChanged") {
            PagedScrollView* s = need(v.component<PagedScrollView>(), n, "pager");
            deferBinding(node, path, v, n, value, [s](auto call) {
                s->onPageChanged().add([call](int page) { call(BindArg::number(page)); });
            });
        } else if (n == "mask") {
            if (!flag(node, path, a, value)) fail(node, path, "mask: only mask=\"true\" makes sense");
        } else if (n == "flow") {
            if (value != "horizontal" && value != "vertical") fail(node, path, "flow: expected horizontal or vertical");
            v.component<FlowLayout>()->axis = value == "horizontal" ? FlowLayout::Axis::Horizontal : FlowLayout::Axis::Vertical;
        } else if (n == "flowWrap" || n == "reverse" || n == "stretchChildren") {
            FlowLayout* f = need(v.component<FlowLayout>(), n, "flow");
            bool b = flag(node, path, a, value);
            (n == "flowWrap" ? f->wrap : n == "reverse" ? f->reverse : f->stretchCross) = b;
        } else if (n == "grid") {
            GridLayout* g = v.component<GridLayout>();
            if (value == "flexible") g->constraint = GridLayout::Constraint::Flexible;
            else if (value.rfind("columns:", 0) == 0 || value.rfind("rows:", 0) == 0) {
                // The first letter is enough, as the prefix has been checked. "columns:3" gives
                // FixedColumns and 3. The count is cut to a whole number before the check below,
                // so "rows:0.5" becomes 0 and is refused.
                bool cols = value[0] == 'c';
                g->constraint = cols ? GridLayout::Constraint::FixedColumns : GridLayout::Constraint::FixedRows;
                g->constraintCount = static_cast<int>(number(node, path, a, value.substr(value.find(':') + 1)));
                if (g->constraintCount < 1) fail(node, path, "grid: the count must be at least 1");
            } else {
                fail(node, path, "grid: expected flexible, columns:N or rows:N");
            }
        } else if (n == "cell") {
            need(v.component<GridLayout>(), n, "grid")->cellSize = vec2(node, path, a, value);
        } else if (n == "startAxis") {
            if (value != "horizontal" && value != "vertical") fail(node, path, "startAxis: expected horizontal or vertical");
            need(v.component<GridLayout>(), n, "grid")->startAxis =
                value == "horizontal" ? GridLayout::StartAxis::Horizontal : GridLayout::StartAxis::Vertical;
        } else if (n == "spacing" || n == "padding" || n == "childAlign") {
            LayoutGroup* g = need(v.component<LayoutGroup>(), n, "flow or grid");
            if (n == "spacing") {
                Vec2 s = vec2(node, path, a, value);
                // spacing is set on the concrete layout, not on LayoutGroup. The cast in the other
                // branch relies on flow and grid being the two layouts these attributes can
                // create; a third kind would need a branch of its own.
                if (auto* f = dynamic_cast<FlowLayout*>(g)) f->spacing = s;
                else static_cast<GridLayout*>(g)->spacing = s;
            } else if (n == "padding") {
                float p[4] = {0, 0, 0, 0};
                int count = 0;
                std::size_t start = 0;
                // Stops after a fifth item, which is counted but not stored, so too many values
                // are told apart from four. "10" ends with a count of 1 and is copied to all
                // sides; "1,2" ends with 2 and is refused; in "1,2,3," the empty fourth item fails
                // to parse.
                while (start <= value.size() && count < 5) {
                    auto end = value.find(',', start);
                    if (end == std::string::npos) end = value.size();
                    if (count < 4 && !parseFloat(std::string_view(value).substr(start, end - start), p[count]))
                        fail(node, path, "padding: expected \"left,right,top,bottom\" or one number");
                    ++count;
                    start = end + 1;
                }
                if (count == 1) p[1] = p[2] = p[3] = p[0];
                else if (count != 4) fail(node, path, "padding: expected \"left,right,top,bottom\" or one number");
                g->padding = {p[0], p[1], p[2], p[3]};
            } else {
                if (!parseAlign(value, g->childAlignment)) fail(node, path, "childAlign: unknown alignment '" + value + "'");
            }
        } else if (n == "fit") {
            auto* f = v.component<ContentSizeFitter>();
            if (value != "width" && value != "height" && value != "both") fail(node, path, "fit: expected width, height or both");
            // "width" sets fitWidth and clears fitHeight, "height" does the opposite, and "both"
            // sets the two.
            f->fitWidth = value != "height";
            f->fitHeight = value != "width";
        } else if (n == "ignoreLayout") {
            v.component<LayoutElement>()->ignoreLayout = flag(node, path, a, value);
        } else if (n == "prefSize") {
            Vec2 s = vec2(node, path, a, value);
            v.component<LayoutElement>()->preferredWidth = s.x;
            v.component<LayoutElement>()->preferredHeight = s.y;
        } else if (n == "alpha") {
            v.component<OpacityGroup>()->setAlpha(number(node, path, a, value));
        } else if (n == "groupInteractable") {
            v.component<OpacityGroup>()->setInteractable(flag(node, path, a, value));
        } else if (n == "blocksTaps") {
            v.component<OpacityGroup>()->setBlocksTaps(flag(node, path, a, value));
        } else if (n == "ignoreParentGroups") {
            v.component<OpacityGroup>()->setIgnoreParentGroups(flag(node, path, a, value));
        } else if (n == "raycast") {
            bool b = flag(node, path, a, value);
            // On a view with both a picture and a label the picture takes the setting and the
            // label is left unchanged.
            if (auto* p = v.component<Picture>()) p->setRaycastTarget(b);
            else if (auto* l = v.component<Label>()) l->setRaycastTarget(b);
            else fail(node, path, "'raycast' needs picture or text on the view");
        } else if (n == "interactable") {
            bool b = flag(node, path, a, value);
            // One control gets the setting, tried in the order button, toggle, input.
            if (auto* bt = v.component<Button>()) bt->setInteractable(b);
            else if (auto* t = v.component<Toggle>()) t->setInteractable(b);
            else if (auto* in = v.component<TextInput>()) in->setInteractable(b);
            else fail(node, path, "'interactable' needs button, toggle or input on the view");
        }
    }

    // Controller fields: "Class.field".
    for (const auto& [n, value] : fieldAttrs) {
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
            // Points at the ViewHandle member the controller declared. It is filled in the
            // deferred step, still before the controller's awake() runs, so awake() may rely on
            // it.
            ViewHandle* target = field.view;
            deferView(node, path, v, n, value, [target](View& t) { *target = &t; });
            continue;
        }
        // The key is checked at load so that a misspelt one fails here and not when the controller
        // first uses it. An empty value passes and means that no template is set.
        if (field.kind == ControllerDecl::FieldKind::Template && !value.empty() && !layout::templateExists(value))
            fail(node, path, "'" + n + "': no template '" + value + "'");
        // A setter may throw on a value it cannot read; the message is thrown again with the file,
        // the line and the field's name in front.
        try {
            field.setText(value);
        } catch (const std::exception& e) {
            fail(node, path, "'" + n + "': " + e.what());
        }
    }
}

// Maps "Prefabs/Card" to the asset key "prefabs/Card" with the extension .xml. A key without the
// prefix has no file and can be satisfied only by defineTemplate(). Keys shorter than the prefix
// are no special case, as substr() just returns what there is.
std::optional<std::filesystem::path> templateFile(std::string_view key) {
    constexpr std::string_view prefix = "Prefabs/";
    if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view name = key.substr(prefix.size());
    return assets::fileOfKey(std::string("prefabs/") + std::string(name), ".xml");
}

std::shared_ptr<const Doc> templateDoc(std::string_view key) {
    // Held while the file is read and parsed, so two threads asking for the same template do not
    // both parse it.
    std::lock_guard lock(templateMutex());
    auto it = templateCache().find(key);
    if (it != templateCache().end()) return it->second;
    std::shared_ptr<const Doc> doc;
    if (auto d = definedTemplates().find(key); d != definedTemplates().end()) {
        doc = parseDoc(std::string(key), d->second);
    } else {
        auto file = templateFile(key);
        std::string text;
        // The miss is not cached, so a file that appears later is found at the next request. A
        // parse error throws before the insertion below and leaves no entry either.
        if (!file || !paths::readFile(*file, text)) return nullptr;
        doc = parseDoc(file->string(), std::move(text));
    }
    templateCache().emplace(std::string(key), doc);
    return doc;
}

// The local doc pointer keeps the document alive during the build, even if the template is
// redefined or cleared meanwhile. The view is first named after the key; a name attribute on the
// root element replaces that, and a template used inside a layout is renamed by buildElement().
std::unique_ptr<View> buildTemplateRoot(std::string_view key, int depth) {
    auto doc = templateDoc(key);
    if (!doc) throw LayoutError("no template '" + std::string(key) + "'");
    // Checked here because Builder::build() accepts <scene> as well as <prefab>.
    if (std::string(doc->xml.document_element().name()) != "prefab")
        throw LayoutError(doc->label + ":1: <root>: a template's root element must be <prefab>");
    auto root = View::create(assets::nameOfKey(key));
    Builder(*doc, *root, depth).build();
    return root;
}

std::unique_ptr<View> Builder::buildTemplate(const pugi::xml_node& node, const std::string& path, const std::string& key) {
    // A template that includes itself would recurse without end. Each level passes depth_ + 1, so
    // the Builder at depth 16 refuses to open another template and names the element that asked
    // for it.
    if (depth_ >= 16) fail(node, path, "templates nested too deep (a template that includes itself?)");
    // buildTemplateRoot() would also notice a missing template, but could not say which line of
    // this layout asked for it.
    if (!layout::templateExists(key)) fail(node, path, "template: no template '" + key + "'");
    return buildTemplateRoot(key, depth_ + 1);
}

// The components are listed first, because awake() may add or destroy views and would disturb the
// walk. A view destroyed by an earlier awake() is skipped through its handle. Components added
// during the pass are not in the list; the engine's update pass awakes them later.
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

// Applies to layouts loaded from now on; labels already filled keep their text. An empty function
// restores showing the keys.
void setTextResolver(std::function<std::string(std::string_view key)> resolver) {
    textResolver() = std::move(resolver);
}

// Accepts "x,y" or one number for both parts, so "10" gives (10, 10). "10,20,30" fails, since
// everything after the first comma has to be a single number. On failure out is unchanged.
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

// Fills the given root in place. Components are awoken after build() has returned, since they may
// use fields and views that the deferred steps provide. If the layout is faulty the exception
// leaves the views built so far under root, and none of them has been awoken from here.
void loadSceneText(std::string_view xml, const std::string& fileLabel, View& root) {
    auto doc = parseDoc(fileLabel, std::string(xml));
    if (std::string(doc->xml.document_element().name()) != "scene")
        throw LayoutError(fileLabel + ":1: <root>: a scene's root element must be <scene>");
    Builder(*doc, root, 0).build();
    awakeAll(root);
}

void loadScene(const std::filesystem::path& file, View& root) {
    std::string text;
    if (!paths::readFile(file, text)) throw LayoutError(file.string() + ":0: <root>: cannot read the file");
    loadSceneText(text, file.string(), root);
}

// The new tree has no parent while its components awake, so an awake() that looks at its
// surroundings needs the overload below. The caller owns the result.
std::unique_ptr<View> instantiate(std::string_view key) {
    auto root = buildTemplateRoot(key, 0);
    awakeAll(*root);
    return root;
}

View* instantiate(std::string_view key, View& parent, int index) {
    auto root = buildTemplateRoot(key, 0);
    // Attached before the awake calls, so components can already reach the parent and its
    // ancestors. The parent owns the view; the returned pointer is for access alone.
    View* raw = parent.addChild(std::move(root), index);
    awakeAll(*raw);
    return raw;
}

// Tells whether the template can be found, not whether it is well-formed: it parses nothing, so a
// broken file still gives true and throws when it is used. The lock is released before the disk is
// asked.
bool templateExists(std::string_view key) {
    {
        std::lock_guard lock(templateMutex());
        if (definedTemplates().count(key) || templateCache().count(key)) return true;
    }
    auto file = templateFile(key);
    std::error_code ec;
    // With an error code, a path that cannot be examined counts as absent and does not throw.
    return file && std::filesystem::is_regular_file(*file, ec);
}

void defineTemplate(const std::string& key, std::string xml) {
    std::lock_guard lock(templateMutex());
    definedTemplates()[key] = std::move(xml);
    // Without this, a template already parsed would go on being used in its old form. The new text
    // is parsed at its first use, so mistakes in it show up there.
    templateCache().erase(key);
}

// Drops the templates defined from code for good, while those from files are read again when next
// needed. Views already built are not affected.
void clearTemplates() {
    std::lock_guard lock(templateMutex());
    definedTemplates().clear();
    templateCache().clear();
}

} // namespace layout
} // namespace tavrin
