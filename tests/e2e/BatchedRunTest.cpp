// A run through the window with more rows per transaction ([Firebird] CommitEvery): every row written, and
// the record line painted less often than once per row but always left at the table's last row.
#include "E2ESupport.h"

namespace e2e {
namespace {

class BatchedRun : public RunTest {
protected:
    fixtures::Options fixtureOptions() const override {
        fixtures::Options o;
        o.billingRows = 600;
        return o;
    }
};

TEST_F(BatchedRun, WritesEveryRowAndShowsTheLastRowAndTheFinalValues) {
    writeSettings(settings(pexa).set("Firebird", "CommitEvery", QStringLiteral("1000")));
    fillInputs({1}, QStringLiteral("01/01/2001"), QStringLiteral("31/12/2011"));

    startAndConfirm();

    EXPECT_EQ(dialogs.texts(), QStringList{kQuestion});
    // 600 bills, those with a blank EMISSAO outside every period.
    const int inPeriod = checker().count(QStringLiteral("COBRANCA"));
    EXPECT_EQ(inPeriod, 600 - 36);
    const QStringList lines = watch->texts(QStringLiteral("LabelSTATUS_TAB"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("Transferindo registro %1 de %1 - Cobrança ").arg(inPeriod));
    EXPECT_LT(lines.size(), inPeriod / 3);
    EXPECT_EQ(window->Gauge2->progress(), inPeriod);
    EXPECT_EQ(window->Gauge2->maxValue(), inPeriod);
    expectRunEnded();
}

} // namespace
} // namespace e2e
