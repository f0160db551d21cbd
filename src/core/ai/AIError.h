#pragma once

#include "core/common/Error.h"

#include <QString>

namespace ostrel {

// Every failure of the AI feature, each with the Japanese message the AI window
// and the settings page show. Two http errors are equal when their statuses
// are; the other cases compare by case.
class AIError {
public:
    enum class Kind {
        http,
        emptyInput,
        inputTooLong,
        invalidModel,
        missingKey,
        noText,
        invalidResponse,
        refused,
        network,
        timedOut,
        credentials
    };

    static inline const QString domain = QStringLiteral("Ostrel.AI");

    AIError(Kind kind) : m_kind(kind) {} // NOLINT: a case converts implicitly
    static AIError http(int status)
    {
        AIError error(Kind::http);
        error.m_status = status;
        return error;
    }

    Kind kind() const { return m_kind; }
    // The HTTP status of an http error; 0 otherwise.
    int status() const { return m_status; }
    QString message() const;
    // The same failure as a general error value (domain "Ostrel.AI"; code: the
    // status for http, else 1000 + the case's position).
    Error toError() const;

    friend bool operator==(const AIError &a, const AIError &b)
    {
        return a.m_kind == b.m_kind && (a.m_kind != Kind::http || a.m_status == b.m_status);
    }

private:
    Kind m_kind;
    int m_status = 0;
};

} // namespace ostrel
