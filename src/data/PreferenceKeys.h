// Every preference key of the game in one place, with its type and the
// default its readers pass. Screens read and write keys only through these
// constants, so a key's spelling and default cannot drift between screens.
#pragma once

#include "platform/services/Preferences.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin::data::prefs {

struct IntKey {
    std::string_view name;
    std::int64_t fallback;
    std::int64_t get(const Preferences& p) const { return p.getInt(name, fallback); }
    std::int64_t get() const { return get(Preferences::global()); }
    void set(Preferences& p, std::int64_t v) const { p.setInt(name, v); }
    void set(std::int64_t v) const { set(Preferences::global(), v); }
};

struct FloatKey {
    std::string_view name;
    double fallback;
    double get(const Preferences& p) const { return p.getFloat(name, fallback); }
    double get() const { return get(Preferences::global()); }
    void set(Preferences& p, double v) const { p.setFloat(name, v); }
    void set(double v) const { set(Preferences::global(), v); }
};

struct TextKey {
    std::string_view name;
    std::string_view fallback;
    std::string get(const Preferences& p) const { return p.getString(name, fallback); }
    std::string get() const { return get(Preferences::global()); }
    void set(Preferences& p, std::string_view v) const { p.setString(name, v); }
    void set(std::string_view v) const { set(Preferences::global(), v); }
};

struct FlagKey {
    std::string_view name;
    bool fallback;
    bool get(const Preferences& p) const { return p.getBool(name, fallback); }
    bool get() const { return get(Preferences::global()); }
    void set(Preferences& p, bool v) const { p.setBool(name, v); }
    void set(bool v) const { set(Preferences::global(), v); }
};

// The balance and first-start mark of an earlier version: read once by
// carryOverClub (DatabaseInstall.h) and deleted; saved20.db holds both now.
inline constexpr IntKey coins{"coins", 0};
inline constexpr FlagKey firstStartGame{"firstStartGame", false};
// Start scene.
// Shown as "tavrin fc" until named; compared against empty text before a
// change (read with clubNameUnset.fallback there).
inline constexpr TextKey clubName{"clubName", "tavrin fc"};
inline constexpr TextKey clubNameUnset{"clubName", ""};
inline constexpr FlagKey musicOn{"MusicOn", true};
inline constexpr FlagKey soundOn{"SoundOn", true};
inline constexpr IntKey lastPanel{"lastPanel", 1};
// Decimal integer text: the version of the catalogue files in the data folder.
inline constexpr TextKey lastDbUpdate{"lastDbUpdate", "0"};
inline constexpr IntKey giftDay{"giftDay", -1};
// "YYYY-MM-DD" of the last daily reward; empty for clubs from before it
// (giftDay, the day of the year, is all they have).
inline constexpr TextKey giftDate{"giftDate", ""};
// The streak check reads -1 as default, every other reader 0.
inline constexpr IntKey currentGiftDay{"currentGiftDay", 0};
inline constexpr IntKey currentGiftDayStreak{"currentGiftDay", -1};
// The promotions' days of the year are what older clubs have; the dates
// beside them ("YYYY-MM-DD", empty for those clubs) are read first.
inline constexpr IntKey rewardPromoDay{"rewardPromoDay", -1};
inline constexpr TextKey rewardPromoDate{"rewardPromoDate", ""};
inline constexpr FlagKey rewardPromoDone{"rewardPromoDone", false};
inline constexpr IntKey socialPromoDay{"socialPromoDay", -1};
inline constexpr TextKey socialPromoDate{"socialPromoDate", ""};
inline constexpr FlagKey socialPromoDone{"socialPromoDone", false};

// Packs and matches.
inline constexpr IntKey timesPlayed{"timesPlayed", 0};
inline constexpr IntKey timesMatchPlayed{"timesMatchPlayed", 0};
inline constexpr TextKey tavrinPackOpenDay{"TavrinPackOpenDay", ""};
// "YYYY-MM-DD" of the last limited opening: the count starts again on any
// new date (the weekday name alone came back a week later).
inline constexpr TextKey tavrinPackOpenDate{"TavrinPackOpenDate", ""};
inline constexpr IntKey tavrinPackOpenNum{"TavrinPackOpenNum", 0};
inline constexpr IntKey freePackOpenNum{"FreePackOpenNum", 0};

// Hand-over values between scenes.
inline constexpr TextKey clickedPack{"clickedPack", ""};
inline constexpr TextKey choosenSbc{"choosenSbc", ""};
inline constexpr TextKey sbcOverride{"SbcOverride", ""};
inline constexpr TextKey clickedCategory{"clickedCategory", ""};
inline constexpr FloatKey subCategoryY{"subCategoryY", 0.0};
inline constexpr TextKey loadSquad{"loadSquad", ""};
inline constexpr TextKey yourSquad{"yourSquad", ""};
inline constexpr TextKey preloadSquad{"preloadSquad", ""};
// The screen the pack history returns to: "PlayerCollections" or "PackSelection".
inline constexpr TextKey historyBackScene{"historyBackScene", "PlayerCollections"};

} // namespace tavrin::data::prefs
