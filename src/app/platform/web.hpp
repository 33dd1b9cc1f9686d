// The product's web site: one host for every page the program opens (documentation, bug report,
// donation) and for the update and usage-report services.
#pragma once

#include <string>
#include <string_view>

namespace quarrend::app::web {

// "https://quarrend.app", or the environment's QUARREND_WEB_HOST when it is set and not empty
// (without a trailing slash).
std::string host();
// The host followed by the page's path ("/docs").
std::string page(std::string_view path);

inline constexpr std::string_view kDocsPage = "/docs";
inline constexpr std::string_view kBugReportPage = "/report-bug";
inline constexpr std::string_view kDonatePage = "/donate";

}  // namespace quarrend::app::web
