#pragma once
// A window of another X client, as the learner's editor or terminal would be: made on a connection
// of its own, painted by the server in one colour, and reporting the clicks it gets. Qt knows
// nothing of it, so the app never hides or covers it by itself.
#include "XTools.h"

#include <QColor>
#include <QRect>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

class ForeignWindow
{
public:
    // `Repaint::never` makes a client that paints once and then ignores exposures, as a busy one
    // would: whatever covered it and went away stays on the screen until it repaints.
    enum class Repaint { byServer, never };

    ForeignWindow(const QRect &geometry, const QColor &colour, Repaint repaint = Repaint::byServer)
    {
        int screenNumber = 0;
        m_c = xcb_connect(nullptr, &screenNumber);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (; screenNumber > 0; --screenNumber)
            xcb_screen_next(&it);
        m_root = it.data->root;
        m_window = xcb_generate_id(m_c);
        // Depth 24 TrueColor on Xvfb: the pixel value is the RGB triple.
        const uint32_t pixel = colour.rgb() & 0xffffffu;
        const uint32_t background = repaint == Repaint::byServer ? XCB_CW_BACK_PIXEL : XCB_CW_BACK_PIXMAP;
        const uint32_t values[] = { repaint == Repaint::byServer ? pixel : uint32_t(XCB_BACK_PIXMAP_NONE), 1,
            XCB_EVENT_MASK_BUTTON_PRESS };
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_root, int16_t(geometry.x()),
            int16_t(geometry.y()), uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual,
            background | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_c, m_window);
        if (repaint == Repaint::never) {
            const xcb_gcontext_t gc = xcb_generate_id(m_c);
            xcb_create_gc(m_c, gc, m_window, XCB_GC_FOREGROUND, &pixel);
            const xcb_rectangle_t all = { 0, 0, uint16_t(geometry.width()), uint16_t(geometry.height()) };
            xcb_poly_fill_rectangle(m_c, m_window, gc, 1, &all);
            xcb_free_gc(m_c, gc);
        }
        roundTrip(m_c);
    }

    ~ForeignWindow()
    {
        xcb_destroy_window(m_c, m_window);
        roundTrip(m_c);
        xcb_disconnect(m_c);
    }

    ForeignWindow(const ForeignWindow &) = delete;
    ForeignWindow &operator=(const ForeignWindow &) = delete;

    xcb_window_t id() const { return m_window; }

    void focus()
    {
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        roundTrip(m_c);
    }

    xcb_window_t focused()
    {
        auto *reply = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
        std::free(reply);
        return focus;
    }

    void raise()
    {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_c, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        roundTrip(m_c);
    }

    // Claims an X selection, as a compositing manager claims _NET_WM_CM_S0.
    void ownSelection(const char *name)
    {
        const xcb_atom_t selection = internAtom(m_c, name);
        if (selection != XCB_ATOM_NONE)
            xcb_set_selection_owner(m_c, m_window, selection, XCB_CURRENT_TIME);
        roundTrip(m_c);
    }

    void warpPointer(int x, int y)
    {
        xcb_warp_pointer(m_c, XCB_WINDOW_NONE, m_root, 0, 0, 0, 0, int16_t(x), int16_t(y));
        roundTrip(m_c);
    }

    // Runs the Qt event loop meanwhile, so the app's own windows keep painting.
    bool waitForButtonPress(int timeoutMs)
    {
        for (int waited = 0; waited <= timeoutMs; waited += 10) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                const bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
                std::free(event);
                if (press)
                    return true;
            }
            QTest::qWait(10);
        }
        return false;
    }

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};
