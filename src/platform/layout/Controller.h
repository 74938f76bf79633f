// Controllers: the game's components that layout files attach by class name
// ("packScroll", "panelController"). A controller declares, in one place,
// the operations layouts may bind to (onClick="packScroll.buyPack") and the
// fields layouts may set (its "layout values": texts, numbers, flags, other
// views by path, templates and pictures by key). It binds the children it
// needs in awake() with typed path lookups (view().get<Label>("Title")),
// which throw naming the path when the layout lacks them.
//
// Classes are registered by name, explicitly, from each module's
// registration function (static registrars would be dropped by the linker
// from static libraries):
//     controllers().add<packScroll>("packScroll");
#pragma once

#include "platform/view/Assets.h"
#include "platform/view/Component.h"
#include "platform/view/View.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tavrin {

// The argument of a bound operation: what the layout wrote in parentheses
// (a number, a quoted text, or @path for a view), or, without one, the
// value of the event (a toggle's flag, an input's text, a page index).
class BindArg {
public:
    enum class Kind { None, Number, Text, View };

    BindArg() = default;
    static BindArg number(double v);
    static BindArg text(std::string v);
    static BindArg view(View* v);

    Kind kind() const { return kind_; }
    bool empty() const { return kind_ == Kind::None; }
    // Numbers read back as their decimal text, texts as written.
    std::string asText() const;
    // Texts that hold a decimal number read as it; otherwise 0.
    double asNumber() const;
    int asInt() const { return static_cast<int>(asNumber()); }
    // The view of a @path argument (nullptr once destroyed or for other kinds).
    View* asView() const { return view_.get(); }

private:
    Kind kind_ = Kind::None;
    double number_ = 0.0;
    std::string text_;
    ViewHandle view_;
};

// A template key set from a layout ("Prefabs/Card"), checked at load.
struct TemplateKey {
    std::string key;
    bool empty() const { return key.empty(); }
};

class ControllerDecl {
public:
    using Plain = std::function<void()>;
    using WithArg = std::function<void(const BindArg&)>;
    using Setter = std::function<void(const std::string& value, View& sceneRoot)>;

    struct Operation {
        WithArg call;
        bool takesArg = false;
    };
    enum class FieldKind { Text, Integer, Number, Flag, ViewPath, Template, Picture, TextList };
    struct Field {
        FieldKind kind;
        std::function<void(const std::string&)> setText; // every kind but ViewPath
        ViewHandle* view = nullptr;                      // ViewPath
    };

    void operation(std::string name, Plain fn);
    void operation(std::string name, WithArg fn);
    void field(std::string name, std::string& ref);
    void field(std::string name, int& ref);
    void field(std::string name, std::int64_t& ref);
    void field(std::string name, double& ref);
    void field(std::string name, float& ref);
    void field(std::string name, bool& ref);
    void field(std::string name, ViewHandle& ref);
    void field(std::string name, TemplateKey& ref);
    void field(std::string name, PictureRef& ref);
    // Comma-separated in the layout.
    void field(std::string name, std::vector<std::string>& ref);

    const std::map<std::string, Operation>& operations() const { return operations_; }
    const std::map<std::string, Field>& fields() const { return fields_; }

private:
    std::map<std::string, Operation> operations_;
    std::map<std::string, Field> fields_;
};

class Controller : public Component {
public:
    std::string typeName() const override { return className_.empty() ? "Controller" : className_; }
    const std::string& className() const { return className_; }

    // Declares bindable operations and settable fields.
    virtual void declare(ControllerDecl& decl) { (void)decl; }

    // Runs a declared operation by name (what a binding does); false when
    // there is none.
    bool invoke(const std::string& operation, const BindArg& arg = {});
    const ControllerDecl& declaration();

private:
    friend class ControllerRegistry;
    std::string className_;
    std::unique_ptr<ControllerDecl> declared_;
};

class ControllerRegistry {
public:
    using Factory = std::function<std::unique_ptr<Controller>()>;

    template <class T> void add(const std::string& className) {
        static_assert(std::is_base_of_v<Controller, T>);
        add(className, [] { return std::make_unique<T>(); });
    }
    void add(const std::string& className, Factory factory);
    bool has(const std::string& className) const;
    // Makes a controller of the class and attaches it to the view; nullptr
    // when the class is not registered.
    Controller* attach(const std::string& className, View& view) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, Factory> factories_;
};

// The process-wide registry.
ControllerRegistry& controllers();

// The first controller of a class in a subtree (document order), or nullptr.
Controller* findController(View& root, const std::string& className);

} // namespace tavrin
