#include "screen/X11.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace x11 {

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template<typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t *connection()
{
    if (!available())
        return nullptr;
    auto *native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

int screenNumber()
{
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen))
        std::free(host);
    return screen;
}

} // namespace

bool available()
{
    return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}

bool compositorRunning()
{
    xcb_connection_t *c = connection();
    if (!c)
        return true;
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
    // The version must be announced on this connection before any other XFixes request.
    Reply<xcb_xfixes_query_version_reply_t> version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    if (!version)
        return std::nullopt;
    Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!cursor || cursor->width == 0 || cursor->height == 0)
        return std::nullopt;
    const int length = xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get());
    if (length < int(cursor->width) * int(cursor->height))
        return std::nullopt;
    // XFixes hands out premultiplied 32-bit ARGB, the layout of Format_ARGB32_Premultiplied.
    QImage image(reinterpret_cast<const uchar *>(xcb_xfixes_get_cursor_image_cursor_image(cursor.get())),
        cursor->width, cursor->height, int(cursor->width) * 4, QImage::Format_ARGB32_Premultiplied);
    return Pointer { image.copy(), QPoint(cursor->x - cursor->xhot, cursor->y - cursor->yhot) };
}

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
    return !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE;
}

} // namespace x11
