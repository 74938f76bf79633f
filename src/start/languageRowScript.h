// The language row of the settings panel: one button per shipped language,
// named by its code ("en", "de", "es") and labelled in its own words. A tap
// switches the game's language at once: the texts, the number and date forms
// and every keyed label of the open screen change without a restart, and the
// choice is kept in the preferences. The chosen language's button shows as
// the primary one.
#pragma once

#include "platform/layout/Controller.h"

#include <string>

namespace tavrin {

class languageRowScript : public Controller {
public:
    // Layout values: the row holding the buttons; the coin read-out to
    // redraw in the new number form.
    ViewHandle row;
    ViewHandle coinText;

    void declare(ControllerDecl& decl) override;
    void awake() override;

    // Switches to the language; an unknown code changes nothing.
    void choose(const std::string& code);
    // The buttons as the current language has them.
    void showChoice();
};

} // namespace tavrin
