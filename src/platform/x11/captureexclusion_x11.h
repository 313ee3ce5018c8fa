#pragma once

// Keeping the program's own windows out of screen grabs on X11, where no window
// flag does it: the grab is taken as usual and the rectangles of our windows are
// then rebuilt from the windows beneath them (their XComposite pixmaps, drawn
// with XRender over the desktop background).

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QRect>
#include <QSize>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace platform::x11 {

// The windows that are kept out, as the program's own window ids. Any thread.
void addExcludedWindow(uint32_t window);
void removeExcludedWindow(uint32_t window);
QList<uint32_t> excludedWindows();
// How long the windows have been redirected for us (no compositor), -1 when
// they are not: right after, they are still repainting into their pixmaps.
qint64 redirectionAgeMs();

// Rebuilds excluded windows' rectangles in grabbed frames. Uses a connection of
// its own, so one patcher may live on a capture thread.
class ExclusionPatcher
{
public:
    // displayName null: $DISPLAY.
    explicit ExclusionPatcher(const char *displayName = nullptr);
    ~ExclusionPatcher();
    ExclusionPatcher(const ExclusionPatcher &) = delete;
    ExclusionPatcher &operator=(const ExclusionPatcher &) = delete;

    // False when the server lacks Composite 0.2 or Render: grabs stay as they are.
    bool isAvailable() const { return available; }
    bool compositorRunning() const { return compositor; }

    // Rebuilds, inside an image of the screen area `area` (root coordinates;
    // 32 bits per pixel in the root's ZPixmap layout, `stride` bytes a row),
    // every mapped excluded window that meets the area. Returns how many
    // rectangles were rebuilt, -1 on failure (the image is then left alone).
    int patch(uint8_t *image, int stride, const QRect &area);
    // The same rectangles, each handed to `use` (root coordinates, 32 bits per
    // pixel, rows packed) instead of copied into a grab.
    int rebuild(const QRect &area, const std::function<void(const QRect &, const uint8_t *)> &use);

    // The rectangles the last patch rebuilt (root coordinates), for tests.
    QList<QRect> lastPatched() const { return patched; }

private:
    struct TopLevel
    {
        xcb_window_t id;
        QRect outer; // including the border
        uint32_t format; // its Render picture format, 0 if none
        bool alpha;
        double opacity;
        bool excluded;
    };
    struct Shm
    {
        bool usable = false;
        uint32_t segment = 0;
        uint8_t *data = nullptr;
        size_t size = 0;
        void allocate(xcb_connection_t *c, size_t bytes);
        void release(xcb_connection_t *c);
    };

    QList<TopLevel> topLevels();
    // False when no excluded window (nor last frame's place of one) can meet
    // the area: a few requests about our own windows instead of the whole stack.
    bool excludedMayMeet(const QRect &area, int margin);
    xcb_window_t topLevelOf(xcb_window_t window);
    // The rectangle's pixels, valid until the next call; null on failure.
    const uint8_t *rebuildRect(const QRect &rect, const QList<TopLevel> &windows, xcb_pixmap_t wallpaper);
    // The window's shape covers the whole rectangle (root coordinates): a
    // frame's hollow inside does not, though its outline does.
    bool shapeCovers(const TopLevel &window, const QRect &rect);
    xcb_pixmap_t wallpaperPixmap();
    uint32_t formatFor(xcb_visualid_t visual, bool *hasAlpha) const;
    void ensureBackdrop();
    const uint8_t *readBack(xcb_pixmap_t pixmap, const QSize &size);

    xcb_connection_t *c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_visualid_t rootVisual = 0;
    uint8_t rootDepth = 0;
    bool available = false;
    bool compositor = false;
    bool redirected = false;
    xcb_window_t backdrop = XCB_WINDOW_NONE; // a bottom-most window showing the root's background
    xcb_atom_t rootPixmapAtom = XCB_ATOM_NONE;
    xcb_atom_t setRootAtom = XCB_ATOM_NONE;
    xcb_atom_t opacityAtom = XCB_ATOM_NONE;
    struct Format
    {
        xcb_visualid_t visual;
        uint32_t format;
        bool alpha;
    };
    QList<Format> formats;
    QHash<xcb_window_t, QRect> previous; // last frame's rectangle per excluded top level
    QHash<uint32_t, xcb_window_t> topOf;  // excluded window -> the root's child holding it
    int framesSinceLookup = 0;
    QElapsedTimer sinceLastPatch;
    Shm shm;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> socketImage{nullptr, &std::free};
    QList<QRect> patched;
};

} // namespace platform::x11
