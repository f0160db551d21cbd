#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ostrel {

// What a desktop clipboard held at one moment, in stored type identifiers.
struct PasteboardSnapshot {
    struct Item {
        QStringList types;
        QHash<QString, QByteArray> data;
        QSet<QString> withheld; // listed, but over the size budget
    };

    QStringList boardTypes; // every type of the items plus board-level markers
    QList<Item> items;
};

} // namespace ostrel
