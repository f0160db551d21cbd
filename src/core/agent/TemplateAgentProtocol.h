#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace ostrel {

// What one agent request means and what it answers. Pure: it takes the request
// payload, the current clips (only templates count) and the saved folder order,
// and returns the reply object and, for a change, the complete new template
// list and folder order. The caller applies the change and writes the reply.
//
// Requests are one JSON object with a string member "operation" naming one of
// eight operations: "status", "folders", "list", "get", "create", "update",
// "delete" and "folder-create". Each allows a fixed set of further members.
class TemplateAgentProtocol {
public:
    enum class Failure {
        invalidRequest,
        unsupportedOperation,
        notFound,
        conflict,
        invalidFolder,
        limitExceeded,
        unsupportedTemplate,
    };

    static inline const QString errorDomain = QStringLiteral("Ostrel.TemplateAgentProtocol");
    static constexpr qsizetype maxMessage = 1'048'576;
    static constexpr qsizetype pageSize = 50;
    static constexpr qsizetype maxTitleBytes = 1'024;
    static constexpr qsizetype maxTextBytes = 262'144;
    static constexpr qsizetype maxVersionBytes = 64;
    static constexpr qsizetype maxFolderBytes = 512;
    static constexpr qsizetype maxFolderParts = 8;
    static constexpr qsizetype maxFolderPartBytes = 128;
    static constexpr qsizetype maxTemplates = 10'000;
    static constexpr qsizetype maxFolders = 1'000;
    static inline const QString templateSource = QStringLiteral("AIテンプレート");

    struct Change {
        QJsonObject response;
        std::optional<QList<Clip>> templates;
        std::optional<QStringList> folders;
    };

    // Evaluates one request. Fails with an error of errorDomain whose code is a
    // Failure, or with the JSON reader's error when the payload is not JSON
    // (which callers report as "invalidRequest").
    static Result<Change> evaluate(const QByteArray &request, const QList<Clip> &clips,
                                   const QStringList &savedFolders);

    // {"ok": false, "error": code, "protocol": 1}
    static QJsonObject failure(const QString &code);
    // The reply code of an evaluation error: the failure's name, or
    // "invalidRequest" for any other error.
    static QString code(const Error &error);
    static QString name(Failure failure);
    static Error error(Failure failure);

    // 64 lower-case hex digits: SHA-256 of the clip's sorted-key JSON form.
    static QString version(const Clip &clip);

    // The id as requests carry it: exactly the 36-character form, either case.
    static std::optional<QUuid> parseId(const QString &text);

    TemplateAgentProtocol() = delete;
};

} // namespace ostrel
