// Layout files to view trees. Scenes are assets/scenes/<Name>.xml, built
// under the scene root; templates are assets/prefabs/<Name>.xml, made by the
// key "Prefabs/<Name>". The format is in docs/layout-format.md.
//
// Every mistake in a file (unknown element or attribute, bad value, missing
// parent, unknown controller, binding to an unknown operation, a path that
// names no view) throws LayoutError whose message starts with
// "<file>:<line>: <view path>: ".
#pragma once

#include "platform/view/View.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace layout {

// Builds a scene file's views under `root` (the root element's attributes
// apply to `root` itself), then runs awake() on every new component.
void loadScene(const std::filesystem::path& file, View& root);
// The same from text; `fileLabel` names the source in errors.
void loadSceneText(std::string_view xml, const std::string& fileLabel, View& root);

// A new instance of a template ("Prefabs/Card"), awake, with no parent.
std::unique_ptr<View> instantiate(std::string_view key);
// Makes the instance and adds it under `parent` (at index, -1 = last).
View* instantiate(std::string_view key, View& parent, int index = -1);
// True when the template's file exists.
bool templateExists(std::string_view key);
// Registers a template from text under a key (tests, generated templates);
// it takes precedence over a file.
void defineTemplate(const std::string& key, std::string xml);
// Forgets parsed templates (and defined ones).
void clearTemplates();

// Where textKey="..." gets its text (the localisation table); without a
// resolver the key itself is shown. The driver and the game install one.
void setTextResolver(std::function<std::string(std::string_view key)> resolver);

// A view attribute's value parsers, shared with code that reads layout-like
// text: "x,y" pairs (a single number is used for both).
bool parseVec2(std::string_view text, Vec2& out);

// The attributes a view element takes (controller fields "Class.field" aside)
// and whether each one makes its component exist, for the format's document
// and its test.
struct AttributeInfo {
    std::string_view name;
    bool creates = false;
};
std::vector<AttributeInfo> attributes();

} // namespace layout
} // namespace tavrin
