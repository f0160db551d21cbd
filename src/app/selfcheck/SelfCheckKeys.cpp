/*
 * Implements record key tables and the record a check fills from them. Each Key registers its own
 * address with its RecordKeys when it is constructed, so table and names follow declaration order.
 * CheckRecord writes only keys whose table is the one it was built with, naming a watchdog step
 * through SelfCheckRun as it goes.
 */
#include "app/selfcheck/SelfCheckKeys.h"

#include "app/selfcheck/SelfCheckRun.h"

namespace ostrel {

RecordKeys::Key::Key(RecordKeys *keys, const char *name, Expectation::Kind kind, Expectation::Table nested)
    : Key(keys, QString::fromLatin1(name), kind, nested)
{}

RecordKeys::Key::Key(RecordKeys *keys, const QString &name, Expectation::Kind kind, Expectation::Table nested)
    : m_keys(keys), m_name(name), m_rule([kind, nested](const QStringList &) -> std::optional<Expectation> {
          // A kind given up front yields an expectation for every argument list; the key is left
          // empty here and filled in by expectation().
          return Expectation{QString(), kind, nested, QString()};
      })
{
    // The stored pointer makes the Key's address part of the table, so a Key must not move while
    // its RecordKeys is in use.
    keys->m_keys.append(this);
}

RecordKeys::Key::Key(RecordKeys *keys, const char *name, Rule rule)
    : m_keys(keys), m_name(QString::fromLatin1(name)), m_rule(std::move(rule))
{
    keys->m_keys.append(this);
}

std::optional<Expectation> RecordKeys::Key::expectation(const QStringList &arguments) const
{
    std::optional<Expectation> expectation = m_rule(arguments);
    if (expectation)
        expectation->key = m_name;
    return expectation;
}

QList<Expectation> RecordKeys::table(const QStringList &arguments) const
{
    QList<Expectation> table;
    for (const Key *key : m_keys) {
        // A rule returning none leaves that key out of this run's table, so its absence is not
        // judged.
        if (std::optional<Expectation> expectation = key->expectation(arguments))
            table.append(std::move(*expectation));
    }
    return table;
}

QStringList RecordKeys::names() const
{
    QStringList names;
    for (const Key *key : m_keys)
        names.append(key->name());
    return names;
}

CheckRecord::CheckRecord(SelfCheckRun &run, QString check, const RecordKeys &keys)
    : m_run(run), m_check(std::move(check)), m_keys(keys), m_record(&m_own)
{}

CheckRecord::CheckRecord(SelfCheckRun &run, QString check, const RecordKeys &keys, QJsonObject &record)
    : m_run(run), m_check(std::move(check)), m_keys(keys), m_record(&record)
{}

void CheckRecord::step(const RecordKeys::Key &key) { m_run.step(m_check, key.name()); }

void CheckRecord::step(const QString &name) { m_run.step(m_check, name); }

void CheckRecord::put(const RecordKeys::Key &key, const QJsonValue &value)
{
    // Tables are compared by address, so an equal but separate table still counts as another.
    if (&key.keys() != &m_keys) {
        m_run.fail(m_check + QLatin1Char(' ') + key.name(), QStringLiteral("a key of its record's table"),
                   QStringLiteral("a key of another table"));
        return;
    }
    m_record->insert(key.name(), value);
}

void CheckRecord::probe(const RecordKeys::Key &key, const std::function<QJsonValue()> &take)
{
    step(key);
    put(key, take());
}

void CheckRecord::falseWhereMissing(std::initializer_list<const RecordKeys::Key *> keys)
{
    for (const RecordKeys::Key *key : keys) {
        if (!contains(*key))
            put(*key, false);
    }
}

} // namespace ostrel
