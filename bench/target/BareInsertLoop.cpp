/*
 * Prepares one parameterised INSERT and then executes it per row, refilling one buffer against
 * metadata taken from the first row. run() gives each row its own transaction and rethrows the
 * Firebird error after ending it; insert() leaves the transaction to the caller.
 */
#include "BareInsertLoop.h"

BareInsertLoop::BareInsertLoop(fb::Attachment& att, const QString& table,
                               const std::vector<QByteArray>& columns, const std::vector<fb::Param>& firstRow)
    : att_(att) {
    // For table T and columns A, B the text becomes INSERT INTO T (A,B) VALUES (?,?): one mark per
    // column, with commas only after the first.
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (");
    QString marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? QStringLiteral(",") : QString()) + QString::fromLatin1(columns[i]);
        marks += i ? QStringLiteral(",?") : QStringLiteral("?");
    }
    sql += QStringLiteral(") VALUES (") + marks + QLatin1Char(')');

    fb::Status st(att.client());
    fb::Transaction tra = att.startTransaction();
    const QByteArray text = sql.toLatin1();
    // Prepared in SQL dialect 3 under a short transaction that is committed once the metadata is
    // built; later executions run in transactions of their own.
    stmt_ = att.raw()->prepare(&st, tra.raw(), static_cast<unsigned>(text.size()), text.constData(), 3, 0);
    st.check();
    meta_ = fb::buildInputMetadata(st, att.client(), firstRow);
    tra.commit();
}

BareInsertLoop::~BareInsertLoop() {
    if (meta_)
        meta_->release();
    if (stmt_)
        stmt_->release();
}

void BareInsertLoop::run(const std::vector<std::vector<fb::Param>>& rows) {
    fb::Status st(att_.client());
    const QByteArray tpb = fb::transactionParameters();
    for (const auto& row : rows) {
        Firebird::ITransaction* tra = att_.raw()->startTransaction(
            &st, static_cast<unsigned>(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.constData()));
        st.check();
        fb::fillInputBuffer(st, att_.raw(), tra, meta_, row, buf_);
        stmt_->execute(&st, tra, meta_, buf_.data(), nullptr, nullptr);
        if (st.failed()) {
            const fb::Error e = st.error();
            // A successful rollback or commit releases the transaction interface itself, so
            // release is called only when that call fails too; the error thrown is always the
            // first one.
            tra->rollback(&st);
            if (st.failed())
                tra->release();
            throw e;
        }
        tra->commit(&st);
        if (st.failed()) {
            const fb::Error e = st.error();
            tra->release();
            throw e;
        }
    }
}

void BareInsertLoop::insert(Firebird::ITransaction* tra, const std::vector<fb::Param>& row) {
    fb::Status st(att_.client());
    fb::fillInputBuffer(st, att_.raw(), tra, meta_, row, buf_);
    stmt_->execute(&st, tra, meta_, buf_.data(), nullptr, nullptr);
    st.check();
}
