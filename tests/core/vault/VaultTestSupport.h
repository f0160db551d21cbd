/*
 * Helpers shared by the vault tests: a key builder, a fixed list of sample clips, a whole-file
 * reader, and RawStore, which opens the store file with SQLite directly. RawStore reads and
 * rewrites rows of the Record table by id without going through the vault's encryption, so tests
 * can damage records and compare the file byte for byte. Each RawStore holds one read-write
 * connection from construction to destruction. Every method prepares, steps and finalises its own
 * statement, so no statement stays open between calls.
 */
#pragma once

#include "core/clip/Clip.h"
#include "core/vault/SymmetricKey.h"
#include "core/vault/Vault.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QUuid>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>

namespace ostrel::test {

// All SymmetricKey::size bytes equal fill, so different fill characters give different keys and
// the same character always gives the same key.
inline SymmetricKey fixedKey(char fill) { return *SymmetricKey::fromBytes(QByteArray(SymmetricKey::size, fill)); }

// One clip of every kind, with and without the optional fields.
inline QList<Clip> clipsOfEveryKind()
{
    // The order is fixed and tests rely on it: VaultTest uses index 2 as its damaged record.
    QList<Clip> clips;
    // The text mixes non-ASCII letters, an emoji, quotes, slashes, backslashes and a trailing
    // newline, so escaping in the sealed envelope gets exercised.
    Clip text = Clip::fromText(QStringLiteral("こんにちは 👋🏽 \"quoted\" / slash \\/ back\\\\/ end\\\n"),
                               QStringLiteral("テキストエディタ"));
    clips.append(text);

    // The explicit length of 11 is needed because the literal contains a zero byte, which would
    // otherwise end the array at that byte.
    Clip image = Clip::make(ClipKind::image, QString(),
                            {Representation{PasteboardType::png, QByteArray("\x89PNG\r\n\x1a\n\0\1\2", 11), 0},
                             Representation{PasteboardType::tiff, QByteArray(300, '\xff'), 0}},
                            QStringLiteral("Preview"));
    clips.append(image);

    clips.append(Clip::fromText(QStringLiteral("https://example.com/a?b=c"), QStringLiteral("Browser")));
    clips.append(Clip::fromText(QStringLiteral("  #A1b2C3\n"), QStringLiteral("Editor")));

    Clip qr = Clip::make(ClipKind::qr, QStringLiteral("WIFI:S:net;;"), {}, QStringLiteral("QR読取"));
    qr.origin = ClipOrigin::barcode;
    clips.append(qr);

    // Two fileURL representations with indices 0 and 1, so their order has to survive the round
    // trip.
    Clip file = Clip::make(ClipKind::file, QStringLiteral("/home/u/doc.pdf"),
                           {Representation{PasteboardType::fileURL, QByteArray("file:///home/u/doc.pdf"), 0},
                            Representation{PasteboardType::fileURL, QByteArray("file:///home/u/b.txt"), 1}},
                           QStringLiteral("Files"));
    clips.append(file);

    // Sets the optional fields the other clips leave unset: origin, origin image, recognised
    // blocks and fractional timestamps, whose precision must survive.
    Clip ocr = Clip::make(ClipKind::text, QStringLiteral("認識した行"), {}, QStringLiteral("画面OCR"));
    ocr.origin = ClipOrigin::screenOCR;
    ocr.originImage = QByteArray("\x89PNGdata", 8);
    ocr.recognizedBlocks = QList<RecognizedTextBlock>{
        RecognizedTextBlock{QStringLiteral("認識した行"), 0.9f, QRectF(0.1, 0.2, 0.5, 0.125)}};
    ocr.createdAt = Timestamp{787654321.123456789};
    ocr.usedAt = Timestamp{787654399.5};
    clips.append(ocr);

    Clip templ
        = Clip::fromText(QStringLiteral("定型文"), QStringLiteral("テンプレート"))
              .asTemplate(QStringLiteral("挨拶"), QStringLiteral("仕事"), {QStringLiteral("a"), QStringLiteral("b")});
    clips.append(templ);
    return clips;
}

// Returns an empty array when the file cannot be opened; callers treat an empty result as failure.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Direct access to the store file, as someone tampering with it would have.
class RawStore {
public:
    // The file is opened read-write without the create flag, so a missing store fails instead of
    // creating an empty file; the failure is recorded as a non-fatal expectation.
    explicit RawStore(const QString &path)
    {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
    }
    ~RawStore() { sqlite3_close_v2(m_db); }
    RawStore(const RawStore &) = delete;
    RawStore &operator=(const RawStore &) = delete;

    // Returns -1 when the statement yields no row. With an id, it counts the rows whose id column
    // equals the id's 16 RFC 4122 bytes.
    int rowCount(const std::optional<QUuid> &id = std::nullopt)
    {
        sqlite3_stmt *statement = nullptr;
        const char *sql = id ? "SELECT COUNT(*) FROM Record WHERE id = ?1" : "SELECT COUNT(*) FROM Record";
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        // bytes is declared outside the if because it is bound with SQLITE_STATIC and so must stay
        // alive until sqlite3_step has run.
        QByteArray bytes;
        if (id) {
            bytes = id->toRfc4122();
            sqlite3_bind_blob(statement, 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        }
        int count = -1;
        if (sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return count;
    }

    QByteArray payload(const QUuid &id)
    {
        sqlite3_stmt *statement = selectById("SELECT payload FROM Record WHERE id = ?1", id);
        QByteArray payload;
        if (sqlite3_step(statement) == SQLITE_ROW)
            payload = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                                 sqlite3_column_bytes(statement, 0));
        sqlite3_finalize(statement);
        return payload;
    }

    // The row of an id exactly as stored: its rowid, id and payload, each with
    // its type and length (empty when there is no such row).
    QByteArray row(const QUuid &id)
    {
        sqlite3_stmt *statement = selectById("SELECT rowid, id, payload FROM Record WHERE id = ?1", id);
        QByteArray row;
        if (sqlite3_step(statement) == SQLITE_ROW) {
            row = QByteArray::number(sqlite3_column_int64(statement, 0));
            for (int column = 1; column <= 2; ++column) {
                const int type = sqlite3_column_type(statement, column);
                const auto *value = static_cast<const char *>(sqlite3_column_blob(statement, column));
                const int size = sqlite3_column_bytes(statement, column);
                // The type code and length before each value tell a blob from text and an empty
                // value from a missing one. For example, a 16-byte blob id appears as "|4:16:"
                // followed by its bytes.
                row += '|' + QByteArray::number(type) + ':' + QByteArray::number(size) + ':' + QByteArray(value, size);
            }
        }
        sqlite3_finalize(statement);
        return row;
    }

    // Gives a row another id, its payload left as it is.
    void setId(const QUuid &id, const QUuid &replacement)
    {
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, "UPDATE Record SET id = ?1 WHERE id = ?2", -1, &statement, nullptr),
                  SQLITE_OK);
        const QByteArray to = replacement.toRfc4122();
        const QByteArray from = id.toRfc4122();
        sqlite3_bind_blob(statement, 1, to.constData(), int(to.size()), SQLITE_STATIC);
        sqlite3_bind_blob(statement, 2, from.constData(), int(from.size()), SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        // Expects exactly one changed row, so an id with no row is reported as a test failure.
        EXPECT_EQ(sqlite3_changes(m_db), 1);
    }

    // Replaces a row's payload; a null optional stores a text value instead of bytes.
    void setPayload(const QUuid &id, const std::optional<QByteArray> &payload)
    {
        sqlite3_stmt *statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, "UPDATE Record SET payload = ?1 WHERE id = ?2", -1, &statement, nullptr),
                  SQLITE_OK);
        if (payload)
            sqlite3_bind_blob(statement, 1, payload->constData(), int(payload->size()), SQLITE_STATIC);
        else
            sqlite3_bind_text(statement, 1, "not bytes", -1, SQLITE_STATIC);
        // Bound with SQLITE_STATIC, so this array and payload must outlive the step below; both
        // do, since they stay in scope until the method returns.
        const QByteArray bytes = id.toRfc4122();
        sqlite3_bind_blob(statement, 2, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        EXPECT_EQ(sqlite3_changes(m_db), 1);
    }

    // Returns SQLite's result code. Tests use it to install triggers that make the vault's writes
    // fail.
    int execute(const QByteArray &sql) { return sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr); }

private:
    // A query with the id bound to ?1; the caller finalises it.
    sqlite3_stmt *selectById(const char *sql, const QUuid &id)
    {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        const QByteArray bytes = id.toRfc4122();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because bytes is destroyed when this
        // method returns, before the caller steps the statement.
        sqlite3_bind_blob(statement, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return statement;
    }

    sqlite3 *m_db = nullptr;
};

} // namespace ostrel::test
