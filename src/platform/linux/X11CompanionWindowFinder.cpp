#include "platform/linux/X11CompanionWindowFinder.h"

#include "platform/CompanionWindowFinderFactory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <xcb/xcb.h>

namespace platform {
namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const noexcept { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

struct ReplyFree {
    void operator()(void* reply) const noexcept { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, ReplyFree>;

// WM_CLASS holds the instance name and the class name, each ended by a NUL.
std::optional<std::string> ClassPart(const char* data, std::size_t size) {
    const auto* first = static_cast<const char*>(std::memchr(data, '\0', size));
    if (!first) {
        return std::nullopt;
    }
    const char* begin = first + 1;
    const char* end = data + size;
    const auto* second =
        static_cast<const char*>(std::memchr(begin, '\0', static_cast<std::size_t>(end - begin)));
    return std::string(begin, second ? second : end);
}

} // namespace

X11CompanionWindowFinder::X11CompanionWindowFinder(std::string display,
                                                   std::chrono::milliseconds wait)
    : display_(std::move(display)), wait_(wait) {}

std::optional<std::vector<std::string>>
X11CompanionWindowFinder::WindowClasses(const std::string& display) {
    Connection connection(xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) {
        return std::nullopt;
    }
    std::vector<xcb_window_t> level;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        level.push_back(it.data->root);
    }
    std::vector<std::string> classes;
    // One level of the tree at a time: every request of a level goes out
    // before the first reply is awaited, so a walk costs a round trip per
    // level, not per window.
    while (!level.empty()) {
        std::vector<xcb_query_tree_cookie_t> trees;
        std::vector<xcb_get_property_cookie_t> properties;
        trees.reserve(level.size());
        properties.reserve(level.size());
        for (xcb_window_t w : level) {
            trees.push_back(xcb_query_tree(c, w));
            properties.push_back(
                xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256));
        }
        std::vector<xcb_window_t> next;
        for (std::size_t i = 0; i < level.size(); ++i) {
            // A window that went away meanwhile gives no reply; it is skipped.
            if (Reply<xcb_get_property_reply_t> p{
                    xcb_get_property_reply(c, properties[i], nullptr)};
                p && p->format == 8) {
                const auto size = static_cast<std::size_t>(xcb_get_property_value_length(p.get()));
                if (auto cls = ClassPart(static_cast<const char*>(xcb_get_property_value(p.get())),
                                         size)) {
                    classes.push_back(std::move(*cls));
                }
            }
            if (Reply<xcb_query_tree_reply_t> t{xcb_query_tree_reply(c, trees[i], nullptr)}) {
                const xcb_window_t* children = xcb_query_tree_children(t.get());
                next.insert(next.end(), children,
                            children + xcb_query_tree_children_length(t.get()));
            }
        }
        if (xcb_connection_has_error(c)) {
            return std::nullopt;
        }
        level = std::move(next);
    }
    return classes;
}

std::optional<std::string>
X11CompanionWindowFinder::FindFirst(const std::vector<std::string>& classNames) {
    using Result = std::optional<std::vector<std::string>>;
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> result = promise->get_future();
    // The worker owns copies of all it uses: when the wait runs out it is left
    // to finish on its own, after this call has returned.
    std::thread([promise, display = display_] {
        promise->set_value(WindowClasses(display));
    }).detach();
    if (result.wait_for(wait_) != std::future_status::ready) {
        return std::nullopt;
    }
    const Result classes = result.get();
    if (!classes) {
        return std::nullopt;
    }
    for (const std::string& name : classNames) {
        if (std::find(classes->begin(), classes->end(), name) != classes->end()) {
            return name;
        }
    }
    return std::nullopt;
}

std::unique_ptr<CompanionWindowFinder> CreateCompanionWindowFinder() {
    return std::make_unique<X11CompanionWindowFinder>();
}

} // namespace platform
