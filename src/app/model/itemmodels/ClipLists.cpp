/*
 * Gives each AppModel one lazily built pair of shared clip lists, kept as the model's child so
 * that both lookup and lifetime go through the QObject tree.
 */
#include "app/model/itemmodels/ClipLists.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/itemmodels/AppModelClipLists.h"

namespace ostrel {

ClipLists &ClipLists::of(AppModel &model)
{
    // Only direct children are searched. The first call creates a ClipLists parented to the model,
    // which later calls then find.
    if (auto *lists = model.findChild<ClipLists *>(QString(), Qt::FindDirectChildrenOnly))
        return *lists;
    return *new ClipLists(model);
}

ClipLists::ClipLists(AppModel &model) : QObject(&model), m_model(model) {}

HistoryListModel &ClipLists::history()
{
    // Built on first request and parented to this object, so it is deleted with the model.
    if (!m_history)
        m_history = new HistoryListModel(m_model, this);
    return *m_history;
}

TemplateListModel &ClipLists::templates()
{
    if (!m_templates)
        m_templates = new TemplateListModel(m_model, this);
    return *m_templates;
}

} // namespace ostrel
