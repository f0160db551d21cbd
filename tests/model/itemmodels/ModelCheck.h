/*
 * Collects what QAbstractItemModelTester reports about a model instead of letting it reach the
 * log: while a ModelCheck lives, a static handler found through active() keeps warnings and worse
 * of the qt.modeltest category in failures, drops that category's debug and info, and hands other
 * messages to the previous handler, if there was one. The constructor installs the handler before
 * building the tester, so the tester's first checks are caught; the destructor deletes the tester
 * before restoring the previous handler.
 */
#pragma once

#include <QAbstractItemModelTester>
#include <QLoggingCategory>
#include <QStringList>

#include <memory>

namespace ostrel::test {

// QAbstractItemModelTester on a model, its complaints collected (rather than
// aborting the run) for the test to check: failures() must stay empty.
class ModelCheck {
public:
    explicit ModelCheck(QAbstractItemModel *model)
    {
        active() = this;
        m_previous = qInstallMessageHandler(&ModelCheck::handle);
        m_tester = std::make_unique<QAbstractItemModelTester>(model,
                                                              QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelCheck()
    {
        m_tester.reset();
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
            if (type != QtDebugMsg && type != QtInfoMsg)
                check->m_failures.append(message);
            return;
        }
        if (check && check->m_previous)
            check->m_previous(type, context, message);
    }

    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QtMessageHandler m_previous = nullptr;
    QStringList m_failures;
};

} // namespace ostrel::test
