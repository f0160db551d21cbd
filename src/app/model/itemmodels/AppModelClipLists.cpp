/*
 * Keeps a ClipListModel in step with the application model. The constructor fills it from the row
 * picker, then listens to the model's history store: each commit becomes a row-level update and
 * each load becomes a reset. The two subclasses differ only in the picker they pass, and the
 * template list also reorders when the preferences change.
 */
#include "app/model/itemmodels/AppModelClipLists.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"

namespace ostrel {

AppModelClipList::AppModelClipList(AppModel &model, std::function<QList<Clip>(const AppModel &)> rows, QObject *parent)
    : ClipListModel(parent), m_model(&model), m_rows(std::move(rows))
{
    reset(m_rows(model));
    const HistoryStore &history = model.history();
    // Only upserted ids are marked as changed. Removed ids need no mark, because update drops
    // every row that is missing from the picked list.
    connect(&history, &HistoryStore::clipsCommitted, this, [this](const QList<Clip> &upserted, const QList<QUuid> &) {
        // m_model is a QPointer, so once the model is destroyed the handlers do nothing.
        if (!m_model)
            return;
        QSet<QUuid> changed;
        changed.reserve(upserted.size());
        for (const Clip &clip : upserted)
            changed.insert(clip.id);
        update(m_rows(*m_model), changed);
    });
    connect(&history, &HistoryStore::clipsLoaded, this, [this] {
        if (m_model)
            reset(m_rows(*m_model));
    });
}

AppModelClipList::~AppModelClipList() = default;

void AppModelClipList::reorder()
{
    // An empty changed set means rows only move into the new order and none is repainted.
    if (m_model)
        update(m_rows(*m_model), {});
}

HistoryListModel::HistoryListModel(AppModel &model, QObject *parent)
    : AppModelClipList(
        model,
        [](const AppModel &source) {
            QList<Clip> history;
            for (const Clip &clip : source.clips()) {
                if (!clip.isTemplate)
                    history.append(clip);
            }
            return history;
        },
        parent)
{}

TemplateListModel::TemplateListModel(AppModel &model, QObject *parent)
    : AppModelClipList(
        model, [](const AppModel &source) { return source.templates(); }, parent)
{
    // The template order lives in the preferences.
    connect(&model, &AppModel::preferencesChanged, this, &TemplateListModel::reorder);
}

} // namespace ostrel
