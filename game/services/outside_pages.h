#pragma once
// The outside pages the buttons open, by their names in the build settings
// ("pages" of build_settings.json). They open through
// engine::Application::openURL, which takes only web and mail addresses and
// never goes through a shell.
#include <string>
#include <string_view>

namespace pages {
inline constexpr std::string_view kDeveloperPage = "developer_page";     // the developer's store page
inline constexpr std::string_view kPromotedGame = "promoted_game_page";  // the promoted game's store page
inline constexpr std::string_view kPrivacyPolicy = "privacy_policy";
inline constexpr std::string_view kTermsConditions = "terms_and_conditions";
inline constexpr std::string_view kStorePage = "store_page";  // followed by an application's bundle id
}  // namespace pages

// The address of the page of that name; empty (with a warning) when the build has none.
std::string pageAddress(std::string_view name);
// Opens the named page; nothing but the warning when the build has none.
void openPage(std::string_view name);
// The store page of the application `bundleId`, the id encoded.
std::string storePageOf(std::string_view bundleId);
