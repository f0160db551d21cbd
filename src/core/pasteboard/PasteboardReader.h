#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"
#include "core/pasteboard/Pasteboard.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace ostrel {

// The user's recordable categories: the keys of the enabled set that
// PasteboardReader::read takes.
namespace PasteboardCategory {
inline const QString text = QStringLiteral("text");
inline const QString rich = QStringLiteral("rich");
inline const QString image = QStringLiteral("image");
inline const QString url = QStringLiteral("url");
inline const QString file = QStringLiteral("file");
} // namespace PasteboardCategory

// Turns the current contents of a pasteboard into one clip, or into nothing.
// It only reads the pasteboard.
class PasteboardReader {
public:
    // Copies that carry any of these types are never recorded: concealed,
    // transient and auto-generated content by the shared marker convention,
    // a password manager's private type, and the application's own writes.
    static const QStringList &forbidden();

    // The type the application adds to everything it writes.
    static const QString &selfMarker() { return PasteboardType::marker; }

    // The categories in reading order, each with the types it reads in order.
    struct Category {
        QString key;
        QStringList types;
    };
    static const QList<Category> &categories();
    // PNG, TIFF and the two SVG types ("public.svg-image", "image/svg+xml").
    static const QStringList &imageTypes();
    static const QStringList &svgTypes();

    // The pasteboard's contents as a clip; nullopt when the copy is not to be
    // recorded (skip markers, disabled categories, nothing readable). Fails
    // with tooLargeError() when the flavours read exceed `limit` bytes in total.
    static Result<std::optional<Clip>> read(const Pasteboard &pasteboard, const QSet<QString> &enabled,
                                            const QString &source, qint64 limit);

    // The one failure of read(); it has no message: the caller shows its own.
    static Error tooLargeError();
    static bool isTooLarge(const Error &error);
};

} // namespace ostrel
