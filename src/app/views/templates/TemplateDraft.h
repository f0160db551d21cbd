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
    QUuid id() const override { return original_.id; }
    bool isSaved() const override { return saved_; }
    void setSaved(bool saved) override;
    bool isDirty() const override;
    Clip original() const override { return original_; }

    const QString &name() const { return name_; }
    const QString &folder() const { return folder_; }
    const QString &tags() const { return tags_; }
    const QString &text() const { return text_; }
    void setName(const QString &value);
    void setFolder(const QString &value);
    void setTags(const QString &value);
    void setText(const QString &value);

    // The clip to store (pure: may be called any number of times; the draft of
    // a clip that is not a template gives a new id each time).
    Clip value() const;

    // Whether the body of the clip can be edited (text, web address, colour).
    static bool isTextLike(ClipKind kind);
    // The first `count` user-perceived characters of `text`.
    static QString leadingCharacters(const QString &text, int count);
    // The draft's name trimmed of whitespace and line breaks is not empty.
    bool hasName() const { return !name_.trimmed().isEmpty(); }

Q_SIGNALS:
    void changed();

private:
    void set(QString &field, const QString &value);

    Clip original_;
    QString name_;
    QString folder_;
    QString tags_;
    QString text_;
    bool saved_ = false;
};

} // namespace ostrel
