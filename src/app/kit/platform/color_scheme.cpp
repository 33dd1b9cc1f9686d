// Desktop colour-scheme preference through the settings portal.
#include "app/kit/platform/color_scheme.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/loaded_library.hpp"
#include "core/platform/thread_start.hpp"

namespace quarrend::app::platform {
namespace {

bool session_bus_known() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  // Without an address GLib may otherwise try to launch a bus of its own.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// The D-Bus calls of GIO (and the GLib and GObject calls that come with it), loaded at the first
// read rather than with the program: the library and the eight it needs were a fifth of the
// loading before main, and a desktop without a session bus never reads through them. None when
// the library cannot be loaded or lacks one of them. Bound once, by whichever thread reads first.
struct Gio {
  decltype(&g_bus_get_sync) bus_get_sync = nullptr;
  decltype(&g_dbus_connection_call_sync) call_sync = nullptr;
  decltype(&g_object_unref) object_unref = nullptr;
  decltype(&g_error_free) error_free = nullptr;
  decltype(&g_variant_new) variant_new = nullptr;
  decltype(&g_variant_get) variant_get = nullptr;
  decltype(&g_variant_unref) variant_unref = nullptr;
  decltype(&g_variant_is_of_type) variant_is_of_type = nullptr;
  decltype(&g_variant_get_variant) variant_get_variant = nullptr;
  decltype(&g_variant_get_uint32) variant_get_uint32 = nullptr;
};

const Gio* gio() {
  static const std::optional<Gio> bound = []() -> std::optional<Gio> {
    const Result<void*> library = core::loaded_library::open("libgio-2.0.so.0");
    if (!library) return std::nullopt;
    Gio f;
    if (!core::loaded_library::bind_all(*library, "g_bus_get_sync", f.bus_get_sync, "g_dbus_connection_call_sync",
                                        f.call_sync, "g_object_unref", f.object_unref, "g_error_free", f.error_free,
                                        "g_variant_new", f.variant_new, "g_variant_get", f.variant_get,
                                        "g_variant_unref", f.variant_unref, "g_variant_is_of_type",
                                        f.variant_is_of_type, "g_variant_get_variant", f.variant_get_variant,
                                        "g_variant_get_uint32", f.variant_get_uint32)) {
      return std::nullopt;
    }
    return f;
  }();
  return bound ? &*bound : nullptr;
}

// A variant type from its type string, as G_VARIANT_TYPE gives it without the checking call.
const GVariantType* variant_type(const char* type_string) { return reinterpret_cast<const GVariantType*>(type_string); }

ColorScheme from_portal() {
  if (!session_bus_known()) return ColorScheme::Unknown;
  const Gio* g = gio();
  if (!g) return ColorScheme::Unknown;
  GError* error = nullptr;
  GDBusConnection* bus = g->bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g->error_free(error);
    return ColorScheme::Unknown;
  }
  GVariant* reply = g->call_sync(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                 "org.freedesktop.portal.Settings", "Read",
                                 g->variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                                 variant_type("(v)"), G_DBUS_CALL_FLAGS_NONE, 500, nullptr, &error);
  g->object_unref(bus);
  if (!reply) {
    if (error) g->error_free(error);
    return ColorScheme::Unknown;
  }
  // The portal wraps the value in one or two variants depending on its version.
  GVariant* value = nullptr;
  g->variant_get(reply, "(v)", &value);
  g->variant_unref(reply);
  while (value && g->variant_is_of_type(value, variant_type("v"))) {
    GVariant* inner = g->variant_get_variant(value);
    g->variant_unref(value);
    value = inner;
  }
  ColorScheme scheme = ColorScheme::Unknown;
  if (value && g->variant_is_of_type(value, variant_type("u"))) {
    const guint32 code = g->variant_get_uint32(value);  // 0 no preference, 1 dark, 2 light
    scheme = code == 1 ? ColorScheme::Dark : code == 2 ? ColorScheme::Light : ColorScheme::Unknown;
  }
  if (value) g->variant_unref(value);
  return scheme;
}

ColorScheme from_gtk_theme() {
  const char* theme = std::getenv("GTK_THEME");
  if (!theme || !*theme) return ColorScheme::Unknown;
  const std::string_view name(theme);
  return name.ends_with(":dark") || name.ends_with("-dark") ? ColorScheme::Dark : ColorScheme::Unknown;
}

}  // namespace

ColorScheme read_color_scheme() {
  const ColorScheme portal = from_portal();
  return portal != ColorScheme::Unknown ? portal : from_gtk_theme();
}

ColorSchemeWatcher::ColorSchemeWatcher(std::chrono::milliseconds interval, std::function<void()> on_change) {
  thread_ = core::threads::start([this, interval, on_change = std::move(on_change)] {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      lock.unlock();
      const ColorScheme read = read_color_scheme();
      if (current_.exchange(read, std::memory_order_relaxed) != read && on_change) on_change();
      lock.lock();
      wake_.wait_for(lock, interval, [this] { return stop_; });
    }
  });
}

ColorSchemeWatcher::~ColorSchemeWatcher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

}  // namespace quarrend::app::platform
