#include "captureexclusion_x11.h"

#include "xcb_util.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QRegion>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::x11 {

namespace {

// Room for a compositor's shadow around a window.
constexpr int kShadowMargin = 24;

template<typename T>
using Reply = platform::xcb::Reply<T>;

template<typename T>
Reply<T> reply(T *r)
{
    return Reply<T>(r, &std::free);
}

// Without a compositor, windows keep no contents of their own: while anything is
// excluded, the root's children are redirected automatically (the server still
// paints them, from pixmaps we can read). The redirection belongs to a
// connection of its own and ends with it, so a crash releases it too.
struct Registry
{
    QMutex mutex;
    QList<uint32_t> windows;
    xcb_connection_t *redirect = nullptr;
    QElapsedTimer redirectedSince;

    void updateRedirect()
    {
        if (windows.isEmpty()) {
            if (redirect) {
                xcb_disconnect(redirect);
                redirect = nullptr;
            }
            return;
        }
        if (redirect)
            return;
        int screenNumber = 0;
        xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        const xcb_query_extension_reply_t *composite = xcb_get_extension_data(c, &xcb_composite_id);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
        auto owner = reply(xcb_get_selection_owner_reply(
            c, xcb_get_selection_owner(c, platform::xcb::atom(c, selection.constData())), nullptr));
        const bool compositorRuns = owner && owner->owner != XCB_WINDOW_NONE;
        if (!composite || !composite->present || compositorRuns || !it.rem) {
            xcb_disconnect(c);
            return;
        }
        xcb_composite_query_version_unchecked(c, 0, 4);
        xcb_composite_redirect_subwindows(c, it.data->root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(c);
        redirect = c;
        redirectedSince.start();
    }
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void addExcludedWindow(uint32_t window)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    if (!r.windows.contains(window))
        r.windows.append(window);
    r.updateRedirect();
}

void removeExcludedWindow(uint32_t window)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.windows.removeAll(window);
    r.updateRedirect();
}

qint64 redirectionAgeMs()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.redirect ? r.redirectedSince.elapsed() : -1;
}

QList<uint32_t> excludedWindows()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    return r.windows;
}

ExclusionPatcher::ExclusionPatcher(const char *displayName)
{
    int screenNumber = 0;
    c = xcb_connect(displayName, &screenNumber);
    if (xcb_connection_has_error(c)) {
        qWarning() << "Capture exclusion: cannot open the X display";
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    root = it.data->root;
    rootVisual = it.data->root_visual;
    rootDepth = it.data->root_depth;

    const xcb_query_extension_reply_t *composite = xcb_get_extension_data(c, &xcb_composite_id);
    const xcb_query_extension_reply_t *render = xcb_get_extension_data(c, &xcb_render_id);
    if (!composite || !composite->present || !render || !render->present) {
        qWarning() << "Capture exclusion: the X server has no Composite or Render extension;"
                      " the program's own windows stay in the picture";
        return;
    }
    auto cv = reply(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    auto rv = reply(xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
    if (!cv || (cv->major_version == 0 && cv->minor_version < 2) || !rv) {
        qWarning() << "Capture exclusion: Composite 0.2 is needed; the program's own windows stay in the picture";
        return;
    }
    auto pf = reply(xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!pf)
        return;
    QHash<uint32_t, bool> alphaOf;
    for (auto f = xcb_render_query_pict_formats_formats_iterator(pf.get()); f.rem; xcb_render_pictforminfo_next(&f))
        alphaOf.insert(f.data->id, f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->direct.alpha_mask != 0);
    for (auto s = xcb_render_query_pict_formats_screens_iterator(pf.get()); s.rem; xcb_render_pictscreen_next(&s))
        for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
            for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                formats.append({v.data->visual, v.data->format, alphaOf.value(v.data->format)});

    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    auto owner = reply(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, platform::xcb::atom(c, selection.constData())), nullptr));
    compositor = owner && owner->owner != XCB_WINDOW_NONE;
    rootPixmapAtom = platform::xcb::atom(c, "_XROOTPMAP_ID");
    setRootAtom = platform::xcb::atom(c, "_XSETROOT_ID");
    opacityAtom = platform::xcb::atom(c, "_NET_WM_WINDOW_OPACITY");
    xcb_xfixes_query_version_unchecked(c, 5, 0);
    available = formatFor(rootVisual, nullptr) != 0;
    const xcb_query_extension_reply_t *shmExtension = xcb_get_extension_data(c, &xcb_shm_id);
    shm.usable = shmExtension && shmExtension->present;
    if (available && !compositor)
        ensureBackdrop();
}

ExclusionPatcher::~ExclusionPatcher()
{
    if (c) {
        shm.release(c);
        xcb_disconnect(c);
    }
}

uint32_t ExclusionPatcher::formatFor(xcb_visualid_t visual, bool *hasAlpha) const
{
    for (const Format &f : formats)
        if (f.visual == visual) {
            if (hasAlpha)
                *hasAlpha = f.alpha;
            return f.format;
        }
    return 0;
}

xcb_window_t ExclusionPatcher::topLevelOf(xcb_window_t window)
{
    // A window manager puts each client into a frame: the root's child is what is on screen.
    for (int depth = 0; depth < 8; ++depth) {
        auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return tree->parent == root ? window : xcb_window_t(XCB_WINDOW_NONE);
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

QList<ExclusionPatcher::TopLevel> ExclusionPatcher::topLevels()
{
    QList<TopLevel> result;
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return result;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const QList<xcb_window_t> stack(children, children + count);

    // Which frame holds each excluded window: asked again now and then, and
    // whenever a frame we know is gone (a window manager frames a window when it
    // is mapped).
    const QList<uint32_t> ours = excludedWindows();
    // A grab long after the last one (a screenshot) looks again in any case:
    // a window shown anew may sit in a new frame.
    const bool stale = !sinceLastPatch.isValid() || sinceLastPatch.restart() > 200;
    if (++framesSinceLookup >= 15 || stale || std::any_of(ours.begin(), ours.end(), [&](uint32_t w) {
            return !topOf.contains(w) || !stack.contains(topOf.value(w));
        })) {
        framesSinceLookup = 0;
        topOf.clear();
        for (uint32_t w : ours)
            if (xcb_window_t top = topLevelOf(w); top != XCB_WINDOW_NONE)
                topOf.insert(w, top);
    }

    // Every request first, then every answer: one round trip for the lot.
    const auto n = static_cast<size_t>(count);
    std::vector<xcb_get_window_attributes_cookie_t> attributes(n);
    std::vector<xcb_get_geometry_cookie_t> geometries(n);
    std::vector<xcb_get_property_cookie_t> opacities(n);
    for (size_t i = 0; i < n; ++i) {
        attributes[i] = xcb_get_window_attributes(c, children[i]);
        geometries[i] = xcb_get_geometry(c, children[i]);
        if (compositor)
            opacities[i] = xcb_get_property(c, 0, children[i], opacityAtom, XCB_ATOM_CARDINAL, 0, 1);
    }
    for (size_t i = 0; i < n; ++i) {
        auto a = reply(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        auto g = reply(xcb_get_geometry_reply(c, geometries[i], nullptr));
        double opacity = 1.0;
        if (compositor) {
            // Window managers copy a client's opacity onto its frame for the compositor.
            auto o = reply(xcb_get_property_reply(c, opacities[i], nullptr));
            if (o && o->format == 32 && xcb_get_property_value_length(o.get()) >= 4)
                opacity = *static_cast<const uint32_t *>(xcb_get_property_value(o.get())) / double(0xffffffffu);
        }
        if (!a || !g || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        const int outerWidth = g->width + 2 * g->border_width;
        const int outerHeight = g->height + 2 * g->border_width;
        bool alpha = false;
        const uint32_t format = formatFor(a->visual, &alpha);
        result.append({children[i], QRect(g->x, g->y, outerWidth, outerHeight), format, alpha, opacity,
                       std::find(topOf.cbegin(), topOf.cend(), children[i]) != topOf.cend()});
    }
    return result;
}

void ExclusionPatcher::ensureBackdrop()
{
    // No compositor: the root's own background is only
    // ever drawn by the server. A bottom-most, click-through window whose
    // background is its parent's shows exactly that, and being redirected, it
    // has a pixmap we can read.
    if (backdrop != XCB_WINDOW_NONE)
        return;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    backdrop = xcb_generate_id(c);
    const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, backdrop, root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    const xcb_xfixes_region_t empty = xcb_generate_id(c);
    xcb_xfixes_create_region(c, empty, 0, nullptr);
    xcb_xfixes_set_window_shape_region(c, backdrop, XCB_SHAPE_SK_INPUT, 0, 0, empty);
    xcb_xfixes_destroy_region(c, empty);
    const uint32_t below[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(c, backdrop, XCB_CONFIG_WINDOW_STACK_MODE, below);
    xcb_map_window(c, backdrop);
    xcb_flush(c);
}

int ExclusionPatcher::patch(uint8_t *image, int stride, const QRect &area)
{
    return rebuild(area, [&](const QRect &rect, const uint8_t *data) {
        const int rowBytes = rect.width() * 4;
        const int x = rect.x() - area.x();
        for (int row = 0; row < rect.height(); ++row)
            std::memcpy(image + size_t(rect.y() - area.y() + row) * size_t(stride) + size_t(x) * 4,
                        data + size_t(row) * size_t(rowBytes), size_t(rowBytes));
    });
}

int ExclusionPatcher::rebuild(const QRect &area, const std::function<void(const QRect &, const uint8_t *)> &use)
{
    patched.clear();
    if (!available)
        return -1;
    // Errors of requests we never check (a window gone between two requests)
    // arrive as events; nobody else reads this connection.
    while (xcb_generic_event_t *event = xcb_poll_for_event(c))
        std::free(event);

    const int margin = compositor ? kShadowMargin : 0;
    if (!excludedMayMeet(area, margin)) {
        previous.clear();
        return 0;
    }
    const QList<TopLevel> windows = topLevels();
    QList<QRect> rects;
    QHash<xcb_window_t, QRect> current;
    for (const TopLevel &w : windows) {
        if (!w.excluded)
            continue;
        current.insert(w.id, w.outer);
        // The previous frame's place too: the compositor may show the window a
        // frame late while it moves.
        const QRect rect = w.outer.united(previous.value(w.id, w.outer)).adjusted(-margin, -margin, margin, margin);
        if (rect.intersects(area))
            rects.append(rect & area);
    }
    previous = current;
    if (rects.isEmpty())
        return 0;
    // A compositor tiles the published wallpaper; without one the backdrop
    // window brings the root's real background (the property may name a
    // placeholder pixmap then, as xsetroot's is).
    const xcb_pixmap_t wallpaper = compositor ? wallpaperPixmap() : xcb_pixmap_t(XCB_PIXMAP_NONE);
    int done = 0;
    for (const QRect &rect : std::as_const(rects)) {
        const uint8_t *data = rebuildRect(rect, windows, wallpaper);
        if (!data)
            return -1;
        use(rect, data);
        patched.append(rect);
        ++done;
    }
    return done;
}

bool ExclusionPatcher::excludedMayMeet(const QRect &area, int margin)
{
    // A window manager's frame adds its decorations around the client.
    constexpr int kFrameSlack = 64;
    const int reach = margin + kFrameSlack;
    // Met last time (the toolbar of a full-screen recording): no requests.
    for (const QRect &r : std::as_const(previous))
        if (r.adjusted(-reach, -reach, reach, reach).intersects(area))
            return true;
    const QList<uint32_t> ours = excludedWindows();
    const auto n = static_cast<size_t>(ours.size());
    std::vector<xcb_get_window_attributes_cookie_t> attributes(n);
    std::vector<xcb_get_geometry_cookie_t> geometries(n);
    std::vector<xcb_translate_coordinates_cookie_t> places(n);
    for (size_t i = 0; i < n; ++i) {
        attributes[i] = xcb_get_window_attributes(c, ours[qsizetype(i)]);
        geometries[i] = xcb_get_geometry(c, ours[qsizetype(i)]);
        places[i] = xcb_translate_coordinates(c, ours[qsizetype(i)], root, 0, 0);
    }
    bool meets = false;
    for (size_t i = 0; i < n; ++i) {
        auto a = reply(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        auto g = reply(xcb_get_geometry_reply(c, geometries[i], nullptr));
        auto at = reply(xcb_translate_coordinates_reply(c, places[i], nullptr));
        if (!a || !g || !at || a->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const QRect rect(at->dst_x, at->dst_y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        meets = meets || rect.adjusted(-reach, -reach, reach, reach).intersects(area);
    }
    return meets;
}

bool ExclusionPatcher::shapeCovers(const TopLevel &window, const QRect &rect)
{
    const xcb_xfixes_region_t shape = xcb_generate_id(c);
    xcb_xfixes_create_region_from_window(c, shape, window.id, XCB_SHAPE_SK_BOUNDING);
    auto r = reply(xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, shape), nullptr));
    xcb_xfixes_destroy_region(c, shape);
    if (!r)
        return false;
    QRegion region;
    const xcb_rectangle_t *parts = xcb_xfixes_fetch_region_rectangles(r.get());
    const int count = xcb_xfixes_fetch_region_rectangles_length(r.get());
    for (int i = 0; i < count; ++i)
        region += QRect(parts[i].x, parts[i].y, parts[i].width, parts[i].height);
    return (QRegion(rect) - region.translated(window.outer.topLeft())).isEmpty();
}

xcb_pixmap_t ExclusionPatcher::wallpaperPixmap()
{
    // Desktop programs publish their wallpaper under one of these names.
    for (xcb_atom_t name : {rootPixmapAtom, setRootAtom}) {
        const qint64 pixmap = platform::xcb::cardinalProperty(c, root, name, XCB_ATOM_PIXMAP);
        if (pixmap > 0)
            return xcb_pixmap_t(pixmap);
    }
    return XCB_PIXMAP_NONE;
}

const uint8_t *ExclusionPatcher::rebuildRect(const QRect &rect, const QList<TopLevel> &windows, xcb_pixmap_t wallpaper)
{
    const uint32_t rootFormat = formatFor(rootVisual, nullptr);
    const xcb_pixmap_t canvas = xcb_generate_id(c);
    xcb_create_pixmap(c, rootDepth, canvas, root, uint16_t(rect.width()), uint16_t(rect.height()));
    const xcb_render_picture_t target = xcb_generate_id(c);
    xcb_render_create_picture(c, target, canvas, rootFormat, 0, nullptr);

    // The desktop first: the wallpaper (tiled, as compositors draw it), else
    // black; without a compositor the backdrop window below everything brings
    // the root's own background with the windows.
    const xcb_rectangle_t whole{0, 0, uint16_t(rect.width()), uint16_t(rect.height())};
    xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, target, {0, 0, 0, 0xffff}, 1, &whole);
    if (wallpaper != XCB_PIXMAP_NONE) {
        const xcb_render_picture_t paper = xcb_generate_id(c);
        const uint32_t repeat[] = {XCB_RENDER_REPEAT_NORMAL};
        xcb_render_create_picture(c, paper, wallpaper, rootFormat, XCB_RENDER_CP_REPEAT, repeat);
        xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, paper, XCB_NONE, target, int16_t(rect.x()),
                             int16_t(rect.y()), 0, 0, 0, 0, uint16_t(rect.width()), uint16_t(rect.height()));
        xcb_render_free_picture(c, paper);
    }

    // Then every other window that meets the rectangle, bottom to top, as the
    // screen shows them: with their alpha and opacity where a compositor blends
    // them, plain copies where none does. Nothing below the topmost opaque
    // window that covers the whole rectangle can show.
    qsizetype first = 0;
    for (qsizetype i = windows.size() - 1; i >= 0; --i) {
        const TopLevel &w = windows[i];
        const bool opaque = !compositor || (!w.alpha && w.opacity >= 1.0);
        if (!w.excluded && w.format && opaque && w.outer.contains(rect) && shapeCovers(w, rect)) {
            first = i;
            break;
        }
    }
    for (qsizetype i = first; i < windows.size(); ++i) {
        const TopLevel &w = windows[i];
        const QRect part = w.outer & rect;
        if (w.excluded || part.isEmpty() || !w.format)
            continue;
        const double opacity = compositor ? w.opacity : 1.0;
        const xcb_pixmap_t contents = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, w.id, contents);
        const xcb_render_picture_t source = xcb_generate_id(c);
        const uint32_t inferiors[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS};
        xcb_render_create_picture(c, source, contents, w.format, XCB_RENDER_CP_SUBWINDOW_MODE, inferiors);
        xcb_render_picture_t mask = XCB_NONE;
        if (opacity < 1.0) {
            mask = xcb_generate_id(c);
            xcb_render_create_solid_fill(c, mask, {0, 0, 0, uint16_t(opacity * 0xffff)});
        }
        const bool blend = compositor && (w.alpha || mask != XCB_NONE);
        // Only the window's shape is on the screen: its pixmap holds pixels
        // outside it too (a frame's hollow inside, stale paint).
        const xcb_xfixes_region_t shape = xcb_generate_id(c);
        xcb_xfixes_create_region_from_window(c, shape, w.id, XCB_SHAPE_SK_BOUNDING);
        xcb_xfixes_set_picture_clip_region(c, target, shape, int16_t(w.outer.x() - rect.x()),
                                           int16_t(w.outer.y() - rect.y()));
        xcb_render_composite(c, blend ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, source, mask, target,
                             int16_t(part.x() - w.outer.x()), int16_t(part.y() - w.outer.y()), 0, 0,
                             int16_t(part.x() - rect.x()), int16_t(part.y() - rect.y()), uint16_t(part.width()),
                             uint16_t(part.height()));
        xcb_xfixes_set_picture_clip_region(c, target, XCB_NONE, 0, 0);
        xcb_xfixes_destroy_region(c, shape);
        if (mask != XCB_NONE)
            xcb_render_free_picture(c, mask);
        xcb_render_free_picture(c, source);
        xcb_free_pixmap(c, contents);
    }
    xcb_render_free_picture(c, target);

    const uint8_t *data = readBack(canvas, rect.size());
    xcb_free_pixmap(c, canvas);
    return data;
}

const uint8_t *ExclusionPatcher::readBack(xcb_pixmap_t pixmap, const QSize &size)
{
    const size_t bytes = size_t(size.width()) * size_t(size.height()) * 4;
    // Through shared memory where the server offers it: no copy through the socket.
    if (shm.usable && bytes > shm.size) {
        shm.release(c);
        shm.allocate(c, std::max(bytes, shm.size * 2));
    }
    xcb_generic_error_t *error = nullptr;
    if (shm.usable && shm.data) {
        auto r = reply(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, pixmap, 0, 0, uint16_t(size.width()), uint16_t(size.height()), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, shm.segment, 0),
            &error));
        if (r)
            return shm.data;
        std::free(error);
        error = nullptr;
        shm.release(c);
        shm.usable = false;
    }
    socketImage.reset(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, uint16_t(size.width()), uint16_t(size.height()), ~0u),
        &error));
    if (!socketImage || xcb_get_image_data_length(socketImage.get()) < int(bytes)) {
        qWarning() << "Capture exclusion: reading the rebuilt rectangle failed, error"
                   << (error ? int(error->error_code) : -1);
        std::free(error);
        return nullptr;
    }
    return xcb_get_image_data(socketImage.get());
}

void ExclusionPatcher::Shm::allocate(xcb_connection_t *c, size_t bytes)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        usable = false;
        return;
    }
    void *address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        usable = false;
        return;
    }
    segment = xcb_generate_id(c);
    auto *error = xcb_request_check(c, xcb_shm_attach_checked(c, segment, uint32_t(id), 1));
    // Marked for removal at once: the kernel frees it when both sides detach,
    // even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(address);
        usable = false;
        return;
    }
    data = static_cast<uint8_t *>(address);
    size = bytes;
}

void ExclusionPatcher::Shm::release(xcb_connection_t *c)
{
    if (!data)
        return;
    xcb_shm_detach(c, segment);
    shmdt(data);
    data = nullptr;
    size = 0;
}

} // namespace platform::x11
