#pragma once

#include <QObject>

namespace ostrel {

class AppModel;
class HistoryListModel;
class TemplateListModel;

// The application's one history list and one template list: every view of
// them (the palette, the history library, the template manager) shows its
// rows through a ClipSubsetModel over the same list, so a commit is applied
// once. Each list is made when a view first asks for it and lives as long as
// the application model (ClipLists is a child of it).
class ClipLists final : public QObject {
    Q_OBJECT
public:
    // The lists of `model`, made on the first call.
    static ClipLists &of(AppModel &model);

    HistoryListModel &history();
    TemplateListModel &templates();

private:
    explicit ClipLists(AppModel &model);

    AppModel &m_model;
    HistoryListModel *m_history = nullptr;
    TemplateListModel *m_templates = nullptr;
};

} // namespace ostrel
