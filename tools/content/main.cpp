// tavrin-content: builds the shipped catalogue databases into the packaged
// folder (and a newer catalogue for the update server), then the pictures,
// faces and sounds when the art library is built in; or, with --validate,
// checks a folder's databases and prints a one-line summary.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "Db.h"
#include "DbWriter.h"
#include "Generator.h"
#include "SchemaFile.h"
#include "Validator.h"
#include "platform/core/CommandLine.h"
#include "platform/core/Paths.h"

#ifdef TAVRIN_HAVE_ART
#include "art/Art.h"
#endif

namespace fs = std::filesystem;
using namespace tavrin::content;

namespace {

// The texts file must name every pack: the store shows "pack<Id>_Name" and
// "pack<Id>_Description" for each.
int checkTexts(const fs::path& texts, const fs::path& dir, std::string& summary) {
    // The whole file is held as text and searched as text, not parsed as JSON. Returns 0 when
    // every key is found, or 1 with the reason in summary.
    std::string all;
    if (!tavrin::paths::readFile(texts, all)) {
        summary = "cannot read " + texts.string();
        return 1;
    }
    int missing = 0;
    std::string first;
    // The pack ids come from the folder being validated, so the texts are compared with the
    // databases in it. An exception thrown here is left to the handler in main.
    tavrin::content::Db info(dir / "info20.db", true);
    for (const auto& row : info.query("SELECT Id FROM packs")) {
        for (const char* suffix : {"_Name", "_Description"}) {
            // The quotes are part of the search, so a longer key that merely contains this one
            // does not count. Id 7 gives "pack7_Name" and then "pack7_Description", each in its
            // quotes; a null id gives "pack_Name".
            std::string key = "\"pack" + row[0].value_or("") + suffix + "\"";
            if (all.find(key) == std::string::npos) {
                // Tested before the count goes up, so only the first missing key is kept as the
                // example in the summary.
                if (!missing) first = key;
                ++missing;
            }
        }
    }
    if (missing) {
        summary = std::to_string(missing) + " pack texts missing from " + texts.filename().string() + ", first " + first;
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // An empty updateDir or texts means that the option was not given, and the steps that depend
    // on it are skipped.
    fs::path out = "assets", updateDir, faces = "faces", schemaPath = SchemaFile::defaultPath(), texts;
    std::optional<fs::path> validateDir, contactSheet;
    unsigned long long seed = 20;
    bool pictures = false, noArt = false;
    fs::path validateTarget, contactTarget;
    bool packTexts = false;
    tavrin::CommandLine cl("tavrin-content",
                           "Builds the shipped catalogue databases into the packaged folder (and a newer catalogue for "
                           "the update server), then the pictures, faces and sounds when the art library is built in; "
                           "or, with --validate, checks a folder's databases and prints a one-line summary.");
    cl.path("--out", "DIR", out, "where the catalogue and the art go (default assets)");
    cl.path("--update-dir", "DIR", updateDir, "also write a newer catalogue for the update server there");
    cl.path("--faces", "DIR", faces, "where the faces go (default faces)");
    cl.integer("--seed", "N", seed, "the content seed (default 20)");
    cl.path("--contact-sheet", "OUT.png", contactTarget, "also write a picture of every face");
    cl.path("--schema", "FILE", schemaPath, "the database layout file");
    cl.flag("--no-art", noArt, "the databases only");
    cl.path("--validate", "DIR", validateTarget, "check that folder's databases instead of building");
    cl.flag("--pictures", pictures, "with --validate: also check that every picture named exists");
    cl.path("--texts", "en.json", texts, "with --validate: also check that the texts name every pack");
    cl.flag("--pack-texts", packTexts, "print the pack names and descriptions of both catalogues, for en.json");
    if (auto outcome = cl.parse(argc, argv); !outcome.proceed) return outcome.exitCode;
    // The options are read into plain paths, where empty stands for absent; from here on the
    // optionals carry that difference.
    if (!validateTarget.empty()) validateDir = validateTarget;
    if (!contactTarget.empty()) contactSheet = contactTarget;
    // Handled ahead of the other modes: it needs no layout file, writes no database and wins over
    // --validate when both are given.
    if (packTexts) {
        // The pack names and descriptions of both catalogues, as the lines
        // of a JSON object, for assets/texts/en.json.
        Catalogue cat = buildCatalogue(seed, TAVRIN_APP_VERSION);
        Catalogue upd = buildUpdate(cat, seed, TAVRIN_APP_VERSION + 1);
        // These are the keys checkTexts looks for, so the two places must change together.
        for (const auto& p : upd.packs)
            std::cout << "pack" << p.id << "_Name\t" << p.name << "\npack" << p.id << "_Description\t" << p.description
                      << "\n";
        return 0;
    }
    try {
        SchemaFile schema(schemaPath);
        // Validation returns from inside this block, so it never reaches the build below and --out
        // is not used.
        if (validateDir) {
            ValidateOptions o;
            o.checkPictures = pictures;
            ValidationReport r = validateFolder(*validateDir, schema, o);
            for (const auto& e : r.errors) std::cerr << "ERROR: " << e << "\n";
            std::string textSummary;
            // The texts are checked only once the databases have passed, because checkTexts itself
            // queries info20.db.
            int textFail = texts.empty() || !r.ok() ? 0 : checkTexts(texts, *validateDir, textSummary);
            if (textFail) std::cerr << "ERROR: " << textSummary << "\n";
            // The summary goes to standard output even on failure, while the errors go to the
            // error stream. The suffix appears only if the texts were checked and nothing was
            // missing.
            std::cout << r.summary() << (texts.empty() || !r.ok() || textFail ? "" : "; pack texts present") << "\n";
            return r.ok() && !textFail ? 0 : 1;
        }
        auto t0 = std::chrono::steady_clock::now();
        Catalogue cat = buildCatalogue(seed, TAVRIN_APP_VERSION);
        writeDatabases(cat, schema, out, true);
        // Declared out here because upd is gone by the time the summary line is printed.
        std::size_t updateCards = 0;
        if (!updateDir.empty()) {
            Catalogue upd = buildUpdate(cat, seed, TAVRIN_APP_VERSION + 1);
            updateCards = upd.cardCount();
            writeDatabases(upd, schema, updateDir, false);
            // Comes after the databases, so an exception while writing them leaves the new version
            // unannounced.
            writeVersionFile(updateDir, upd.version, TAVRIN_APP_VERSION);
        }
        auto t1 = std::chrono::steady_clock::now();
        std::cout << "catalogue v" << cat.version << ": " << cat.cardCount() << " cards, " << cat.packs.size()
                  << " packs, " << cat.sbcInfo.size() << " challenges, " << cat.presaved.size() << " opponents -> "
                  << out.string();
        // The version is worked out from cat, which holds only while buildUpdate is given one more
        // than buildCatalogue.
        if (!updateDir.empty()) std::cout << "; update v" << cat.version + 1 << ": " << updateCards << " cards -> " << updateDir.string();
        std::cout << " (" << std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count() << " ms)\n";
#ifdef TAVRIN_HAVE_ART
        // Runs after the timing above, so the milliseconds printed cover the databases alone.
        if (!noArt) {
            tavrin::art::Options o;
            o.assetsDir = out;
            o.facesDir = faces;
            o.updateDir = updateDir;
            o.contactSheet = contactSheet;
            o.seed = seed;
            int rc = tavrin::art::buildAll(o);
            if (rc != 0) {
                std::cerr << "ERROR: the art build failed (" << rc << ")\n";
                // The art build's own code becomes the exit code; the databases written earlier
                // stay in place.
                return rc;
            }
        }
#else
        (void)noArt;
        (void)faces;
        (void)contactSheet;
#endif
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
