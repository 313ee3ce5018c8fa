/*
 * Test-only LD_PRELOAD library for xdg-desktop-portal-wlr 0.7.0 on a machine
 * without a GPU. That version refuses every screencast when the compositor
 * announces no DMA-BUF format for zwlr_screencopy_frame_v1 while the D-Bus
 * ScreenCast version is 3 or more (it tests the wrong version number), and
 * sway's pixman renderer never announces one. Reporting one XRGB8888 format
 * before buffer_done gets past that check; with no DMA-BUF modifiers known
 * the backend then offers PipeWire only shared memory, which is what the
 * compositor really gives. A machine with a GPU needs none of this.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <wayland-client-core.h>

/* The event order of zwlr_screencopy_frame_v1 (version 3). */
struct frame_listener {
    void (*buffer)(void *, struct wl_proxy *, uint32_t, uint32_t, uint32_t, uint32_t);
    void (*flags)(void *, struct wl_proxy *, uint32_t);
    void (*ready)(void *, struct wl_proxy *, uint32_t, uint32_t, uint32_t);
    void (*failed)(void *, struct wl_proxy *);
    void (*damage)(void *, struct wl_proxy *, uint32_t, uint32_t, uint32_t, uint32_t);
    void (*linux_dmabuf)(void *, struct wl_proxy *, uint32_t, uint32_t, uint32_t);
    void (*buffer_done)(void *, struct wl_proxy *);
};

enum { SLOTS = 64, DRM_FORMAT_XRGB8888 = 0x34325258 };

struct slot {
    struct wl_proxy *frame;
    const struct frame_listener *inner;
    uint32_t width, height;
    int dmabuf_seen;
};

static struct slot slots[SLOTS];
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static struct slot *find(struct wl_proxy *frame)
{
    struct slot *found = NULL;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < SLOTS && !found; ++i)
        if (slots[i].frame == frame)
            found = &slots[i];
    pthread_mutex_unlock(&lock);
    return found;
}

static void on_buffer(void *data, struct wl_proxy *f, uint32_t format, uint32_t w, uint32_t h, uint32_t stride)
{
    struct slot *s = find(f);
    if (!s)
        return;
    s->width = w;
    s->height = h;
    if (s->inner->buffer)
        s->inner->buffer(data, f, format, w, h, stride);
}

static void on_flags(void *data, struct wl_proxy *f, uint32_t flags)
{
    struct slot *s = find(f);
    if (s && s->inner->flags)
        s->inner->flags(data, f, flags);
}

static void on_ready(void *data, struct wl_proxy *f, uint32_t hi, uint32_t lo, uint32_t ns)
{
    struct slot *s = find(f);
    if (s && s->inner->ready)
        s->inner->ready(data, f, hi, lo, ns);
}

static void on_failed(void *data, struct wl_proxy *f)
{
    struct slot *s = find(f);
    if (s && s->inner->failed)
        s->inner->failed(data, f);
}

static void on_damage(void *data, struct wl_proxy *f, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    struct slot *s = find(f);
    if (s && s->inner->damage)
        s->inner->damage(data, f, x, y, w, h);
}

static void on_linux_dmabuf(void *data, struct wl_proxy *f, uint32_t format, uint32_t w, uint32_t h)
{
    struct slot *s = find(f);
    if (!s)
        return;
    s->dmabuf_seen = 1;
    if (s->inner->linux_dmabuf)
        s->inner->linux_dmabuf(data, f, format, w, h);
}

static void on_buffer_done(void *data, struct wl_proxy *f)
{
    struct slot *s = find(f);
    if (!s)
        return;
    if (!s->dmabuf_seen && s->inner->linux_dmabuf)
        s->inner->linux_dmabuf(data, f, DRM_FORMAT_XRGB8888, s->width, s->height);
    if (s->inner->buffer_done)
        s->inner->buffer_done(data, f);
}

static const struct frame_listener wrapper = {
    on_buffer, on_flags, on_ready, on_failed, on_damage, on_linux_dmabuf, on_buffer_done,
};

int wl_proxy_add_listener(struct wl_proxy *proxy, void (**implementation)(void), void *data)
{
    static int (*real)(struct wl_proxy *, void (**)(void), void *);
    if (!real)
        real = (int (*)(struct wl_proxy *, void (**)(void), void *))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    if (strcmp(wl_proxy_get_class(proxy), "zwlr_screencopy_frame_v1") != 0)
        return real(proxy, implementation, data);

    /* A slot whose frame is gone is reused: frames are short-lived, one per copy. */
    pthread_mutex_lock(&lock);
    struct slot *s = NULL;
    for (int i = 0; i < SLOTS && !s; ++i)
        if (slots[i].frame == proxy || slots[i].frame == NULL)
            s = &slots[i];
    if (!s) {
        static int next;
        s = &slots[next];
        next = (next + 1) % SLOTS;
    }
    memset(s, 0, sizeof *s);
    s->frame = proxy;
    s->inner = (const struct frame_listener *)implementation;
    pthread_mutex_unlock(&lock);
    return real(proxy, (void (**)(void))&wrapper, data);
}

void wl_proxy_destroy(struct wl_proxy *proxy)
{
    static void (*real)(struct wl_proxy *);
    if (!real)
        real = (void (*)(struct wl_proxy *))dlsym(RTLD_NEXT, "wl_proxy_destroy");
    pthread_mutex_lock(&lock);
    for (int i = 0; i < SLOTS; ++i)
        if (slots[i].frame == proxy)
            slots[i].frame = NULL;
    pthread_mutex_unlock(&lock);
    real(proxy);
}
