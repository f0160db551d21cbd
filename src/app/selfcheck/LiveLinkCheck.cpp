#include "app/selfcheck/LiveLinkCheck.h"

#include "app/kit/windows/WindowHost.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/InlineLinkSession.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/selfcheck/NativeMenuPreviewCheck.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/selfcheck/SelfCheckKeys.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/ViewParts.h"
#include "app/views/previews/ClipPreviewContent.h"
#include "app/views/previews/WebPreviewParts.h"
#include "app/views/webpreview/WebPreviewLoader.h"
#include "core/common/Url.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/pasteboard/Pasteboard.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <memory>

namespace ostrel::LiveLinkCheck {

namespace {

using Kind = Expectation::Kind;

// Expected only when the run's arguments name the phase's page.
RecordKeys::Rule when(const QString &flag, Kind kind)
{
    return [flag, kind](const QStringList &arguments) -> std::optional<Expectation> {
        if (!arguments.contains(flag))
            return std::nullopt;
        return Expectation{QString(), kind};
    };
}

struct Keys : RecordKeys {
    Key requested{this, "requested", [](const QStringList &arguments) -> std::optional<Expectation> {
                      return Expectation{QString(), arguments.contains(previewUrlFlag) ? Kind::isTrue : Kind::isFalse};
                  }};
    // The live link phase.
    Key host{this, "host", when(previewUrlFlag, Kind::informational)};
    Key ogpReceived{this, "ogpReceived", when(previewUrlFlag, Kind::isTrue)};
    Key firstViewReceived{this, "firstViewReceived", when(previewUrlFlag, Kind::isTrue)};
    Key inlineOGPReceived{this, "inlineOGPReceived", when(previewUrlFlag, Kind::isTrue)};
    Key inlineCancelled{this, "inlineCancelled", when(previewUrlFlag, Kind::isTrue)};
    Key error{this, "error", when(previewUrlFlag, Kind::emptyText)};
    // The scroll phase (and the native menu preview check's keys after them).
    Key nativeWheelScrollsWithHandoff{this, "nativeWheelScrollsWithHandoff", when(scrollFixtureFlag, Kind::isTrue)};
    Key scrolls{this, "scrolls", when(scrollFixtureFlag, Kind::isTrue)};
    Key clipboardPreserved{this, "clipboardPreserved", when(scrollFixtureFlag, Kind::isTrue)};
    Key opensInteractivePanel{this, "opensInteractivePanel", when(scrollFixtureFlag, Kind::isTrue)};
    Key inlineWebPageLoaded{this, "inlineWebPageLoaded", when(scrollFixtureFlag, Kind::isTrue)};

    // The Booleans each phase writes, false when its argument is refused.
    QList<const Key *> liveLinkVerdicts() const
    {
        return {&requested, &ogpReceived, &firstViewReceived, &inlineOGPReceived, &inlineCancelled};
    }
    QList<const Key *> scrollVerdicts() const
    {
        return {&nativeWheelScrollsWithHandoff, &scrolls, &clipboardPreserved, &opensInteractivePanel,
                &inlineWebPageLoaded};
    }
};

const Keys &keys() { return RecordKeys::of<Keys>(); }

const QString scrollYScript = QStringLiteral("window.scrollY");
const QString scrollToScript = QStringLiteral("window.scrollTo(0, 900); window.scrollY");
// A script whose result never arrives counts as an error after this long.
constexpr int scriptLimitMs = 10'000;
constexpr int pollMs = int(loadingTest.count());
const QString loopbackAddress = QStringLiteral("127.0.0.1");

// The argument after the first occurrence of `flag`; none when the flag is
// absent, an empty string when it is the last argument.
std::optional<QString> valueOf(const QStringList &arguments, const QString &flag)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0)
        return std::nullopt;
    return at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// What a refusal shows of the argument: never its user name or password.
QString shown(const QString &value)
{
    if (const std::optional<QUrl> url = url::parse(value))
        return url->toString(QUrl::RemoveUserInfo);
    return value.left(200);
}

std::optional<QUrl> accepted(const QStringList &arguments, const QString &flag, bool loopbackOnly, QString *refusal)
{
    if (refusal)
        refusal->clear();
    const std::optional<QString> value = valueOf(arguments, flag);
    if (!value)
        return std::nullopt;
    const std::optional<QUrl> url = url::parse(*value);
    QString why;
    if (value->isEmpty())
        why = QStringLiteral("no address follows it");
    else if (!url)
        why = QStringLiteral("\"%1\" is not an address").arg(shown(*value));
    else if (!Clip::isWebURL(url->toString(QUrl::FullyEncoded)))
        why = QStringLiteral("\"%1\" is not a web address (http or https with a host)").arg(shown(*value));
    else if (loopbackOnly && url->host() != loopbackAddress)
        why = QStringLiteral("\"%1\" is not on %2").arg(shown(*value), loopbackAddress);
    if (why.isEmpty())
        return url;
    if (refusal)
        *refusal = why;
    return std::nullopt;
}

// A refused argument: its phase is left out, its verdicts are false, and the
// log and the run's lines say why.
void refuse(SelfCheckRun &run, const QString &flag, const QString &why, const QStringList &keys, QJsonObject &liveLink)
{
    for (const QString &key : keys)
        liveLink.insert(key, false);
    DiagnosticLog::record(QStringLiteral("selfcheck.liveLink.refused"),
                          {{QStringLiteral("flag"), flag}, {QStringLiteral("reason"), why}});
    run.fail(recordKey + QLatin1Char(' ') + flag, QStringLiteral("an accepted address"), why);
}

QStringList namesOf(const QList<const RecordKeys::Key *> &keys)
{
    QStringList names;
    for (const RecordKeys::Key *key : keys)
        names.append(key->name());
    return names;
}

// Waits while `loading` holds: each attempt first tests, then waits 0.1 s,
// and the wait never lasts longer than its attempts would on an idle machine;
// none once the phase's bound passed. True when it still loads at the end.
bool waitWhile(const SelfCheckRun::Bound &bound, int attempts, const std::function<bool()> &loading)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = qint64(attempts) * loadingTest.count();
    for (int attempt = 0; attempt < attempts && !bound.expired() && clock.elapsed() < limitMs; ++attempt) {
        if (!loading())
            return false;
        SelfCheckRun::wait(int(loadingTest.count()));
    }
    return loading();
}

// "15 s" for a number of loading tests.
QString secondsOf(int tests)
{
    return QStringLiteral("%1 s").arg(double(tests) * double(loadingTest.count()) / 1000.0);
}

// Polls: each attempt first waits 0.1 s, then tests; true at the first
// success; the last attempt is the one in which the phase's bound passed.
bool poll(const SelfCheckRun::Bound &bound, int attempts, const std::function<bool(int attempt)> &test)
{
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        SelfCheckRun::wait(pollMs);
        if (test(attempt))
            return true;
        if (bound.expired())
            return false;
    }
    return false;
}

// A phase that ran out of its bound says so beside its verdicts; otherwise a
// page that never finished loading says so (`unanswered`: what waited for
// it in vain, empty when it answered).
void explainPhase(SelfCheckRun &run, const SelfCheckRun::Bound &bound, const QString &phase, const QUrl &url,
                  const QString &unanswered)
{
    const QString subject = recordKey + QLatin1Char(' ') + phase;
    const QString page = url.toString(QUrl::RemoveUserInfo);
    if (bound.expired()) {
        DiagnosticLog::record(QStringLiteral("selfcheck.phase.expired"),
                              {{QStringLiteral("phase"), phase}, {QStringLiteral("limit"), bound.text()}});
        run.explain(subject, QStringLiteral("%1 did not answer within %2").arg(page, bound.text()));
    } else if (!unanswered.isEmpty()) {
        DiagnosticLog::record(QStringLiteral("selfcheck.phase.unanswered"),
                              {{QStringLiteral("phase"), phase}, {QStringLiteral("waits"), unanswered}});
        run.explain(subject, QStringLiteral("%1 never finished loading (%2)").arg(page, unanswered));
    }
}

// Runs `script` in the first web view under `root` and waits for its result
// (an invalid value for an error, no web view or no answer in time).
QVariant evaluate(QWidget *root, const QString &script)
{
    struct Answer {
        bool done = false;
        QVariant value;
    };
    auto answer = std::make_shared<Answer>();
    WebPreviewParts::current().runWebScript(root, script, [answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!answer->done && clock.elapsed() < scriptLimitMs)
        SelfCheckRun::wait(10);
    return answer->done ? answer->value : QVariant();
}

std::optional<WebPreviewParts::WebViewState> webViewIn(QWidget *root)
{
    return root ? WebPreviewParts::current().webViewState(root) : std::nullopt;
}

// Writing an image: "<file>" in the self-check folder; nothing for no image.
// A picture that does not read back is counted by the run as not written.
void writeImage(SelfCheckRun &run, const QString &file, const QImage &image)
{
    run.writePicture(QFileInfo(file).completeBaseName(), image);
}

// Writing a view: what it shows now, neither laid out nor redrawn first.
void writeView(SelfCheckRun &run, const QString &file, QWidget *view)
{
    if (view)
        writeImage(run, file, view->grab().toImage());
}

// A window of the check around a clip's inline preview, made but not shown;
// it goes when the application quits or the run ends, whichever is first
// (while the model it shows is still there). Its content view is the window
// itself (the window manager draws the title bar).
QWidget *previewWindow(SelfCheckRun &run, const QString &title, QSize size, const Clip &clip)
{
    auto *content = new ClipPreviewContent(previewModel(run.model()), clip, true);
    QWidget *window = WindowHost::hostWindow(&run.shell().theme(), title, size, content);
    const auto release = [window] { delete window; };
    QObject::connect(&run, &QObject::destroyed, window, release);
    QObject::connect(&run.shell(), &AppDelegate::terminating, window, release);
    return window;
}

void bringForward(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget *previewPanelContent(SelfCheckRun &run)
{
    MenuPresenter *menus = run.shell().menus();
    return menus && menus->previewPanel() ? menus->previewPanel()->content() : nullptr;
}

// Logs a phase's seconds beside the checks' own.
class PhaseClock {
public:
    explicit PhaseClock(QString phase) : m_phase(std::move(phase)) { m_clock.start(); }
    ~PhaseClock()
    {
        DiagnosticLog::record(QStringLiteral("selfcheck.phase.end"),
                              {{QStringLiteral("phase"), m_phase},
                               {QStringLiteral("seconds"), QString::number(m_clock.elapsed() / 1000.0, 'f', 2)}});
    }

private:
    QString m_phase;
    QElapsedTimer m_clock;
};

} // namespace

QList<Expectation> expectations(const QStringList &arguments)
{
    QList<Expectation> table = keys().table(arguments);
    if (arguments.contains(scrollFixtureFlag))
        table.append(NativeMenuPreviewCheck::expectations(arguments));
    return table;
}

QJsonObject notRequested() { return {{keys().requested.name(), false}}; }

std::optional<QUrl> previewUrl(const QStringList &arguments, QString *refusal)
{
    return accepted(arguments, previewUrlFlag, false, refusal);
}

std::optional<QUrl> scrollFixture(const QStringList &arguments, QString *refusal)
{
    return accepted(arguments, scrollFixtureFlag, true, refusal);
}

Paths realPaths(AppModel &model)
{
    Paths paths;
    paths.nativeMenu = [](SelfCheckRun &run, const Clip &clip) { return NativeMenuPreviewCheck::verify(run, clip); };
    paths.setLinkPreview = [&model](Preferences::LinkPreview value) {
        Preferences preferences = model.preferences();
        preferences.linkPreview = value;
        model.setPreferences(preferences);
    };
    paths.cancelSession = [](InlineLinkSession &session) { session.cancel(); };
    return paths;
}

void liveLinkPhase(SelfCheckRun &run, QJsonObject &liveLink) { liveLinkPhase(run, liveLink, realPaths(run.model())); }

void scrollPhase(SelfCheckRun &run, QJsonObject &liveLink) { scrollPhase(run, liveLink, realPaths(run.model())); }

void liveLinkPhase(SelfCheckRun &run, QJsonObject &liveLink, const Paths &paths)
{
    QString refusal;
    const std::optional<QUrl> url = previewUrl(run.arguments(), &refusal);
    if (!refusal.isEmpty()) {
        liveLink = QJsonObject{};
        refuse(run, previewUrlFlag, refusal, namesOf(keys().liveLinkVerdicts()), liveLink);
        return;
    }
    if (!url)
        return;
    const PhaseClock clock(recordKey);
    const SelfCheckRun::Bound bound(run, paths.liveLinkLimit);
    const Keys &k = keys();
    CheckRecord record(run, recordKey, k);
    AppModel &model = run.model();
    PreviewState &preview = model.previewState();
    const QString address = url->toString(QUrl::FullyEncoded);

    // The waits that ended with the page still loading.
    QStringList unanswered;
    const auto waitFor = [&](const QString &what, int tests, const std::function<bool()> &loading) {
        if (waitWhile(bound, tests, loading))
            unanswered.append(QStringLiteral("%1: still loading after %2").arg(what, secondsOf(tests)));
    };

    record.step(QStringLiteral("select"));
    const Clip clip = Clip::fromText(address, linkSource);
    preview.select(clip, false);
    SelfCheckRun::wait(int(selectionPause.count()));

    record.probe(k.ogpReceived, [&] {
        preview.fetchLink(clip);
        waitFor(QStringLiteral("metadata"), metadataTests, [&preview] { return preview.linkLoading(); });
        return preview.linkMetadata().has_value();
    });

    record.step(QStringLiteral("page-live"));
    PageSnapshotter &snapshot = preview.pageSnapshot();
    snapshot.load(*url);
    waitFor(QStringLiteral("first view"), firstViewTests, [&snapshot] { return snapshot.loading(); });
    writeImage(run, pageSnapshotFile, snapshot.image());

    {
        const std::unique_ptr<InlineLinkSession> session
            = preview.makeInlineLinkSession(WebPreviewLoader::makePageSnapshotter());
        record.probe(k.inlineOGPReceived, [&] {
            session->load(address);
            waitFor(QStringLiteral("inline session"), inlineSessionTests, [&session] { return session->loading(); });
            return session->metadata().has_value();
        });
        record.probe(k.inlineCancelled, [&] {
            paths.cancelSession(*session);
            return !session->loading() && !session->metadata();
        });
    }

    record.step(QStringLiteral("inline-url"));
    QWidget *window = previewWindow(run, inlineUrlWindowTitle, QSize(620, 600), clip);
    paths.setLinkPreview(Preferences::LinkPreview::automatic);
    bringForward(window);
    if (!bound.expired())
        SelfCheckRun::wait(int(inlineWindowPause.count()));
    writeView(run, inlineUrlFile, window);
    window->hide();
    explainPhase(run, bound, QStringLiteral("live link"), *url, unanswered.join(QStringLiteral("; ")));

    record.put(k.requested, true);
    record.put(k.host, url->host());
    record.put(k.firstViewReceived, !snapshot.image().isNull());
    record.put(k.error, snapshot.error().value_or(QString()));
    liveLink = record.record();
}

void scrollPhase(SelfCheckRun &run, QJsonObject &liveLink, const Paths &paths)
{
    QString refusal;
    const std::optional<QUrl> url = scrollFixture(run.arguments(), &refusal);
    if (!refusal.isEmpty()) {
        QStringList names = namesOf(keys().scrollVerdicts());
        for (const Expectation &expectation : NativeMenuPreviewCheck::expectations(run.arguments())) {
            if (expectation.kind == Kind::isTrue)
                names.append(expectation.key);
        }
        refuse(run, scrollFixtureFlag, refusal, names, liveLink);
        return;
    }
    if (!url)
        return;
    const PhaseClock clock(QStringLiteral("scroll"));
    const SelfCheckRun::Bound bound(run, paths.scrollLimit);
    const Keys &k = keys();
    CheckRecord record(run, QStringLiteral("scroll"), k, liveLink);
    AppModel &model = run.model();
    const QString address = url->toString(QUrl::FullyEncoded);

    record.step(QStringLiteral("history"));
    const Clip clip = Clip::fromText(address, scrollSource);
    model.history().addHistory(clip, true);
    const qint64 changeCount = model.pasteboard().changeCount();
    paths.setLinkPreview(Preferences::LinkPreview::manual);

    record.step(QStringLiteral("nativeMenu"));
    const QJsonObject native = paths.nativeMenu(run, clip);

    // Whether a web view of the check ever showed the page loaded: a page
    // that never answers fails most of this phase's verdicts, for one cause.
    bool answered = false;
    const auto look = [&](QWidget *root) {
        std::optional<WebPreviewParts::WebViewState> web = webViewIn(root);
        if (web && web->url == *url && !web->loading)
            answered = true;
        return web;
    };

    record.step(k.nativeWheelScrollsWithHandoff);
    const bool wheelSeenOpen = native.value(NativeMenuPreviewCheck::wheelWhileOpenKey).toBool(false);
    bool wheelScrolls = false;
    poll(bound, 25, [&](int attempt) {
        QWidget *content = previewPanelContent(run);
        const std::optional<WebPreviewParts::WebViewState> web = look(content);
        if (web && !web->loading && SelfCheckElements::positiveScriptNumber(evaluate(content, scrollYScript))) {
            wheelScrolls = true;
            return true;
        }
        return wheelSeenOpen || attempt == 25;
    });

    record.step(k.scrolls);
    const bool scrolls = poll(bound, 40, [&](int) {
        QWidget *content = previewPanelContent(run);
        const std::optional<WebPreviewParts::WebViewState> web = look(content);
        if (!web || web->url != *url || !SelfCheckElements::positiveScriptNumber(evaluate(content, scrollToScript)))
            return false;
        writeImage(run, scrolledFile, WebPreviewParts::current().webViewImage(content));
        return true;
    });

    const MenuPresenter *menus = run.shell().menus();
    const bool panelVisible = menus && menus->previewPanel() && menus->previewPanel()->isVisible();
    record.put(k.nativeWheelScrollsWithHandoff, wheelScrolls);
    record.put(k.scrolls, scrolls);
    record.put(k.clipboardPreserved, model.pasteboard().changeCount() == changeCount);
    record.put(k.opensInteractivePanel, panelVisible && model.previewState().previewPointerActive());
    for (auto entry = native.begin(); entry != native.end(); ++entry)
        liveLink.insert(entry.key(), entry.value());

    QWidget *window = nullptr;
    // Written false too when the page never showed: an absent key would pass unseen.
    record.probe(k.inlineWebPageLoaded, [&] {
        if (MenuPresenter *presenter = run.shell().menus())
            presenter->closePanels();
        paths.setLinkPreview(Preferences::LinkPreview::automatic);
        window = previewWindow(run, historyPreviewWindowTitle, QSize(380, 500), clip);
        bringForward(window);
        return poll(bound, 30, [&](int) {
            const std::optional<WebPreviewParts::WebViewState> web = look(window);
            return web && web->url == *url && !web->loading;
        });
    });
    window->hide();
    paths.setLinkPreview(Preferences::LinkPreview::manual);
    explainPhase(run, bound, QStringLiteral("scroll"), *url,
                 answered ? QString() : QStringLiteral("not loaded in the preview panel or the history preview"));
}

} // namespace ostrel::LiveLinkCheck
