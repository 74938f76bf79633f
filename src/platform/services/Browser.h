// The system browser, for the store page and the social and privacy pages.
// The desktop form belongs to the SDL backend (it opens the address with the
// system's handler); the headless form records what would have opened.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class Browser {
public:
    virtual ~Browser() = default;
    // Opens a web address. Only http:// and https:// addresses are handed on
    // (a settings value must not launch a local file or another program);
    // others are logged and refused. True when the address was handed on.
    virtual bool open(std::string_view address) = 0;

    // True for an address a browser may be asked to open.
    static bool acceptable(std::string_view address);

    static Browser& global();
    static void install(std::shared_ptr<Browser> browser);
};

// Headless: records kind "browser" with the address in the journal, logs
// "browser: ADDRESS" and keeps the list.
class RecordingBrowser : public Browser {
public:
    bool open(std::string_view address) override;
    const std::vector<std::string>& opened() const { return opened_; }

private:
    std::vector<std::string> opened_;
};

} // namespace tavrin
