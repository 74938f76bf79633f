// The pack history screen; see packHistoryScript.h.
#include "collection/packHistoryScript.h"
#include "platform/view/ViewText.h"

#include "cards/cardLoader.h"
#include "collection/CollectionRules.h"
#include "data/Schema.h"
#include "data/dbAccess.h"
#include "platform/anim/ViewTweens.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/services/Texts.h"
#include "platform/text/NumberFormat.h"
#include "platform/view/Controls.h"
#include "platform/view/Label.h"
#include "platform/view/Layouts.h"
#include "platform/view/OpacityGroup.h"
#include "platform/view/Picture.h"
#include "platform/view/ScrollView.h"
#include "shell/EndlessList.h"
#include "shell/SoundManager.h"
#include "shell/panelController.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tavrin {

namespace {

const Color kGold = Color::rgba8(0xFF, 0xDB, 0x57);
const Color kSecondary = Color::rgba8(0xA9, 0xB8, 0xD4);
const Color kGood = Color::rgba8(0x3D, 0xDC, 0x84);
const Color kWarning = Color::rgba8(0xFF, 0xA5, 0x00);

std::string localised(const std::string& key) {
    return Texts::global().get(key);
}

// Turns an unset layout handle into an exception that names the field. awake() runs the handles it
// depends on through here, which is why later methods use packsList, oddsList and packCardsPanel
// without testing them again.
View& required(const ViewHandle& h, const char* what) {
    if (!h.get())
        throw std::runtime_error(std::string("packHistoryScript: ") + what +
                                 " is not set in the layout");
    return *h.get();
}

// "2026-12-24 18:05:09" as the player's language writes it ("24 Dec 2026,
// 18:05"); other texts as they are.
std::string whenText(const std::string& at) { return formatStoredDateTime(at); }

std::string sourceText(const std::string& source) {
    return localised("history " + source);
}

// A share as the odds tab prints it: two decimals below 10 %, one above, so
// a stated chance and a range end that differ do not print alike.
std::string percent(double share) {
    // A share of 0.0425 becomes 4.25 and gets two decimals, 0.125 becomes 12.5 and gets one. An
    // exact zero fails the p > 0 test, so it also gets one.
    const double p = share * 100.0;
    return formatPercent(p, p > 0.0 && p < 10.0 ? 2 : 1);
}

std::string packName(const std::string& packId) {
    return localised("pack" + packId + "_Name");
}

// A plain rectangle in the chart, placed from the chart's bottom-left corner.
View& chartBox(View& chart, const std::string& name, float x, float y, float w, float h, Color c) {
    View& v = *chart.createChild(name);
    v.setAnchors({0.f, 0.f}, {0.f, 0.f});
    v.setPivot({0.f, 0.f});
    v.setAnchoredPosition({x, y});
    // A negative height is cut to 0, so a bar without a share collapses onto its base and does not
    // reach below it.
    v.setSizeDelta({w, std::max(h, 0.f)});
    auto& pic = v.addComponent<Picture>();
    pic.setSpriteKey("UI/white");
    pic.setColor(c);
    pic.setRaycastTarget(false);
    return v;
}

// With the pivot at the middle of the bottom edge, cx is the text's horizontal centre and y its
// lower edge. chartBox differs here: its x is the left edge. The box is 1.3 times the font size
// high (31.2 for size 24), and the text stays on one line, with 60 % of the size as its smallest
// font.
View& chartText(View& chart, const std::string& name, float cx, float y, float w, const std::string& text,
                float size, Color c, bool bold = false) {
    View& v = *chart.createChild(name);
    v.setAnchors({0.f, 0.f}, {0.f, 0.f});
    v.setPivot({0.5f, 0.f});
    v.setAnchoredPosition({cx, y});
    v.setSizeDelta({w, size * 1.3f});
    auto& l = v.addComponent<Label>(text);
    l.setFontSize(size);
    l.setColor(c);
    l.setBold(bold);
    l.setWrap(false);
    l.setMinFontSize(size * 0.6f);
    return v;
}

} // namespace

packHistoryScript::packHistoryScript() = default;
packHistoryScript::~packHistoryScript() = default;

// The strings are the names by which a layout reaches these fields and operations, so renaming one
// here means changing the layouts that use it.
void packHistoryScript::declare(ControllerDecl& s) {
    s.field("packsList", packsList);
    s.field("oddsList", oddsList);
    s.field("packsEmpty", packsEmpty);
    s.field("oddsEmpty", oddsEmpty);
    s.field("packCardsPanel", packCardsPanel);
    s.field("coinText", coinText);
    s.field("historyRowPrefab", historyRowPrefab);
    s.field("oddsCardPrefab", oddsCardPrefab);
    s.field("oddsLinePrefab", oddsLinePrefab);
    s.field("smallCardPrefab", smallCardPrefab);
    s.operation("fillHistoryScroll", [this] { fillHistoryScroll(); });
    s.operation("showPackCards", [this](const BindArg& a) { showPackCards(a.asInt()); });
    s.operation("scrollEndlessHistory", [this] { scrollEndlessHistory(); });
}

// Checks the layout before anything is filled, so a wrong one fails here with a message and not
// later in the middle of a list. packsEmpty and oddsEmpty are left out because they are optional:
// the fill methods test them where they use them.
void packHistoryScript::awake() {
    auto& scroll = required(packsList, "packsList").require<ScrollView>();
    if (!scroll.content() || scroll.content()->childCount() < 1)
        throw std::runtime_error("packHistoryScript: the packs list needs the loader as its first child");
    if (!required(oddsList, "oddsList").require<ScrollView>().content())
        throw std::runtime_error("packHistoryScript: the odds list has no content");
    View& panel = required(packCardsPanel, "packCardsPanel");
    for (const char* path : {"Body/Title", "Body/When", "Body/Cards"})
        if (!panel.find(path))
            throw std::runtime_error(std::string("packHistoryScript: packCardsPanel has no ") + path);
    panel.get("Body/Cards").require<FlowLayout>();
    for (const TemplateKey* t : {&historyRowPrefab, &oddsCardPrefab, &oddsLinePrefab, &smallCardPrefab})
        if (t->empty())
            throw std::runtime_error("packHistoryScript: a template field is empty");
    coins_.setCoinText(coinText);
    // The offset has to be stored before the fill, since fillHistoryScroll() takes no argument and
    // reads the page position from historyOffset. The list and the query share kPageSize, so the
    // offsets handed in match the pages read.
    endless_ = std::make_unique<EndlessList>(scroll, kPageSize, [this](int offset) {
        historyOffset = offset;
        fillHistoryScroll();
    });
}

// The qualities must be loaded before fillOddsScroll(), which passes them to
// collection::packOdds() for each tally. The first page of packs is filled here with offset 0;
// later pages come through the callback set in awake().
void packHistoryScript::start() {
    historyOffset = 0;
    coins_.updateCoinText();
    data::dbAccess db;
    db.OpenDB(data::infoDb);
    playerQualities = db.selectAllPlayerQualities();
    db.CloseDB();
    fillHistoryScroll();
    fillOddsScroll();
}

View& packHistoryScript::historyContent() const {
    return *packsList.get()->require<ScrollView>().content();
}

View& packHistoryScript::oddsContent() const {
    return *oddsList.get()->require<ScrollView>().content();
}

// ---- packs ----

void packHistoryScript::fillHistoryScroll() {
    // Appends one page and clears nothing, so the rows and shownPacks grow together. The page is
    // read completely before "saved20.db" is closed, because the same dbAccess then opens the
    // catalogue for the best cards' pictures.
    data::dbAccess db;
    db.OpenDB(data::savedDb);
    std::vector<data::HistoryEntry> page = data::packHistoryPage(db.dbcon(), historyOffset, kPageSize);
    db.CloseDB();
    View& content = historyContent();
    db.OpenDB(data::playersDb);
    for (auto& entry : page) {
        // The position the entry will have in shownPacks once it is pushed below. With 20 packs
        // already listed, the next row gets index 20, whatever its place within the page.
        const int index = static_cast<int>(shownPacks.size());
        View* row = layout::instantiate(historyRowPrefab.key, content);
        row->setName(std::to_string(entry.id));
        if (View* card = row->child(0)) {
            std::optional<data::PlayerRecord> best = db.selectSinglePlayer(entry.best.key);
            // A card the catalogue no longer has keeps its row without a picture.
            if (!best || !card->require<cardLoader>().setPlayer(std::move(*best), false, false))
                card->setActive(false);
        }
        setText(row->child(1), packName(entry.packId));
        setText(row->child(2), whenText(entry.at) + "  \u00B7  " + sourceText(entry.source));
        setText(row->child(3), localised("best card") + ": <b>" + std::to_string(entry.best.rating) +
                                   "</b> " + entry.best.name);
        if (View* walkout = row->child(4))
            walkout->setActive(entry.walkout);
        // The handler keeps the index by value and not a reference to the entry: shownPacks may
        // move its elements when a later page is appended, while an index stays right because
        // entries are not removed here.
        row->require<Button>().onClick().set([this, index] {
            SoundManager::play(SoundManager::Button);
            showPackCards(index);
        });
        // Comes last in the loop because the entry is moved away; the texts and the walkout mark
        // above still read it.
        shownPacks.push_back(std::move(entry));
    }
    db.CloseDB();
    // Tests the packs of all pages so far and not the page just read, so an empty page after the
    // last pack does not bring up the hint.
    if (View* empty = packsEmpty.get())
        empty->setActive(shownPacks.empty());
}

// Shows the cards of one listed pack. Besides the row buttons, the layout operation
// "showPackCards" calls this with a number of its own, so an index outside shownPacks is ignored.
void packHistoryScript::showPackCards(int index) {
    if (index < 0 || index >= static_cast<int>(shownPacks.size()))
        return;
    const data::HistoryEntry& entry = shownPacks[static_cast<std::size_t>(index)];
    View& panel = *packCardsPanel.get();
    setText(&panel.get("Body/Title"), packName(entry.packId));
    setText(&panel.get("Body/When"), whenText(entry.at) + "  \u00B7  " + sourceText(entry.source));
    View& grid = panel.get("Body/Cards");
    // Counts down so that removing a child cannot shift the ones still to be visited.
    for (int i = grid.childCount() - 1; i >= 0; --i)
        grid.child(i)->destroy();

    data::dbAccess db;
    db.OpenDB(data::savedDb);
    std::vector<data::OpenedCard> cards = data::packHistoryCards(db.dbcon(), entry.id);
    db.CloseDB();
    // Six cards show large, three a row; nine smaller; twelve four a row.
    // The flow places the cards by their unscaled size, so the spacing
    // takes back what the scale leaves empty, keeping a gap of 24.
    const float scale = cards.size() <= 6 ? 0.85f : cards.size() <= 9 ? 0.7f : 0.62f;
    if (auto* flow = grid.component<FlowLayout>())
        flow->spacing = {-300.f * (1.f - scale) + 24.f, -420.f * (1.f - scale) + 24.f};
    // The panel is as tall as its rows of cards.
    const std::size_t perRow = scale < 0.65f ? 4 : 3;
    // Division rounded up: 7 cards at three a row give (7 + 2) / 3 = 3 rows, 12 cards at four a
    // row give 15 / 4 = 3. A pack without stored cards still gets the height of one row.
    const std::size_t rows = std::max<std::size_t>(1, (cards.size() + perRow - 1) / perRow);
    View& body = panel.get("Body");
    // Only the height changes. Six cards make two rows of 420 * 0.85 + 24 = 381, so the body
    // becomes 300 + 762 = 1062 high.
    body.setSizeDelta({body.sizeDelta().x, 300.f + static_cast<float>(rows) * (420.f * scale + 24.f)});
    db.OpenDB(data::playersDb);
    for (const data::OpenedCard& c : cards) {
        std::optional<data::PlayerRecord> record = db.selectSinglePlayer(c.key);
        // A card that the catalogue no longer has is left out, and the others still show.
        if (!record)
            continue;
        View* v = layout::instantiate(smallCardPrefab.key, grid);
        v->setName(c.key);
        v->setLocalScale(scale);
        if (!v->require<cardLoader>().setPlayer(std::move(*record), false, false))
            v->destroy();
    }
    db.CloseDB();
    panel.setActive(true);
    panel.require<panelController>().showPanel();
}

void packHistoryScript::scrollEndlessHistory() {
    // endless_ exists from awake() on; a scroll event before that does nothing.
    if (endless_)
        endless_->check();
}

// ---- odds ----

void packHistoryScript::fillOddsScroll() {
    // Rebuilds the whole odds tab, unlike the packs list, which grows page by page. The tallies
    // are read in full and the database closed first, because the loop opens "infoDb" with the
    // same dbAccess.
    View& content = oddsContent();
    for (int i = content.childCount() - 1; i >= 0; --i)
        content.child(i)->destroy();
    data::dbAccess db;
    db.OpenDB(data::savedDb);
    std::vector<data::PackTally> tallies = data::packTallies(db.dbcon());
    db.CloseDB();
    packOdds.clear();
    // A pack whose odds text changed with a catalogue update shows once per text.
    std::vector<std::string> ids;
    // The ids of all tallies are gathered beforehand so that a title can tell whether its pack
    // occurs more than once. If it does, the odds text is added in brackets to keep the cards
    // apart.
    for (const auto& t : tallies)
        ids.push_back(t.packId);
    for (const auto& t : tallies) {
        collection::PackOdds odds = collection::packOdds(t, playerQualities);
        View* card = layout::instantiate(oddsCardPrefab.key, content);
        card->setName(t.packId + ":" + t.odds);
        View& head = *card->child(0);
        if (auto* pic = head.child(0)->component<Picture>()) {
            db.OpenDB(data::infoDb);
            std::optional<data::PackRecord> pack = db.selectSinglePack(t.packId);
            db.CloseDB();
            // When the pack is not found, the key has no image part. If the key is not accepted,
            // the picture of pack1 stands in.
            if (!pic->setSpriteKey("Packs/pack" + (pack ? pack->image : std::string())))
                pic->setSpriteKey("Packs/pack1");
        }
        std::string title = packName(t.packId);
        if (std::count(ids.begin(), ids.end(), t.packId) > 1)
            title += "  (" + t.odds + ")";
        setText(head.child(1), title);
        setText(head.child(2), collection::countText(odds.packs) + " " +
                                   localised(odds.packs == 1 ? "pack" : "packs") + "  \u00B7  " +
                                   collection::countText(odds.cards) + " " +
                                   localised("cards counted") + "  \u00B7  " +
                                   collection::countText(odds.walkouts) + " " +
                                   localised(odds.walkouts == 1 ? "walkout" : "walkouts"));
        drawChart(*card->child(1), odds);

        std::string verdict;
        if (!odds.oddsReadable) {
            verdict = localised("odds unreadable");
        } else if (!odds.enough) {
            verdict = localised("odds too few");
        } else {
            // Counts the lines of both lists whose verdict is not AsStated; the comparison adds 1
            // or 0. With 4 groups and 10 qualities, 2 of them outside, the text begins "2 / 14".
            int off = 0, lines = 0;
            for (const auto* list : {&odds.groups, &odds.qualities})
                for (const auto& l : *list) {
                    ++lines;
                    off += l.verdict != collection::Verdict::AsStated;
                }
            verdict = off == 0 ? localised("odds agree")
                               : "<color=#FFA500>" + std::to_string(off) + " / " +
                                     std::to_string(lines) + "</color> " + localised("odds outside");
        }
        setText(card->child(2), verdict);
        // A default line is enough for the header, since addOddsLine() returns before it reads any
        // figure. The rows are added to the card behind its children 0 to 2, so head, chart and
        // verdict keep their indexes.
        collection::OddsLine header;
        addOddsLine(*card, header, true);
        for (const auto& l : odds.groups)
            addOddsLine(*card, l, false);
        for (const auto& l : odds.qualities)
            addOddsLine(*card, l, false);
        packOdds.push_back(std::move(odds));
    }
    if (View* empty = oddsEmpty.get())
        empty->setActive(packOdds.empty());
}

void packHistoryScript::addOddsLine(View& card, const collection::OddsLine& line, bool header) {
    View* row = layout::instantiate(oddsLinePrefab.key, card);
    row->setName(header ? "Header" : line.key);
    if (header) {
        setText(row->child(0), localised("odds of"));
        setText(row->child(1), localised("stated"));
        setText(row->child(2), localised("drawn"));
        setText(row->child(3), localised("95% range"));
        for (int i = 0; i < 4; ++i)
            row->child(i)->require<Label>().setColor(kSecondary);
        row->child(4)->setActive(false);
        return;
    }
    // A key of one character from '0' to '3' is taken as a draw group: its name is looked up as a
    // text such as "group2" and set in bold. Other keys show the line's own label.
    const bool group = line.key.size() == 1 && line.key[0] >= '0' && line.key[0] <= '3';
    const std::string name = group ? localised("group" + line.key) : line.label;
    setText(row->child(0), group ? "<b>" + name + "</b>" : name);
    setText(row->child(1), percent(line.stated));
    setText(row->child(2), collection::countText(line.drawn) + "  <color=#A9B8D4>" +
                               percent(line.share()) + "</color>");
    // Without counted cards the range is the full 0..1, which says nothing, so a dash takes its
    // place.
    setText(row->child(3), line.of > 0 ? percent(line.range.low) + " \u2013 " + percent(line.range.high)
                                       : "\u2013");
    View* mark = row->child(4);
    switch (line.verdict) {
    case collection::Verdict::TooFew:
        mark->setActive(false);
        break;
    case collection::Verdict::AsStated:
        mark->require<Picture>().setSpriteKey("UI/iconCheck");
        mark->require<Picture>().setColor(kGood);
        break;
    // Both directions share one mark: it tells that the stated chance lies outside the range, and
    // the figures beside it show which way.
    case collection::Verdict::MoreThanStated:
    case collection::Verdict::LessThanStated:
        mark->require<Picture>().setSpriteKey("UI/iconInfo");
        mark->require<Picture>().setColor(kWarning);
        break;
    }
}

void packHistoryScript::drawChart(View& chart, const collection::PackOdds& odds) {
    for (int i = chart.childCount() - 1; i >= 0; --i)
        chart.child(i)->destroy();
    const float width = chart.size().x;
    const float base = 64.f;  // the axis, above the group names
    const float top = chart.size().y - 48.f; // room for the figures over the bars
    const float span = top - base;
    // The share that fills the full height of the chart. Starting at 0.05 keeps the division in
    // heightOf() away from zero and stops tiny shares from looking large. Range ends count only
    // when they are drawn. With most = 0.6 and a span of 288, a share of 0.3 becomes 144 high.
    double most = 0.05;
    for (const auto& l : odds.groups)
        most = std::max({most, l.stated, l.share(), odds.enough ? l.range.high : 0.0});
    auto heightOf = [&](double share) { return static_cast<float>(share / most) * span; };

    chartBox(chart, "Axis", 0.f, base - 3.f, width, 3.f, Color::rgba8(0xA9, 0xB8, 0xD4, 0x80));
    // The legend in the top left corner, where the low bars leave room.
    const float ly = chart.size().y - 30.f;
    chartBox(chart, "LegendStated", 0.f, ly, 24.f, 24.f, Color::rgba8(0xA9, 0xB8, 0xD4, 0x70));
    chartText(chart, "LegendStatedText", 80.f, ly - 4.f, 100.f, localised("stated"), 24.f, kSecondary);
    chartBox(chart, "LegendDrawn", 150.f, ly, 24.f, 24.f, kGold);
    chartText(chart, "LegendDrawnText", 230.f, ly - 4.f, 100.f, localised("drawn"), 24.f, kGold);
    if (odds.enough) {
        chartBox(chart, "LegendRange", 310.f, ly, 4.f, 24.f, Color::rgba8(0xFF, 0xFF, 0xFF));
        chartText(chart, "LegendRangeText", 385.f, ly - 4.f, 130.f, localised("95% range"), 24.f,
                  Color::rgba8(0xFF, 0xFF, 0xFF));
    }
    const int n = static_cast<int>(odds.groups.size());
    // Without groups the slot is the full width, which avoids dividing by zero, and the loop below
    // draws nothing. Four groups on a width of 800 get slots of 200 and bars of 56; wider slots
    // stop at 64.
    const float slot = n > 0 ? width / static_cast<float>(n) : width;
    const float bar = std::min(64.f, slot * 0.28f);
    for (int i = 0; i < n; ++i) {
        const auto& l = odds.groups[static_cast<std::size_t>(i)];
        // The middle of the slot: 300 for the second group with slots of 200. The stated bar ends
        // 6 left of it and the drawn bar starts 6 right of it.
        const float cx = slot * (static_cast<float>(i) + 0.5f);
        const std::string k = "G" + l.key;
        chartBox(chart, k + "Stated", cx - bar - 6.f, base, bar, heightOf(l.stated),
                 Color::rgba8(0xA9, 0xB8, 0xD4, 0x70));
        chartBox(chart, k + "Drawn", cx + 6.f, base, bar, heightOf(l.share()), kGold);
        if (odds.enough) {
            // The range belongs to the drawn share, so its line stands over the middle of the
            // drawn bar, with a cap 32 wide centred on each end.
            const float mid = cx + 6.f + bar / 2.f;
            const float lo = base + heightOf(l.range.low), hi = base + heightOf(l.range.high);
            chartBox(chart, k + "Range", mid - 2.f, lo, 4.f, hi - lo, Color::rgba8(0xFF, 0xFF, 0xFF));
            chartBox(chart, k + "RangeLow", mid - 16.f, lo - 2.f, 32.f, 4.f, Color::rgba8(0xFF, 0xFF, 0xFF));
            chartBox(chart, k + "RangeHigh", mid - 16.f, hi - 2.f, 32.f, 4.f, Color::rgba8(0xFF, 0xFF, 0xFF));
        }
        // Both figures share one height, 8 above whatever reaches highest. With a range drawn, its
        // upper end stands for the drawn bar too, since a Wilson interval does not end below the
        // observed share.
        const float figureY = base + std::max(heightOf(l.stated), heightOf(odds.enough ? l.range.high : l.share())) + 8.f;
        chartText(chart, k + "StatedText", cx - bar / 2.f - 6.f, figureY, slot / 2.f, percent(l.stated), 24.f,
                  kSecondary);
        chartText(chart, k + "DrawnText", cx + bar / 2.f + 6.f, figureY, slot / 2.f, percent(l.share()), 24.f,
                  kGold, true);
        // The name sits under the axis: from 12 up it takes 28 * 1.3 = 36.4 and ends at 48.4,
        // below the axis line that starts at 61.
        chartText(chart, k + "Name", cx, 12.f, slot - 8.f, localised("group" + l.key), 28.f,
                  Color::rgba8(0xFF, 0xFF, 0xFF), true);
    }
}

} // namespace tavrin
