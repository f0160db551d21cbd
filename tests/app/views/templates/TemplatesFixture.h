#pragma once

#include "fixtures/EditingFixture.h"

#include "app/kit/services/ViewServices.h"
#include "app/views/templates/TemplateDraft.h"
#include "app/views/templates/TemplateTexts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWidget>

namespace ostrel::test {

// The real model on fakes (vault in a temporary folder, scripted alerts) for
// the template manager's views.
class TemplatesFixture : public EditingFixture {
protected:
    void SetUp() override
    {
        EditingFixture::SetUp();
        launch();
        QObject::connect(model.get(), &AppModel::saveTemplateRequested,
                         [this](const Clip &clip) { editorRequests.append(clip); });
    }

    // The views' services: the scripted alerts, and a file chooser that answers
    // `picked` (empty: cancelled).
    ViewServices viewServices()
    {
        ViewServices services;
        services.alerts = alerts;
        services.chooseFile = [this](QWidget *, const FileRequest &) -> std::optional<QString> {
            if (picked.isEmpty())
                return std::nullopt;
            return picked;
        };
        return services;
    }

    QString picked;

    // Runs the queued main-thread work (drop handlers run after the drop returns).
    static void settleEvents()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    // Types `text` into `widget` as key presses (any script).
    static void type(QWidget *widget, const QString &text)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
        QCoreApplication::sendEvent(widget, &release);
    }

    // Writing works again and the store is reconnected (a failed write leaves
    // the storage in error until then).
    void recoverStorage()
    {
        store->failApply = false;
        model->history().reconnectStorage();
        runner.settle();
        ASSERT_FALSE(model->storageError().has_value());
    }

    QList<Clip> templatesIn(const QString &folder) const
    {
        QList<Clip> found;
        for (const Clip &clip : model->templates()) {
            if (clip.folder == folder)
                found.append(clip);
        }
        return found;
    }

    QStringList namesIn(const QString &folder) const
    {
        QStringList names;
        for (const Clip &clip : templatesIn(folder))
            names.append(clip.name);
        return names;
    }

    qsizetype templateCount() const { return model->templates().size(); }

    void setFolders(const QStringList &folders)
    {
        Preferences prefs = model->preferences();
        prefs.folders = folders;
        model->setPreferences(prefs);
    }

    QStringList alertMessages() const
    {
        QStringList messages;
        for (const Alert &alert : alerts->shown)
            messages.append(alert.message);
        return messages;
    }

    QList<Clip> editorRequests;
};

} // namespace ostrel::test
