// Browser slot, address check and the headless recorder.
#include "platform/services/Browser.h"

#include "platform/core/Journal.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cctype>

namespace tavrin {
namespace {

// Decides which addresses may be handed to a browser and, in the headless form, records the
// accepted ones in the list, the journal and the log. A refused address leaves only an error line.
std::shared_ptr<Browser>& slot() {
    static std::shared_ptr<Browser> browser = std::make_shared<RecordingBrowser>();
    return browser;
}

} // namespace

Browser& Browser::global() { return *slot(); }
void Browser::install(std::shared_ptr<Browser> browser) { slot() = std::move(browser); }

bool Browser::acceptable(std::string_view address) {
    std::string head(address.substr(0, 8));
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool web = (head.starts_with("http://") && address.size() > 7) ||
                     (head.starts_with("https://") && address.size() > 8);
    // Spaces, line breaks and other control characters refuse the address; bytes from 0x80 up
    // pass.
    return web && std::none_of(address.begin(), address.end(), [](unsigned char c) {
               return c < 0x20 || c == 0x7f || c == ' ';
           });
}

bool RecordingBrowser::open(std::string_view address) {
    if (!acceptable(address)) {
        log::error("browser: refused address " + std::string(address));
        return false;
    }
    opened_.emplace_back(address);
    journal::record("browser", address);
    log::line("browser: " + std::string(address));
    return true;
}

} // namespace tavrin
