// Desktop colour-scheme preference through the settings portal.
#include "app/kit/platform/color_scheme.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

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

ColorScheme from_portal() {
  if (!session_bus_known()) return ColorScheme::Unknown;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return ColorScheme::Unknown;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
      "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 500, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    if (error) g_error_free(error);
    return ColorScheme::Unknown;
  }
  // The portal wraps the value in one or two variants depending on its version.
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  ColorScheme scheme = ColorScheme::Unknown;
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    const guint32 code = g_variant_get_uint32(value);  // 0 no preference, 1 dark, 2 light
    scheme = code == 1 ? ColorScheme::Dark : code == 2 ? ColorScheme::Light : ColorScheme::Unknown;
  }
  if (value) g_variant_unref(value);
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
