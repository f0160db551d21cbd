#pragma once

#include "app/model/itemmodels/ClipListModel.h"

#include <QPointer>

#include <functional>

namespace ostrel {

class AppModel;

// A clip list that follows the application model: each commit is applied from
// the difference the model's history reports (HistoryStore::clipsCommitted)
// with row signals; a list loaded from the store anew resets it.
class AppModelClipList : public ClipListModel {
    Q_OBJECT
public:
    ~AppModelClipList() override;

protected:
    // `rows` picks this list's clips, in order, from the model.
    AppModelClipList(AppModel &model, std::function<QList<Clip>(const AppModel &)> rows, QObject *parent);
    // Applies the model's order again (no clip changed).
    void reorder();

private:
    QPointer<AppModel> m_model;
    std::function<QList<Clip>(const AppModel &)> m_rows;
};

// The history (every clip that is no template) in the model's order, newest first.
class HistoryListModel final : public AppModelClipList {
    Q_OBJECT
public:
    explicit HistoryListModel(AppModel &model, QObject *parent = nullptr);
};

// The templates in the saved template order (it follows a change of that order too).
class TemplateListModel final : public AppModelClipList {
    Q_OBJECT
public:
    explicit TemplateListModel(AppModel &model, QObject *parent = nullptr);
};

} // namespace ostrel
