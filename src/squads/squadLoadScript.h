// The saved squads screen ("SquadLoad"): the club's saved squads, strongest
// first, ten at a time in an endless list, each with its name, formation and
// overall badge. Tapping one asks whether to open it in the squad builder
// (through the preference "loadSquad") or delete it; the dialog's buttons
// are bound anew for every squad tapped. A deletion reloads the screen, or
// returns to "StartScene" when it removed the last squad. With no saved
// squad the screen says so and offers the squad builder.
#pragma once

#include "data/Records.h"
#include "data/SquadRecord.h"
#include "platform/layout/Controller.h"

#include <memory>
#include <string>

namespace tavrin {

class EndlessList;

class squadLoadScript : public Controller {
public:
    static constexpr int kPageSize = 10;

    // Layout values.
    ViewHandle scrollArea;        // the endless list
    ViewHandle showOrDeletePanel; // element 0 the window: 1 the question; 2 and 3 open and delete
    // Deleting asks once more: element 0 the window with the question at 1,
    // 1 close, 2 keep, 3 delete.
    ViewHandle deleteConfirmPanel;
    ViewHandle emptyState;        // shown when the club has no saved squad
    ViewHandle coinText;
    TemplateKey loadSquadPrefab{"Prefabs/LoadSquadPrefab"};
    std::string selectSquadScene = "SquadCreate";
    std::string deletedSquadScene = "SquadLoad";

    data::SquadList currentSavedSquads;
    int squadSelectOffset = 0;

    squadLoadScript();
    ~squadLoadScript() override;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;

    // Appends the page at squadSelectOffset.
    void fillSavedSquadsScroll();
    // An overall badge: number, colour and fill of overall / 199.
    static void setRating(View& ratingObject, int finalRating);
    void showOrDelete(View& clickedSquad);
    void loadSelectedSquad(const std::string& squadName);
    // The question gives way to the confirmation, which names the squad.
    void confirmRemoveSelectedSquad(const std::string& squadName);
    void removeSelectedSquad(const std::string& squadName);
    void backToStartScene();
    void clearSavedSquadScroll();
    void scrollEndless();

    View& listContent() const;
    // Squads shown so far.
    int shownSquads() const;

private:
    std::unique_ptr<EndlessList> endless_;
    data::RecordMap formations_;
    bool leaving_ = false;
};

} // namespace tavrin
