#include "app/views/templates/TemplateEditorForm.h"

#include "app/kit/theme/ControlStyles.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/views/templates/TemplateDraft.h"
#include "app/views/templates/TemplateTexts.h"

#include <QAction>

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ostrel {

TemplateEditorForm::TemplateEditorForm(ClipEditing &editing, const QFont &contentFont, TemplateDraft &draft,
                                       Actions actions, QWidget *parent)
    : QWidget(parent), m_editing(editing), m_contentFont(contentFont), m_draft(&draft), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("Ostrel.templateEditor"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(14);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(12);
    // Made in the order of the focus chain.
    buildFields(content, column);
    if (TemplateDraft::isTextLike(draft.original().kind))
        buildBodyEditor(content, column);
    else
        buildBodyPreview(content, column);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    outer->addLayout(buildButtons());

    installKeys();
    followDraft();
    refreshSaveEnabled();
}

void TemplateEditorForm::buildFields(QWidget *content, QVBoxLayout *column)
{
    auto *heading = new QLabel(TemplateTexts::nameHeading, content);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    column->addWidget(heading);

    m_name = new QLineEdit(m_draft->name(), content);
    m_name->setObjectName(QStringLiteral("Ostrel.templateName"));
    m_name->setPlaceholderText(TemplateTexts::namePlaceholder);
    ControlStyles::fieldSurface(m_name);
    column->addWidget(m_name);

    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    m_folder = new QLineEdit(m_draft->folder(), content);
    m_folder->setPlaceholderText(TemplateTexts::folderPlaceholder);
    ControlStyles::fieldSurface(m_folder);
    folderRow->addWidget(m_folder, 1);
    m_folderMenu = new QToolButton(content);
    m_folderMenu->setText(TemplateTexts::chooseFolder);
    m_folderMenu->setPopupMode(QToolButton::InstantPopup);
    m_folderMenu->setMenu(new QMenu(m_folderMenu));
    ControlStyles::menuSurface(m_folderMenu);
    connect(m_folderMenu->menu(), &QMenu::aboutToShow, this, &TemplateEditorForm::fillFolderMenu);
    fillFolderMenu();
    folderRow->addWidget(m_folderMenu);
    column->addLayout(folderRow);

    m_tags = new QLineEdit(m_draft->tags(), content);
    m_tags->setPlaceholderText(TemplateTexts::tagsPlaceholder);
    ControlStyles::fieldSurface(m_tags);
    column->addWidget(m_tags);
}

void TemplateEditorForm::buildBodyEditor(QWidget *content, QVBoxLayout *column)
{
    const Clip original = m_draft->original();
    auto *bodyHeading = new QLabel(TemplateTexts::bodyHeading, content);
    bodyHeading->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(bodyHeading);
    m_body = new QPlainTextEdit(content);
    m_body->setObjectName(QStringLiteral("Ostrel.templateBody"));
    m_body->setFont(m_contentFont);
    m_body->setMinimumHeight(176);
    // Loaded once: the editor turns "\r\n", "\r", U+2028 and U+2029 into
    // "\n", so its text reaches the draft only when the user edits it.
    m_body->setPlainText(m_draft->text());
    column->addWidget(m_body, 1);
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        if (m_draft)
            m_draft->setText(m_body->toPlainText());
    });
    const bool rich
        = std::any_of(original.representations.cbegin(), original.representations.cend(), [](const Representation &r) {
              return r.type == PasteboardType::rtf || r.type == PasteboardType::html;
          });
    if (rich) {
        m_richNote = new QLabel(TemplateTexts::richNote, content);
        m_richNote->setTextFormat(Qt::PlainText);
        m_richNote->setWordWrap(true);
        m_richNote->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(m_richNote);
    }
}

void TemplateEditorForm::buildBodyPreview(QWidget *content, QVBoxLayout *column)
{
    if (const auto bytes = m_draft->original().imageData()) {
        QImage picture;
        if (picture.loadFromData(*bytes)) {
            auto *image = new QLabel(content);
            QPixmap pixmap = QPixmap::fromImage(picture);
            if (pixmap.height() > 260)
                pixmap = pixmap.scaledToHeight(260, Qt::SmoothTransformation);
            image->setPixmap(pixmap);
            column->addWidget(image);
        }
    }
    auto *text = new QLabel(m_draft->text(), content);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(text);
    column->addStretch(1);
}

QHBoxLayout *TemplateEditorForm::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    if (m_actions.remove) {
        m_delete = new QPushButton(TemplateTexts::deleteButton, this);
        ControlStyles::actionButton(m_delete, true);
        connect(m_delete, &QPushButton::clicked, this, [this] { m_actions.remove(); });
        buttons->addWidget(m_delete);
    }
    buttons->addStretch(1);
    m_cancel = new QPushButton(TemplateTexts::cancelButton, this);
    ControlStyles::actionButton(m_cancel);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_actions.cancel)
            m_actions.cancel();
    });
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(TemplateTexts::saveButton, this);
    m_save->setAccessibleName(TemplateTexts::saveAccessible);
    ControlStyles::accentButton(m_save, 36);
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_actions.save)
            m_actions.save();
    });
    buttons->addWidget(m_save);
    return buttons;
}

void TemplateEditorForm::installKeys()
{
    auto *saveKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    saveKey->setContext(Qt::WindowShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (m_save->isEnabled())
            m_save->click();
    });
    auto *cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancelKey->setContext(Qt::WindowShortcut);
    connect(cancelKey, &QShortcut::activated, m_cancel, &QPushButton::click);
}

void TemplateEditorForm::followDraft()
{
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_draft)
            m_draft->setName(text);
    });
    connect(m_folder, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_draft)
            m_draft->setFolder(text);
    });
    connect(m_tags, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_draft)
            m_draft->setTags(text);
    });
    connect(m_draft.data(), &TemplateDraft::changed, this, [this] {
        // A change made elsewhere (the folder menu, the self-check) shows in
        // its field; typing leaves the field as it is (the texts are equal).
        const auto show = [](QLineEdit *field, const QString &value) {
            if (field->text() != value)
                field->setText(value);
        };
        if (m_draft) {
            show(m_name, m_draft->name());
            show(m_folder, m_draft->folder());
            show(m_tags, m_draft->tags());
        }
        refreshSaveEnabled();
    });
}

void TemplateEditorForm::refreshSaveEnabled() { m_save->setEnabled(m_draft && m_draft->hasName()); }

void TemplateEditorForm::fillFolderMenu()
{
    QMenu *menu = m_folderMenu->menu();
    menu->clear();
    for (const QString &name : m_editing.folders()) {
        // Folder names are shown as they are: "&" is no mnemonic here.
        QString label = name;
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = menu->addAction(label);
        connect(action, &QAction::triggered, this, [this, name] {
            if (m_draft)
                m_draft->setFolder(name);
        });
    }
}

} // namespace ostrel
