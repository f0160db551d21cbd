#pragma once

#include "core/pasteboard/Pasteboard.h"

#include <QSet>

namespace ostrel {

// A pasteboard that lives in memory: the board of the self-check mode and of
// tests. setContents() stands for a copy made by another application.
class MemoryPasteboard : public Pasteboard {
public:
    qint64 changeCount() const override { return m_changeCount; }
    QStringList types() const override;
    int itemCount() const override { return int(m_items.size()); }
    QStringList itemTypes(int item) const override;
    std::optional<QByteArray> data(int item, const QString &type) const override;
    bool isWithheld(int item, const QString &type) const override;
    bool write(const QList<PasteboardItem> &items) override;

    // Another application's copy: replaces the contents and bumps the count.
    // `boardTypes` are listed by types() besides the items' types.
    void setContents(const QList<PasteboardItem> &items, const QStringList &boardTypes = {});
    // Lists a flavour without its bytes, as a backend does for a flavour over
    // its size budget. Call after setContents().
    void withhold(int item, const QString &type);
    // Makes write() fail, as a desktop that refuses the write.
    void setRefusesWrites(bool refuses) { m_refusesWrites = refuses; }

    const QList<PasteboardItem> &items() const { return m_items; }

private:
    QList<PasteboardItem> m_items;
    QStringList m_boardTypes;
    QSet<QPair<int, QString>> m_withheld;
    qint64 m_changeCount = 0;
    bool m_refusesWrites = false;
};

} // namespace ostrel
