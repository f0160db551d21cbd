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

    // A flavour listed without its bytes, as a backend lists one over its size
    // budget: the item's index and the type.
    using Withheld = QSet<QPair<int, QString>>;
    // Another application's copy: replaces the contents, bumps the count and
    // calls the change listeners. `boardTypes` are listed by types() besides
    // the items' types; the `withheld` flavours are listed without bytes.
    void setContents(const QList<PasteboardItem> &items, const QStringList &boardTypes = {},
                     const Withheld &withheld = {});
    // Withholds one more flavour of the current contents, without a change
    // (the listeners of setContents() have seen the board without it).
    void withhold(int item, const QString &type);
    // Makes write() fail, as a desktop that refuses the write.
    void setRefusesWrites(bool refuses) { m_refusesWrites = refuses; }

    const QList<PasteboardItem> &items() const { return m_items; }

private:
    QList<PasteboardItem> m_items;
    QStringList m_boardTypes;
    Withheld m_withheld;
    qint64 m_changeCount = 0;
    bool m_refusesWrites = false;
};

} // namespace ostrel
