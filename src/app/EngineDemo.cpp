// The engine demo screen.
#include "app/EngineDemo.h"

#include "platform/anim/TweenManager.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Alerts.h"
#include "platform/task/TaskScheduler.h"
#include "platform/view/Controls.h"

namespace tavrin {

namespace {

// Ticks the clock label once a second for as long as the screen lives.
Task tick(ViewHandle label) {
    int seconds = 0;
    for (;;) {
        co_await waitSeconds(1.0);
        ++seconds;
        // The view is looked up afresh after each wait, since it may have gone during that second;
        // a null handle ends the task.
        View* v = label.get();
        if (!v) co_return;
        v->require<Label>().setText("Seconds: " + std::to_string(seconds));
    }
}

} // namespace

void engineDemo::declare(ControllerDecl& s) {
    s.field("rows", rows_);
    s.field("rowTemplate", rowTemplate_);
    s.field("alertText", alertText_);
    s.operation("tapButton", [this] { tapButton(); });
    s.operation("showAlert", [this] { showAlert(); });
    s.operation("pickRow", [this](const BindArg& a) { pickRow(a.asInt()); });
}

// Finds the views once and keeps plain pointers to them. start(), update() and the operations use
// these without a null check, so this has to run before any of them.
void engineDemo::awake() {
    View& root = view().root();
    status_ = &root.get<Label>("Status");
    clock_ = &root.get<Label>("Clock");
    content_ = &root.get("List/Content");
    panel_ = &root.get("Panel");
    panelGroup_ = &panel_->require<OpacityGroup>();
    pulse_ = &root.get("Pulse");
}

void engineDemo::start() {
    for (int i = 0; i < rows_; ++i) {
        View* row = layout::instantiate(rowTemplate_.key, *content_);
        // Names and indices count from 0, the shown text from 1: row 0 is named "0" and reads "Row
        // 1".
        row->setName(std::to_string(i));
        row->get<Label>("Label").setText("Row " + std::to_string(i + 1));
        // The index is captured by value, so each button keeps its own row number after the loop
        // moves on.
        row->require<Button>().onClick().add([this, i] { pickRow(i); });
    }
    // tick() first writes after a full second, so the zero is set here.
    clock_->setText("Seconds: 0");
    tasks().start(view().ref(), tick(ViewHandle(&clock_->view())));
    // A gentle endless pulse, bound to its view.
    View* pulse = pulse_;
    tweens()
        .fromTo(TweenTarget::of(pulse, pulse->ref()), 1.0, 1.15, 0.6,
                [pulse](double s) { pulse->setLocalScale(static_cast<float>(s)); })
        .setEase(Ease::InOutSine)
        .setLoops(-1, LoopType::Yoyo);
}

// The status text is itself the memory of the first press. Any other text written in between, such
// as "Tapped 3" or "Panel hidden", makes the next back count as a first one again.
void engineDemo::update(double) {
    // The first back says it was pressed (the demo shows the key arriving);
    // a second one leads home.
    if (Engine* e = Engine::currentOrNull(); e && e->backPressed()) {
        if (status_->text() == "Back pressed")
            e->scenes().load("StartScene");
        else
            status_->setText("Back pressed");
    }
}

// The panel starts shown, so the first tap hides it. panelShown_ flips at the tap, not at the end
// of the fade.
void engineDemo::tapButton() {
    ++taps_;
    status_->setText("Tapped " + std::to_string(taps_));
    panelShown_ = !panelShown_;
    bool show = panelShown_;
    // Showing activates the panel before the fade so the rising alpha can be seen; hiding
    // deactivates it only once the fade is complete.
    if (show) panel_->setActive(true);
    OpacityGroup* group = panelGroup_;
    View* panel = panel_;
    Label* status = status_;
    // The callbacks hold their own copy of show, so the completion text belongs to the tap that
    // started this fade, whatever panelShown_ says by then.
    tweens()
        .fromTo(TweenTarget::of(panel, panel->ref()), static_cast<double>(group->alpha()), show ? 1.0 : 0.0, 0.5,
                [group](double a) { group->setAlpha(static_cast<float>(a)); })
        .onComplete([panel, status, show] {
            if (!show) panel->setActive(false);
            status->setText(show ? "Panel shown" : "Panel hidden");
        });
}

void engineDemo::showAlert() { Alerts::global().show("Alert", alertText_); }

// Takes the index from 0, from a row's button or the pickRow operation: 4 gives "Picked row 5".
void engineDemo::pickRow(int index) { status_->setText("Picked row " + std::to_string(index + 1)); }

} // namespace tavrin
