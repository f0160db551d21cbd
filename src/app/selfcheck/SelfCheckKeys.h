#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ostrel {

class SelfCheckRun;

// The keys of one record, each written once. A check declares its keys as
// members of a struct derived from RecordKeys, in the order its record is
// judged; the declaration is at once the key's expectation and the name its
// value is written under (through a CheckRecord). A key declared but never
// written is missing from the record, which fails it; a key written into a
// record whose table does not hold it fails the run.
class RecordKeys {
public:
    // What a key must hold in a run with these arguments; none when the run's
    // record does not have the key (a phase its arguments did not ask for).
    using Rule = std::function<std::optional<Expectation>(const QStringList &arguments)>;

    class Key {
    public:
        Key(RecordKeys *keys, const char *name, Expectation::Kind kind = Expectation::Kind::isTrue,
            Expectation::Table nested = nullptr);
        Key(RecordKeys *keys, const QString &name, Expectation::Kind kind = Expectation::Kind::isTrue,
            Expectation::Table nested = nullptr);
        Key(RecordKeys *keys, const char *name, Rule rule);
        Key(const Key &) = delete;
        Key &operator=(const Key &) = delete;

        const QString &name() const { return m_name; }
        // The table that declared the key.
        const RecordKeys &keys() const { return *m_keys; }
        // Its expectation in a run with these arguments, under its own name.
        std::optional<Expectation> expectation(const QStringList &arguments = {}) const;

    private:
        const RecordKeys *m_keys;
        QString m_name;
        Rule m_rule;
    };

    RecordKeys() = default;
    RecordKeys(const RecordKeys &) = delete;
    RecordKeys &operator=(const RecordKeys &) = delete;

    // The one table of a kind of record, made on first use.
    template <class Keys>
    static const Keys &of()
    {
        static const Keys keys;
        return keys;
    }

    // The expectations of a run with these arguments, in the order declared.
    QList<Expectation> table(const QStringList &arguments = {}) const;
    // The names of the keys, in the order declared.
    QStringList names() const;
    const QList<const Key *> &all() const { return m_keys; }

private:
    QList<const Key *> m_keys;
};

// The record a check fills, key by key, from the keys of its table; each key
// it writes also names the step the run's watchdog reports.
class CheckRecord {
public:
    // `check` names the check in the watchdog's line.
    CheckRecord(SelfCheckRun &run, QString check, const RecordKeys &keys);
    // The same, writing into `record` (a record an earlier part began).
    CheckRecord(SelfCheckRun &run, QString check, const RecordKeys &keys, QJsonObject &record);
    CheckRecord(const CheckRecord &) = delete;
    CheckRecord &operator=(const CheckRecord &) = delete;

    // Names the step the watchdog reports: a key's, or one that writes none.
    void step(const RecordKeys::Key &key);
    void step(const QString &name);
    // Writes the value of `key`. A key of another table is not written: the
    // run fails, naming it.
    void put(const RecordKeys::Key &key, const QJsonValue &value);
    // Names the step after `key`, then takes the value and writes it.
    void probe(const RecordKeys::Key &key, const std::function<QJsonValue()> &take);
    // Writes false for each of `keys` the check has not written (a part that
    // could not run).
    void falseWhereMissing(std::initializer_list<const RecordKeys::Key *> keys);
    bool contains(const RecordKeys::Key &key) const { return m_record->contains(key.name()); }

    const QJsonObject &record() const { return *m_record; }

private:
    SelfCheckRun &m_run;
    QString m_check;
    const RecordKeys &m_keys;
    QJsonObject m_own;
    QJsonObject *m_record;
};

} // namespace ostrel
