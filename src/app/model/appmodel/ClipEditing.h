#pragma once

#include "core/clip/Clip.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

#include <memory>
#include <optional>

namespace ostrel {

class AlertPresenter;
class AppModel;

// Template, folder and history editing: saving and moving templates, the
// template and folder order, deleting a clip (with one undo) and clearing the
// history, each through AppModel::commit. Owned by the model (AppModel::editing()).
//
// The editing calls take their clip by value: callers pass elements of
// `clips()`, which a commit replaces while the call still reads its argument.
class ClipEditing {
public:
    ClipEditing(AppModel &model, std::shared_ptr<AlertPresenter> alerts);
    ~ClipEditing();

    ClipEditing(const ClipEditing &) = delete;
    ClipEditing &operator=(const ClipEditing &) = delete;

    // The templates in the saved template order.
    QList<Clip> templates() const;
    // The folder names: the saved order, then the other folders of templates.
    QStringList folders() const;
    qsizetype historyCount() const;
    bool canUndoDelete() const { return m_deletedClip.has_value(); }
    // Replaces the template with the clip's id, or appends the clip; the result of commit.
    bool saveTemplate(Clip clip);
    // Reads the bodies `clip` left in the store off the main thread and hands
    // `done`, on the main thread, the clip holding every body in memory (or the
    // error of one that cannot be read, which is logged): a draft made from a
    // clip keeps its own bytes, whatever becomes of the clip's record.
    void readBodies(const Clip &clip, std::function<void(Result<Clip>)> done);
    bool moveTemplate(QUuid id, const QString &folder);
    // insertAfter absent: dropped onto the target; true/false: right after/before it.
    void reorderTemplate(QUuid moved, QUuid target, std::optional<bool> insertAfter);
    void reorderFolder(const QString &moved, const QString &target, std::optional<bool> insertAfter);
    void shiftFolder(const QString &name, int offset);
    void remove(Clip clip);
    void undoDelete();
    void clearHistory();
    // Ask first (modal), then remove or clear.
    void confirmDelete(Clip clip);
    void confirmClearHistory();

private:
    AppModel &m_model;
    std::shared_ptr<AlertPresenter> m_alerts;
    std::optional<Clip> m_deletedClip;
};

} // namespace ostrel
