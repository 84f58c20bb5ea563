/*
 * Stands in for another X client by opening its own connection to the server for each object or
 * call. Every connection goes through Connect, and RoundTrip ends each constructor and request
 * that others must see, because xcb only buffers requests until something flushes them. Windows
 * and grabs last as long as the object that holds their connection.
 */
#include "ForeignWindow.h"

#include <cstdlib>
#include <stdexcept>

namespace nrv::test {
namespace {

// xcb_connect returns an object even when it fails, so the error has to be asked for, and the
// failed connection still needs xcb_disconnect to free it.
xcb_connection_t* Connect(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        throw std::runtime_error("cannot connect to the X display " + display);
    }
    return c;
}

// Waits until the server has handled every request sent so far, so that
// other clients see their effect.
void RoundTrip(xcb_connection_t* c) {
    // The server handles one connection's requests in order, so a reply to this one means the
    // earlier ones are done. Waiting for it also flushes the buffer.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

xcb_window_t CreateWindow(xcb_connection_t* c, xcb_window_t parent, int x, int y) {
    const xcb_window_t w = xcb_generate_id(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    return w;
}

// The 0 makes the server create the atom if it does not exist yet. A failed request gives
// XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

ForeignWindow::ForeignWindow(const std::string& display, const std::string& instance,
                             const std::string& className, bool inFrame)
    : connection_(Connect(display)) {
    xcb_connection_t* c = connection_;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t client = CreateWindow(c, root, 10, 10);
    // WM_CLASS holds two strings, each ended by a zero byte: "a" and "B" become the four bytes a,
    // 0, B, 0. The length is passed explicitly because of the inner zero.
    std::string wmClass = instance;
    wmClass.push_back('\0');
    wmClass += className;
    wmClass.push_back('\0');
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(wmClass.size()), wmClass.data());
    // Only the client carries WM_CLASS; the frame has none.
    if (inFrame) {
        const xcb_window_t frame = CreateWindow(c, root, 40, 40);
        xcb_map_window(c, frame);
        xcb_reparent_window(c, client, frame, 4, 20);
    }
    xcb_map_window(c, client);
    RoundTrip(c);
}

// Closing the connection makes the server destroy the windows created on it, so no ids are kept.
ForeignWindow::~ForeignWindow() {
    xcb_disconnect(connection_);
}

CoverWindow::CoverWindow(const std::string& display, int x, int y, int width, int height,
                         uint32_t rgb)
    : connection_(Connect(display)), window_(xcb_generate_id(connection_)) {
    xcb_connection_t* c = connection_;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // Not managed by a window manager, should one run: it stays where it is put.
    const uint32_t values[] = {rgb, 1};
    // The values must follow the order of the mask bits, lowest first: back pixel, then override
    // redirect.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window_);
    RoundTrip(c);
}

CoverWindow::~CoverWindow() {
    xcb_disconnect(connection_);
}

void CoverWindow::Remove() {
    xcb_destroy_window(connection_, window_);
    RoundTrip(connection_);
}

// The grab is in force on return. Requests on other connections wait from then on, so RequestClose
// would block while this object lives.
ServerGrab::ServerGrab(const std::string& display) : connection_(Connect(display)) {
    xcb_grab_server(connection_);
    RoundTrip(connection_);
}

ServerGrab::~ServerGrab() {
    xcb_ungrab_server(connection_);
    RoundTrip(connection_);
    xcb_disconnect(connection_);
}

void RequestClose(const std::string& display, xcb_window_t window) {
    xcb_connection_t* c = Connect(display);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the event goes to the client that created the window.
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // Delivers the request before the disconnect; it does not wait for the window to close.
    RoundTrip(c);
    xcb_disconnect(c);
}

} // namespace nrv::test
