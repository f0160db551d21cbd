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
        previous_ = qInstallMessageHandler(&ModelCheck::handle);
        tester_ = std::make_unique<QAbstractItemModelTester>(model,
                                                             QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelCheck()
    {
        tester_.reset();
        qInstallMessageHandler(previous_);
        active() = nullptr;
    }
    ModelCheck(const ModelCheck &) = delete;
    ModelCheck &operator=(const ModelCheck &) = delete;

    const QStringList &failures() const { return failures_; }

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
                check->failures_.append(message);
            return;
        }
        if (check && check->previous_)
            check->previous_(type, context, message);
    }

    std::unique_ptr<QAbstractItemModelTester> tester_;
    QtMessageHandler previous_ = nullptr;
    QStringList failures_;
};

} // namespace ostrel::test
