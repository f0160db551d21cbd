#pragma once

#include "app/model/appmodel/NeighbourServices.h"
#include "core/clip/Clip.h"

#include <QObject>
#include <QString>
#include <QUuid>

namespace ostrel {

// The editable state of one clip that becomes or stays a template: four text
// fields, the clip it came from and the saved flag. Main thread only.
class TemplateDraft final : public QObject, public EditorDraft {
    Q_OBJECT
public:
    explicit TemplateDraft(const Clip &clip, QObject *parent = nullptr);

    // EditorDraft
    QUuid id() const override { return m_original.id; }
    bool isSaved() const override { return m_saved; }
    void setSaved(bool saved) override;
    bool isDirty() const override;
    Clip original() const override { return m_original; }

    const QString &name() const { return m_name; }
    const QString &folder() const { return m_folder; }
    const QString &tags() const { return m_tags; }
    const QString &text() const { return m_text; }
    void setName(const QString &value);
    void setFolder(const QString &value);
    void setTags(const QString &value);
    void setText(const QString &value);

    // Takes `held`, the clip the draft was made from holding every body in
    // memory (read after the draft was made): the draft then keeps its own
    // bytes, so it can be stored after that clip left the store. Another
    // clip is ignored.
    void holdBodies(const Clip &held);

    // The clip to store (pure: may be called any number of times; the draft of
    // a clip that is not a template gives a new id each time).
    Clip value() const;

    // Whether the body of the clip can be edited (text, web address, colour).
    static bool isTextLike(ClipKind kind);
    // The first `count` user-perceived characters of `text`.
    static QString leadingCharacters(const QString &text, int count);
    // The draft's name trimmed of whitespace and line breaks is not empty.
    bool hasName() const { return !m_name.trimmed().isEmpty(); }

Q_SIGNALS:
    void changed();

private:
    void set(QString &field, const QString &value);

    Clip m_original;
    QString m_name;
    QString m_folder;
    QString m_tags;
    QString m_text;
    bool m_saved = false;
};

} // namespace ostrel
