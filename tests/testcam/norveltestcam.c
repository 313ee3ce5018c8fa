/* A camera for the test session, in user space: a GStreamer device provider
 * whose devices are live test sources restricted to the formats each device
 * offers. Found through GST_PLUGIN_PATH; configured by the environment, read
 * when the provider starts:
 *
 *   NORVEL_TESTCAM_DEVICES   cameras present at start, "Name=FORMATS;Other=FORMATS"
 *   NORVEL_TESTCAM_DIR       a folder; each file is a camera named after the file with
 *                            its FORMATS as content (empty: 640x480@30). A file that
 *                            appears plugs a camera in, one that goes unplugs it (its
 *                            streams stop, and a listing kept of it streams nothing).
 *                            Names starting with "." are ignored (write one, then rename it).
 *   NORVEL_TESTCAM_DELAY_MS  no frames for this long after each start (real webcams
 *                            take a few hundred ms)
 *   NORVEL_TESTCAM_PATTERN   the picture: a videotestsrc pattern (smpte, red, green, ball...)
 *
 * FORMATS is a comma-separated list of WIDTHxHEIGHT@FPS[:PIXELFORMAT], e.g.
 * "640x480@30,1280x720@30,1920x1080@5:I420"; the pixel format defaults to YUY2
 * (a format without one is listed by Qt as pixel format 0 and streams nothing).
 */
#define PACKAGE "norvel-testcam"
#include <gst/gst.h>

#include <stdio.h>
#include <string.h>

#define DEFAULT_FORMATS "640x480@30"

/* ---- formats ---- */

static gboolean parse_format(const gchar *text, GstStructure **out)
{
    gint width = 0, height = 0;
    gchar rate[32] = {0}, pixel[32] = "YUY2";
    gchar *copy = g_strstrip(g_strdup(text));
    gchar *colon = strchr(copy, ':');
    gboolean ok;

    if (colon) {
        *colon = '\0';
        g_strlcpy(pixel, g_strstrip(colon + 1), sizeof pixel);
    }
    ok = sscanf(copy, "%dx%d@%31s", &width, &height, rate) == 3 && width > 0 && height > 0 && pixel[0];
    if (ok) {
        gint num = 0, den = 1;
        gst_util_double_to_fraction(g_ascii_strtod(rate, NULL), &num, &den);
        ok = num > 0;
        if (ok)
            *out = gst_structure_new("video/x-raw", "format", G_TYPE_STRING, pixel, "width", G_TYPE_INT, width,
                                     "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, num, den, NULL);
    }
    if (!ok)
        g_warning("norveltestcam: ignoring format \"%s\"", text);
    g_free(copy);
    return ok;
}

static GstCaps *parse_formats(const gchar *text)
{
    GstCaps *caps = gst_caps_new_empty();
    gchar **parts;
    gint i;

    if (!text || !*g_strstrip((gchar *)text))
        text = DEFAULT_FORMATS;
    parts = g_strsplit(text, ",", -1);
    for (i = 0; parts[i]; i++) {
        GstStructure *s = NULL;
        if (*g_strstrip(parts[i]) && parse_format(parts[i], &s))
            gst_caps_append_structure(caps, s);
    }
    g_strfreev(parts);
    return caps;
}

/* ---- the device ---- */

#define NORVEL_TYPE_TESTCAM_DEVICE (norvel_testcam_device_get_type())
G_DECLARE_FINAL_TYPE(NorvelTestcamDevice, norvel_testcam_device, NORVEL, TESTCAM_DEVICE, GstDevice)

struct _NorvelTestcamDevice
{
    GstDevice parent;
    gchar *key;      /* file name in the folder, or NULL for a camera present at start */
    gint unplugged;  /* atomic: its file is gone; its elements deliver nothing, as a
                        device node that went away */
};

G_DEFINE_TYPE(NorvelTestcamDevice, norvel_testcam_device, GST_TYPE_DEVICE)

typedef struct
{
    NorvelTestcamDevice *device; /* a reference */
    gint64 delay_us;
    gint64 first_buffer_us; /* 0 until the first buffer after a (re)start */
} SourceState;

static void free_source_state(gpointer data)
{
    SourceState *state = data;
    gst_object_unref(state->device);
    g_free(state);
}

/* Drops every buffer once the device is unplugged, and those of the delay after
 * each stream start: the camera delivers nothing for that long, then frames with
 * their normal time stamps. */
static GstPadProbeReturn source_probe(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    SourceState *state = data;
    gint64 now;
    (void)pad;

    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START)
            state->first_buffer_us = 0;
        return GST_PAD_PROBE_OK;
    }
    if (g_atomic_int_get(&state->device->unplugged))
        return GST_PAD_PROBE_DROP;
    now = g_get_monotonic_time();
    if (state->first_buffer_us == 0)
        state->first_buffer_us = now;
    return now - state->first_buffer_us < state->delay_us ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

static GstElement *norvel_testcam_device_create_element(GstDevice *device, const gchar *name)
{
    GstElement *bin = gst_bin_new(name);
    GstElement *source = gst_element_factory_make("videotestsrc", NULL);
    GstElement *filter = gst_element_factory_make("capsfilter", NULL);
    const gchar *pattern = g_getenv("NORVEL_TESTCAM_PATTERN");
    const gchar *delay = g_getenv("NORVEL_TESTCAM_DELAY_MS");
    GstCaps *caps;
    GstPad *pad;

    if (!source || !filter) {
        g_warning("norveltestcam: videotestsrc or capsfilter missing (gstreamer1.0-plugins-base)");
        if (source)
            gst_object_unref(source);
        if (filter)
            gst_object_unref(filter);
        gst_object_unref(bin);
        return NULL;
    }
    g_object_set(source, "is-live", TRUE, NULL);
    if (pattern && *pattern)
        gst_util_set_object_arg(G_OBJECT(source), "pattern", pattern);
    caps = gst_device_get_caps(device);
    g_object_set(filter, "caps", caps, NULL);
    gst_caps_unref(caps);

    gst_bin_add_many(GST_BIN(bin), source, filter, NULL);
    gst_element_link(source, filter);

    {
        SourceState *state = g_new0(SourceState, 1);
        state->device = NORVEL_TESTCAM_DEVICE(gst_object_ref(device));
        state->delay_us = delay ? MAX(g_ascii_strtoll(delay, NULL, 10), 0) * 1000 : 0;
        pad = gst_element_get_static_pad(source, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, source_probe, state,
                          free_source_state);
        gst_object_unref(pad);
    }

    pad = gst_element_get_static_pad(filter, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    return bin;
}

static void norvel_testcam_device_finalize(GObject *object)
{
    g_free(NORVEL_TESTCAM_DEVICE(object)->key);
    G_OBJECT_CLASS(norvel_testcam_device_parent_class)->finalize(object);
}

static void norvel_testcam_device_class_init(NorvelTestcamDeviceClass *klass)
{
    GST_DEVICE_CLASS(klass)->create_element = norvel_testcam_device_create_element;
    G_OBJECT_CLASS(klass)->finalize = norvel_testcam_device_finalize;
}

static void norvel_testcam_device_init(NorvelTestcamDevice *self)
{
    (void)self;
}

static GstDevice *new_device(const gchar *name, const gchar *formats, const gchar *key)
{
    GstCaps *caps = parse_formats(formats);
    GstStructure *props = gst_structure_new("norveltestcam", "device.key", G_TYPE_STRING, key ? key : "", NULL);
    NorvelTestcamDevice *device = g_object_new(NORVEL_TYPE_TESTCAM_DEVICE, "display-name", name, "caps", caps,
                                               "device-class", "Video/Source", "properties", props, NULL);
    device->key = g_strdup(key);
    gst_caps_unref(caps);
    gst_structure_free(props);
    return GST_DEVICE(device);
}

/* "Name=FORMATS;Other=FORMATS" */
static GList *devices_from_environment(void)
{
    const gchar *text = g_getenv("NORVEL_TESTCAM_DEVICES");
    GList *devices = NULL;
    gchar **cameras;
    gint i;

    if (!text)
        return NULL;
    cameras = g_strsplit(text, ";", -1);
    for (i = 0; cameras[i]; i++) {
        gchar **pair = g_strsplit(cameras[i], "=", 2);
        gchar *name = g_strstrip(pair[0]);
        if (*name)
            devices = g_list_append(devices, new_device(name, pair[1], NULL));
        g_strfreev(pair);
    }
    g_strfreev(cameras);
    return devices;
}

static GstDevice *device_from_file(const gchar *folder, const gchar *file)
{
    gchar *path = g_build_filename(folder, file, NULL);
    gchar *formats = NULL;
    GstDevice *device;

    g_file_get_contents(path, &formats, NULL, NULL);
    device = new_device(file, formats, file);
    g_free(formats);
    g_free(path);
    return device;
}

/* Sorted names of the camera files in the folder. */
static GList *folder_entries(const gchar *folder)
{
    GList *names = NULL;
    const gchar *name;
    GDir *dir = folder ? g_dir_open(folder, 0, NULL) : NULL;

    if (!dir)
        return NULL;
    while ((name = g_dir_read_name(dir)))
        if (name[0] != '.')
            names = g_list_insert_sorted(names, g_strdup(name), (GCompareFunc)strcmp);
    g_dir_close(dir);
    return names;
}

/* ---- the provider ---- */

#define NORVEL_TYPE_TESTCAM_PROVIDER (norvel_testcam_provider_get_type())
G_DECLARE_FINAL_TYPE(NorvelTestcamProvider, norvel_testcam_provider, NORVEL, TESTCAM_PROVIDER, GstDeviceProvider)

struct _NorvelTestcamProvider
{
    GstDeviceProvider parent;
    gchar *folder;
    GThread *watcher;
    GMutex lock;
    GCond wake;
    gboolean stopping;
    GHashTable *plugged; /* file name -> GstDevice (borrowed; the provider's list holds it) */
};

G_DEFINE_TYPE(NorvelTestcamProvider, norvel_testcam_provider, GST_TYPE_DEVICE_PROVIDER)

static GList *norvel_testcam_provider_probe(GstDeviceProvider *provider)
{
    const gchar *folder = g_getenv("NORVEL_TESTCAM_DIR");
    GList *devices = devices_from_environment();
    GList *names = folder_entries(folder), *l;
    (void)provider;

    for (l = names; l; l = l->next)
        devices = g_list_append(devices, device_from_file(folder, l->data));
    g_list_free_full(names, g_free);
    return devices;
}

/* Compares the folder with the plugged cameras every 100 ms. */
static void scan_folder(NorvelTestcamProvider *self)
{
    GstDeviceProvider *provider = GST_DEVICE_PROVIDER(self);
    GList *names = folder_entries(self->folder), *l;
    GHashTableIter it;
    gpointer key, value;

    g_hash_table_iter_init(&it, self->plugged);
    while (g_hash_table_iter_next(&it, &key, &value)) {
        if (!g_list_find_custom(names, key, (GCompareFunc)strcmp)) {
            g_atomic_int_set(&NORVEL_TESTCAM_DEVICE(value)->unplugged, 1);
            gst_device_provider_device_remove(provider, value);
            g_hash_table_iter_remove(&it);
        }
    }
    for (l = names; l; l = l->next) {
        if (!g_hash_table_contains(self->plugged, l->data)) {
            GstDevice *device = device_from_file(self->folder, l->data);
            g_hash_table_insert(self->plugged, g_strdup(l->data), device);
            gst_device_provider_device_add(provider, device);
        }
    }
    g_list_free_full(names, g_free);
}

static gpointer watch_folder(gpointer data)
{
    NorvelTestcamProvider *self = data;

    g_mutex_lock(&self->lock);
    while (!self->stopping) {
        gint64 until = g_get_monotonic_time() + 100 * G_TIME_SPAN_MILLISECOND;
        g_mutex_unlock(&self->lock);
        scan_folder(self);
        g_mutex_lock(&self->lock);
        while (!self->stopping && g_cond_wait_until(&self->wake, &self->lock, until))
            ;
    }
    g_mutex_unlock(&self->lock);
    return NULL;
}

static gboolean norvel_testcam_provider_start(GstDeviceProvider *provider)
{
    NorvelTestcamProvider *self = NORVEL_TESTCAM_PROVIDER(provider);
    GList *devices = devices_from_environment(), *l;

    for (l = devices; l; l = l->next)
        gst_device_provider_device_add(provider, l->data);
    g_list_free(devices);

    g_free(self->folder);
    self->folder = g_strdup(g_getenv("NORVEL_TESTCAM_DIR"));
    if (self->folder && *self->folder) {
        scan_folder(self);
        self->stopping = FALSE;
        self->watcher = g_thread_new("norveltestcam", watch_folder, self);
    }
    return TRUE;
}

static void norvel_testcam_provider_stop(GstDeviceProvider *provider)
{
    NorvelTestcamProvider *self = NORVEL_TESTCAM_PROVIDER(provider);
    GList *devices, *l;

    if (self->watcher) {
        g_mutex_lock(&self->lock);
        self->stopping = TRUE;
        g_cond_signal(&self->wake);
        g_mutex_unlock(&self->lock);
        g_thread_join(self->watcher);
        self->watcher = NULL;
    }
    g_hash_table_remove_all(self->plugged);
    devices = gst_device_provider_get_devices(provider);
    for (l = devices; l; l = l->next)
        gst_device_provider_device_remove(provider, l->data);
    g_list_free_full(devices, gst_object_unref);
}

static void norvel_testcam_provider_finalize(GObject *object)
{
    NorvelTestcamProvider *self = NORVEL_TESTCAM_PROVIDER(object);
    g_hash_table_destroy(self->plugged);
    g_mutex_clear(&self->lock);
    g_cond_clear(&self->wake);
    g_free(self->folder);
    G_OBJECT_CLASS(norvel_testcam_provider_parent_class)->finalize(object);
}

static void norvel_testcam_provider_class_init(NorvelTestcamProviderClass *klass)
{
    GstDeviceProviderClass *provider_class = GST_DEVICE_PROVIDER_CLASS(klass);
    provider_class->probe = norvel_testcam_provider_probe;
    provider_class->start = norvel_testcam_provider_start;
    provider_class->stop = norvel_testcam_provider_stop;
    G_OBJECT_CLASS(klass)->finalize = norvel_testcam_provider_finalize;
    gst_device_provider_class_set_static_metadata(provider_class, "Norvel test camera provider", "Source/Video",
                                                  "Live test cameras configured by the environment", "Norvel");
}

static void norvel_testcam_provider_init(NorvelTestcamProvider *self)
{
    g_mutex_init(&self->lock);
    g_cond_init(&self->wake);
    self->plugged = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
}

static gboolean plugin_init(GstPlugin *plugin)
{
    return gst_device_provider_register(plugin, "norveltestcamprovider", GST_RANK_PRIMARY,
                                        NORVEL_TYPE_TESTCAM_PROVIDER);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, norveltestcam, "Test cameras for the Norvel test session",
                  plugin_init, "1.0", "Proprietary", "Norvel", "https://norvel.zantaro.com")
