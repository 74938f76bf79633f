// The card gallery review screen.
#include "cards/cardGallery.h"

#include "cards/cardLoader.h"
#include "cards/playerImageLoader.h"
#include "data/DatabaseInstall.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/layout/Engine.h"
#include "platform/layout/LayoutLoader.h"
#include "platform/task/TaskScheduler.h"
#include "platform/view/Label.h"
#include "platform/view/Picture.h"

#include <filesystem>

namespace tavrin {

namespace {

// The best card of a quality, optionally narrowed by a condition on fixed
// columns. The quality comes from the catalogue's own table list.
std::optional<data::PlayerRecord> bestCard(data::dbAccess& db, const std::string& quality,
                                           const std::string& where = "") {
    // The quality is joined into the SQL as a table name, so a code without a table ends here as
    // an empty result instead of a query on a table that does not exist.
    if (!db.hasTable(quality))
        return std::nullopt;
    // The cast makes the order numeric where ratings are held as text: as text, "9" would sort
    // above "87". Among cards of equal rating, the query leaves open which one comes back.
    auto rows =
        db.query("SELECT * FROM \"" + quality + "\"" + (where.empty() ? "" : " WHERE " + where) +
                 " ORDER BY CAST(RATING AS INTEGER) DESC LIMIT 1");
    if (rows.empty())
        return std::nullopt;
    return data::decodePlayer(rows.front());
}

// Copies the small card into the zoom card once its face has arrived (or
// after a few seconds, when the copy then downloads the face itself).
Task zoomWhenLoaded(ViewHandle source, ViewHandle zoom) {
    // One pass a frame, 300 at most, which is five seconds at 60 frames a second. The handle is
    // resolved again on each pass because the view may be destroyed while the task is suspended,
    // and a pointer kept across the co_await could dangle.
    for (int i = 0; i < 300; ++i) {
        View* s = source.get();
        if (!s)
            co_return;
        Picture* face = s->require<cardLoader>().images().face();
        if (face && face->sprite() && face->sprite()->name() != "defaultFace")
            break;
        co_await nextFrame();
    }
    // Either card may have gone during the last wait, so both handles are resolved afresh. This
    // point is also reached when the face did not arrive within the 300 passes.
    View* s = source.get();
    View* z = zoom.get();
    if (!s || !z)
        co_return;
    z->require<cardLoader>().copyPlayer(s->require<cardLoader>(), true);
}

void caption(View& parent, const std::string& text, float x, float y, float width, float size,
             const char* color = "#A9B8D4") {
    View* v = parent.createChild("Caption");
    v->setAnchors({0.f, 0.f}, {0.f, 0.f});
    v->setAnchoredPosition({x, y});
    v->setSizeDelta({width, size * 1.4f});
    auto& l = v->addComponent<Label>(text);
    l.setFontSize(size);
    l.setBold(true);
    l.setColor(*parseHtmlColor(color));
    l.setWrap(false);
}

} // namespace

void cardGallery::declare(ControllerDecl& s) {
    s.field("fullTemplate", fullTemplate);
    s.field("smallTemplate", smallTemplate);
    s.field("closeUp", closeUp);
}

void cardGallery::layoutCloseUp(const std::optional<data::PlayerRecord>& keeper,
                                const std::optional<data::PlayerRecord>& largeFace,
                                const std::optional<data::PlayerRecord>& plain) {
    const float W = view().size().x;
    const std::optional<data::PlayerRecord>* fulls[2] = {&keeper, &largeFace};
    for (int i = 0; i < 2; ++i) {
        // At scale 0.8 a card 640 wide takes 512, and centres 524 apart leave a gap of 12 in the
        // middle of the screen.
        View* c = place(fullTemplate.key, i == 0 ? "keeper" : "largeFace",
                        W / 2.f + (i ? 262.f : -262.f), 1400.f, 0.8f);
        if (*fulls[i])
            c->require<cardLoader>().setPlayer(**fulls[i]);
    }
    const std::optional<data::PlayerRecord>* smalls[3] = {&plain, &largeFace, &keeper};
    for (int i = 0; i < 3; ++i) {
        // Small cards are named by position here, "small:0" to "small:2", so a lookup by quality
        // such as "small:gr" finds none in the close-up form.
        View* c = place(smallTemplate.key, "small:" + std::to_string(i), W / 2.f + (i - 1) * 340.f,
                        560.f, 1.05f);
        if (*smalls[i])
            c->require<cardLoader>().setPlayer(**smalls[i]);
        if (i == 0)
            c->require<cardLoader>().setCount("2");
    }
}

cardLoader* cardGallery::card(const std::string& role) const {
    // The role is matched against the name place() gave the view. A role not laid out, or a view
    // without a cardLoader, gives nullptr.
    View* v = view().find("\"" + role + "\"");
    return v ? v->component<cardLoader>() : nullptr;
}

View* cardGallery::place(const std::string& key, const std::string& role, float x, float y,
                         float scale) {
    View* v = layout::instantiate(key, view());
    // The name is the key for later lookups by card() and start(), so roles should stay distinct
    // within one layout.
    v->setName(role);
    v->setAnchors({0.f, 0.f}, {0.f, 0.f});
    v->setAnchoredPosition({x, y});
    v->setLocalScale(scale);
    return v;
}

void cardGallery::start() {
    // The gallery may be the first scene of a run: the databases are put in
    // place as the start scene would.
    if (!std::filesystem::exists(paths::data() / "info20.db"))
        data::installPackagedDatabases(paths::packaged(), paths::data(), Preferences::global(),
                                       data::applicationVersion());

    // One access object serves both database files in turn, so the first is closed before the
    // second is opened.
    data::dbAccess db;
    db.OpenDB("info20.db");
    data::RecordList qualityRows = db.selectAllPlayerQualities();
    db.CloseDB();
    std::vector<std::string> qualities;
    // Column 0 holds the quality code. A row without columns or with a null code is skipped, as
    // there would be nothing to dereference.
    for (const auto& q : qualityRows)
        if (!q.empty() && q[0])
            qualities.push_back(*q[0]);

    db.OpenDB("players20.db");
    // Runs parallel to qualities: best[i] belongs to qualities[i]. A quality without a table or
    // cards still adds an empty entry, which keeps the indices aligned.
    std::vector<std::optional<data::PlayerRecord>> best;
    for (const auto& q : qualities)
        best.push_back(bestCard(db, q));
    std::optional<data::PlayerRecord> keeper = bestCard(db, "gr", "POSITION = 'GK'");
    std::optional<data::PlayerRecord> largeFace = bestCard(db, "ic", "FACE LIKE 'p%'");
    if (!largeFace)
        largeFace = bestCard(db, "ty", "FACE LIKE 'p%'");
    std::optional<data::PlayerRecord> missingFace = bestCard(db, "gc");
    db.CloseDB();
    // The close-up takes the "gc" card with its own face, so this branch has to come before the
    // face name is replaced below.
    if (closeUp) {
        layoutCloseUp(keeper, largeFace, missingFace);
        return;
    }
    // Changes the record in memory, not the database. The name stands for a face that cannot be
    // had, so the card shows that case.
    if (missingFace)
        missingFace->face = "nosuchface.png";

    const float W = view().size().x;
    // Gives the centre x of the first of n items of width w, so that the whole row is centred.
    // Four cards of 243.2 with gaps of 24 span 1044.8, and the first centre lies at W/2 - 400.8.
    auto rowStart = [W](int n, float w, float gap) {
        return W / 2.f - (n * w + (n - 1) * gap) / 2.f + w / 2.f;
    };

    // Special cases, full cards at 0.38.
    const float special = 0.38f, spw = 640.f * special, sph = 900.f * special;
    caption(view(), "SPECIAL CASES", W / 2.f, 1786.f, 1000.f, 28.f, "#FFDB57");
    const float y = 1762.f - sph / 2.f;
    const char* names[4] = {"ZOOMED COPY", "GOALKEEPER", "LARGE FACE", "MISSING FACE"};
    const char* roles[4] = {"zoom", "keeper", "largeFace", "missingFace"};
    // The null entry leaves the zoom card unbound in the loop; zoomWhenLoaded fills it later.
    const std::optional<data::PlayerRecord>* records[4] = {nullptr, &keeper, &largeFace,
                                                           &missingFace};
    for (int i = 0; i < 4; ++i) {
        float x = rowStart(4, spw, 24.f) + i * (spw + 24.f);
        View* c = place(fullTemplate.key, roles[i], x, y, special);
        if (records[i] && *records[i])
            c->require<cardLoader>().setPlayer(**records[i]);
        caption(view(), names[i], x, y - sph / 2.f - 20.f, spw, 22.f);
    }

    // Full cards of every quality at 0.28, five a row.
    float top = y - sph / 2.f - 56.f;
    // With a special card 342 high, y is 1591 and top is 1364, which lies below the name captions
    // centred at 1400.
    caption(view(), "FULL CARDS", W / 2.f, top, 1000.f, 28.f, "#FFDB57");
    const float fw = 640.f * 0.28f, fh = 900.f * 0.28f;
    for (std::size_t i = 0; i < qualities.size(); ++i) {
        int row = static_cast<int>(i) / 5, col = static_cast<int>(i) % 5;
        // The last row may be shorter and is centred by its own count: with 12 qualities, row 2
        // holds min(5, 12 - 10) = 2 cards.
        int inRow = std::min<int>(5, static_cast<int>(qualities.size()) - row * 5);
        float x = rowStart(inRow, fw, 14.f) + col * (fw + 14.f);
        float cy = top - 24.f - fh / 2.f - row * (fh + 12.f);
        View* c = place(fullTemplate.key, "full:" + qualities[i], x, cy, 0.28f);
        if (best[i])
            c->require<cardLoader>().setPlayer(*best[i]);
    }

    // Small cards of every quality at 0.46, seven a row.
    int fullRows = (static_cast<int>(qualities.size()) + 4) / 5;
    // fullRows is rounded up so that a part-filled row counts: 12 qualities give 16 / 5 = 3 rows.
    // Three rows of 264 then move top from 1364 to 526.
    top = top - 24.f - fullRows * (fh + 12.f) - 22.f;
    caption(view(), "SMALL CARDS", W / 2.f, top, 1000.f, 28.f, "#FFDB57");
    const float sw = 300.f * 0.46f, sh = 420.f * 0.46f;
    for (std::size_t i = 0; i < qualities.size(); ++i) {
        int row = static_cast<int>(i) / 7, col = static_cast<int>(i) % 7;
        int inRow = std::min<int>(7, static_cast<int>(qualities.size()) - row * 7);
        float x = rowStart(inRow, sw, 12.f) + col * (sw + 12.f);
        float cy = top - 24.f - sh / 2.f - row * (sh + 10.f);
        View* c = place(smallTemplate.key, "small:" + qualities[i], x, cy, 0.46f);
        if (best[i]) {
            c->require<cardLoader>().setPlayer(*best[i]);
            // Samples of the count badge: index 1 shows "2", index 5 shows "3" and index 9 shows
            // "4". Cards without a record get none.
            if (i % 4 == 1)
                c->require<cardLoader>().setCount(std::to_string(i / 4 + 2));
        }
    }

    // The zoom copies the small rare gold card once its face is in.
    View* source = view().find("\"small:gr\"");
    // The loop above places a small card for each quality, bound or not, so the first one can
    // stand in when there is no "gr".
    if (!source && !qualities.empty())
        source = view().find("\"small:" + qualities.front() + "\"");
    // The task runs on after start() returns, so it is given handles and not raw view pointers.
    if (source)
        tasks().start(view().ref(),
                      zoomWhenLoaded(ViewHandle(source), ViewHandle(view().find("zoom"))));
}

// Does nothing when no engine is current.
void cardGallery::update(double) {
    if (Engine* e = Engine::currentOrNull(); e && e->backPressed())
        e->scenes().load("StartScene");
}

} // namespace tavrin
