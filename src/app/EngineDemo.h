// The engine demo screen: a button that counts taps and fades a panel, a
// scrolling list made from a template, a task that ticks a clock label every
// second, a pulsing tween and an alert. It exercises the engine end to end
// until the real screens arrive.
#pragma once

#include "platform/layout/Controller.h"
#include "platform/view/Label.h"
#include "platform/view/OpacityGroup.h"

namespace tavrin {

class engineDemo : public Controller {
public:
    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;
    void update(double dt) override;

    // Counts taps and fades the panel out or in.
    void tapButton();
    void showAlert();
    // Selects a row of the list by its index.
    void pickRow(int index);

private:
    int rows_ = 20;
    TemplateKey rowTemplate_;
    std::string alertText_ = "Hello from the engine demo";

    Label* status_ = nullptr;
    Label* clock_ = nullptr;
    View* content_ = nullptr;
    View* panel_ = nullptr;
    OpacityGroup* panelGroup_ = nullptr;
    View* pulse_ = nullptr;
    int taps_ = 0;
    bool panelShown_ = true;
};

} // namespace tavrin
