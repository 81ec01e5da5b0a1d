#pragma once
// The framework's log-level names; any package may pass them with a log line.

#include "platform/log.hpp"

inline constexpr platform::LogLevel LOGLEVEL_INFO = platform::LogLevel::verbose;
inline constexpr platform::LogLevel LOGLEVEL_NOTICE = platform::LogLevel::info;
inline constexpr platform::LogLevel LOGLEVEL_WARNING = platform::LogLevel::action;
inline constexpr platform::LogLevel LOGLEVEL_ERROR = platform::LogLevel::error;
inline constexpr platform::LogLevel LOGLEVEL_CRITICAL = platform::LogLevel::error;
