// The one place that knows the column order of the players tables and of
// savedPlayers (schema.sql).
#include "data/PlayerRecord.h"

namespace tavrin::data {

// Converts between a row of optional texts and a PlayerRecord, with the Cell enum as the column
// index in both directions. Decoding accepts short rows: a cell past the end reads as empty and is
// marked NULL. Encoding stops before Count and writes number cells from their kept text, so a
// rating stored as "abc" has no value but still goes back as "abc".
PlayerRecord decodePlayer(const Record& row) {
    using C = PlayerRecord::Cell;
    PlayerRecord p;
    p.id = text(row, C::Id);
    p.quality = text(row, C::Quality);
    p.name = text(row, C::Name);
    p.rating = integerCell(row, C::Rating);
    p.position = text(row, C::Position);
    for (std::size_t i = 0; i < p.attributes.size(); ++i) {
        p.attributes[i] = integerCell(row, C::Pace + i);
    }
    p.nation = text(row, C::Nation);
    p.club = text(row, C::Club);
    p.face = text(row, C::Face);
    p.league = text(row, C::League);
    p.classWorth = decimalCell(row, C::ClassWorth);
    p.active = integerCell(row, C::Active);
    p.drawable = integerCell(row, C::Drawable);
    p.value = integerCell(row, C::Value);
    p.count = integerCell(row, C::Count);
    // text() returns "" for a NULL and for an empty text alike, so the difference is kept here. A
    // 19-cell catalogue row gets Count, index 19, marked.
    for (std::size_t i = 0; i < PlayerRecord::cellCount; ++i) {
        if (!has(row, i)) {
            p.setNull(static_cast<C>(i));
        }
    }
    return p;
}

Record encodePlayer(const PlayerRecord& p) {
    using C = PlayerRecord::Cell;
    // Fields start absent, so a cell that put() skips stays NULL.
    Record row(PlayerRecord::catalogueCells);
    auto put = [&](C c, const std::string& t) {
        if (!p.isNull(c)) {
            row[c] = t;
        }
    };
    put(C::Id, p.id);
    put(C::Quality, p.quality);
    put(C::Name, p.name);
    put(C::Rating, p.rating.text);
    put(C::Position, p.position);
    for (std::size_t i = 0; i < p.attributes.size(); ++i) {
        put(static_cast<C>(C::Pace + i), p.attributes[i].text);
    }
    put(C::Nation, p.nation);
    put(C::Club, p.club);
    put(C::Face, p.face);
    put(C::League, p.league);
    put(C::ClassWorth, p.classWorth.text);
    put(C::Active, p.active.text);
    put(C::Drawable, p.drawable.text);
    put(C::Value, p.value.text);
    return row;
}

} // namespace tavrin::data
