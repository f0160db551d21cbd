#include "platform/x11/AtspiCaretReader.h"

#include <QElapsedTimer>
#include <QThread>

#include <atspi/atspi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace ostrel {
namespace {
// The context AT-SPI's messages are dispatched on, which only the reader's
// thread iterates (made once, see connectToBus).
GMainContext *readerContext = nullptr;
} // namespace
} // namespace ostrel

// AT-SPI puts some of its connections on the main loop's context whatever
// context it was given (the bus in atspi_init(), and the connection of its own
// it opens to each application it meets, in the middle of a call on the
// reader's thread). The main thread, whose loop runs that context, would then
// read and dispatch them while the reader's thread uses them, which crashes
// the process. This replacement, exported by the executable, is what AT-SPI's
// own calls reach: once the reader has its context, every connection goes
// there instead.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection *connection, GMainContext *context)
{
    using Setup = void (*)(DBusConnection *, GMainContext *);
    static const auto atspiSetup = reinterpret_cast<Setup>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    if (!atspiSetup)
        return;
    if (ostrel::readerContext && (!context || context == g_main_context_default()))
        context = ostrel::readerContext;
    atspiSetup(connection, context);
}

namespace ostrel {

namespace {

template <typename T>
struct GObjectRef {
    T *object = nullptr;
    explicit GObjectRef(T *value = nullptr) : object(value) {}
    ~GObjectRef()
    {
        if (object)
            g_object_unref(object);
    }
    GObjectRef(const GObjectRef &) = delete;
    GObjectRef &operator=(const GObjectRef &) = delete;
    GObjectRef(GObjectRef &&other) noexcept : object(std::exchange(other.object, nullptr)) {}
    GObjectRef &operator=(GObjectRef &&other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    T *get() const { return object; }
    explicit operator bool() const { return object != nullptr; }
};

void clear(GError **error)
{
    if (*error)
        g_clear_error(error);
}

bool hasState(AtspiAccessible *accessible, AtspiStateType state)
{
    GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), state);
}

GObjectRef<AtspiAccessible> child(AtspiAccessible *parent, int index)
{
    GError *error = nullptr;
    GObjectRef<AtspiAccessible> result(atspi_accessible_get_child_at_index(parent, index, &error));
    clear(&error);
    return result;
}

int childCount(AtspiAccessible *parent)
{
    GError *error = nullptr;
    const int count = atspi_accessible_get_child_count(parent, &error);
    const bool failed = error != nullptr;
    clear(&error);
    return failed ? 0 : count;
}

// A focused object's text and the caret's offset in it: an object without
// text, or whose text tells no caret, is none.
struct FocusedText {
    GObjectRef<AtspiAccessible> object;
    GObjectRef<AtspiText> text;
    int offset = -1;
};

std::optional<FocusedText> textOf(AtspiAccessible *object)
{
    GObjectRef<AtspiText> text(atspi_accessible_get_text_iface(object));
    if (!text)
        return std::nullopt;
    GError *error = nullptr;
    const int offset = atspi_text_get_caret_offset(text.get(), &error);
    const bool failed = error != nullptr;
    clear(&error);
    if (failed || offset < 0)
        return std::nullopt;
    return FocusedText{GObjectRef<AtspiAccessible>(static_cast<AtspiAccessible *>(g_object_ref(object))),
                       std::move(text), offset};
}

// The first `count` focused objects below `root` in tree order, asked of the
// application in one call; nothing when the call failed.
std::optional<std::vector<GObjectRef<AtspiAccessible>>> focusedObjects(AtspiCollection *collection, int count)
{
    GArray *wanted = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
    const AtspiStateType focused = ATSPI_STATE_FOCUSED;
    g_array_append_val(wanted, focused);
    GObjectRef<AtspiStateSet> states(atspi_state_set_new(wanted));
    g_array_free(wanted, TRUE);
    GObjectRef<AtspiMatchRule> rule(
        atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
                             ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
    GError *error = nullptr;
    GArray *matches = atspi_collection_get_matches(collection, rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, count,
                                                   TRUE, &error);
    const bool failed = error != nullptr;
    clear(&error);
    if (failed || !matches) {
        if (matches)
            g_array_free(matches, TRUE);
        return std::nullopt;
    }
    std::vector<GObjectRef<AtspiAccessible>> objects;
    for (guint i = 0; i < matches->len; ++i)
        objects.emplace_back(g_array_index(matches, AtspiAccessible *, i));
    g_array_free(matches, TRUE);
    return objects;
}

// The focused text below `root`, asked of the application in calls of its
// own: the first focused object in tree order that has text with a caret.
// Nothing when it does not offer the collection interface or the call failed;
// an empty result when no focused object has text.
std::optional<std::optional<FocusedText>> focusedByCollection(AtspiAccessible *root)
{
    GObjectRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(root));
    if (!collection)
        return std::nullopt;
    // Most applications mark one object focused, the text: asked alone first.
    // Some mark focused every object whose focus leads to the text (KDE
    // Frameworks editors: the view's frame, its tab, the buttons of its status
    // bar), ahead of it in tree order: then the first few are asked.
    std::optional<std::vector<GObjectRef<AtspiAccessible>>> first = focusedObjects(collection.get(), 1);
    if (!first)
        return std::nullopt;
    if (first->empty())
        return std::optional<FocusedText>();
    if (std::optional<FocusedText> found = textOf(first->front().get()))
        return found;
    constexpr int focusedObjectsAsked = 32;
    const std::optional<std::vector<GObjectRef<AtspiAccessible>>> more
        = focusedObjects(collection.get(), focusedObjectsAsked);
    if (!more)
        return std::nullopt;
    for (std::size_t i = 1; i < more->size(); ++i) {
        if (std::optional<FocusedText> found = textOf(more->at(i).get()))
            return found;
    }
    return std::optional<FocusedText>();
}

// The focused text of an active window, asked of the application in one call
// where it offers the collection interface, else by a bounded walk: the first
// focused object in tree order that has text with a caret; the walk goes on
// past (and below) a focused object without one.
std::optional<FocusedText> focusedIn(AtspiAccessible *window, const QElapsedTimer &timer, int budgetMs)
{
    if (std::optional<std::optional<FocusedText>> asked = focusedByCollection(window); asked && *asked)
        return std::move(*asked);
    // Depth-first, at most a few thousand nodes and within the time budget.
    std::vector<GObjectRef<AtspiAccessible>> stack;
    stack.emplace_back(GObjectRef<AtspiAccessible>(static_cast<AtspiAccessible *>(g_object_ref(window))));
    int visited = 0;
    while (!stack.empty() && visited < 5000 && timer.elapsed() < budgetMs) {
        GObjectRef<AtspiAccessible> node = std::move(stack.back());
        stack.pop_back();
        ++visited;
        if (hasState(node.get(), ATSPI_STATE_FOCUSED)) {
            if (std::optional<FocusedText> found = textOf(node.get()))
                return found;
        }
        const int count = std::min(childCount(node.get()), 500);
        for (int i = count - 1; i >= 0; --i) {
            if (GObjectRef<AtspiAccessible> next = child(node.get(), i); next)
                stack.push_back(std::move(next));
        }
    }
    return std::nullopt;
}

// A rectangle AT-SPI answered (freed here); nothing when the call failed.
std::optional<QRect> taken(AtspiRect *rect, GError **error)
{
    clear(error);
    if (!rect)
        return std::nullopt;
    const QRect result(rect->x, rect->y, rect->width, rect->height);
    g_free(rect);
    return result;
}

std::optional<QRect> extents(AtspiText *text, int offset)
{
    GError *error = nullptr;
    return taken(atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, &error), &error);
}

// The window holding `object` as the application tells it: the ancestor just
// below the application's root. Nothing when the walk fails or is too deep.
std::optional<QRect> windowOf(AtspiAccessible *object)
{
    GObjectRef<AtspiAccessible> current(static_cast<AtspiAccessible *>(g_object_ref(object)));
    for (int depth = 0; depth < 64; ++depth) {
        GError *error = nullptr;
        GObjectRef<AtspiAccessible> parent(atspi_accessible_get_parent(current.get(), &error));
        clear(&error);
        if (!parent)
            return std::nullopt;
        const auto *parentObject = reinterpret_cast<const AtspiObject *>(parent.get());
        if (parentObject->path && std::strcmp(parentObject->path, "/org/a11y/atspi/accessible/root") == 0) {
            GObjectRef<AtspiComponent> component(atspi_accessible_get_component_iface(current.get()));
            if (!component)
                return std::nullopt;
            return taken(atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error), &error);
        }
        current = std::move(parent);
    }
    return std::nullopt;
}

// The line the caret at `offset` stands on, as the text tells it: where it
// begins, and its characters; nothing when the text does not tell.
std::optional<std::pair<int, QString>> caretsLine(AtspiText *text, int offset)
{
    GError *error = nullptr;
    AtspiTextRange *line = atspi_text_get_string_at_offset(text, offset, ATSPI_TEXT_GRANULARITY_LINE, &error);
    if (error) {
        // Some toolkits (Qt 6.4) answer only the older call.
        clear(&error);
        if (line)
            g_boxed_free(ATSPI_TYPE_TEXT_RANGE, line);
        line = atspi_text_get_text_at_offset(text, offset, ATSPI_TEXT_BOUNDARY_LINE_START, &error);
    }
    const bool failed = error != nullptr;
    clear(&error);
    if (!line)
        return std::nullopt;
    std::optional<std::pair<int, QString>> result;
    if (!failed)
        result.emplace(line->start_offset, QString::fromUtf8(line->content));
    g_boxed_free(ATSPI_TYPE_TEXT_RANGE, line);
    return result;
}

// The character before the caret at `offset` lies on the caret's line (it is
// on that line as the text tells its lines) and ends no line: only then does
// its box tell the caret's line. A line break's box lies at the end of the line
// above.
bool beforeIsOnCaretsLine(AtspiText *text, int offset)
{
    const std::optional<std::pair<int, QString>> line = caretsLine(text, offset);
    if (!line)
        return false;
    const auto &[start, content] = *line;
    // Offsets count characters, not UTF-16 units.
    const QList<uint> characters = content.toUcs4();
    const int index = offset - 1 - start;
    if (start < 0 || index < 0 || index >= characters.size())
        return false;
    const uint character = characters.at(index);
    return character != u'\n' && character != u'\r' && character != 0x85 && character != 0x2028 && character != 0x2029;
}

// A box tells a place unless it is negative in size or all zero (what the
// toolkits answer for a character they cannot place). Its width or height may
// be 0: a line's end and an empty line have no character of their own.
bool hasPlace(const std::optional<QRect> &box)
{
    return box && box->width() >= 0 && box->height() >= 0 && *box != QRect(0, 0, 0, 0);
}

// Milliseconds since the read began, at the end of each step.
class Steps {
public:
    explicit Steps(const QElapsedTimer &timer) : m_timer(timer) {}
    void mark(const char *step)
    {
        const qint64 now = m_timer.elapsed();
        if (!m_text.isEmpty())
            m_text += QLatin1Char(' ');
        m_text += QLatin1String(step) + QLatin1Char('=') + QString::number(now - m_last);
        m_last = now;
    }
    QString text() const { return m_text; }

private:
    const QElapsedTimer &m_timer;
    qint64 m_last = 0;
    QString m_text;
};

} // namespace

QString CaretReading::name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::found: return QStringLiteral("found");
    case Outcome::noBus: return QStringLiteral("no-accessibility-bus");
    case Outcome::noApplication: return QStringLiteral("no-accessible-application");
    case Outcome::noActiveWindow: return QStringLiteral("no-active-window");
    case Outcome::noFocusedText: return QStringLiteral("no-focused-text");
    case Outcome::noBox: return QStringLiteral("no-caret-box");
    case Outcome::outsideWindow: return QStringLiteral("box-outside-window");
    case Outcome::late: return QStringLiteral("deadline");
    case Outcome::busy: return QStringLiteral("reader-busy");
    case Outcome::noDisplay: return QStringLiteral("no-display");
    }
    return {};
}

AtspiCaretReader::AtspiCaretReader(int budgetMs, QObject *parent) : QObject(parent), m_budgetMs(budgetMs) {}

AtspiCaretReader::~AtspiCaretReader()
{
    if (m_frontApplication)
        g_object_unref(m_frontApplication);
}

bool AtspiCaretReader::connectToBus()
{
    if (m_tried)
        return m_connected;
    m_tried = true;
    // AT-SPI's messages are dispatched on a context of this thread's own, which
    // only this thread iterates; the application's main loop never runs them
    // (see the replacement of atspi_dbus_connection_setup_with_g_main above,
    // in force from here on). AT-SPI keeps that context for the rest of the
    // process (its connections stay attached to it), so it is made once and
    // never freed: a later reader takes it over.
    static GMainContext *const context = g_main_context_new();
    m_context = context;
    readerContext = context;
    // Without an accessibility bus (none running, no session bus, a wrong
    // address) the caret is simply unknown: nothing else of AT-SPI may be
    // called then, since it hands the missing connection on to libdbus, which
    // aborts the process.
    if (!atspi_get_a11y_bus())
        return false;
    atspi_set_main_context(m_context);
    const int status = atspi_init();
    m_connected = status == 0 || status == 1;
    if (m_connected) {
        // A stalled application answers no later than this (milliseconds).
        atspi_set_timeout(std::max(m_budgetMs * 2, 250), 1000);
    }
    return m_connected;
}

void AtspiCaretReader::handlePending()
{
    if (!m_connected)
        return;
    while (g_main_context_iteration(m_context, FALSE)) {}
}

CaretReading AtspiCaretReader::readCaret(qint64 frontProcess)
{
    QElapsedTimer timer;
    timer.start();
    if (!connectToBus())
        return {CaretReading::Outcome::noBus, std::nullopt, {}};
    CaretReading result;
    // The application in front may take a moment to count as focused again
    // (after a grab of the keyboard ended): it is asked again, a little later,
    // while it publishes its accessibility but shows no focused text yet, and
    // while the deadline leaves time for it.
    constexpr int retryMs = 8;
    handlePending();
    QString steps = QStringLiteral("pending=") + QString::number(timer.elapsed()) + QStringLiteral("; ");
    for (int attempt = 1;; ++attempt) {
        result = readOnce(frontProcess, timer);
        steps += (attempt > 1 ? QStringLiteral("; ") : QString()) + result.steps;
        handlePending();
        const bool retry = result.outcome == CaretReading::Outcome::noActiveWindow
            || result.outcome == CaretReading::Outcome::noFocusedText || result.outcome == CaretReading::Outcome::noBox;
        if (!retry || timer.elapsed() + retryMs > m_budgetMs * 2 / 3)
            break;
        QThread::msleep(retryMs);
    }
    result.steps = steps;
    if (timer.elapsed() >= m_budgetMs) {
        result.outcome = CaretReading::Outcome::late;
        result.box.reset();
    }
    return result;
}

qint64 AtspiCaretReader::processOf(AtspiAccessible *application)
{
    const auto *object = reinterpret_cast<const AtspiObject *>(application);
    const QByteArray busName = object->app && object->app->bus_name ? QByteArray(object->app->bus_name) : QByteArray();
    if (!busName.isEmpty()) {
        if (const auto known = m_processes.constFind(busName); known != m_processes.constEnd())
            return *known;
    }
    GError *error = nullptr;
    const guint process = atspi_accessible_get_process_id(application, &error);
    const bool failed = error != nullptr;
    clear(&error);
    if (failed)
        return 0;
    if (!busName.isEmpty())
        m_processes.insert(busName, qint64(process));
    return qint64(process);
}

CaretReading AtspiCaretReader::readOnce(qint64 frontProcess, const QElapsedTimer &timer)
{
    using Outcome = CaretReading::Outcome;
    Steps steps(timer);
    CaretReading reading;
    const auto done = [&](Outcome outcome, const char *step) {
        steps.mark(step);
        reading.outcome = outcome;
        reading.steps = steps.text();
        return reading;
    };
    // The application in front only, when its process is known: any other may
    // be stalled, and none of them holds the caret the user sees. The one
    // found last time is taken again while the same process is in front.
    std::vector<GObjectRef<AtspiAccessible>> candidates;
    if (frontProcess > 0 && frontProcess == m_frontProcess && m_frontApplication)
        candidates.emplace_back(static_cast<AtspiAccessible *>(g_object_ref(m_frontApplication)));
    GObjectRef<AtspiAccessible> desktop(candidates.empty() ? atspi_get_desktop(0) : nullptr);
    const int applications = desktop ? childCount(desktop.get()) : 0;
    for (int a = 0; a < applications && timer.elapsed() < m_budgetMs; ++a) {
        GObjectRef<AtspiAccessible> application = child(desktop.get(), a);
        if (!application)
            continue;
        if (frontProcess > 0 && processOf(application.get()) != frontProcess)
            continue;
        if (frontProcess > 0) {
            if (m_frontApplication)
                g_object_unref(m_frontApplication);
            m_frontApplication = static_cast<AtspiAccessible *>(g_object_ref(application.get()));
            m_frontProcess = frontProcess;
        }
        candidates.push_back(std::move(application));
        if (frontProcess > 0)
            break;
    }
    if (candidates.empty())
        return done(timer.elapsed() >= m_budgetMs ? Outcome::late : Outcome::noApplication, "application");
    steps.mark("application");
    std::optional<FocusedText> focused;
    bool active = false;
    // The application in front is asked for its focused text in one call
    // where it can be: the windows' states are not asked one by one, each a
    // call answered only as the application's main loop comes round to it
    // (on a busy machine most of a read's time went there).
    if (frontProcess > 0) {
        if (std::optional<std::optional<FocusedText>> asked = focusedByCollection(candidates.front().get())) {
            if (!*asked)
                return done(Outcome::noFocusedText, "focus");
            focused = std::move(*asked);
            active = true;
        } else if (candidates.front().get() == m_frontApplication) {
            // Gone, or the call failed: looked for afresh next time.
            g_object_unref(m_frontApplication);
            m_frontApplication = nullptr;
            m_frontProcess = 0;
        }
    }
    for (const GObjectRef<AtspiAccessible> &application : candidates) {
        if (focused)
            break;
        const int windows = childCount(application.get());
        for (int w = 0; w < windows && !focused && timer.elapsed() < m_budgetMs; ++w) {
            GObjectRef<AtspiAccessible> window = child(application.get(), w);
            if (window && hasState(window.get(), ATSPI_STATE_ACTIVE)) {
                active = true;
                steps.mark("window");
                focused = focusedIn(window.get(), timer, m_budgetMs);
            }
        }
        if (focused || timer.elapsed() >= m_budgetMs)
            break;
    }
    if (!active)
        return done(Outcome::noActiveWindow, "window");
    if (!focused)
        return done(Outcome::noFocusedText, "focus");
    steps.mark("focus");
    AtspiText *text = focused->text.get();
    const int offset = focused->offset;
    std::optional<QRect> box = extents(text, offset);
    // KDE Frameworks editors tell the right place for a caret on an empty line
    // at the end of the text, but a negative size (measured to a next
    // character that is not there): the place is the caret's, without a size.
    if (box && box->x() >= 0 && box->y() >= 0 && (box->width() < 0 || box->height() < 0))
        box = QRect(box->topLeft(), QSize(0, 0));
    // Where the character at the caret has no box at all (the end of the
    // text, in some toolkits) the caret stands just after the character
    // before it, when that one is on the caret's line.
    if (!hasPlace(box) && offset > 0) {
        if (auto before = extents(text, offset - 1);
            hasPlace(before) && before->width() > 0 && beforeIsOnCaretsLine(text, offset))
            box = QRect(before->right() + 1, before->top(), 0, before->height());
    }
    if (!hasPlace(box))
        return done(Outcome::noBox, "box");
    reading.box = box;
    steps.mark("box");
    reading.window = windowOf(focused->object.get());
    return done(Outcome::found, "window-extents");
}

} // namespace ostrel
