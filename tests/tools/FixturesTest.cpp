// The generated billing tables: any count up to the generator's limit, in key order, every billed client
// present, and the counts made before letter codes existed unchanged (client lists ending at "999").

#include "PexaFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

struct CountCase {
    const char* name;
    int billingRows;
    const char* lastClient; // the last row of Clientes
    const char* lastBilled; // the highest COD_CLI of Cobranca
};

std::ostream& operator<<(std::ostream& os, const CountCase& c) {
    return os << c.name;
}

// Each billed client gets 120 billing rows: 600 rows end at client 005, and 999 × 120 end at 999.
// After 999, codes are a letter plus two base-36 characters (0–9, then A–Z). So row 999 × 120 + 1
// is billed to A00. Forty letter clients later, the last one is the 40th code, index 39 = 1 × 36 +
// 3, giving "A13".
const CountCase kCounts[] = {
    {"Small", 600, "013", "005"},
    {"LastWithDigitCodes", 999 * 120, "999", "999"},
    {"FirstWithLetterCodes", 999 * 120 + 1, "A08", "A00"},
    {"PastTheFirstLetterCodes", 999 * 120 + 40 * 120, "A1B", "A13"},
};

QString text(const fixtures::Cell& c) {
    // std::get throws std::bad_variant_access if the cell holds anything but text.
    return std::get<QString>(c);
}

class GeneratedBilling : public ::testing::TestWithParam<CountCase> {};

TEST_P(GeneratedBilling, KeyOrderAndClients) {
    const CountCase& c = GetParam();
    fixtures::Options o;
    o.billingRows = c.billingRows;
    const std::vector<fixtures::Table> tables = fixtures::pexaTables(o);
    const fixtures::Table& clientes = tables[fixtures::Clientes];
    const fixtures::Table& cobranca = tables[fixtures::Cobranca];
    ASSERT_EQ(cobranca.rows.size(), size_t(c.billingRows));

    std::set<QString> codes;
    QByteArray previous;
    for (const fixtures::Row& r : clientes.rows) {
        // The check is made on the Windows-1252 bytes: each code must be three bytes long and
        // strictly greater than the one before, so Clientes comes out in key order with no
        // duplicates.
        const QByteArray code = fixtures::encodeText(1252, text(r[0]));
        EXPECT_EQ(code.size(), 3) << code.constData();
        EXPECT_LT(previous, code) << "Clientes out of key order at " << code.constData();
        previous = code;
        codes.insert(text(r[0]));
        EXPECT_LE(text(r[3]).size(), 5); // NUMEND
    }
    EXPECT_EQ(text(clientes.rows.back()[0]), QString::fromLatin1(c.lastClient));
    EXPECT_EQ(text(cobranca.rows.back()[0]), QString::fromLatin1(c.lastBilled));
    // Every COD_CLI of Cobranca must be among the client codes collected above.
    for (const fixtures::Row& r : cobranca.rows)
        ASSERT_EQ(codes.count(text(r[0])), 1u) << "no client " << text(r[0]).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Counts, GeneratedBilling, ::testing::ValuesIn(kCounts),
                         [](const ::testing::TestParamInfo<CountCase>& p) {
                             return std::string(p.param.name);
                         });

TEST(GeneratedBillingLimit, PastTheLastClientCodeIsRefused) {
    fixtures::Options o;
    // One row past the limit must be refused with std::invalid_argument, not truncated.
    o.billingRows = fixtures::maxBillingRows() + 1;
    try {
        (void)fixtures::pexaTables(o);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("client codes run out"), std::string::npos) << e.what();
    }
    // The limit is every code the generator has, the 999 digit codes plus 26 × 36 × 36 letter
    // codes, times 120 rows per client.
    EXPECT_EQ(fixtures::maxBillingRows(), (999 + 26 * 36 * 36) * 120);
}

} // namespace
