// The card gallery, a review screen reached only with --scene CardGallery:
// one full and one small card of every quality of the catalogue, and the
// cases worth a look (a goalkeeper, a large face, a face the server does not
// have, a full-card copy of a small card made with copyPlayer).
#pragma once

#include "data/PlayerRecord.h"
#include "data/Records.h"
#include "platform/layout/Controller.h"

#include <optional>
#include <string>

namespace tavrin {

class cardLoader;

class cardGallery : public Controller {
public:
    TemplateKey fullTemplate{"Prefabs/FullCardPrefab"};
    TemplateKey smallTemplate{"Prefabs/SmallCardPrefab"};
    // Close-up form: a few cards drawn large, for checking details.
    bool closeUp = false;

    void declare(ControllerDecl& decl) override;
    void start() override;
    // The back key leads home, as on every screen.
    void update(double dt) override;

    // The cards laid out so far, by role ("full:gr", "small:gr", "keeper",
    // "largeFace", "missingFace", "zoom").
    cardLoader* card(const std::string& role) const;

private:
    void layoutCloseUp(const std::optional<data::PlayerRecord>& keeper,
                       const std::optional<data::PlayerRecord>& largeFace,
                       const std::optional<data::PlayerRecord>& plain);
    View* place(const std::string& key, const std::string& role, float x, float y, float scale);
};

} // namespace tavrin
