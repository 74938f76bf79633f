// What the art build needs to know of the catalogue: the rows that name
// pictures (qualities, nations, leagues, clubs, packs, formations, challenge
// pictures) and every FACE name with the club it plays for. Read by column
// position, as every reader of these files does.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::art {

struct QualityRow {
    std::string id, name, sortQuality, hiddenColor, textColor, lineColor;
};
struct NamedRow {
    std::string id, name;
};
struct ClubRow {
    std::string id, league, name;
};
struct PackRow {
    std::string id, image, cards, nameColor;
};
struct FormationSlot {
    double x = 0, y = 0;
    std::string position;
};
struct FormationRow {
    std::string name;
    std::vector<FormationSlot> slots;
    std::vector<std::pair<int, int>> links;
};
struct FaceRow {
    std::string face, club, nation;
};

// One card per quality, for the contact sheet's card previews.
struct SampleCard {
    std::string quality, name, rating, position, nation, club, face;
    std::string attributes[6];
};

struct Catalogue {
    std::vector<QualityRow> qualities;
    std::vector<NamedRow> nations, leagues;
    std::vector<ClubRow> clubs;
    std::vector<PackRow> packs;
    std::vector<FormationRow> formations;
    std::vector<std::string> sbcPictures; // values of "r#" picture codes
    std::vector<FaceRow> faces;           // one per distinct FACE, first card wins
    std::vector<std::string> positions;   // every POSITION used by a card
    std::vector<SampleCard> samples;      // the best card of each quality
};

// Reads info20.db and players20.db of one folder and appends rows not yet in
// `into` (matched by id, FACE name or picture name), keeping first-seen order.
// Returns false with `error` set when a file is missing or a table cannot be read.
bool readCatalogue(const std::filesystem::path& folder, Catalogue& into, std::string& error);

// Parses a formation slot text "x:y:POS"; nullopt when malformed.
std::optional<FormationSlot> parseSlot(const std::string& text);

} // namespace tavrin::art
