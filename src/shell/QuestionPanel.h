// A question with two answers on a modal panel ("Leave without saving?",
// KEEP EDITING / LEAVE): the one way every screen asks before it does
// something the player cannot take back. The panel comes from the template
// "Prefabs/QuestionPanel" into the screen's parent of modal panels, so the
// back key sees it as an open panel; closing it by the back key or by the
// keep answer is the keep answer. Each question is recorded in the journal
// as "question", "TITLE | MESSAGE", so tests can read it.
#pragma once

#include <functional>
#include <string>

namespace tavrin {

class View;

namespace shell {

struct Question {
    std::string title;
    std::string message;
    std::string keepLabel; // the answer that changes nothing
    std::string goLabel;   // the answer that goes ahead
};

inline constexpr const char* kQuestionPanelName = "QuestionPanel";

// Shows `question` on the question panel under `panels` (made there the
// first time, reused after). Once the panel has closed, `onGo` runs for the
// go answer, `onKeep` (may be empty) for the keep answer or the back key.
// A question raised while another is open replaces it; the first one's
// answers then never run. Returns the panel.
View& askQuestion(View& panels, const Question& question, std::function<void()> onGo,
                  std::function<void()> onKeep = {});

// The question panel under `panels` while it is open, else nullptr.
View* openQuestion(View* panels);

} // namespace shell
} // namespace tavrin
