// The challenge catalogue ("SbcSelection"): categories (buttons laid out in
// the scene, each named by its category id, its count at element 1), the
// groups of a category and the challenges of a group, each a list entry with
// its picture, title, description and reward. Picking a challenge opens the
// challenge screen ("Sbc"); coming back (the preference "SbcOverride")
// reopens the same group at the same scroll position. When every challenge
// of a group is solved, the group's reward panel shows once; closing it
// records the group and grants its reward together (SbcSubmit.h).
//
// Entry layout: 0 picture holder, 1 count (group) or solved marker
// (challenge), 2 title, 3 description, 4 reward. Picture holder: 0 the image
// frame (its 0 nation, 1 club, 2 league, 3 text), 1 the card holder. Each
// list content's first child "EndlessImage" is kept (hidden) when a list is
// cleared and skipped when counting.
#pragma once

#include "data/Records.h"
#include "platform/layout/Controller.h"

#include <string>

namespace tavrin {

class sbcSelectScript : public Controller {
public:
    static constexpr double kFade = 0.2;

    // Layout values.
    ViewHandle categoryObject, subCategoryObject, selectionObject; // the three levels
    ViewHandle categoryButtons;   // parent of the category buttons
    ViewHandle zoomPanel;         // panelController; element 1 the full card holder
    ViewHandle sbcDonePanel;      // panelController + rewardsPanelScript
    ViewHandle sbcDoneMessage;
    ViewHandle coinText;
    TemplateKey subCategoryPrefab{"Prefabs/subCategoryPrefab"};
    TemplateKey selectionPrefab{"Prefabs/selectionPrefab"};
    TemplateKey smallCardPrefab{"Prefabs/SmallCardPrefab"};
    TemplateKey fullCardPrefab{"Prefabs/FullCardPrefab"};

    // State.
    data::RecordList subCategorySbc;
    data::RecordList selectionSbc;
    data::RecordMap savedSbc;
    data::Record overrideSbc;
    data::Record overrideSbcCategory;
    std::string upgradeSbc = "3";

    void declare(ControllerDecl& decl) override;
    void awake() override;
    void start() override;

    void setCategoryCounts();
    void categoryClick(const std::string& categorySelected);
    void setSubCategoryObjectCounts();
    void subCategoryClick(const std::string& subCategorySelected);
    void setSelectionObjectCounts();
    void selectionClick(const std::string& selectionClicked);
    void backToCategory();
    void backToSubCategory();
    void setPicture(View& image, const std::string& imageName);
    void getRewardText(View& textObj, const std::string& rewards);
    void showZoomPlayerPanel(View& card);

    // The list content of a level view (its child 0 is the scroll view).
    View& listOf(const ViewHandle& level) const;
    // Which level is shown: 0 categories, 1 groups, 2 challenges.
    int level() const;

private:
    void buildEntry(View& content, const TemplateKey& prefab, const data::Record& row, bool group);
    void clearList(View& content);
    void fadeIn(View& v);
    void fadeOut(View& v, std::function<void()> done);
    // One level deeper or back: `to` shown transparent at once, `from` faded
    // out, then `to` faded in. `from` and `to` are this screen's level
    // handles. Going back also empties the left list, scrolls it to the top
    // and hides it.
    void stepInto(const ViewHandle& from, const ViewHandle& to);
    void stepBack(const ViewHandle& from, const ViewHandle& to);
    void showGroups(const std::string& category);
    void showSelections(const std::string& group);
    bool transition_ = false;
};

} // namespace tavrin
