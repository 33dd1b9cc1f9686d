// Transparent huge pages for the allocator. Where the kernel gives huge pages only to memory that
// asks for them (its "madvise" mode, the default of many desktop systems), the C library's
// allocator asks for none unless a tunable tells it to, and every fresh 4 KiB page of the start's
// large blocks (the driver's textures and framebuffers, the terrain, the font atlas) costs a fault:
// some 70,000 of them before the first frame, a fifth of its time. The tunable can only be read
// when the process starts, so the program starts itself again with it, once, before anything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarrend::core::huge_pages {

// The allocator's tunable, and the environment variable the C library reads its tunables from.
inline constexpr std::string_view kTunable = "glibc.malloc.hugetlb=1";
inline constexpr const char* kTunablesVariable = "GLIBC_TUNABLES";
// The kernel's setting, "always [madvise] never" with the chosen mode in brackets.
inline constexpr const char* kKernelSetting = "/sys/kernel/mm/transparent_hugepage/enabled";

// The tunables to start again with, from the kernel's setting `enabled` and the tunables the
// process was given (`given`, null when unset): the given ones with the allocator's added. None
// when starting again gains nothing: the kernel's mode is not "madvise" (with "always" every
// block gets huge pages already, with "never" none can) or the given tunables already say what the
// allocator does with huge pages (the user's choice, or this program's own earlier start).
std::optional<std::string> tunables_to_start_with(std::string_view enabled, const char* given);

// Starts this program again, with the same arguments and the tunables above, when they are due.
// Returns only when they are not or the start failed; the program then goes on as it is. Call it
// first thing in main, before any thread starts or any file is opened.
void start_with_huge_pages(char** argv);

}  // namespace quarrend::core::huge_pages
