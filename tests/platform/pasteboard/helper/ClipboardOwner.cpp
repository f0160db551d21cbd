// ostrel_pasteboard_owner [--hang] TARGET=FILE...
// ostrel_pasteboard_owner --series=COUNT,INTERVAL_MS,PREFIX
// Takes the CLIPBOARD selection and offers every TARGET with the bytes of its
// FILE (plus TARGETS), until another client takes the selection or it is
// killed. With --hang it takes the selection and never answers a request.
// With --series it copies COUNT texts "PREFIX1", "PREFIX2"... INTERVAL_MS
// apart from one window, as an application copying again and again does (each
// offered as UTF8_STRING and text/plain;charset=utf-8), answering requests in
// between, and then keeps the last one.
// Prints "ready" once it owns the selection (the first copy of a series),
// "request TARGET" for every request it receives, before answering it, and
// "copied N" after each copy of a series.
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Interns the name with only_if_exists 0, so a new name is created rather than refused; a failed
// reply yields XCB_NONE.
xcb_atom_t atom(xcb_connection_t *c, const std::string &name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return value;
}

// Falls back to the atom's decimal number when the server gives no name, so a "request" line is
// still printed for every request.
std::string atomName(xcb_connection_t *c, xcb_atom_t value)
{
    xcb_get_atom_name_reply_t *reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, value), nullptr);
    std::string name = reply ? std::string(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)))
                             : std::to_string(value);
    std::free(reply);
    return name;
}

// Flushes after each line because the test reads the pipe while this process keeps running;
// without it the lines could sit in the stdout buffer.
void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Series {
    int count = 0;
    int intervalMs = 0;
    std::string prefix;
};

// Splits COUNT,INTERVAL_MS,PREFIX at the first two commas, so the prefix may itself hold commas:
// "30,100,series " gives 30, 100 and "series ". Fewer than two commas, a count of 0 or less (atoi
// also gives 0 for non-numbers) or a negative interval fails.
bool parseSeries(const std::string &value, Series *series)
{
    const auto first = value.find(',');
    const auto second = first == std::string::npos ? std::string::npos : value.find(',', first + 1);
    if (second == std::string::npos)
        return false;
    series->count = std::atoi(value.substr(0, first).c_str());
    series->intervalMs = std::atoi(value.substr(first + 1, second - first - 1).c_str());
    series->prefix = value.substr(second + 1);
    return series->count > 0 && series->intervalMs >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    bool hang = false;
    Series series;
    std::vector<std::pair<std::string, std::string>> offers; // target, bytes
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--hang") {
            hang = true;
            continue;
        }
        if (argument.rfind("--series=", 0) == 0) {
            if (!parseSeries(argument.substr(9), &series))
                return 2;
            continue;
        }
        // A FILE path therefore cannot contain '=': everything after the last one is taken as the
        // path.
        const auto equals = argument.rfind('='); // targets may hold '=' (charset=utf-8)
        if (equals == std::string::npos)
            return 2;
        std::ifstream file(argument.substr(equals + 1), std::ios::binary);
        if (!file)
            return 2;
        offers.emplace_back(argument.substr(0, equals),
                            std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    }
    // A series and explicit TARGET=FILE offers cannot be combined; usage errors exit with 2.
    const bool isSeries = series.count > 0;
    if (isSeries && !offers.empty())
        return 2;
    if (isSeries)
        offers = {{"UTF8_STRING", series.prefix + "1"}, {"text/plain;charset=utf-8", series.prefix + "1"}};

    // Steps through the roots to the screen the display string names, whose root parents the owner
    // window.
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 3;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    // An unmapped 1x1 input-only window serves only as the selection owner and the
    // requestor-facing identity.
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
    const xcb_atom_t targets = atom(c, "TARGETS");
    std::map<xcb_atom_t, std::string> data;
    // TARGETS leads the advertised list; a target given twice keeps the last bytes in data but
    // appears twice in offered.
    std::vector<xcb_atom_t> offered{targets};
    for (const auto &[name, bytes] : offers) {
        const xcb_atom_t a = atom(c, name);
        data[a] = bytes;
        offered.push_back(a);
    }

    // set_selection_owner has no reply, so ownership is confirmed by asking the server back; this
    // round trip also sends the request. Retaking from the same window raises no SelectionClear
    // here.
    const auto takeSelection = [&] {
        xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t *owner
            = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
        const bool owns = owner && owner->owner == window;
        std::free(owner);
        return owns;
    };
    if (!takeSelection())
        return 4;
    say("ready");

    // The initial offer already counts as copy 1 of a series.
    int copied = 1;
    Clock::time_point nextCopy = Clock::now() + std::chrono::milliseconds(series.intervalMs);
    if (isSeries)
        say("copied 1");
    const int fd = xcb_get_file_descriptor(c);
    for (;;) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c))
                break;
            int timeout = -1;
            // Only when no event is pending does a due copy happen, so queued requests are
            // answered before the bytes change.
            if (isSeries && copied < series.count) {
                const auto left
                    = std::chrono::duration_cast<std::chrono::milliseconds>(nextCopy - Clock::now()).count();
                if (left <= 0) {
                    ++copied;
                    const std::string text = series.prefix + std::to_string(copied);
                    // Every target gets the new text, so UTF8_STRING and text/plain;charset=utf-8
                    // stay identical.
                    for (auto &[target, bytes] : data)
                        bytes = text;
                    if (!takeSelection())
                        return 4;
                    say("copied " + std::to_string(copied));
                    // Advancing from the scheduled time, not from now, keeps copies on a fixed
                    // grid: with 100 ms they fall due at 100, 200, 300 ms even if one ran late.
                    nextCopy += std::chrono::milliseconds(series.intervalMs);
                    continue;
                }
                timeout = int(left);
            }
            // Outside a series the timeout stays -1 and poll sleeps until the server sends
            // something.
            pollfd descriptor{fd, POLLIN, 0};
            ::poll(&descriptor, 1, timeout);
            continue;
        }
        // The top bit marks events delivered through SendEvent; masking it lets both kinds match.
        const uint8_t type = event->response_type & 0x7f;
        // Another client took CLIPBOARD: the loop ends and the process exits with 0.
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break;
        }
        // With --hang requests are freed unanswered and unprinted, so the requestor can only time
        // out.
        if (type == XCB_SELECTION_REQUEST && !hang) {
            auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            // Printed before the reply is sent, so by the time the requestor's fetch ends its
            // request is already in the pipe.
            say("request " + atomName(c, request->target));
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            // A requestor that names no property gets the reply stored under the target atom
            // instead.
            notify.property = request->property ? request->property : request->target;
            if (request->target == targets) {
                // TARGETS is answered as 32-bit atoms, TARGETS itself included.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, notify.property, XCB_ATOM_ATOM, 32,
                                    uint32_t(offered.size()), offered.data());
            } else if (auto found = data.find(request->target); found != data.end()) {
                // The whole content goes into one format-8 property typed as the target; there is
                // no incremental transfer.
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, notify.property, request->target, 8,
                                    uint32_t(found->second.size()), found->second.data());
            } else {
                // An unoffered target is refused by reporting no property.
                notify.property = XCB_NONE;
            }
            // An empty event mask sends the notify to the client that created the requestor
            // window.
            xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&notify));
            xcb_flush(c);
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
