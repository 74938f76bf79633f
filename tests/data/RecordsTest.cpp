// The one reader of a record's numeric fields.
#include "data/Records.h"

#include <gtest/gtest.h>

using namespace tavrin::data;

TEST(Records, NumericFieldsReadTheWholeTextOrNothing) {
    struct Case {
        Field field;
        // Empty where the text as a whole is no int64, even if it has a decimal value, as "0.35"
        // does.
        std::optional<std::int64_t> integer;
        std::optional<double> decimal;
    };
    const Case cases[] = {
        {"12", 12, 12.0},
        {"-3", -3, -3.0},
        {" 42\t", 42, 42.0}, // spaces around are allowed
        {"0.35", std::nullopt, 0.35},
        {"12x", std::nullopt, std::nullopt},
        {"1,000", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"  ", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},        // NULL cell
        {"99999999999999999999", std::nullopt, 1e20},      // past int64
        {"9000000000", 9000000000, 9e9},                   // past int, within int64
    };
    for (const auto& c : cases) {
        Record r{c.field};
        // The quotes tell an empty or blank text from a NULL cell in a failure message.
        const std::string shown = c.field ? "'" + *c.field + "'" : "NULL";
        EXPECT_EQ(integer(r, 0), c.integer) << shown;
        // Compared without tolerance, so "0.35" must parse to the very double the literal 0.35
        // gives.
        EXPECT_EQ(decimal(r, 0), c.decimal) << shown;
        // No case holds -7, so that result can only be the fallback: "0.35" gives -7, not a
        // truncated 0.
        EXPECT_EQ(integerOr(r, 0, -7), c.integer.value_or(-7)) << shown;
    }
    EXPECT_EQ(integer(Record{}, 3), std::nullopt) << "out of range of the record";
    EXPECT_EQ(decimalOr(Record{}, 3, 0.5), 0.5);
}
