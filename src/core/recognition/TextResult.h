#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace ostrel {

// The lines that text recognition read from one image.
struct TextResult {
    struct Line {
        QString text; // exactly as the engine returned it
        float confidence = 0;
        QRectF bounds; // normalised to 0...1, origin at the lower left of the image

        friend bool operator==(const Line &, const Line &) = default;
    };

    QList<Line> lines;
    int revision = 0;
    QStringList languages;

    // The line texts joined by a line feed (preserveLines) or by one space.
    QString joined(bool preserveLines) const;

    friend bool operator==(const TextResult &, const TextResult &) = default;
};

} // namespace ostrel
