/*
 * Defines the program's seven logging categories under the quillbox prefix, each passing
 * information and higher messages unless logging rules say otherwise.
 */
#include "log/logcategories.h"

Q_LOGGING_CATEGORY(lcProgram, "quillbox.program", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLink, "quillbox.link", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAllocation, "quillbox.allocation", QtInfoMsg)
Q_LOGGING_CATEGORY(lcConnection, "quillbox.connection", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "quillbox.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcInstance, "quillbox.instance", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWindow, "quillbox.window", QtInfoMsg)
