#pragma once

// The yardstick for the apply path: the least the OO API needs to write rows one transaction each —
// prepare the INSERT once, then per row start a transaction, execute, commit. Nothing else.

#include "FbAttachment.h"

#include <QString>

#include <vector>

class BareInsertLoop {
public:
    // Prepares INSERT INTO table (columns) VALUES (?...) with input metadata taken from the first row's
    // parameter types. Throws fb::Error.
    BareInsertLoop(fb::Attachment& att, const QString& table, const std::vector<QByteArray>& columns,
                   const std::vector<fb::Param>& firstRow);
    ~BareInsertLoop();
    BareInsertLoop(const BareInsertLoop&) = delete;
    BareInsertLoop& operator=(const BareInsertLoop&) = delete;

    // Inserts the rows, each in a transaction of its own; all rows must have the first row's types.
    void run(const std::vector<std::vector<fb::Param>>& rows);
    // Inserts one row in the caller's transaction (for one transaction per many rows); nothing committed.
    void insert(Firebird::ITransaction* tra, const std::vector<fb::Param>& row);

private:
    fb::Attachment& att_;
    Firebird::IStatement* stmt_ = nullptr;
    Firebird::IMessageMetadata* meta_ = nullptr;
    std::vector<unsigned char> buf_;
};
