// Validation of the system values an administrator provisions for a room.
// Plain functions so the rules are tested without a settings store.
#pragma once

#include <optional>
#include <string>

// Each returns an error message, or nothing when the value is acceptable.
std::optional<std::string> checkUserName(const std::string& name);
std::optional<std::string> checkRoomIndex(const std::string& text, int& value);
std::optional<std::string> checkVexelNad(const std::string& text, int& value);
std::optional<std::string> checkLightCount(const std::string& text, int& value);
std::optional<std::string> checkPassword(const std::string& password);
std::optional<std::string> checkStaticAddress(const std::string& text);
std::optional<std::string> checkAdapterId(const std::string& id);

// "(not set)" for an empty password, otherwise a fixed mask that tells nothing of its length.
std::string maskPassword(const std::string& password);
