/*
 * Runs Qt's model testers on the given models with failures reported as warnings, and catches
 * those warnings through a process-wide message handler into this object's list instead of the
 * output. One static slot holds the live check, so only one should exist at a time. The destructor
 * removes the testers and then puts back whatever handler was installed before. Messages of any
 * other category go on to that previous handler.
 */
#pragma once

#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <vector>

namespace ostrel::test {

// QAbstractItemModelTester on models (one check at a time), their complaints
// collected (rather than aborting the run) for the test to check: failures()
// must stay empty.
class ModelCheck {
public:
    explicit ModelCheck(std::initializer_list<QAbstractItemModel *> models)
    {
        // The slot is set before the handler is installed, so the very first warning already finds
        // this object.
        active() = this;
        m_previous = qInstallMessageHandler(&ModelCheck::handle);
        for (QAbstractItemModel *model : models)
            m_testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Warning));
    }
    explicit ModelCheck(QAbstractItemModel *model) : ModelCheck({model}) {}
    ~ModelCheck()
    {
        // The testers go first, while the handler still collects, so anything they log as they are
        // destroyed still lands in m_failures.
        m_testers.clear();
        qInstallMessageHandler(m_previous);
        active() = nullptr;
    }
    ModelCheck(const ModelCheck &) = delete;
    ModelCheck &operator=(const ModelCheck &) = delete;

    const QStringList &failures() const { return m_failures; }

private:
    static ModelCheck *&active()
    {
        static ModelCheck *check = nullptr;
        return check;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        ModelCheck *check = active();
        if (check && context.category && QLatin1String(context.category) == QLatin1String("qt.modeltest")) {
            // Debug and info messages of the model-test category are swallowed; warnings and worse
            // count as failures.
            if (type != QtDebugMsg && type != QtInfoMsg)
                check->m_failures.append(message);
            return;
        }
        if (check && check->m_previous)
            check->m_previous(type, context, message);
    }

    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
    QtMessageHandler m_previous = nullptr;
    QStringList m_failures;
};

} // namespace ostrel::test
