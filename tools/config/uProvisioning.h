// Validation of the system values an administrator provisions for a room.
// Plain functions so the rules are tested without a settings store.
#pragma once

#include <optional>
#include <string>

// Each returns an error message, or nothing when the value is acceptable.
std::optional<std::string> CheckUserName(const std::string& name);
std::optional<std::string> CheckRoomIndex(const std::string& text, int& value);
std::optional<std::string> CheckVexelNad(const std::string& text, int& value);
std::optional<std::string> CheckLightCount(const std::string& text, int& value);
std::optional<std::string> CheckPassword(const std::string& password);
std::optional<std::string> CheckStaticAddress(const std::string& text);
std::optional<std::string> CheckAdapterId(const std::string& id);

// "(not set)" for an empty password, otherwise a fixed mask that tells nothing of its length.
std::string MaskPassword(const std::string& password);
