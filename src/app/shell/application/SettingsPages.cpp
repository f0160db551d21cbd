#include "app/shell/application/AppDelegate.h"

#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/AppModel.h"
#include "app/shell/application/BuildInfo.h"
#include "app/shell/application/ShellTexts.h"
#include "app/views/about/AboutPage.h"
#include "app/views/appearance/AppearancePage.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/historylibrary/HistoryLibraryView.h"
#include "app/views/templates/TemplatesView.h"
#include "platform/urlopener/UrlOpener.h"

namespace ostrel {

// One line a page: the page's view library makes its content from the model.
void AppDelegate::installSettingsPages()
{
    setSettingsPage(SettingsPage::history, [this] {
        HistoryLibrarySeams seams;
        if (std::shared_ptr<AlertPresenter> alerts = m_backends.alerts)
            seams.showFailure = [alerts](const QString &message, const QString &detail) {
                alerts->run(Alert{message, detail, {HistoryLibraryTexts::ok}, std::nullopt});
            };
        return new HistoryLibraryView(*m_model, std::move(seams));
    });
    setSettingsPage(SettingsPage::templates, [this] { return new TemplatesView(*m_model, m_backends.alerts); });
    setSettingsPage(SettingsPage::appearance, [this] { return new AppearancePage(*m_model, *m_theme); });
    setSettingsPage(SettingsPage::about, [this] {
        const AboutInfo info{ShellTexts::displayName, BuildInfo::version(), BuildInfo::buildNumber(),
                             BuildInfo::downloadPage()};
        auto opener = m_backends.urlOpener;
        return new AboutPage(*m_model, *m_theme, info, m_updates.get(),
                             [opener](const QUrl &url) { return opener && opener->open(url); });
    });
}

} // namespace ostrel
