// The product's web site: one host for every page the program opens (documentation, bug report,
// donation) and for the update and usage-report services, with the statistics service's fixed
// identifiers beside it.
#pragma once

#include <string>
#include <string_view>

namespace quarrend::core::web {

// "https://quarrend.app", or the environment's QUARREND_WEB_HOST when it is set and not empty
// (without a trailing slash).
std::string host();
// The host followed by the page's path ("/docs").
std::string page(std::string_view path);

inline constexpr std::string_view kDocsPage = "/docs";
inline constexpr std::string_view kBugReportPage = "/report-bug";
inline constexpr std::string_view kDonatePage = "/donate";

// Where usage events are posted, on the same host.
inline constexpr std::string_view kStatsSendPath = "/stats/api/send";
// The product's site on the statistics service, and the web application's host name every event
// names; both fixed for all installations.
inline constexpr std::string_view kStatsSiteId = "3f1c9a52-7d4e-4b8a-9c61-2e5f0d8b7a13";
inline constexpr std::string_view kStatsHostname = "quarrend.app";

}  // namespace quarrend::core::web
