// The two-answer question panel; see QuestionPanel.h.
#include "shell/QuestionPanel.h"

#include "platform/core/Journal.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/view/Controls.h"
#include "platform/view/ViewText.h"
#include "shell/panelController.h"

namespace tavrin::shell {

View& askQuestion(View& panels, const Question& question, std::function<void()> onGo,
                  std::function<void()> onKeep) {
    View* panel = panels.find(kQuestionPanelName);
    if (!panel) {
        panel = layout::instantiate("Prefabs/QuestionPanel", panels);
        panel->setName(kQuestionPanelName);
    }
    View& body = *panel->find("Body");
    setText(body.find("Title"), question.title);
    setText(body.find("Question"), question.message);
    setText(panel->find("Keep/Label"), question.keepLabel);
    setText(panel->find("Go/Label"), question.goLabel);

    auto& pc = panel->require<panelController>();
    // Any close that is not the go answer is the keep answer (the back key
    // closes the top panel of a screen).
    pc.closeFunction = std::move(onKeep);
    ViewHandle handle(*panel);
    panel->find("Keep")->require<Button>().onClick().set([handle] {
        if (View* p = handle.get())
            p->require<panelController>().closePanel();
    });
    panel->find("Go")->require<Button>().onClick().set([handle, go = std::move(onGo)] {
        if (View* p = handle.get()) {
            auto& c = p->require<panelController>();
            c.closeFunction = go;
            c.closePanel();
        }
    });
    // Drawn above every other panel of the screen.
    panel->setSiblingIndex(panels.childCount() - 1);
    panel->setActive(true);
    pc.showPanel();
    journal::record("question", question.title + " | " + question.message);
    return *panel;
}

View* openQuestion(View* panels) {
    if (!panels)
        return nullptr;
    View* panel = panels->find(kQuestionPanelName);
    return panel && panel->activeSelf() ? panel : nullptr;
}

} // namespace tavrin::shell
