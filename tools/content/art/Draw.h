// The picture makers of the art build. Each draws one kind of picture onto a
// fresh canvas of the size it chooses; the build saves them by key.
#pragma once

#include "Canvas.h"
#include "Catalogue.h"

#include <memory>
#include <string>

namespace tavrin::art {

// Card look of a quality, derived from its code, name and draw group.
struct CardStyle {
    enum class Metal { Gold, Silver, Bronze, None };
    enum class Kind { Common, Rare, InForm, Icon, Season, Year, Reward, Other };
    Metal metal = Metal::Gold;
    Kind kind = Kind::Common;
    Rgb top, bottom;  // body gradient
    Rgb rimLight, rimDark;
    Rgb trim;         // hairlines and band edges
    Rgb band;         // name band
};
CardStyle cardStyleFor(const QualityRow& quality);
// The neutral look of "Cards/rFull" and "Cards/rSmall".
CardStyle fallbackCardStyle();

std::unique_ptr<Canvas> drawCard(const CardStyle& style, bool full);
std::unique_ptr<Canvas> drawFlag(const NamedRow& nation, std::uint64_t seed);
// Club colours: primary and secondary, stable per club id.
std::pair<Rgb, Rgb> clubColours(const std::string& clubId, std::uint64_t seed);
std::unique_ptr<Canvas> drawClubBadge(const ClubRow& club, std::uint64_t seed);
std::unique_ptr<Canvas> drawLeagueLogo(const NamedRow& league, std::uint64_t seed);
std::unique_ptr<Canvas> drawPosition(const std::string& code);
std::unique_ptr<Canvas> drawPack(const std::string& imageNumber, std::uint64_t seed);
std::unique_ptr<Canvas> drawFormation(const FormationRow& formation);
std::unique_ptr<Canvas> drawSbcPicture(const std::string& name, std::uint64_t seed);
// Portrait of one FACE: 180 x 180, or 485 x 567 for names starting with 'p'.
std::unique_ptr<Canvas> drawFace(const FaceRow& face, std::uint64_t seed);

// A football, used by logos, icons and the loader.
void drawBall(cairo_t* cr, double cx, double cy, double r);

// Initials of a name for badges: first letters of up to three words.
std::string initialsOf(const std::string& name, size_t maxLetters = 3);

// Every fixed picture (UI/, Sbc/ markers, Match/, Positions/ defaults) as key -> canvas.
struct KeyedPicture {
    std::string key;
    std::unique_ptr<Canvas> canvas;
};
std::vector<KeyedPicture> drawFixedPictures();

} // namespace tavrin::art
