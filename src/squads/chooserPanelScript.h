// The filter panel: a modal list panel that offers the entries of one filter
// (nations, leagues, clubs of a league, qualities or position codes) and
// reports the id of the entry pressed. Every list operation empties the list,
// sets the heading, builds one entry per row from that filter's template
// (named by the row's id; element 0 its picture, element 1 its label) and
// shows the panel through its panelController. A press calls the caller's
// callback with the entry's name and closes the panel 0.1 s later.
//
// The layout: the panel's first child is its window; the window's element
// 0/0 is the heading text and element 1 a scroll list whose content receives
// the entries. The player chooser, the challenge chooser and the transfer
// market's filters use this panel the same way.
#pragma once

#include "data/Records.h"
#include "platform/layout/Controller.h"

#include <functional>
#include <string>
#include <vector>

namespace tavrin {

class Label;
class ScrollView;

// Called with the chosen entry's id (a nation, league or club id, a quality
// code or a position code).
using ChoosingDone = std::function<void(const std::string&)>;

class chooserPanelScript : public Controller {
public:
    static constexpr double kCloseDelay = 0.1;

    // Layout values (templates of the five kinds of entry).
    TemplateKey nationPrefab{"Prefabs/NationPrefab"};
    TemplateKey leaguePrefab{"Prefabs/LeaguePrefab"};
    TemplateKey clubPrefab{"Prefabs/ClubPrefab"};
    TemplateKey qualityPrefab{"Prefabs/QualityPrefab"};
    TemplateKey positionPrefab{"Prefabs/PositionPrefab"};

    ChoosingDone callDoneFunction;

    void declare(ControllerDecl& decl) override;
    void awake() override;

    // Every nation row in map order: picture "Nations/" + id, label field 1.
    void nationChooser(const data::RecordMap& nations, ChoosingDone done);
    // Every league row of info20.db: picture "Leagues/" + id, label field 1.
    void leagueChooser(ChoosingDone done);
    // The club rows whose field 1 (league id) equals `league`, in map order:
    // picture "Clubs/" + id, label field 2.
    void clubChooser(const data::RecordMap& clubs, const std::string& league, ChoosingDone done);
    // Every quality row: picture "Cards/" + code + "Small", label field 1.
    void qualityChooser(const data::RecordMap& qualities, ChoosingDone done);
    // One entry per code: picture "Positions/" + code, label the code.
    void positionChooser(const std::vector<std::string>& positions, ChoosingDone done);

    // Scrolls the list to the top and destroys every entry.
    void clearChoices();

    // The entries' press: reports `name` and closes the panel.
    void choose(const std::string& name);

    View& content() const { return *content_; }
    Label& title() const { return *title_; }

private:
    void addEntry(const TemplateKey& prefab, const std::string& id, const std::string& picture,
                  const std::string& label);
    void open(const char* headingKey, ChoosingDone done);

    View* content_ = nullptr;
    Label* title_ = nullptr;
    ScrollView* scroll_ = nullptr;
    bool closing_ = false;
};

} // namespace tavrin
