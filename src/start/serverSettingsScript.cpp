// The settings panel's room server entry.
#include "start/serverSettingsScript.h"

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/Settings.h"
#include "platform/services/Texts.h"
#include "platform/view/Controls.h"
#include "platform/view/ViewText.h"
#include "shell/panelController.h"
#include "start/ServerAddress.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tavrin {
namespace {

// Shows the room server's address in two inputs and saves a changed one. showServer() fills the
// inputs from the running settings; saveServer() checks them, merges the address into
// settings.json and updates the running settings only once the file is written, so after a failed
// save the old address stays in use. Each return from saveServer() leaves its result in
// statusText.
constexpr const char* kDefaultRoomServer = "ws://127.0.0.1:7350";

// Throws instead of returning null, so callers use the reference directly; the name in the message
// points to the layout field to correct.
TextInput& inputOf(const ViewHandle& h, const char* name) {
    View* v = h.get();
    if (!v || !v->component<TextInput>())
        throw std::runtime_error(std::string("serverSettingsScript: ") + name + " needs a text input");
    return *v->component<TextInput>();
}

} // namespace

void serverSettingsScript::declare(ControllerDecl& s) {
    s.field("hostInput", hostInput);
    s.field("portInput", portInput);
    s.field("statusText", statusText);
    s.operation("showServer", [this] { showServer(); });
    s.operation("openPanel", [this] { openPanel(); });
    s.operation("saveServer", [this] { saveServer(); });
}

// Finds a layout that lacks one of the three views at once, not at the first tap.
void serverSettingsScript::awake() {
    inputOf(hostInput, "hostInput");
    inputOf(portInput, "portInput");
    if (!statusText.get()) throw std::runtime_error("serverSettingsScript: statusText is not set in the layout");
}

void serverSettingsScript::showServer() {
    const auto current = start::splitServerUrl(Settings::global().getString("roomServer", kDefaultRoomServer));
    inputOf(hostInput, "hostInput").setText(current.host);
    inputOf(portInput, "portInput").setText(current.port);
    const bool keyed = !Settings::global().getString("roomAppKey", "").empty();
    setText(statusText.get(), Texts::global().get(keyed ? "server help" : "server no key"));
}

void serverSettingsScript::openPanel() {
    showServer();
    if (auto* panel = view().component<panelController>()) panel->showPanel();
}

bool serverSettingsScript::saveServer() {
    const auto check = start::checkServerAddress(inputOf(hostInput, "hostInput").text(),
                                                 inputOf(portInput, "portInput").text());
    if (!check.ok) {
        setText(statusText.get(), Texts::global().get(check.problem));
        return false;
    }
    // The file may hold the key and other settings: they are kept, and a
    // file that is not a JSON object is left as it is rather than replaced.
    const auto file = paths::data() / "settings.json";
    nlohmann::json settings = nlohmann::json::object();
    std::string text;
    // When the file gives no text, or only white space, the save goes on from the empty object
    // above.
    if (paths::readFile(file, text) && text.find_first_not_of(" \t\r\n") != std::string::npos) {
        // The false turns parse exceptions off: broken JSON gives a discarded value, which is no
        // object and so leaves by the same way as an array.
        settings = nlohmann::json::parse(text, nullptr, false);
        if (!settings.is_object()) {
            log::warning("settings: " + file.string() + " is not a JSON object; the server is not saved");
            setText(statusText.get(), Texts::global().get("server not saved"));
            return false;
        }
    }
    settings["roomServer"] = check.url;
    const std::string out = settings.dump(2) + "\n";
    if (!paths::writeFileAtomic(file, out.data(), out.size())) {
        setText(statusText.get(), Texts::global().get("server not saved"));
        return false;
    }
    Settings::global().set("roomServer", check.url);
    log::line("settings: the room server is " + check.url);
    const auto key = settings.find("roomAppKey");
    // The type is tested first, since get<std::string>() throws on a value that is not a string.
    const bool keyed = key != settings.end() && key->is_string() && !key->get<std::string>().empty();
    setText(statusText.get(), Texts::global().get(keyed ? "server saved" : "server saved no key"));
    return true;
}

} // namespace tavrin
