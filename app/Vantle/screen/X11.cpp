/*
 * Talks to the X server over Qt's own xcb connection: screen grabs, the cursor image, window
 * hints, and questions about the compositor and mapped windows. Without the xcb platform there is
 * no connection, and the functions fall back to an empty result or a harmless answer. Grabs go
 * through a shared memory segment that the returned QImage borrows; the image's cleanup function
 * gives it back, and a timer frees the kept one later. The kept segment, its timer and the XFixes
 * announcement are static and unlocked.
 */
#include "screen/X11.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace x11 {

namespace {

// xcb hands out replies allocated with malloc, so they must go back through free() and not delete.
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// The screen part of DISPLAY: ":0.1" gives 1. If the name cannot be parsed, the number stays 0 and
// no host string was allocated.
int screenNumber()
{
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen))
        std::free(host);
    return screen;
}

const xcb_screen_t *rootScreen(xcb_connection_t *c)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Stops at the last screen if the number is too high, instead of running past the end.
    for (int n = screenNumber(); n > 0 && it.rem > 1; --n)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

// Whether the server's pixels can be used in place as Format_RGB32. Depth 24 alone is not enough,
// since such pixels may also be packed into 3 bytes, so the storage size is looked up too.
bool rootIsRgb32(xcb_connection_t *c, const xcb_screen_t *screen)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || screen->root_depth != 24)
        return false;
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup);
    for (; it.rem; xcb_format_next(&it)) {
        if (it.data->depth == 24)
            return it.data->bits_per_pixel == 32;
    }
    return false;
}

// One shared segment is kept between grabs: a fresh one costs a page fault per 4 KiB on the
// server's side, which for a large screen is several times the copy itself. It is given back after
// a while without grabs, and a grab while the kept one is still in use gets a segment of its own.
constexpr int kKeepSegmentMs = 30000;

// `kept` tells the static segment from one allocated for a single grab, and so decides in
// releaseImage() whether it is retained or deleted. `inUse` is true while an image borrows the
// memory.
struct Segment
{
    xcb_shm_seg_t id = 0;
    void *memory = nullptr;
    std::size_t bytes = 0;
    bool inUse = false;
    bool kept = false;
};

Segment &keptSegment()
{
    static Segment segment;
    return segment;
}

void freeSegment(Segment &segment)
{
    if (!segment.memory)
        return;
    if (xcb_connection_t *c = connection())
        xcb_shm_detach(c, segment.id);
    shmdt(segment.memory);
    // Resets all the fields, `kept` included, which is why grabRoot() sets that one again. The
    // null memory makes a second call do nothing.
    segment = Segment {};
}

QTimer &releaseTimer()
{
    static QPointer<QTimer> timer;
    // The application owns the timer and deletes it; the QPointer notices, so a later application
    // object gets a new one.
    if (!timer) {
        timer = new QTimer(qGuiApp);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] {
            // A new grab may have borrowed the segment since the timer was started; releaseImage()
            // then starts it again.
            if (!keptSegment().inUse)
                freeSegment(keptSegment());
        });
    }
    return *timer;
}

bool attachSegment(xcb_connection_t *c, std::size_t bytes, Segment &segment)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void *memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(c);
    // The checked request waits for the server's answer. Marking the segment for removal before
    // that could leave the server unable to attach it.
    xcb_generic_error_t *error = xcb_request_check(c, xcb_shm_attach_checked(c, seg, id, 0));
    // Once the server holds it, the segment is marked for removal: it goes with the last detach, also
    // if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(memory);
        return false;
    }
    segment.id = seg;
    segment.memory = memory;
    segment.bytes = bytes;
    return true;
}

// Runs when the last QImage sharing the pixels is gone. For the kept segment it restarts the 30
// seconds, so a steady run of grabs goes on using the same memory.
void releaseImage(void *info)
{
    auto *segment = static_cast<Segment *>(info);
    if (segment->kept) {
        segment->inUse = false;
        if (qGuiApp)
            releaseTimer().start(kKeepSegmentMs);
        return;
    }
    freeSegment(*segment);
    delete segment;
}

} // namespace

bool available()
{
    return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}

xcb_connection_t *connection()
{
    if (!available())
        return nullptr;
    auto *native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

uint32_t rootWindow()
{
    xcb_connection_t *c = connection();
    const xcb_screen_t *screen = c ? rootScreen(c) : nullptr;
    return screen ? screen->root : 0;
}

// Writes the hints as window properties, which a window manager reads when it maps the window, so
// they belong before the first show.
void setPanelHints(WId window)
{
    xcb_connection_t *c = connection();
    if (!c || !window)
        return;
    auto intern = [c](const char *name) -> xcb_atom_t {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const auto id = static_cast<xcb_window_t>(window);
    const uint32_t allDesktops = 0xFFFFFFFFu;
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, id, intern("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    const xcb_atom_t stateAtom = intern("_NET_WM_STATE");
    // The present states are read and added to, because the replace below would otherwise drop
    // those set earlier. The property's length is in bytes and an atom takes 4.
    Reply<xcb_get_property_reply_t> current(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, stateAtom, XCB_ATOM_ATOM, 0, 1024), nullptr));
    std::vector<xcb_atom_t> states;
    if (current && current->format == 32 && current->type == XCB_ATOM_ATOM) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(current.get()));
        states.assign(atoms, atoms + xcb_get_property_value_length(current.get()) / 4);
    }
    for (const char *name : { "_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
             "_NET_WM_STATE_SKIP_PAGER" }) {
        const xcb_atom_t atom = intern(name);
        if (atom != XCB_ATOM_NONE && std::find(states.begin(), states.end(), atom) == states.end())
            states.push_back(atom);
    }
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.data());
    xcb_flush(c);
}

bool compositorRunning()
{
    xcb_connection_t *c = connection();
    // Without a connection the answer is yes, which spares ScreenOverlay::show() a grab of the
    // screen.
    if (!c)
        return true;
    // A compositing manager owns the selection named after its screen, such as _NET_WM_CM_S0. The
    // atom is looked up without creating it: if it does not exist, nobody can own it.
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber());
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

std::optional<Pointer> pointerImage()
{
    xcb_connection_t *c = connection();
    if (!c)
        return std::nullopt;
    // The version must be announced on this connection before any other XFixes request; once is
    // enough.
    static xcb_connection_t *announced = nullptr;
    if (announced != c) {
        Reply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        if (!version)
            return std::nullopt;
        // Remembered only after a reply, so that a failed announcement is tried again next time.
        announced = c;
    }
    Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!cursor || cursor->width == 0 || cursor->height == 0)
        return std::nullopt;
    const int length = xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get());
    // The pixels are wrapped without a copy below, so the reply has to hold at least width times
    // height of them.
    if (length < int(cursor->width) * int(cursor->height))
        return std::nullopt;
    // XFixes hands out premultiplied 32-bit ARGB, the layout of Format_ARGB32_Premultiplied.
    QImage image(reinterpret_cast<const uchar *>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
        cursor->width, cursor->height, int(cursor->width) * 4, QImage::Format_ARGB32_Premultiplied);
    // The deep copy is needed because the reply's memory is freed on return. A pointer at (500,
    // 300) with its hot spot at (4, 2) puts the image's corner at (496, 298).
    return Pointer { image.copy(), QPoint(cursor->x - cursor->xhot, cursor->y - cursor->yhot) };
}

// The returned image reads straight from shared memory and keeps the segment busy for as long as
// it or a shallow copy lives. A null image tells grabScreen() to use Qt's way.
QImage grabRoot(const QRect &area)
{
    xcb_connection_t *c = connection();
    if (!c || area.isEmpty() || area.width() > 32767 || area.height() > 32767)
        return {};
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(c, &xcb_shm_id);
    const xcb_screen_t *screen = rootScreen(c);
    if (!shm || !shm->present || !screen || !rootIsRgb32(c, screen))
        return {};
    // 1920x1080 needs 8294400 bytes. The kept segment is reused only at exactly this size; for
    // another size it is freed and attached anew.
    const std::size_t bytes = std::size_t(area.width()) * std::size_t(area.height()) * 4;
    Segment *segment = &keptSegment();
    if (segment->inUse) {
        segment = new Segment;
    } else if (segment->bytes != bytes) {
        freeSegment(*segment);
        segment->kept = true;
    }
    if (!segment->memory && !attachSegment(c, bytes, *segment)) {
        if (!segment->kept)
            delete segment;
        return {};
    }
    // Set before the request, so that a failed grab can go through releaseImage() just like a
    // finished image.
    segment->inUse = true;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c,
        xcb_shm_get_image(c, screen->root, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
            uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
        nullptr));
    if (!reply) {
        releaseImage(segment);
        return {};
    }
    // From here the image owns the borrowing, and its cleanup calls releaseImage() with this
    // segment.
    return QImage(static_cast<uchar *>(segment->memory), area.width(), area.height(), area.width() * 4,
        QImage::Format_RGB32, releaseImage, segment);
}

// The focus itself does not matter: waiting for any reply means that the server has handled all
// requests sent before it on this connection.
void sync()
{
    if (xcb_connection_t *c = connection())
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

bool offScreen(WId window)
{
    xcb_connection_t *c = connection();
    if (!c)
        return true;
    // The window itself goes at once; a frame that a window manager put around it goes only when
    // the manager has seen the unmap. So look at the child of the root that holds the window.
    auto current = static_cast<xcb_window_t>(window);
    // For a window inside a frame, the first step climbs to the frame and the second finds the
    // root as its parent and stops there. The bound of 16 limits the round trips. A window that no
    // longer exists gives no reply and counts as off the screen.
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
        if (!tree)
            return true;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            break;
        current = tree->parent;
    }
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, current), nullptr));
    // Viewable means that the window and all its ancestors are mapped, so an unmapped frame is
    // enough to count as gone.
    return !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE;
}

} // namespace x11
