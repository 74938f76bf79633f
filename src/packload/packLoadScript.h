// The saved packs screen ("PackLoad"): an endless list of saved packs, best
// score first, ten at a time; a question panel per pack to show its cards
// again or delete it; a zoom panel for one card. Deleting the last saved pack
// returns to "StartScene", any other deletion rebuilds the list.
#pragma once

#include "data/Records.h"
#include "data/coinManager.h"
#include "platform/layout/Controller.h"

#include <memory>
#include <string>

namespace tavrin {

class EndlessList;

class packLoadScript : public Controller {
public:
    static constexpr int kPageSize = 10;

    // Layout values.
    ViewHandle myPacks;          // the list's scroll view
    ViewHandle playersContainer; // flow layout for one pack's cards
    ViewHandle mainMenu, scoreMainMenu, bottomMenu;
    ViewHandle zoomPanel;
    ViewHandle showOrDeletePanel;
    // Asks before a saved pack is deleted: element 0's element 1 is the
    // question, element 2 keeps the pack, element 3 deletes it.
    ViewHandle deleteConfirmPanel;
    // Shown instead of the list while the club has no saved pack.
    ViewHandle emptyState;
    ViewHandle coinText;
    TemplateKey loadPackPrefab, smallCardPrefab;

    data::RecordList savedPacks;
    data::RecordList currentSavedPacks;
    int packSelectOffset = 0;
    float scale = 1.f;

    packLoadScript();
    ~packLoadScript() override;

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;

    // Appends the page at packSelectOffset to the list.
    void fillSavedPacksScroll();
    void showOrDelete(int clickedPack);
    // Shows the cards of the saved pack at that index of savedPacks; a slot
    // whose card is no longer in the club is skipped.
    void loadSelectedPack(int clickedPack);
    // The question's delete button: asks again (deleteConfirmPanel), or
    // deletes at once when the layout has no confirmation panel.
    void confirmRemoveSelectedPack(int clickedPack);
    // Deletes, then reloads the list (or the start scene after the last
    // one) with a toast saying what went.
    void removeSelectedPack(int clickedPack);
    void restartPackSelection();
    void backToStartScene();
    // Opens the zoom panel with a full copy of a shown card.
    void showZoomPlayerPanel(View* card);
    void showZoomPlayerPanel();
    void scrollEndless();

    // The list's content (its first child is the loader).
    View& listContent() const;

private:
    ViewHandle lastTapped_;
    std::unique_ptr<EndlessList> endless_;
    data::coinManager coins_;
    bool leaving_ = false;
};

} // namespace tavrin
